#pragma once
// The import library's 2D affine transform, in double precision like the coordinates it maps: a
// block inserted metres from the origin keeps its circles round to well below a micrometre.

namespace importlib {

struct Vec2
{
    double x = 0.0;
    double y = 0.0;
};

// Maps (x, y) to (a·x + c·y + e, b·x + d·y + f), as SVG's matrix(a b c d e f).
struct Transform2D
{
    double a = 1.0;
    double b = 0.0;
    double c = 0.0;
    double d = 1.0;
    double e = 0.0;
    double f = 0.0;

    static Transform2D identity() { return {}; }
    static Transform2D translation(double tx, double ty) { return {1.0, 0.0, 0.0, 1.0, tx, ty}; }
    static Transform2D scaling(double sx, double sy) { return {sx, 0.0, 0.0, sy, 0.0, 0.0}; }
    // Angles in degrees.
    static Transform2D rotation(double degrees);
    static Transform2D rotationAbout(double degrees, double cx, double cy);
    static Transform2D skewX(double degrees);
    static Transform2D skewY(double degrees);

    // A × B: B applies first, then A.
    static Transform2D multiply(const Transform2D& A, const Transform2D& B);
    Transform2D operator*(const Transform2D& other) const { return multiply(*this, other); }

    Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }

    bool isIdentity() const;
    // The translation is not looked at.
    bool isLinearIdentity() const;
    // True when the linear part rotates, skews or scales the axes unequally, so that an SVG arc
    // cannot be mapped by its end point and radii alone.
    bool isNotUniformScale() const;
};

// Degrees to radians.
constexpr double kRadiansPerDegree = 0.017453292519943295;
// The largest difference a transform entry may have from the identity and still count as equal.
constexpr double kTransformTolerance = 1e-6;

} // namespace importlib

#pragma once
// The import library's 2D affine transform. Single precision on purpose: the readers store their
// coordinates as float32, and the rounding of composed transforms is part of what the readers'
// callers see (a 180 degree rotation still counts as a uniform scale).

namespace importlib {

struct Vec2f
{
    float x = 0.0f;
    float y = 0.0f;
};

// Maps (x, y) to (a·x + c·y + e, b·x + d·y + f), as SVG's matrix(a b c d e f).
struct Transform2D
{
    float a = 1.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 1.0f;
    float e = 0.0f;
    float f = 0.0f;

    static Transform2D identity() { return {}; }
    static Transform2D translation(float tx, float ty) { return {1.0f, 0.0f, 0.0f, 1.0f, tx, ty}; }
    static Transform2D scaling(float sx, float sy) { return {sx, 0.0f, 0.0f, sy, 0.0f, 0.0f}; }
    // Angles in degrees.
    static Transform2D rotation(float degrees);
    static Transform2D rotationAbout(float degrees, float cx, float cy);
    static Transform2D skewX(float degrees);
    static Transform2D skewY(float degrees);

    // A × B: B applies first, then A.
    static Transform2D multiply(const Transform2D& A, const Transform2D& B);
    Transform2D operator*(const Transform2D& other) const { return multiply(*this, other); }

    Vec2f apply(Vec2f p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }

    bool isIdentity() const;
    // The translation is not looked at.
    bool isLinearIdentity() const;
    // True when the linear part rotates, skews or scales the axes unequally, so that an SVG arc
    // cannot be mapped by its end point and radii alone.
    bool isNotUniformScale() const;
};

// Degrees to radians in single precision (pi / 180 rounded to float).
constexpr float kRadiansPerDegree = 0.017453292f;
// The largest difference a transform entry may have from the identity and still count as equal.
constexpr float kTransformTolerance = 1e-6f;

} // namespace importlib

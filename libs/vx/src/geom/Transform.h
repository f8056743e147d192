#pragma once
// Placement of geometry in space: an origin and three axis vectors. Apply maps frame coordinates to
// the world, ToLocal maps world points back into the frame.

#include "geom/Primitives.h"

#include <optional>

namespace vx {

// Nine values in the order of Transform3d::m.
struct Matrix3
{
    double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

// Sixteen values, row by row.
struct Matrix4
{
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

struct Matrix4f
{
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

class Transform3d
{
public:
    Transform3d() = default;

    void SetIdentity();
    void SetOrigin(const Point& p) { origin = p; }
    Point GetOrigin() const { return origin; }
    void SetMatrix(const Matrix3& matrix);
    Matrix3 GetMatrix() const;

    // Replaces the axes by the rotation about `axis` (made unit) by `radians`; the origin stays.
    // The axes are stored as the rows of the usual rotation matrix, so Apply turns points by
    // -radians about the axis. Throws the const char* of Point::MakeUnit for a zero axis.
    void Rotate(const Point& axis, double radians);

    // origin + x·X + y·Y + z·Z.
    Point Apply(const Point& p) const;
    Pointf Apply(const Pointf& p) const;
    // The inverse of Apply; a singular matrix counts as the identity.
    Point ToLocal(const Point& p) const;
    Pointf ToLocal(const Pointf& p) const;

    // Exact test of the nine values; the origin is not looked at.
    bool IsIdentity() const;
    // Rows (m0 m1 m2 ox), (m3 m4 m5 oy), (m6 m7 m8 oz), (0 0 0 1).
    Matrix4 ToMatrix4() const;

    Point origin;
    // X axis (m0, m1, m2), Y axis (m3, m4, m5), Z axis (m6, m7, m8).
    double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

private:
    Point LinearInverse(const Point& d) const;
};

// x·(m0, m1, m2) + y·(m3, m4, m5) + z·(m6, m7, m8), without an origin.
Point Multiply(const Matrix3& matrix, const Point& p);
// Narrowed to float and transposed: read as an array, the result lists the argument column by
// column (the layout OpenGL expects).
Matrix4f ToFloatMatrix4(const Matrix4& matrix);

// A transform that also remembers its turn about the X axis, in degrees.
class Frame3d : public Transform3d
{
public:
    Frame3d() = default;
    explicit Frame3d(const Point& origin);
    Frame3d(const Point& origin, double angleDegrees);
    // Z = X × Y, then Z, X and Y made unit (Y is not made perpendicular). Throws the const char* of
    // Point::MakeUnit for a zero or parallel pair.
    Frame3d(const Point& origin, const Point& xAxis, const Point& yAxis);

    void SetTransform(const Transform3d& t) { Transform3d::operator=(t); }

    Point GetXAxis() const { return {m[0], m[1], m[2]}; }
    // Recomputed as Z × X, made unit.
    Point GetYAxis() const;
    Point GetZAxis() const { return {m[6], m[7], m[8]}; }
    bool IsTransformed() const { return !IsIdentity(); }
    double GetAngle() const { return angle; }
    bool IsValid() const { return true; }

    double angle = 0.0;
};

} // namespace vx

// A plane placement as a 3 × 3 matrix, row by row. The point (c, r) goes to (x / w, y / w) with
// (x, y, w) = M · (c, r, 1); the relief model places component grids with it.
struct mat3
{
    double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

    // Exact comparison of all nine values, so a NaN never equals anything.
    bool operator==(const mat3& other) const;
    bool operator!=(const mat3& other) const { return !(*this == other); }

    // (c, r) through the matrix, divided by the third coordinate.
    Point2d Apply(double c, double r) const;
};

// Gauss–Jordan elimination with partial pivoting (the first row of largest magnitude on ties);
// empty when a pivot is exactly 0 (or NaN).
std::optional<mat3> inverse(const mat3& matrix);

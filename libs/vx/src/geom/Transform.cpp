/*
 * Carries points between a frame's own coordinates and the world, and builds, converts and inverts
 * the matrices involved. The frame types store their axes as consecutive triples, so a point's
 * coordinates weight rows of the nine values. Both Apply overloads and Multiply share one
 * weighting routine, and both ToLocal overloads share one solver that undoes it. The plane matrix
 * at the end is independent of these types and weights columns instead, so its values can't be
 * exchanged with theirs unless transposed.
 */
#include "geom/Transform.h"

#include "base/numeric.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vx {

namespace {

// The point acts as a row vector: (1, 0, 0) yields (m0, m1, m2), the X axis itself.
Point MultiplyAxes(const double* m, const Point& p)
{
    return {p.x * m[0] + p.y * m[3] + p.z * m[6], p.x * m[1] + p.y * m[4] + p.z * m[7],
            p.x * m[2] + p.y * m[5] + p.z * m[8]};
}

} // namespace

// Resets the origin as well, unlike SetMatrix and Rotate, which touch just the axes.
void Transform3d::SetIdentity()
{
    *this = Transform3d();
}

// Takes the values unchecked, so axes may be scaled or skewed; LinearInverse therefore solves in
// general rather than transposing.
void Transform3d::SetMatrix(const Matrix3& matrix)
{
    for (int i = 0; i < 9; ++i)
        m[i] = matrix.m[i];
}

Matrix3 Transform3d::GetMatrix() const
{
    Matrix3 r;
    for (int i = 0; i < 9; ++i)
        r.m[i] = m[i];
    return r;
}

void Transform3d::Rotate(const Point& axis, double radians)
{
    Point a = axis;
    // Must precede the writes to m: a throw for a zero axis then leaves the transform unchanged.
    a.MakeUnit();
    const double c = std::cos(radians), s = std::sin(radians), k = 1.0 - c;
    // Rodrigues' rotation matrix, row by row; the diagonal as (1 - a²)·c + a², which keeps it
    // exactly c or 1 on the coordinate axes.
    m[0] = (1.0 - a.x * a.x) * c + a.x * a.x;
    m[1] = a.x * a.y * k - a.z * s;
    m[2] = a.x * a.z * k + a.y * s;
    m[3] = a.x * a.y * k + a.z * s;
    m[4] = (1.0 - a.y * a.y) * c + a.y * a.y;
    m[5] = a.y * a.z * k - a.x * s;
    m[6] = a.x * a.z * k - a.y * s;
    m[7] = a.y * a.z * k + a.x * s;
    m[8] = (1.0 - a.z * a.z) * c + a.z * a.z;
}

Point Multiply(const Matrix3& matrix, const Point& p)
{
    return MultiplyAxes(matrix.m, p);
}

Point Transform3d::Apply(const Point& p) const
{
    return origin + MultiplyAxes(m, p);
}

Pointf Transform3d::Apply(const Pointf& p) const
{
    return Pointf(Apply(Point(p)));
}

// Solves x·X + y·Y + z·Z = d by Cramer's rule: the adjugate divided by det = X·(Y × Z).
Point Transform3d::LinearInverse(const Point& d) const
{
    const Point X(m[0], m[1], m[2]), Y(m[3], m[4], m[5]), Z(m[6], m[7], m[8]);
    const Point yz = Y.Cross(Z), zx = Z.Cross(X), xy = X.Cross(Y);
    // The determinant grows with the cube of a uniform scale while the bound below is absolute:
    // axes of length 1e-5 give 1e-15 and are inverted, 1e-6 gives 1e-18 and counts as singular.
    const double det = X.x * yz.x + X.y * yz.y + X.z * yz.z;
    if (std::fabs(det) <= std::numeric_limits<double>::epsilon())
        return d;
    return Point(d.x * yz.x + d.y * yz.y + d.z * yz.z, d.x * zx.x + d.y * zx.y + d.z * zx.z,
                 d.x * xy.x + d.y * xy.y + d.z * xy.z) /
           det;
}

Point Transform3d::ToLocal(const Point& p) const
{
    return LinearInverse(p - origin);
}

Pointf Transform3d::ToLocal(const Pointf& p) const
{
    // The origin is narrowed before the subtraction; the axis solve then runs in double.
    return Pointf(LinearInverse(Point(p - Pointf(origin))));
}

bool Transform3d::IsIdentity() const
{
    // Exact on purpose: any stored rotation, however small, counts as a transform.
    return m[0] == 1.0 && m[1] == 0.0 && m[2] == 0.0 && m[3] == 0.0 && m[4] == 1.0 && m[5] == 0.0 &&
           m[6] == 0.0 && m[7] == 0.0 && m[8] == 1.0;
}

Matrix4 Transform3d::ToMatrix4() const
{
    Matrix4 r;
    const double o[3] = {origin.x, origin.y, origin.z};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            r.m[row * 4 + col] = m[row * 3 + col];
        r.m[row * 4 + 3] = o[row];
    }
    return r;
}

// The origin's x moves from index 3 to index 12, y from 7 to 13 and z from 11 to 14.
Matrix4f ToFloatMatrix4(const Matrix4& matrix)
{
    Matrix4f r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            r.m[row * 4 + col] = static_cast<float>(matrix.m[col * 4 + row]);
    return r;
}

Frame3d::Frame3d(const Point& o)
{
    SetOrigin(o);
}

// At 90 degrees the stored Y axis is about (0, 0, -1) and Z about (0, 1, 0). A later Rotate or
// SetTransform does not update the remembered angle.
Frame3d::Frame3d(const Point& o, double angleDegrees) : angle(angleDegrees)
{
    Rotate(Point(1, 0, 0), DegToRad(angleDegrees));
    SetOrigin(o);
}

Frame3d::Frame3d(const Point& o, const Point& xAxis, const Point& yAxis)
{
    Point x = xAxis, y = yAxis, z = xAxis.Cross(yAxis);
    z.MakeUnit();
    x.MakeUnit();
    y.MakeUnit();
    const double axes[9] = {x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z};
    for (int i = 0; i < 9; ++i)
        m[i] = axes[i];
    SetOrigin(o);
}

// Can differ from the stored Y that Apply uses: X = (1, 0, 0) with Y = (1, 1, 0) gives (0, 1, 0)
// here, while m holds about (0.707, 0.707, 0).
Point Frame3d::GetYAxis() const
{
    Point y = GetZAxis().Cross(GetXAxis());
    y.MakeUnit();
    return y;
}

} // namespace vx

bool mat3::operator==(const mat3& other) const
{
    for (int i = 0; i < 9; ++i)
        if (!(m[i] == other.m[i]))
            return false;
    return true;
}

Point2d mat3::Apply(double c, double r) const
{
    const double x = m[0] * c + m[1] * r + m[2];
    const double y = m[3] * c + m[4] * r + m[5];
    // With a bottom row of 0 0 1, w is 1 and the division changes nothing.
    const double w = m[6] * c + m[7] * r + m[8];
    return {x / w, y / w};
}

std::optional<mat3> inverse(const mat3& matrix)
{
    double a[3][3];
    double b[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            a[i][j] = matrix.m[3 * i + j];

    for (int col = 0; col < 3; ++col) {
        int pivot = col;
        for (int row = col + 1; row < 3; ++row)
            if (std::fabs(a[row][col]) > std::fabs(a[pivot][col]))
                pivot = row;
        if (!(std::fabs(a[pivot][col]) > 0.0)) // zero, or NaN from a broken matrix
            return std::nullopt;
        // Both arrays swap the same rows, since b must record each step that turns a into the
        // identity.
        if (pivot != col)
            for (int j = 0; j < 3; ++j) {
                std::swap(a[pivot][j], a[col][j]);
                std::swap(b[pivot][j], b[col][j]);
            }
        // Copied first, because the loop overwrites a[col][col] with 1 partway through.
        const double p = a[col][col];
        for (int j = 0; j < 3; ++j) {
            a[col][j] /= p;
            b[col][j] /= p;
        }
        // Rows above the pivot are cleared too, so no back substitution is needed and b ends as
        // the inverse.
        for (int row = 0; row < 3; ++row) {
            if (row == col)
                continue;
            const double f = a[row][col];
            if (f == 0.0)
                continue;
            for (int j = 0; j < 3; ++j) {
                a[row][j] -= f * a[col][j];
                b[row][j] -= f * b[col][j];
            }
        }
    }

    mat3 out;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[3 * i + j] = b[i][j];
    return out;
}

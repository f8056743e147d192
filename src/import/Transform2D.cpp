/*
 * Builds, combines and classifies 2D affine transforms. The factories fill the matrix entries from
 * angles in degrees, and the tests compare entries within kTransformTolerance, so rounding noise
 * left by a multiplication does not change the answer.
 */
#include "import/Transform2D.h"

#include <cmath>

namespace importlib {

namespace {
bool near(double value, double target)
{
    return std::fabs(value - target) < kTransformTolerance;
}
} // namespace

Transform2D Transform2D::rotation(double degrees)
{
    const double t = degrees * kRadiansPerDegree;
    const double cs = std::cos(t);
    const double sn = std::sin(t);
    return {cs, sn, -sn, cs, 0.0, 0.0};
}

// The translation is chosen so that (cx, cy) maps to itself. For 90 degrees about (10, 0) it is
// (10, -10): the turn takes the centre to (0, 10) and the translation takes it back.
Transform2D Transform2D::rotationAbout(double degrees, double cx, double cy)
{
    const double t = degrees * kRadiansPerDegree;
    const double cs = std::cos(t);
    const double sn = std::sin(t);
    return {cs, sn, -sn, cs, cx - cs * cx + sn * cy, cy - sn * cx - cs * cy};
}

Transform2D Transform2D::skewX(double degrees)
{
    return {1.0, 0.0, std::tan(degrees * kRadiansPerDegree), 1.0, 0.0, 0.0};
}

Transform2D Transform2D::skewY(double degrees)
{
    return {1.0, std::tan(degrees * kRadiansPerDegree), 0.0, 1.0, 0.0, 0.0};
}

Transform2D Transform2D::multiply(const Transform2D& A, const Transform2D& B)
{
    return {A.a * B.a + A.c * B.b, A.b * B.a + A.d * B.b,       A.a * B.c + A.c * B.d,
            A.b * B.c + A.d * B.d, A.a * B.e + A.c * B.f + A.e, A.b * B.e + A.d * B.f + A.f};
}

bool Transform2D::isIdentity() const
{
    return isLinearIdentity() && near(e, 0.0) && near(f, 0.0);
}

bool Transform2D::isLinearIdentity() const
{
    return near(a, 1.0) && near(b, 0.0) && near(c, 0.0) && near(d, 1.0);
}

bool Transform2D::isNotUniformScale() const
{
    // Needed before the comparison of a and d: each may be off by nearly the tolerance in opposite
    // directions, which makes their difference too large although both count as 1.
    if (isLinearIdentity())
        return false;
    return std::fabs(b) > kTransformTolerance || std::fabs(c) > kTransformTolerance ||
           std::fabs(a - d) > kTransformTolerance;
}

} // namespace importlib

#include "import/Transform2D.h"

#include <cmath>

namespace importlib {

namespace {
bool near(float value, float target)
{
    return std::fabs(value - target) < kTransformTolerance;
}
} // namespace

Transform2D Transform2D::rotation(float degrees)
{
    const float t = degrees * kRadiansPerDegree;
    const float cs = std::cos(t);
    const float sn = std::sin(t);
    return {cs, sn, -sn, cs, 0.0f, 0.0f};
}

Transform2D Transform2D::rotationAbout(float degrees, float cx, float cy)
{
    const float t = degrees * kRadiansPerDegree;
    const float cs = std::cos(t);
    const float sn = std::sin(t);
    return {cs, sn, -sn, cs, cx - cs * cx + sn * cy, cy - sn * cx - cs * cy};
}

Transform2D Transform2D::skewX(float degrees)
{
    return {1.0f, 0.0f, std::tan(degrees * kRadiansPerDegree), 1.0f, 0.0f, 0.0f};
}

Transform2D Transform2D::skewY(float degrees)
{
    return {1.0f, std::tan(degrees * kRadiansPerDegree), 0.0f, 1.0f, 0.0f, 0.0f};
}

Transform2D Transform2D::multiply(const Transform2D& A, const Transform2D& B)
{
    return {A.a * B.a + A.c * B.b, A.b * B.a + A.d * B.b,       A.a * B.c + A.c * B.d,
            A.b * B.c + A.d * B.d, A.a * B.e + A.c * B.f + A.e, A.b * B.e + A.d * B.f + A.f};
}

bool Transform2D::isIdentity() const
{
    return isLinearIdentity() && near(e, 0.0f) && near(f, 0.0f);
}

bool Transform2D::isLinearIdentity() const
{
    return near(a, 1.0f) && near(b, 0.0f) && near(c, 0.0f) && near(d, 1.0f);
}

bool Transform2D::isNotUniformScale() const
{
    if (isLinearIdentity())
        return false;
    return std::fabs(b) > kTransformTolerance || std::fabs(c) > kTransformTolerance ||
           std::fabs(a - d) > kTransformTolerance;
}

} // namespace importlib

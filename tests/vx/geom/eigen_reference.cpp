/*
 * Converts plain arrays to Eigen types, lets Eigen do the arithmetic and converts the result back,
 * so callers handle no Eigen type. The overloaded E leads in; V and M lead out. The 3 × 3 matrices
 * cross through a row-major map in both directions, because Eigen's own matrices are column-major
 * by default.
 */
#include "eigen_reference.h"

#include <Eigen/Dense>

namespace eigenref {
namespace {

using RowMajor3 = Eigen::Matrix<double, 3, 3, Eigen::RowMajor>;

Eigen::Vector3d E(const Vec3& v)
{
    return {v[0], v[1], v[2]};
}

Vec3 V(const Eigen::Vector3d& v)
{
    return {v.x(), v.y(), v.z()};
}

Mat3 M(const Eigen::Matrix3d& a)
{
    Mat3 out;
    // Assigning through the map reorders the elements: out[1] receives a(0, 1), where a raw copy
    // of Eigen's storage would put a(1, 0) there.
    Eigen::Map<RowMajor3>(out.data()) = a;
    return out;
}

Eigen::Matrix3d E(const Mat3& a)
{
    return Eigen::Map<const RowMajor3>(a.data());
}

} // namespace

Mat3 RotationMatrix(const Vec3& axis, double theta)
{
    return M(Eigen::AngleAxisd(theta, E(axis).normalized()).toRotationMatrix());
}

Vec3 Rotate(const Vec3& axis, double theta, const Vec3& p)
{
    return V(Eigen::AngleAxisd(theta, E(axis).normalized()) * E(p));
}

Vec3 Multiply(const Mat3& a, const Vec3& p)
{
    return V(E(a) * E(p));
}

double Determinant(const Mat3& a)
{
    return E(a).determinant();
}

Mat3 Inverse(const Mat3& a)
{
    return M(E(a).inverse());
}

double Norm(const Vec3& v)
{
    return E(v).norm();
}

std::array<double, 2> LeastSquares(const std::array<double, 6>& m, const Vec3& rhs)
{
    const Eigen::Matrix<double, 3, 2, Eigen::RowMajor> a =
        Eigen::Map<const Eigen::Matrix<double, 3, 2, Eigen::RowMajor>>(m.data());
    const Eigen::Vector2d x = a.colPivHouseholderQr().solve(E(rhs));
    return {x[0], x[1]};
}

bool FloatMatrixApprox(const float* columnMajor, const std::array<double, 16>& e)
{
    const Eigen::Matrix4f f = Eigen::Map<const Eigen::Matrix4f>(columnMajor);
    const Eigen::Matrix4d d = Eigen::Map<const Eigen::Matrix<double, 4, 4, Eigen::RowMajor>>(e.data());
    // The tolerance scales with the norm of the whole matrix, so a large translation can hide an
    // error in a small element.
    return f.isApprox(d.cast<float>());
}

} // namespace eigenref

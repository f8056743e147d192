#pragma once
// Eigen as the judge of the geometry tests' matrices, compiled in one unit (eigen_reference.cpp)
// because its headers are heavy. Matrices are given and returned row by row.

#include <array>

namespace eigenref {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<double, 9>;

// The rotation by theta about axis (normalised here), as Eigen's angle-axis form makes it.
Mat3 RotationMatrix(const Vec3& axis, double theta);
// p turned by theta about axis through the origin.
Vec3 Rotate(const Vec3& axis, double theta, const Vec3& p);
Vec3 Multiply(const Mat3& a, const Vec3& p);
double Determinant(const Mat3& a);
Mat3 Inverse(const Mat3& a);
double Norm(const Vec3& v);
// The least-squares solution x of m · x = rhs for a 3 × 2 matrix m, by column-pivoting QR.
std::array<double, 2> LeastSquares(const std::array<double, 6>& m, const Vec3& rhs);
// Whether 16 floats read column by column are, by Eigen's relative measure, the matrix e (row by
// row) in single precision.
bool FloatMatrixApprox(const float* columnMajor, const std::array<double, 16>& e);

} // namespace eigenref

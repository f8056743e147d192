#include "geom/Transform.h"

#include "eigen_reference.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979323846;

bool Near(const Point& a, const Point& b, double eps = 1e-12)
{
    return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps;
}

using eigenref::Mat3;
using eigenref::Vec3;

Vec3 E(const Point& p)
{
    return {p.x, p.y, p.z};
}

Point P(const Vec3& v)
{
    return {v[0], v[1], v[2]};
}

// The linear part of Apply as Eigen sees it: the stored axes are the columns.
Mat3 Columns(const vx::Transform3d& t)
{
    Mat3 a;
    for (int axis = 0; axis < 3; ++axis)
        for (int row = 0; row < 3; ++row)
            a[row * 3 + axis] = t.m[axis * 3 + row];
    return a;
}

} // namespace

TEST_CASE("Transform: identity, origin and matrix round trip")
{
    vx::Transform3d t;
    CHECK(t.IsIdentity());
    const Point p(3.5, -2, 7);
    CHECK(t.Apply(p).IsIdentical(p));
    CHECK(t.ToLocal(p).IsIdentical(p));

    t.SetOrigin(Point(1, 2, 3));
    CHECK(t.Apply(Point(0, 0, 0)).IsIdentical(Point(1, 2, 3)));
    CHECK(t.IsIdentity()); // the origin is not looked at
    CHECK(t.GetOrigin().IsIdentical(Point(1, 2, 3)));

    vx::Matrix3 m;
    for (int i = 0; i < 9; ++i)
        m.m[i] = i + 1;
    t.SetMatrix(m);
    CHECK_FALSE(t.IsIdentity());
    CHECK(std::memcmp(t.GetMatrix().m, m.m, sizeof m.m) == 0);
    // x·(m0, m1, m2) + y·(m3, m4, m5) + z·(m6, m7, m8), plus the origin for Apply.
    CHECK(vx::Multiply(m, Point(1, 10, 100)).IsIdentical(Point(741, 852, 963)));
    CHECK(t.Apply(Point(1, 10, 100)).IsIdentical(Point(742, 854, 966)));

    vx::Transform3d copy(t);
    copy.SetIdentity();
    CHECK(copy.IsIdentity());
    CHECK(copy.GetOrigin().IsIdentical(Point()));
    CHECK_FALSE(t.IsIdentity());

    // Any stored value off the identity, however small, counts.
    vx::Transform3d tiny;
    tiny.m[5] = 1e-300;
    CHECK_FALSE(tiny.IsIdentity());
}

TEST_CASE("Transform: rotation values and sense")
{
    vx::Transform3d a, b;
    a.SetOrigin(Point(5, 6, 7));
    a.Rotate(Point(0, 0, 2), kPi / 2);
    b.Rotate(Point(0, 0, 1), kPi / 2);
    CHECK(std::memcmp(a.m, b.m, sizeof a.m) == 0);
    CHECK(a.GetOrigin().IsIdentical(Point(5, 6, 7)));
    // Apply turns the opposite way to Point::RotateZ.
    CHECK(Near(b.Apply(Point(0, 1, 0)), Point(1, 0, 0)));
    CHECK(Near(b.Apply(Point(1, 0, 0)), Point(0, -1, 0)));
    // The diagonal is formed so that it stays exact on the axis.
    CHECK(b.m[8] == 1.0);

    vx::Transform3d z;
    try {
        z.Rotate(Point(0, 0, 0), 1.0);
        FAIL("no exception");
    } catch (const char* e) {
        CHECK(std::string(e) == "ERROR: Point::MakeUnit(), Point=<0,0,0>");
    }
    CHECK(z.IsIdentity());
}

TEST_CASE("Transform: ToLocal with a singular matrix falls back to the difference")
{
    vx::Transform3d t;
    t.SetOrigin(Point(1, 2, 3));
    vx::Matrix3 zero;
    for (double& v : zero.m)
        v = 0;
    t.SetMatrix(zero);
    CHECK(t.ToLocal(Point(4, 4, 4)).IsIdentical(Point(3, 2, 1)));

    // Rank two: the Z axis is X + Y.
    vx::Matrix3 flat;
    const double values[9] = {1, 0, 0, 0, 1, 0, 1, 1, 0};
    std::memcpy(flat.m, values, sizeof values);
    t.SetMatrix(flat);
    CHECK(t.ToLocal(Point(4, 4, 4)).IsIdentical(Point(3, 2, 1)));
}

TEST_CASE("Transform: single-precision forms")
{
    vx::Transform3d t;
    t.Rotate(Point(1, 2, 3), 0.7);
    t.SetOrigin(Point(10, -20, 30));
    const Pointf p(1.25f, -3.5f, 0.1f);
    CHECK(t.Apply(p).IsIdentical(Pointf(t.Apply(Point(p)))));

    // The difference from the origin is taken in float: 0.1 as a double origin is narrowed first,
    // so the float point 0.1f lands exactly on the origin.
    vx::Transform3d shift;
    shift.SetOrigin(Point(0.1, 0.2, 0.3));
    CHECK(shift.ToLocal(Pointf(0.1f, 0.2f, 0.3f)).IsIdentical(Pointf(0, 0, 0)));
    CHECK_FALSE(shift.ToLocal(Point(Pointf(0.1f, 0.2f, 0.3f))).IsIdentical(Point(0, 0, 0)));

    const Pointf back = t.ToLocal(t.Apply(p));
    CHECK(back.Distance(p) < 1e-5);
}

TEST_CASE("Transform: 4x4 forms")
{
    vx::Transform3d t;
    const vx::Matrix4 id = t.ToMatrix4();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            CHECK(id.m[r * 4 + c] == (r == c ? 1.0 : 0.0));

    t.SetOrigin(Point(1, 2, 3));
    vx::Matrix3 m;
    for (int i = 0; i < 9; ++i)
        m.m[i] = 10 + i;
    t.SetMatrix(m);
    const vx::Matrix4 m4 = t.ToMatrix4();
    const double rows[16] = {10, 11, 12, 1, 13, 14, 15, 2, 16, 17, 18, 3, 0, 0, 0, 1};
    CHECK(std::memcmp(m4.m, rows, sizeof rows) == 0);

    const vx::Matrix4f f = vx::ToFloatMatrix4(m4);
    CHECK(f.m[12] == 1.0f);
    CHECK(f.m[13] == 2.0f);
    CHECK(f.m[14] == 3.0f);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            CHECK(f.m[r * 4 + c] == static_cast<float>(m4.m[c * 4 + r]));
}

TEST_CASE("Transform: frames")
{
    const vx::Frame3d plain;
    CHECK_FALSE(plain.IsTransformed());
    CHECK(plain.GetAngle() == 0.0);
    CHECK(plain.IsValid());

    const vx::Frame3d at(Point(1, 2, 3));
    CHECK_FALSE(at.IsTransformed());
    CHECK(at.Apply(Point()).IsIdentical(Point(1, 2, 3)));

    vx::Frame3d turned(Point(0, 0, 0), 90);
    CHECK(turned.GetAngle() == 90);
    CHECK(turned.IsTransformed());
    CHECK(Near(turned.Apply(Point(0, 1, 0)), Point(0, 0, -1)));

    const Point o(4, 5, 6);
    const vx::Frame3d axes(o, Point(2, 0, 0), Point(0, 3, 0));
    CHECK(axes.GetXAxis().IsIdentical(Point(1, 0, 0)));
    CHECK(axes.GetYAxis().IsIdentical(Point(0, 1, 0)));
    CHECK(axes.GetZAxis().IsIdentical(Point(0, 0, 1)));
    CHECK(axes.Apply(Point(1, 1, 1)).IsIdentical(o + Point(1, 1, 1)));
    CHECK(axes.GetAngle() == 0.0);

    // Y is kept as given even when not perpendicular; GetYAxis recomputes Z × X.
    const vx::Frame3d skew(o, Point(1, 0, 0), Point(1, 1, 0));
    CHECK(Near(Point(skew.m[3], skew.m[4], skew.m[5]), Point(std::sqrt(0.5), std::sqrt(0.5), 0)));
    CHECK(Near(skew.GetYAxis(), Point(0, 1, 0)));

    vx::Frame3d copy(turned);
    CHECK(copy.GetAngle() == 90);
    copy.SetTransform(vx::Transform3d());
    CHECK_FALSE(copy.IsTransformed());
    CHECK(copy.GetAngle() == 90); // SetTransform leaves the angle

    try {
        vx::Frame3d parallel(o, Point(1, 0, 0), Point(2, 0, 0));
        FAIL("no exception");
    } catch (const char* e) {
        CHECK(std::string(e) == "ERROR: Point::MakeUnit(), Point=<0,0,0>");
    }
}

TEST_CASE("Transform: agrees with Eigen on random frames")
{
    auto rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> coord(-100, 100), unit(-1, 1), angle(-2 * kPi, 2 * kPi);
    for (int i = 0; i < 500; ++i) {
        const Point axis(unit(rng), unit(rng), unit(rng));
        const double theta = angle(rng);
        const Point origin(coord(rng), coord(rng), coord(rng));
        const Point p(coord(rng), coord(rng), coord(rng));

        vx::Transform3d t;
        t.Rotate(axis, theta);
        t.SetOrigin(origin);

        // The stored rows are the usual rotation matrix; Apply uses its transpose, a turn by -θ.
        const Mat3 r = eigenref::RotationMatrix(E(axis), theta);
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                REQUIRE(std::fabs(t.m[row * 3 + col] - r[row * 3 + col]) < 1e-14);
        const Point world = P(eigenref::Rotate(E(axis), -theta, E(p))) + origin;
        REQUIRE(Near(t.Apply(p), world, 1e-11));
        REQUIRE(Near(t.ToLocal(world), p, 1e-11));

        // A general (skewed, scaled) frame against Eigen's inverse.
        vx::Matrix3 g;
        for (double& v : g.m)
            v = unit(rng) * 3;
        t.SetMatrix(g);
        const Mat3 a = Columns(t);
        if (std::fabs(eigenref::Determinant(a)) < 1e-3)
            continue;
        REQUIRE(Near(t.Apply(p), P(eigenref::Multiply(a, E(p))) + origin, 1e-10));
        const Vec3 local = eigenref::Multiply(eigenref::Inverse(a), E(p - origin));
        REQUIRE(Near(t.ToLocal(p), P(local), 1e-8 * (1 + eigenref::Norm(local))));

        // ToMatrix4 holds the stored rows and the origin as the last column.
        const vx::Matrix4 m4 = t.ToMatrix4();
        std::array<double, 16> e4 = {0, 0, 0, origin.x, 0, 0, 0, origin.y, 0, 0, 0, origin.z, 0, 0, 0, 1};
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                e4[row * 4 + col] = a[col * 3 + row];
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col)
                REQUIRE(m4.m[row * 4 + col] == e4[row * 4 + col]);
        // Read column by column, as OpenGL does, the float array is the same matrix.
        const vx::Matrix4f f = vx::ToFloatMatrix4(m4);
        REQUIRE(eigenref::FloatMatrixApprox(f.m, e4));
    }
}

TEST_CASE("mat3: inverse against Eigen, pivoting, singular matrices and the projective map")
{
    auto rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> value(-3.0, 3.0);
    for (int trial = 0; trial < 200; ++trial) {
        mat3 m;
        Mat3 e;
        for (int i = 0; i < 9; ++i) {
            m.m[i] = value(rng);
            e[i] = m.m[i];
        }
        if (std::fabs(eigenref::Determinant(e)) < 1e-3)
            continue;
        const std::optional<mat3> inv = inverse(m);
        REQUIRE(inv);
        const Mat3 ref = eigenref::Inverse(e);
        for (int i = 0; i < 9; ++i)
            CHECK(inv->m[i] == doctest::Approx(ref[i]).epsilon(1e-9).scale(1.0));
    }

    // A zero first pivot needs a row swap; a plain elimination would divide by zero.
    const mat3 swapped{{0, 1, 0, 1, 0, 0, 0, 0, 1}};
    REQUIRE(inverse(swapped));
    CHECK(*inverse(swapped) == swapped);

    const mat3 singular[] = {
        mat3{{1, 2, 3, 2, 4, 6, 0, 0, 1}}, // dependent rows
        mat3{{0, 0, 0, 0, 0, 0, 0, 0, 0}},
        mat3{{1, 0, 0, 0, 1, 0, 0, 0, 0}},
        mat3{{std::nan(""), 0, 0, 0, 1, 0, 0, 0, 1}},
    };
    for (const mat3& s : singular)
        CHECK_FALSE(inverse(s));

    // (c, r) goes to (x / w, y / w).
    const mat3 p{{2, 0, 1, 0, 3, 2, 0.5, 0, 1}};
    const Point2d q = p.Apply(2, 1);
    CHECK(q.x == 2.5);
    CHECK(q.y == 2.5);
    const Point2d back = inverse(p)->Apply(q.x, q.y);
    CHECK(back.x == doctest::Approx(2.0));
    CHECK(back.y == doctest::Approx(1.0));

    mat3 a;
    mat3 b;
    CHECK(a == b);
    b.m[8] = std::nan("");
    CHECK(a != b);
    CHECK_FALSE(b == b); // NaN never equals itself, so a setter always takes it
}

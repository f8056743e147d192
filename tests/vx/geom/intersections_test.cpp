/*
 * Checks the intersection and nearest-point functions against cases worked by hand, and the
 * closest approach of two lines against Eigen's least-squares solver as well. Outputs are often
 * preloaded with marker values such as 7, 9 or 42, so that a refused call can be shown to leave
 * them alone or to write just part of them. What a function does to its outputs on failure is
 * therefore as much under test as its result.
 */
#include "geom/Intersections.h"

#include "eigen_reference.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <array>
#include <cmath>
#include <random>

using namespace vx;

namespace {

// The limit is absolute and applies to the straight-line distance, not to each coordinate.
bool Near(const Point& a, const Point& b, double eps = 1e-9)
{
    return a.Distance(b) <= eps;
}

} // namespace

TEST_CASE("Intersections: nearest point on a segment table")
{
    struct Case
    {
        Point p;
        // Both are expected after clamping to the segment. For p = (-5, 3, 0) the foot of the
        // perpendicular is at t = -0.5, so t becomes 0, the nearest point is a, and the distance
        // is √(25 + 9) = √34.
        double t, distance;
        Point nearest;
    };
    const Point a(0, 0, 0), b(10, 0, 0);
    const Case cases[] = {
        {{-5, 3, 0}, 0.0, std::sqrt(34.0), {0, 0, 0}},
        {{5, 3, 0}, 0.5, 3.0, {5, 0, 0}},
        {{12, 0, 0}, 1.0, 2.0, {10, 0, 0}},
        {{2, 0, 4}, 0.2, 4.0, {2, 0, 0}},
        {{10, 0, 0}, 1.0, 0.0, {10, 0, 0}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.p);
        Point q;
        double t = -1;
        CHECK(NearestPointOnSegment(a, b, c.p, &q, &t) == doctest::Approx(c.distance));
        CHECK(t == doctest::Approx(c.t));
        CHECK(Near(q, c.nearest));
        CHECK(NearestPointOnSegment(a, b, c.p) == doctest::Approx(c.distance));
        // The planar form is compared just for points with z = 0, because dropping z changes the
        // distance: (2, 0, 4) is 4 away in space but lies on the segment in plan.
        if (c.p.z == 0) {
            Point2d q2;
            double t2 = -1;
            CHECK(NearestPointOnSegment2d(Point2d(a), Point2d(b), Point2d(c.p), &q2, &t2) ==
                  doctest::Approx(c.distance));
            CHECK(t2 == doctest::Approx(c.t));
            CHECK(q2 == Point2d(c.nearest));
        }
    }

    // The line forms do not clamp; the refusing form writes only t.
    double dist = -1, t = -1;
    Point q(7, 7, 7);
    // The foot is at t = -5 / 10, off the segment. With the flag true that is a refusal; the same
    // point passes below with the flag false.
    CHECK_FALSE(NearestPointOnLine(a, b, Point(-5, 3, 0), true, dist, &q, t));
    CHECK(t == doctest::Approx(-0.5));
    CHECK(dist == -1);
    CHECK(q.IsIdentical(Point(7, 7, 7)));
    CHECK(NearestPointOnLine(a, b, Point(-5, 3, 0), false, dist, &q, t));
    CHECK(dist == doctest::Approx(3));
    CHECK(Near(q, Point(-5, 0, 0)));
    // The nearest point is optional. The distance is √(3² + 1²), from the offsets in y and z.
    CHECK(NearestPointOnLine(a, b, Point(5, 3, 1), true, dist, nullptr, t));
    CHECK(dist == doctest::Approx(std::sqrt(10.0)));
    Point2d q2;
    double t2 = 0;
    NearestPointOnLine2d(Point2d(0, 0), Point2d(10, 0), Point2d(15, -2), dist, &q2, &t2);
    CHECK(dist == doctest::Approx(2));
    CHECK(t2 == doctest::Approx(1.5));
    CHECK(q2 == Point2d(15, 0));
}

TEST_CASE("Intersections: line-line cases")
{
    Point2d x;
    double mua = 0, mub = 0;
    // The planar function reports a crossing beyond the end of the first segment: mua = 2 is twice
    // the length from (0, 0) to (1, 0), while mub = 0.5 is the middle of the second.
    CHECK(IntersectSegments2d({0, 0}, {1, 0}, {2, -1}, {2, 1}, x, &mua, &mub));
    CHECK(x == Point2d(2, 0));
    CHECK(mua == doctest::Approx(2));
    CHECK(mub == doctest::Approx(0.5));
    CHECK(IntersectSegments2d({0, 0}, {2, 2}, {0, 2}, {2, 0}, x));
    CHECK(x == Point2d(1, 1));

    Point pa(9, 9, 9), pb;
    mua = mub = 42;
    // The same lines as in the first planar call, but the 3D segment form refuses them because mua
    // would be 2. The line form then accepts them, and a first segment of length 4 brings mua down
    // to 2 / 4 = 0.5.
    CHECK_FALSE(IntersectSegments3d({0, 0, 0}, {1, 0, 0}, {2, -1, 0}, {2, 1, 0}, pa, mua, mub));
    CHECK(pa.IsIdentical(Point(9, 9, 9))); // untouched on refusal
    CHECK(mua == 42);
    CHECK(IntersectLines3d({0, 0, 0}, {1, 0, 0}, {2, -1, 0}, {2, 1, 0}, pa, mua, mub));
    CHECK(Near(pa, Point(2, 0, 0)));
    CHECK(IntersectSegments3d({0, 0, 0}, {4, 0, 0}, {2, -1, 0}, {2, 1, 0}, pa, mua, mub));
    CHECK(mua == doctest::Approx(0.5));

    // Skew lines: x axis and a line parallel to y at z = 3.
    CHECK(ClosestPointsOfLines({0, 0, 0}, {1, 0, 0}, {5, -1, 3}, {5, 1, 3}, pa, pb, mua, mub));
    CHECK(Near(pa, Point(5, 0, 0)));
    CHECK(Near(pb, Point(5, 0, 3)));
    double d = 0;
    CHECK(LineLineDistance({0, 0, 0}, {1, 0, 0}, {5, -1, 3}, {5, 1, 3}, d));
    CHECK(d == doctest::Approx(3));

    struct Degenerate
    {
        const char* name;
        Point p1, p2, p3, p4;
    };
    // Parallel and coincident lines have no single closest pair, even when they overlap. "zero
    // first" is 1e-9 long in z, not exactly zero, so refusing it takes a length tolerance; in the
    // planar call, which drops z, its length is exactly zero.
    const Degenerate bad[] = {
        {"parallel", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 1, 0}},
        {"same line", {0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {5, 0, 0}},
        {"zero first", {1, 1, 1}, {1, 1, 1.000000001}, {0, 0, 0}, {0, 1, 0}},
        {"zero second", {0, 0, 0}, {1, 0, 0}, {2, 2, 2}, {2, 2, 2}},
    };
    for (const Degenerate& c : bad) {
        CAPTURE(c.name);
        Point a(7, 7, 7), b(7, 7, 7);
        double u = 7, v = 7, dist = 7;
        CHECK_FALSE(IntersectLines3d(c.p1, c.p2, c.p3, c.p4, a, u, v));
        CHECK_FALSE(IntersectSegments3d(c.p1, c.p2, c.p3, c.p4, a, u, v));
        CHECK_FALSE(ClosestPointsOfLines(c.p1, c.p2, c.p3, c.p4, a, b, u, v));
        CHECK_FALSE(LineLineDistance(c.p1, c.p2, c.p3, c.p4, dist));
        Point2d x2(7, 7);
        CHECK_FALSE(IntersectSegments2d(Point2d(c.p1), Point2d(c.p2), Point2d(c.p3), Point2d(c.p4), x2));
        CHECK(a.IsIdentical(Point(7, 7, 7)));
        CHECK(dist == 7);
        CHECK(x2.IsIdentical(Point2d(7, 7)));
    }
}

TEST_CASE("Intersections: closest approach agrees with a least-squares solve")
{
    std::mt19937_64 rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> u(-10, 10);
    for (int i = 0; i < 300; ++i) {
        const Point p1(u(rng), u(rng), u(rng)), p2(u(rng), u(rng), u(rng));
        const Point p3(u(rng), u(rng), u(rng)), p4(u(rng), u(rng), u(rng));
        Point pa, pb;
        double mua = 0, mub = 0;
        REQUIRE(ClosestPointsOfLines(p1, p2, p3, p4, pa, pb, mua, mub));
        // p1 + a·(p2 - p1) ≈ p3 + b·(p4 - p3) in the least-squares sense.
        const std::array<double, 2> sol = eigenref::LeastSquares(
            {p2.x - p1.x, -(p4.x - p3.x), p2.y - p1.y, -(p4.y - p3.y), p2.z - p1.z, -(p4.z - p3.z)},
            {p3.x - p1.x, p3.y - p1.y, p3.z - p1.z});
        // The solver's columns are p2 - p1 and -(p4 - p3), so the minus sign is already in the
        // matrix and the solution is (mua, mub) as it stands. The residual it minimises is the gap
        // between the two lines. Approx scales epsilon by 1 plus the larger magnitude, which gives
        // nearly parallel lines with large parameters more room.
        CHECK(mua == doctest::Approx(sol[0]).epsilon(1e-7));
        CHECK(mub == doctest::Approx(sol[1]).epsilon(1e-7));
    }
}

TEST_CASE("Intersections: line and circle")
{
    double t1 = -1, t2 = -1;
    Point i1, i2;
    // The line y = 1 touches the unit circle at (0, 1), halfway along. A tangent counts as one hit
    // but fills both sets of outputs.
    CHECK(IntersectLineCircle({-2, 1, 0}, {2, 1, 0}, {0, 0, 0}, 1, t1, t2, i1, i2) == 1);
    CHECK(t1 == 0.5);
    CHECK(t2 == 0.5);
    CHECK(i1.IsIdentical(i2));
    // The circle is met in plan: x = -2 + 4t equals ±1 at t = 0.75 and t = 0.25, the larger
    // parameter coming first. z = 4t then gives 3 and 1.
    CHECK(IntersectLineCircle({-2, 0, 0}, {2, 0, 4}, {0, 0, 0}, 1, t1, t2, i1, i2) == 2);
    CHECK(t1 == 0.75);
    CHECK(t2 == 0.25);
    CHECK(Near(i1, Point(1, 0, 3))); // z interpolated along the line
    CHECK(Near(i2, Point(-1, 0, 1)));
    // Off-centre circle: the caller's points are not moved.
    const Point a(8, 5, 0), b(12, 5, 0);
    CHECK(IntersectLineCircle(a, b, {10, 5, 0}, 1, t1, t2, i1, i2) == 2);
    CHECK(Near(i1, Point(11, 5, 0)));
    CHECK(a.IsIdentical(Point(8, 5, 0)));

    i1 = Point(7, 7, 7);
    // A miss sets both parameters to 0 but leaves the points alone, so the return value must be
    // read before either is used.
    CHECK(IntersectLineCircle({-2, 3, 0}, {2, 3, 0}, {0, 0, 0}, 1, t1, t2, i1, i2) == 0);
    CHECK(t1 == 0);
    CHECK(t2 == 0);
    CHECK(i1.IsIdentical(Point(7, 7, 7)));
    t1 = 5;
    // In plan this line is a single point, with no direction to solve along, so the answer is 0
    // although the point lies inside the circle.
    CHECK(IntersectLineCircle({1, 1, 0}, {1, 1, 9}, {0, 0, 0}, 3, t1, t2, i1, i2) == 0); // vertical
    CHECK(t1 == 0);
}

TEST_CASE("Intersections: segment and line against a triangle")
{
    const Point A(0, 0, 0), B(1, 0, 0), C(0, 1, 0);
    struct Case
    {
        const char* name;
        Point p0, p1;
        bool segment, line;
        // Where the whole line crosses the triangle's plane z = 0, given even for the rows that
        // miss the triangle.
        Point hit;
    };
    // The two "short" rows bracket the end tolerance: a gap of 0.00005 passes and 0.001 does not,
    // for segments about 1 long. An accepted hit still lies on the plane, not at the segment's
    // end. "beyond the hypotenuse" fails because 0.6 + 0.6 exceeds 1.
    const Case cases[] = {
        {"through the middle", {0.25, 0.25, 1}, {0.25, 0.25, -1}, true, true, {0.25, 0.25, 0}},
        {"ends on an edge", {0.5, 0.5, 1}, {0.5, 0.5, 0}, true, true, {0.5, 0.5, 0}},
        {"ends on a corner", {1, 0, 2}, {1, 0, 0}, true, true, {1, 0, 0}},
        {"stops 0.00005 short", {0.2, 0.2, 1}, {0.2, 0.2, 0.00005}, true, true, {0.2, 0.2, 0}},
        {"stops 0.001 short", {0.2, 0.2, 1}, {0.2, 0.2, 0.001}, false, true, {0.2, 0.2, 0}},
        {"beyond the hypotenuse", {0.6, 0.6, 1}, {0.6, 0.6, -1}, false, false, {0.6, 0.6, 0}},
        {"left of the triangle", {-0.1, 0.5, 1}, {-0.1, 0.5, -1}, false, false, {-0.1, 0.5, 0}},
        {"slanted", {0, 0, 1}, {0.5, 0.2, -1}, true, true, {0.25, 0.1, 0}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        Point hit(9, 9, 9);
        CHECK(IntersectSegmentTriangle(A, B, C, c.p0, c.p1, hit) == c.segment);
        if (c.segment)
            CHECK(Near(hit, c.hit));
        // Reset so that a hit left by the segment call cannot pass for the line call's own.
        hit = Point(9, 9, 9);
        CHECK(IntersectLineTriangle(A, B, C, c.p0, c.p1, hit) == c.line);
        CHECK(Near(hit, c.hit)); // written once the plane is met, hit or miss
    }
    Point hit(9, 9, 9);
    CHECK_FALSE(IntersectSegmentTriangle(A, B, C, {0, 0, 1}, {1, 1, 1}, hit)); // parallel
    CHECK(hit.IsIdentical(Point(9, 9, 9)));
    // The three corners lie on the x axis, so the triangle has no normal and no plane to meet.
    CHECK_FALSE(IntersectLineTriangle(A, B, {2, 0, 0}, {0.5, 0, 1}, {0.5, 0, -1}, hit)); // flat triangle
}

TEST_CASE("Intersections: nearest point to the Z axis")
{
    Point q;
    double t = 0;
    CHECK(NearestPointToZAxis(Point(1, -1, 5), Point(1, 1, 7), q, t));
    CHECK(t == doctest::Approx(0.5));
    CHECK(Near(q, Point(1, 0, 6)));
    CHECK(NearestPointToZAxis(Pointf(1, -1, 5), Pointf(1, 1, 7), q, t));
    CHECK(t == 0.5);
    CHECK(q.IsIdentical(Point(1, 0, 6)));
    // In plan (4, 4) + t · (1, 1) reaches the origin at t = -4, well before the first point.
    CHECK(NearestPointToZAxis(Point(4, 4, 0), Point(5, 5, 0), q, t)); // unclamped
    CHECK(t == doctest::Approx(-4));
    CHECK(Near(q, Point(0, 0, 0)));

    q = Point(9, 9, 9);
    t = 9;
    // A line parallel to the axis stays 5 away from it throughout, so no point is nearest. The
    // zero-length line below is refused too, and the outputs must survive all three calls.
    CHECK_FALSE(NearestPointToZAxis(Point(3, 4, 0), Point(3, 4, 9), q, t));
    CHECK_FALSE(NearestPointToZAxis(Point(3, 4, 0), Point(3, 4, 0), q, t));
    CHECK_FALSE(NearestPointToZAxis(Pointf(3, 4, 0), Pointf(3, 4, 9), q, t));
    CHECK(q.IsIdentical(Point(9, 9, 9)));
    CHECK(t == 9);

    // The float form rounds like single-precision arithmetic does.
    const Pointf f1(0.1f, 0.3f, 1.7f), f2(2.9f, -1.3f, 0.2f);
    CHECK(NearestPointToZAxis(f1, f2, q, t));
    const Pointf d = f2 - f1;
    // Adding d.z² and taking it away again is not redundant: in exact arithmetic it leaves d.x² +
    // d.y², but in float it rounds differently. The test compares with ==, so this order of
    // operations has to match the function's; simplifying either side alone can break it.
    const float dd = (d.x * d.x + d.y * d.y + d.z * d.z) - d.z * d.z;
    // Here d is about (2.8, -1.6, -1.5), so t is about -(0.28 - 0.48) / 10.4 ≈ 0.019.
    const float tf = (d.z * f1.z - (d.x * f1.x + d.y * f1.y + d.z * f1.z)) / dd;
    CHECK(t == double(tf));
    // The point is computed in float and widened afterwards; widening first would give other
    // digits.
    CHECK(q.IsIdentical(Point(f1 + d * tf)));
}

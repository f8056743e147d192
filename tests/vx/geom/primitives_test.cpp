/*
 * Checks the point types Point, Pointf and Point2d and the two lookup tables that number distinct
 * points. The point cases cover memory layout, tolerant and exact equality, conversions,
 * arithmetic, rotations and printed text, with exact comparison wherever rounding is predictable
 * and Near where sines and cosines are involved. The lookup cases depend on order: an expected
 * index follows from the points inserted before it into the same table, so rows can't be moved
 * freely.
 */
#include "geom/Primitives.h"

#include <doctest/doctest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Compares axis by axis, not by distance. A NaN difference makes <= false, so such a point is not
// near anything.
bool Near(const Point& a, const Point& b, double eps = 1e-12)
{
    return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps;
}

// Uses a fresh stream for each call, because printing a point leaves the stream's precision
// changed.
template <class T> std::string Text(const T& p)
{
    std::ostringstream os;
    os << p;
    return os.str();
}

} // namespace

TEST_CASE("Primitives: layout is a dense coordinate array")
{
    // The size and layout checks run at compile time. Without padding, a vector of points can be
    // read as one run of coordinates.
    static_assert(sizeof(Point) == 3 * sizeof(double));
    static_assert(sizeof(Pointf) == 3 * sizeof(float));
    static_assert(sizeof(Point2d) == 2 * sizeof(double));
    static_assert(std::is_trivially_copyable_v<Point> && std::is_standard_layout_v<Point>);
    static_assert(std::is_trivially_copyable_v<Pointf> && std::is_standard_layout_v<Pointf>);
    std::vector<Pointf> pts{{1, 2, 3}, {4, 5, 6}};
    const float* raw = &pts[0].x;
    // Element 4 of the run is point 1, axis 1 (4 = 1 * 3 + 1), the y of the second point.
    CHECK(raw[4] == 5.0f);
    CHECK(Point().IsIdentical(Point(0, 0, 0)));
    const double xyz[] = {7, 8, 9};
    CHECK(Point(xyz).IsIdentical(Point(7, 8, 9)));
    CHECK(Point2d(xyz).IsIdentical(Point2d(7, 8)));
}

TEST_CASE("Primitives: tolerant equality table")
{
    // equal is the result of ==, which accepts distances up to 1e-5; identical is the result of
    // IsIdentical, which compares the coordinates themselves and takes -0.0 and 0.0 as the same.
    struct Case
    {
        Point a, b;
        bool equal, identical;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0.000005, 0, 0}, true, false},
        {{0, 0, 0}, {0.00001, 0.00001, 0}, false, false}, // 1.41e-5 apart
        {{0, 0, 0}, {0.00001, 0, 0}, true, false},        // exactly the tolerance: inclusive
        {{1, 2, 3}, {1, 2, 3.00001}, false, false},       // 3.00001 - 3 rounds above 1e-5
        {{1, 2, 3}, {1, 2, 3}, true, true},
        {{-0.0, 0, 0}, {0.0, 0, 0}, true, true},
    };
    for (const Case& c : cases) {
        CAPTURE(c.a);
        CAPTURE(c.b);
        CHECK((c.a == c.b) == c.equal);
        CHECK((c.a != c.b) == !c.equal);
        CHECK(c.a.IsIdentical(c.b) == c.identical);
        // In 2D the z difference drops out, so the row (1,2,3) against (1,2,3.00001) is unequal as
        // Point but equal as Point2d.
        CHECK((Point2d(c.a) == Point2d(c.b)) == (c.a.Distance2D(c.b) <= 1e-5));
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Point n(nan, 0, 0);
    // With NaN both == and != are false, so != can't be rewritten as the negation of == without
    // changing this result.
    CHECK_FALSE(n == Point());
    CHECK_FALSE(n != Point());
    CHECK_FALSE(n.IsIdentical(n));
    CHECK_FALSE(Point2d(nan, 0).IsIdentical(Point2d(nan, 0)));

    CHECK(Pointf(0, 0, 0) == Pointf(0.000005f, 0, 0));
    CHECK(Pointf(0, 0, 0) != Pointf(0.00002f, 0, 0));
}

TEST_CASE("Primitives: conversions")
{
    const Pointf f(0.1f, 0.2f, 0.3f);
    const Point wide(f);
    // Widening a float is exact, so x holds the float nearest to 0.1, which differs from the
    // double 0.1.
    CHECK(wide.x == double(0.1f));
    CHECK(Pointf(Point(0.1, 0.2, 0.3)).IsIdentical(Pointf(0.1f, 0.2f, 0.3f)));
    // Going from 2D to 3D fills z with 0 unless a value is given; going back simply drops z.
    CHECK(Point(Point2d(1, 2)).IsIdentical(Point(1, 2, 0)));
    CHECK(Point(Point2d(1, 2), 5).IsIdentical(Point(1, 2, 5)));
    CHECK(Pointf(Point2d(1, 2)).IsIdentical(Pointf(1, 2, 0)));
    CHECK(Point2d(Point(1, 2, 3)).IsIdentical(Point2d(1, 2)));
    const float fl[] = {1.5f, 2.5f, 3.5f};
    CHECK(Pointf(fl).IsIdentical(Pointf(1.5f, 2.5f, 3.5f)));
}

TEST_CASE("Primitives: arithmetic and measures")
{
    Point a(1, 2, 3);
    const Point b(4, 6, 3);
    CHECK((a + b).IsIdentical(Point(5, 8, 6)));
    CHECK((b - a).IsIdentical(Point(3, 4, 0)));
    CHECK((a * 2).IsIdentical(Point(2, 4, 6)));
    CHECK((a / 2).IsIdentical(Point(0.5, 1, 1.5)));
    // Small integers keep each step exact, so the four operations must return to the start without
    // any tolerance.
    a += b;
    a -= b;
    a *= 3;
    a /= 3;
    CHECK(a.IsIdentical(Point(1, 2, 3)));
    CHECK(a.Distance(b) == doctest::Approx(5));
    CHECK(a.DistanceSquared(b) == 25);
    // The z difference of 100 must not count in the 2D measures, leaving 3 and 4 and so 5.
    CHECK(Point(0, 0, 0).Distance2D(Point(3, 4, 100)) == 5);
    CHECK(Point(0, 0, 0).DistanceSquared2D(Point(3, 4, 100)) == 25);
    CHECK(Point(2, 3, 6).Length() == 7);
    CHECK(Point2d(0, 0).Distance(Point(3, 4, 50)) == 5);
    CHECK(Point2d(3, 4).Length() == 5);

    CHECK(Point(1, 0, 0).Cross(Point(0, 1, 0)).IsIdentical(Point(0, 0, 1)));
    // Worked out: 2*6 - 3*5 = -3, 3*4 - 1*6 = 6, 1*5 - 2*4 = -3.
    CHECK(Point(1, 2, 3).Cross(Point(4, 5, 6)).IsIdentical(Point(-3, 6, -3)));
    CHECK(Point(1, 0, 0).Cross2D(Point(0, 1, 0)) == 1); // counter-clockwise is positive
    CHECK(Point(0, 1, 0).Cross2D(Point(1, 0, 0)) == -1);
    CHECK(Point2d(1, 0).Cross(Point2d(0, 1)) == 1);
    CHECK(Pointf(1, 2, 3).Cross(Pointf(4, 5, 6)).IsIdentical(Pointf(-3, 6, -3)));
    CHECK(Pointf(1, 0, 0).Cross2D(Pointf(0, 1, 0)) == 1);

    // Axis 1 is y and 2 is z; other values, including the out-of-range 7 and -1, fall back to x.
    for (int axis : {0, 1, 2, 7, -1}) {
        const double expect = axis == 1 ? 2 : axis == 2 ? 3 : 1;
        CHECK(Point(1, 2, 3).Get(axis) == expect);
    }
    Point s;
    s.Set(4, 5, 6);
    CHECK(s.IsIdentical(Point(4, 5, 6)));
}

TEST_CASE("Primitives: Pointf works in single precision")
{
    const Pointf p(3.0f, 7.0f, 11.0f);
    // The double scalar is rounded to float before multiplying, so the products equal plain float
    // products.
    const Pointf q = p * 0.1;
    CHECK(q.x == 3.0f * 0.1f);
    CHECK(q.y == 7.0f * 0.1f);
    CHECK(q.z == 11.0f * 0.1f);
    CHECK(double(q.z) != double(11.0f) * 0.1); // would pass only with the double scalar
    Pointf r = p;
    r *= 0.1;
    CHECK(r.IsIdentical(q));
    r = p;
    r /= 0.1;
    // Division must divide by the rounded scalar; multiplying by its reciprocal could round
    // differently.
    CHECK(r.x == 3.0f / 0.1f);
    CHECK((p / 0.1).IsIdentical(r));

    // Squares are formed in float before they are summed in double.
    const Pointf a(0, 0, 0), b(16777217.0f / 4096.0f, 1e-3f, 0);
    // 16777217 has no float of its own and becomes 2^24, so dx is 4096 and its square 2^24. The
    // square of dy, about 1e-6, is far below the float spacing there and survives only in a double
    // sum.
    const float dx = b.x - a.x, dy = b.y - a.y;
    CHECK(a.DistanceSquared(b) == double(dx * dx) + double(dy * dy));
    CHECK(a.Distance2D(b) == std::sqrt(double(dx * dx) + double(dy * dy)));
    // Length differs from the distances: the squares are summed in float as well, before the root
    // is taken in double.
    CHECK(b.Length() == std::sqrt(double(dx * dx + dy * dy)));
}

TEST_CASE("Primitives: MakeUnit and Normalize")
{
    Point p(3, 0, 4);
    CHECK(p.Normalize());
    CHECK(Near(p, Point(0.6, 0, 0.8)));
    Point z;
    // A zero vector has no direction: Normalize reports false and leaves it as it was, whereas
    // MakeUnit throws.
    CHECK_FALSE(z.Normalize());
    CHECK(z.IsIdentical(Point()));

    // One generic lambda serves all three types. The error is thrown as a C string, so that is the
    // type caught; other exceptions would pass through and fail the test.
    auto thrown = [](auto pt) -> std::string {
        try {
            pt.MakeUnit();
        } catch (const char* text) {
            return text;
        }
        return "no exception";
    };
    CHECK(thrown(Point()) == "ERROR: Point::MakeUnit(), Point=<0,0,0>");
    CHECK(thrown(Pointf()) == "ERROR: Pointf::MakeUnit(), Point=<0,0,0>");
    CHECK(thrown(Point2d()) == "ERROR: Point2d::MakeUnit(), Point=<0,0>");

    // The square of 2^-300 is 2^-600, still well within the range of double, so the length is
    // exact and the quotient is 1.
    Point tiny(std::ldexp(1.0, -300), 0, 0); // tiny but non-zero length is divided by
    CHECK(tiny.MakeUnit());
    CHECK(tiny.IsIdentical(Point(1, 0, 0)));
    Point n(std::numeric_limits<double>::quiet_NaN(), 0, 0);
    // A NaN length is not equal to zero, so the division goes ahead, reports success and spreads
    // NaN to y.
    CHECK(n.Normalize());
    CHECK(std::isnan(n.y));

    Pointf f(0, 3, 4);
    CHECK(f.MakeUnit());
    CHECK(f.IsIdentical(Pointf(0, 3.0f / 5.0f, 4.0f / 5.0f)));
    Pointf fz;
    CHECK_FALSE(fz.Normalize());
    Point2d d(0, -2);
    CHECK(d.MakeUnit());
    CHECK(d.IsIdentical(Point2d(0, -1)));
    Point2d dz;
    CHECK_FALSE(dz.Normalize());
}

TEST_CASE("Primitives: rotation table")
{
    struct Case
    {
        const char* name;
        Point in;
        // A member pointer lets the radian and degree versions share one table; the angle column
        // is in the unit its function takes.
        void (Point::*rotate)(double);
        double angle;
        Point out;
    };
    // Positive angles turn x towards y about Z, y towards z about X and z towards x about Y. The
    // -90 row about Y therefore takes x to z.
    const Case cases[] = {
        {"Z 90", {1, 0, 5}, &Point::RotateZ, kPi / 2, {0, 1, 5}},
        {"Z 90 deg", {1, 0, 5}, &Point::RotateZDegrees, 90, {0, 1, 5}},
        {"X 90", {0, 1, 0}, &Point::RotateX, kPi / 2, {0, 0, 1}},
        {"X 90 deg", {0, 1, 0}, &Point::RotateXDegrees, 90, {0, 0, 1}},
        {"Y 90", {0, 0, 1}, &Point::RotateY, kPi / 2, {1, 0, 0}},
        {"Y 90 deg", {0, 0, 1}, &Point::RotateYDegrees, 90, {1, 0, 0}},
        {"Y -90", {1, 0, 0}, &Point::RotateY, -kPi / 2, {0, 0, 1}},
        {"Z 180 deg", {1, 2, 3}, &Point::RotateZDegrees, 180, {-1, -2, 3}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        // The rotations change the point in place, so each row works on a copy of its input.
        Point p = c.in;
        (p.*c.rotate)(c.angle);
        CHECK(Near(p, c.out));
    }
    const Point src(1, 0, 5);
    CHECK(Near(src.RotatedZ(kPi / 2), Point(0, 1, 5)));
    CHECK(Near(Point(0, 1, 0).RotatedX(kPi / 2), Point(0, 0, 1)));
    CHECK(Near(Point(0, 0, 1).RotatedY(kPi / 2), Point(1, 0, 0)));
    // The Rotated forms return a new point and must leave their source as it was.
    CHECK(src.IsIdentical(Point(1, 0, 5)));

    Pointf f(1, 0, 5);
    f.RotateZDegrees(90);
    // Float results carry errors near 1e-8 to 1e-7, so the double tolerance of 1e-12 would be too
    // strict.
    CHECK(Near(Point(f), Point(0, 1, 5), 1e-7));
    Pointf fx(0, 1, 0);
    fx.RotateX(kPi / 2);
    CHECK(Near(Point(fx), Point(0, 0, 1), 1e-7));
    Pointf fy(0, 0, 1);
    fy.RotateYDegrees(90);
    CHECK(Near(Point(fy), Point(1, 0, 0), 1e-7));
    // Products in float with the sine and cosine rounded to float.
    Pointf g(1, 2, 3);
    g.RotateZ(0.3);
    const float c = float(std::cos(0.3)), s = float(std::sin(0.3));
    CHECK(g.x == 1.0f * c - 2.0f * s);
    CHECK(g.y == 1.0f * s + 2.0f * c);

    Point2d q(1, 0);
    q.Rotate(kPi / 2);
    CHECK(Near(Point(q), Point(0, 1, 0)));
    q.RotateDegrees(90);
    CHECK(Near(Point(q), Point(-1, 0, 0)));
}

TEST_CASE("Primitives: stream text")
{
    CHECK(Text(Point(1, 2, 3)) == "<1.000,2.000,3.000>");
    CHECK(Text(Pointf(-0.5f, 2, 1e3f)) == "<-0.500,2.000,1000.000>");
    CHECK(Text(Point2d(1.23456, -7)) == "<1.235,-7.000>");

    std::ostringstream os;
    // Scientific notation is set first so that the 0.5 printed after the point shows whether the
    // caller's flags came back.
    os.setf(std::ios_base::scientific, std::ios_base::floatfield);
    os.precision(9);
    os << Point(1, 2, 3) << ' ' << 0.5;
    CHECK(os.str() == "<1.000,2.000,3.000> 5.000e-01"); // flags restored, precision left at 3
    CHECK(os.precision() == 3);
}

TEST_CASE("Primitives: PointLookup2d cells")
{
    vx::PointLookup2d table(500, 0.0001);
    CHECK(table.scale == doctest::Approx(10000));
    // Rows share one table, so index is the order in which a cell was first hit, not the cell
    // number.
    struct Case
    {
        Point2d p;
        std::int64_t index;
    };
    // Cells are v / tolerance rounded half up.
    const Case cases[] = {
        {{0, 0}, 0},        {{0.00004, 0}, 0},   {{0.00005, 0}, 1}, {{0.000049, 0}, 0}, {{0.00005, 0}, 1},
        {{0, -0.00005}, 0}, {{0, -0.000051}, 2}, {{0.00014, 0}, 1}, {{0.00016, 0}, 3},  {{0, 0}, 0},
    };
    // Traced: 0.00004 is 0.4 cells and joins cell 0; 0.00005 is 0.5 and opens cell 1; -0.00005
    // rounds up to 0, but -0.000051 falls to cell -1 and becomes index 2; 0.00016 is 1.6, cell 2,
    // index 3.
    for (const Case& c : cases) {
        CAPTURE(c.p);
        CHECK(table.Insert(c.p) == c.index);
    }
    REQUIRE(table.points.size() == 4);
    REQUIRE(table.cells.size() == 4);
    CHECK(table.points[0].IsIdentical(Point2d(0, 0)));       // first point kept, not the cell centre
    CHECK(table.points[1].IsIdentical(Point2d(0.00005, 0))); // 0.00014 also fell here
    CHECK(table.cells[2] == std::array<std::int64_t, 2>{0, -1});
    CHECK(table.Insert(0.00016, 0) == 3);
    CHECK(table.points.size() == 4);
}

TEST_CASE("Primitives: PointLookup numbers distinct points")
{
    vx::PointLookup table(7, float(0.0001));
    CHECK(table.buckets.size() == 7);
    CHECK(table.Insert(Point(1, 2, 3)) == 0);
    CHECK(table.Insert(1, 2, 3) == 0);
    // 3.00001 is 30000.1 cells and rounds to the cell of 3, while 3.0002 is cell 30002 and so a
    // new point.
    CHECK(table.Insert(Point(1, 2, 3.00001)) == 0);
    CHECK(table.Insert(Point(1, 2, 3.0002)) == 1);
    CHECK(table.points.size() == 2);
    CHECK(table.points[0].IsIdentical(Point(1, 2, 3)));

    // Many points through few buckets: every distinct cell gets the next index in order.
    std::int64_t expected = 2;
    // A thousand points share seven buckets, so a lookup has to compare whole cells; matching by
    // bucket alone would merge different points.
    for (int i = 0; i < 50; ++i) {
        for (int j = 0; j < 20; ++j) {
            CHECK(table.Insert(Point(i, j, -1)) == expected);
            ++expected;
        }
    }
    // Each i added twenty points after the first two, so (i, 0) has index 2 + 20 * i. The shift of
    // 0.00001 is a tenth of a cell and must find it again.
    for (int i = 0; i < 50; ++i)
        CHECK(table.Insert(Point(i + 0.00001, 0, -1)) == 2 + i * 20);
    CHECK(table.points.size() == 1002);

    // Non-finite and huge coordinates do not overflow the cell conversion.
    const double inf = std::numeric_limits<double>::infinity();
    // Cell numbers beyond the 64-bit range are held at its ends, so 1e300 and 1e301 share a cell,
    // as do minus infinity and -1e300.
    const std::int64_t big = table.Insert(Point(1e300, -inf, 0));
    CHECK(table.Insert(Point(1e301, -1e300, 0)) == big);
    CHECK(table.cells[std::size_t(big)][0] == std::numeric_limits<std::int64_t>::max());
    CHECK(table.cells[std::size_t(big)][1] == std::numeric_limits<std::int64_t>::min());
}

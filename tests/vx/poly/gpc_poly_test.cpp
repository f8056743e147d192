/*
 * Runs gpc_poly through Boolean operations, contour storage and cleanliness tests, judging results
 * mainly by contour counts and by FlaggedArea. Operands are built from squares or short point
 * lists and read back with GetContour. A union with an empty polygon appears throughout as a way
 * to send stored contours through the clipper without changing the region. Shared fixtures supply
 * the table of squares and the random and touching shapes.
 */
#include "poly/gpc_poly.h"

#include "polyset_fixtures.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <limits>

using polyfix::FlaggedArea;
using polyfix::Poly2d;
using polyfix::Square;
using vx::gpc_poly;

namespace {

gpc_poly Ring(bool outerCw, bool innerCw) // 10 x 10 square with a 4 x 4 square inside, both unflagged
{
    gpc_poly s;
    s.AddContour(Square(0, 0, 10, outerCw), false);
    // Although unflagged, the inner square cuts a hole under the even-odd rule, so the region has
    // area 100 - 16 = 84.
    s.AddContour(Square(3, 3, 4, innerCw), false);
    return s;
}

} // namespace

TEST_CASE("gpc_poly: Booleans with empty operands")
{
    const gpc_poly empty, ring = Ring(false, false);
    CHECK(gpc_poly::Union(empty, empty).NumContours() == 0);
    CHECK(gpc_poly::Intersection(ring, empty).NumContours() == 0);
    CHECK(gpc_poly::Intersection(empty, ring).NumContours() == 0);
    CHECK(gpc_poly::Difference(empty, ring).NumContours() == 0);
    // Taking nothing away and Xor with nothing both have to return the ring with its hole.
    for (const gpc_poly& r : {gpc_poly::Difference(ring, empty), gpc_poly::Xor(ring, empty)}) {
        CHECK(r.NumContours() == 2);
        CHECK(FlaggedArea(r) == doctest::Approx(84.0));
    }
}

TEST_CASE("gpc_poly: squares table")
{
    polyfix::CheckSquares<gpc_poly>();
}

TEST_CASE("gpc_poly: result hole flags whatever the input directions")
{
    for (int dirs = 0; dirs < 4; ++dirs) {
        CAPTURE(dirs);
        // Bit 0 turns the outer square and bit 1 the inner one, so the loop covers the four
        // combinations.
        const gpc_poly ring = Ring(dirs & 1, dirs & 2);
        const gpc_poly u = gpc_poly::Union(ring, gpc_poly());
        REQUIRE(u.NumContours() == 2);
        int outer = 0, holes = 0;
        // Contours are told apart by their flag, not their index, so the test does not depend on
        // the order of the result.
        for (int i = 0; i < 2; ++i) {
            CPolyline2d c;
            bool hole = false;
            REQUIRE(u.GetContour(i, c, hole));
            if (hole) {
                ++holes;
                CHECK(c.Area() == doctest::Approx(16));
            } else {
                ++outer;
                CHECK(c.Area() == doctest::Approx(100));
            }
        }
        CHECK((outer == 1 && holes == 1));
        // A contour flagged as hole that lies outside everything still adds area (even-odd).
        gpc_poly lone;
        lone.AddContour(Square(50, 50, 2), true);
        // The ring's 84 plus 4 for the 2 x 2 square.
        CHECK(FlaggedArea(gpc_poly::Union(ring, lone)) == doctest::Approx(88));
    }
}

TEST_CASE("gpc_poly: closed and open polylines, tests and contour read-back")
{
    CPolyline2d closed = Square(0, 0, 10);
    closed.Close();
    const gpc_poly a(closed), b(Square(0, 0, 10));
    // A repeated closing point makes no difference to the region.
    CHECK(a.IsEqual(b));
    CHECK(FlaggedArea(gpc_poly::Union(a, gpc_poly())) == doctest::Approx(100));

    CHECK(a.Contains(a));
    CHECK(a.Contains(gpc_poly()));
    CHECK_FALSE(gpc_poly().Contains(a));
    CHECK_FALSE(a.IsEqual(gpc_poly(Square(0, 0, 10.001))));

    // Result contours come back without a repeated first point and with z 0.
    const gpc_poly u = gpc_poly::Union(a, gpc_poly(Square(5, 5, 10)));
    CPolyline c;
    REQUIRE(u.GetContour(0, c));
    CHECK(c.Size() == 8);
    CHECK_FALSE(c[0].IsIdentical(c[c.Size() - 1]));
    for (std::size_t i = 0; i < c.Size(); ++i)
        CHECK(c[i].z == 0.0);

    // Out of range: false, outputs untouched.
    CPolyline2d out = Poly2d({{1, 1}});
    bool hole = true;
    CHECK_FALSE(u.GetContour(1, out, hole));
    CHECK_FALSE(u.GetContour(-1, out, hole));
    CHECK((out.Size() == 1 && hole));
}

TEST_CASE("gpc_poly: stored contours, degenerate contours, sharing")
{
    CPolyline line;
    line.AddPoint(1, 2, 7);
    line.AddPoint(3, 4, 7);
    gpc_poly s;
    // Contours with too few points to enclose anything are accepted and stored as given; it is the
    // Boolean below that drops them.
    CHECK(s.AddContour(line, true));
    CHECK(s.AddContour(Poly2d({{5, 5}}), false));
    CHECK(s.NumContours() == 2);
    CPolyline back;
    bool hole = false;
    REQUIRE(s.GetContour(0, back, hole));
    CHECK(hole);
    REQUIRE(back.Size() == 2);
    CHECK(back[1].IsIdentical(Point(3, 4, 0))); // z dropped
    CHECK(gpc_poly::Union(s, gpc_poly()).NumContours() == 0);
    CHECK(FlaggedArea(gpc_poly::Union(s, gpc_poly(Square(0, 0, 10)))) == doctest::Approx(100));

    // Copies share their contours: the square added through copy is counted in s as well, 2 + 1 =
    // 3. Code that needs an independent polygon cannot get one by plain copying.
    gpc_poly copy = s;
    copy.AddContour(Square(0, 0, 1), false);
    CHECK(s.NumContours() == 3);
    gpc_poly other;
    // swap trades what the two objects hold, so copy is left with the empty set.
    other.swap(copy);
    CHECK(other.NumContours() == 3);
    CHECK(copy.NumContours() == 0);

    // Ring flags neither square; the union marks the inner one as a hole, which WithoutHoles then
    // removes, raising the area from 84 to 100.
    const gpc_poly w = gpc_poly::Union(Ring(false, true), gpc_poly()).WithoutHoles();
    REQUIRE(w.NumContours() == 1);
    CHECK(FlaggedArea(w) == doctest::Approx(100));
}

TEST_CASE("gpc_poly: edges that agree within 1e-10 are one edge; coordinates far out")
{
    // Squares meeting at x = 10 computed two ways: a sliver narrower than 1e-10 is no area.
    const gpc_poly a(Square(0, 0, 10)), b(Poly2d({{0.1 * 100, 0}, {20, 0}, {20, 10}, {10 + 1e-12, 10}}));
    const gpc_poly u = gpc_poly::Union(a, b);
    CHECK(u.NumContours() == 1);
    // Sharing an edge joins the squares in a union but is not an intersection.
    CHECK_FALSE(a.Intersects(b));

    // Beyond the fine scale's range the scale coarsens instead of overflowing.
    const double big = 1e9;
    const gpc_poly far1(Square(big, big, 1000)), far2(Square(big + 500, big, 1000));
    // Two areas of 1e6 less the shared 500 x 1000 strip.
    CHECK(FlaggedArea(gpc_poly::Union(far1, far2)) == doctest::Approx(1.5e6));

    // A vertex that is not a number bounds nothing and breaks nothing.
    CPolyline2d bad = Square(0, 0, 10);
    bad.AddPoint(std::numeric_limits<double>::quiet_NaN(), 5);
    CHECK(FlaggedArea(gpc_poly::Union(gpc_poly(bad), gpc_poly())) == doctest::Approx(100));
}

TEST_CASE("gpc_poly: IsClean table")
{
    struct Case
    {
        const char* name;
        CPolyline2d contour;
        bool clean;
    } cases[] = {
        {"square", Square(0, 0, 10), true},
        {"vertex on its neighbours' segment", Poly2d({{0, 0}, {5, 0}, {10, 0}, {10, 10}}), false},
        {"consecutive vertices within 1e-5", Poly2d({{0, 0}, {10, 0}, {10, 10}, {10.000005, 10}}), false},
        {"closing point repeated",
         [] {
             // Close changes the polyline in place, so a lambda builds the closed square inside
             // the initializer.
             CPolyline2d p = Square(0, 0, 10);
             p.Close();
             return p;
         }(),
         false},
        {"spike beyond a neighbour", Poly2d({{0, 0}, {10, 0}, {10, 15}, {10, 10}, {0, 10}}), true},
        {"two points", Poly2d({{0, 0}, {0, 0}}), true},
    };
    // A vertex is unclean when it lies between its neighbours or nearly on the next one. The spike
    // at (10, 15) is in line with its neighbours but outside the segment joining them, so it
    // passes, and two points pass even when they coincide.
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CHECK(gpc_poly(c.contour).IsClean() == c.clean);
    }
    CHECK(gpc_poly().IsClean());
}

TEST_CASE("gpc_poly: random even-odd operands agree with the area reference")
{
    polyfix::CheckRandomBooleans<gpc_poly>(300);
}

TEST_CASE("gpc_poly: result flags and directions hold on touching and coincident rectangles")
{
    polyfix::CheckTouchingRectangles<vx::gpc_poly>(150);
}

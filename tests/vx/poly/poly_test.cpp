/*
 * Covers polygon rings and sets of rings: direction, bounds, nesting, the text form and the
 * printed description of a sweep endpoint. Rings are mostly rectangles made by Square and are
 * compared as text through Points, so the starting vertex and the order count as well as the
 * coordinates. AssignHoles gets rings in any direction and has to work out from their position
 * which contains which, then turn them to suit.
 */
#include "poly/poly.h"

#include <doctest/doctest.h>

#include <limits>
#include <sstream>
#include <string>
#include <vector>

using vx::Contour;
using vx::ContourSet;

namespace {

// Counter-clockwise from the lower left corner; a test that needs a clockwise ring reverses it
// afterwards.
Contour Square(double x0, double y0, double x1, double y1)
{
    return Contour(std::vector<Point2d>{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

std::string Points(const Contour& c)
{
    std::ostringstream os;
    // Default stream precision prints six significant digits, so smaller differences do not show
    // in a comparison.
    for (const Point2d& p : c.points)
        os << "(" << p.x << "," << p.y << ")";
    return os.str();
}

} // namespace

TEST_CASE("Contour: segments, orientation cache, bounds")
{
    Contour c = Square(0, 0, 2, 1);
    CHECK(c.segment(0).begin.IsIdentical({0, 0}));
    CHECK(c.segment(0).end.IsIdentical({2, 0}));
    CHECK(c.segment(3).begin.IsIdentical({0, 1}));
    CHECK(c.segment(3).end.IsIdentical({0, 0})); // the closing segment

    CHECK(c.IsCounterClockwise());
    // The direction has been asked for already, so a remembered answer must be updated here.
    // Reversing flips the whole list, which makes the last point the first.
    c.Reverse();
    CHECK_FALSE(c.IsCounterClockwise());
    CHECK(Points(c) == "(0,1)(2,1)(2,0)(0,0)");
    c.SetCounterClockwise();
    CHECK(Points(c) == "(0,0)(2,0)(2,1)(0,1)");
    c.SetCounterClockwise(); // already so: unchanged
    CHECK(Points(c) == "(0,0)(2,0)(2,1)(0,1)");
    c.SetClockwise();
    CHECK_FALSE(c.IsCounterClockwise());

    // Zero area counts as counter-clockwise.
    CHECK(Contour(std::vector<Point2d>{{0, 0}, {1, 1}, {2, 2}}).IsCounterClockwise());

    Point2d lo, hi;
    c.BoundingBox(lo, hi);
    CHECK(lo.IsIdentical({0, 0}));
    CHECK(hi.IsIdentical({2, 1}));
    const double big = std::numeric_limits<double>::max();
    ContourSet none;
    // An empty set gives an inverted box, lowest above highest, so that the first real point would
    // replace both corners.
    none.BoundingBox(lo, hi);
    CHECK(lo.IsIdentical({big, big}));
    CHECK(hi.IsIdentical({-big, -big}));

    ContourSet two;
    two.contours = {c, Square(-1, 5, 0, 6)};
    // Joins 0..2 by 0..1 with -1..0 by 5..6.
    two.BoundingBox(lo, hi);
    CHECK(lo.IsIdentical({-1, 0}));
    CHECK(hi.IsIdentical({2, 6}));
    CHECK(two.VertexCount() == 8);
}

TEST_CASE("ContourSet::AssignHoles: nesting levels alternate outer and hole")
{
    ContourSet s;
    // Rings 0, 1 and 2 are nested in that order; rings 3 and 4 stand apart.
    s.contours = {Square(0, 0, 10, 10), Square(2, 2, 8, 8), Square(4, 4, 6, 6), Square(20, 0, 22, 2),
                  Square(12, 0, 13, 1)};
    s.contours[3].Reverse(); // an outer ring given clockwise
    s.AssignHoles();
    struct Expect
    {
        bool external, ccw;
        std::vector<std::uint32_t> holes;
    };
    // A ring lists its direct children alone: ring 0 has 1 but not 2. Ring 2 is an island inside a
    // hole, so it is wound like an outer ring yet is not external, since it has a ring around it.
    // Direction and IsExternal therefore cannot stand in for each other.
    const std::vector<Expect> expected = {
        {true, true, {1}}, {false, false, {2}}, {false, true, {}}, {true, true, {}}, {true, true, {}}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        CAPTURE(i);
        CHECK(s.contours[i].IsExternal() == expected[i].external);
        CHECK(s.contours[i].IsCounterClockwise() == expected[i].ccw);
        CHECK(s.contours[i].Holes() == expected[i].holes);
    }
}

TEST_CASE("ContourSet::AssignHoles: an island beside a hole, rings that share edge lines")
{
    // Two holes side by side whose lower edges lie on one line, and an outer ring touching the
    // big one's line from outside.
    ContourSet s;
    // Ring 3 shares the side x = 10 with ring 0 without being inside it, and ring 4 lies in the
    // hole formed by ring 1.
    s.contours = {Square(0, 0, 10, 10), Square(1, 1, 4, 4), Square(6, 1, 9, 4), Square(10, 0, 12, 10),
                  Square(2, 2, 3, 3)};
    s.AssignHoles();
    CHECK(s.contours[0].Holes() == std::vector<std::uint32_t>{1, 2});
    CHECK_FALSE(s.contours[1].IsExternal());
    CHECK_FALSE(s.contours[2].IsExternal());
    CHECK(s.contours[3].IsExternal());
    CHECK(s.contours[3].Holes().empty());
    // The island belongs to the hole around it, not to the outermost ring.
    CHECK(s.contours[1].Holes() == std::vector<std::uint32_t>{4});
    CHECK(s.contours[4].IsCounterClockwise());

    ContourSet one;
    one.contours = {Square(0, 0, 1, 1)};
    // A set of one ring must still have its direction put right.
    one.contours[0].Reverse();
    one.AssignHoles();
    CHECK(one.contours[0].IsCounterClockwise());
    ContourSet empty;
    empty.AssignHoles();
    CHECK(empty.Empty());
}

TEST_CASE("ContourSet text form")
{
    SUBCASE("reading drops repeats and short rings")
    {
        struct Case
        {
            const char* name;
            const char* text;
            // What FromText returns: whether the text held as much as its counts promised. A false
            // result does not mean an empty set, because rings completed before the data ran out
            // are kept.
            bool whole;
            std::vector<std::string> rings;
        };
        // Points equal to the one before and a repeated closing point go first, then rings with
        // fewer than three points left: 0 0, 1 1, 1 1 shrinks to two and is dropped, yet the read
        // succeeds. A negative ring count reads as zero, and counts far beyond the data must fail
        // without exhausting memory.
        const std::vector<Case> cases = {
            {"repeats", "1\n5 1\n0 0\n0 0\n1 0\n0 1\n0 0\n", true, {"(0,0)(1,0)(0,1)"}},
            {"two points left", "2\n3 1\n0 0\n1 1\n1 1\n3 7\n0 0 1 0 1 1\n", true, {"(0,0)(1,0)(1,1)"}},
            {"zero count", "0\n", true, {}},
            {"negative count", "-3\n3 1 0 0 1 0 1 1\n", true, {}},
            {"count beyond the data", "2\n3 1\n0 0 1 0 1 1\n", false, {"(0,0)(1,0)(1,1)"}},
            {"point count beyond the data", "1\n2000000000 1\n0 0 1 0 1 1\n", false, {}},
            {"huge ring count", "9223372036854775807\n", false, {}},
            {"not a number", "x\n", false, {}},
            {"empty", "", false, {}},
        };
        for (const Case& c : cases) {
            CAPTURE(c.name);
            ContourSet s;
            s.contours = {Square(5, 5, 6, 6)}; // replaced by the read
            CHECK(s.FromText(c.text) == c.whole);
            std::vector<std::string> rings;
            for (const Contour& r : s.contours)
                rings.push_back(Points(r));
            CHECK(rings == c.rings);
        }
    }
    SUBCASE("writing and reading back")
    {
        ContourSet s;
        // These values survive six significant digits, so reading back gives the same points even
        // though 1e6 is written as 1e+06.
        s.contours = {Square(0, 0, 1.5, 2), Square(-0.25, 3, 4, 1e6)};
        const std::string text = s.ToText();
        CHECK(text == "2\n4 1\n\t0 0\n\t1.5 0\n\t1.5 2\n\t0 2\n"
                      "4 1\n\t-0.25 3\n\t4 3\n\t4 1e+06\n\t-0.25 1e+06\n");
        ContourSet back;
        REQUIRE(back.FromText(text));
        REQUIRE(back.Size() == 2);
        CHECK(Points(back.contours[0]) == Points(s.contours[0]));
        CHECK(Points(back.contours[1]) == Points(s.contours[1]));
    }
}

TEST_CASE("SweepEndpoint::Describe")
{
    vx::SweepEndpoint a, b;
    a.point = {1.5, -2};
    b.point = {3, 4};
    // The description prints the other endpoint's position too, so both are linked before either
    // is described.
    a.other = &b;
    b.other = &a;
    a.left = true;
    a.inside = true;
    a.type = vx::SAME_TRANSITION;
    a.polygon = vx::CLIPPING;
    CHECK(a.Describe() == " Point: (1.5,-2) Other point: (3,4) (Left)  (Inside)  (Out-In) Type:  "
                          "(SAME_TRANSITION)  Polygon:  (CLIPPING)");
    // left, inside and type of b are not set here, so its text also fixes the initial values:
    // right, outside and NORMAL.
    b.inOut = true;
    b.polygon = vx::SUBJECT;
    CHECK(b.Describe() == " Point: (3,4) Other point: (1.5,-2) (Right)  (Outside)  (In-Out) Type:  (NORMAL)  "
                          "Polygon:  (SUBJECT)");
}

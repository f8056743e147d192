/*
 * Tests a set of contours held as integer paths, 1000 units to the millimetre, from loading
 * polylines to reading them back. Outer contours are stored counter-clockwise and holes clockwise,
 * and that direction is how a hole is recognised later. The first cases pin conversion, Booleans,
 * offsetting, open clipping and clean-up to values worked out by hand. The last three send inputs
 * and results as JSON to Python scripts: shapely judges the geometry within tolerances, and
 * pyclipper must reproduce the vertices exactly. The Json overloads decide whether a script sees
 * millimetres or raw units.
 */
#include "poly/clipper_poly2.h"

#include "polylinetest.h"
#include "polyset_fixtures.h"

#include "base/Exception.h"

#include <doctest/doctest.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using polyfix::FromOperand;
using polyfix::FromRing;
using polyfix::Poly2d;
using polyfix::Square;

TEST_CASE("clipper_poly2: contours are appended in order and oriented by their flag")
{
    // The stored direction depends on the hole flag alone: an outer contour ends up
    // counter-clockwise and a hole clockwise, whichever way the input ran.
    struct Case
    {
        bool cw, hole, storedCcw;
    } cases[] = {
        {true, false, true},
        {true, true, false},
        {false, true, false},
        {false, false, true},
    };
    clipper_poly2 set;
    for (const Case& c : cases) {
        CAPTURE(c.cw);
        CAPTURE(c.hole);
        const CPolyline2d sq = Square(0, 0, 10, c.cw);
        CHECK(set.AddContour(sq, c.hole));
        const vx::clip::Path& path = set.GetPaths().back();
        CHECK(vx::clip::Orientation(path) == c.storedCcw);
        // A side of 10 mm is 10000 units, so the area is 1e8 square units, negative for a
        // clockwise path.
        CHECK(vx::clip::Area(path) == doctest::Approx(c.storedCcw ? 1e8 : -1e8));
        // The input is turned round exactly when its direction differs from the stored one, that
        // is when a clockwise square is stored counter-clockwise or the other way about. Reversing
        // four points puts the old index 2 at index 1, which the next check uses.
        const bool reversed = c.cw == c.storedCcw;
        CHECK(path[1].X == (reversed ? sq[2].x : sq[1].x) * 1000);
    }
    CHECK(set.GetPaths().size() == 4);

    // Every point is kept, the repeated closing point too; a path is stored as given.
    CPolyline2d closed = Square(0, 0, 10);
    closed.Close();
    CHECK(clipper_poly2(closed).GetPaths().at(0).size() == 5);
    // Clockwise on purpose: a polyline with these points would be turned round, but the path
    // constructor has to leave them alone.
    const vx::clip::Path cw{{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}};
    const clipper_poly2 raw(cw);
    REQUIRE(raw.GetPaths().size() == 1);
    CHECK(raw.GetPaths()[0].at(1).Y == 10);
    CHECK_FALSE(vx::clip::Orientation(raw.GetPaths()[0]));
}

TEST_CASE("clipper_poly2: scaling, short polylines, z and copies")
{
    CPolyline p;
    p.AddPoint(1.001, 1.005, -2.3);
    p.AddPoint(3, 1, 0.5);
    clipper_poly2 set(p);
    const vx::clip::IntPoint q = set.GetPaths().at(0).at(0);
    // In binary floating point 1.001 * 1000 falls just short of 1001 and 1.005 * 1000 just short
    // of 1005, so truncation gives 1000 and 1004. Rounding to nearest would give other units and
    // break agreement with the Python engine.
    CHECK((q.X == 1000 && q.Y == 1004 && q.Z == -2300));
    CHECK(set.GetPaths().at(0).at(1).Z == 500);

    // Fewer than three points count as counter-clockwise: reversed only when added as a hole.
    set.AddContour(Poly2d({{0, 0}, {1, 0}}), true);
    CHECK(set.GetPaths().at(1).at(0).X == 1000);
    set.AddContour(CPolyline2d(), false);
    // An empty contour still takes a slot, so indices stay in step with the AddContour calls.
    CHECK(set.GetPaths().at(2).empty());
    CHECK(set.GetPaths().at(0).at(0).X == 1000); // a two-point outer contour keeps its direction

    clipper_poly2 copy = set;
    copy.AddContour(Square(0, 0, 1), false);
    // The paths belong to each set by value: adding to the copy must not show in the original.
    CHECK(copy.GetPaths().size() == 4);
    CHECK(set.GetPaths().size() == 3);
    CHECK(clipper_poly2().GetPaths().empty());
}

namespace {

CPolyline Poly3d(std::initializer_list<Point> points)
{
    CPolyline p;
    for (const Point& q : points)
        p.AddPoint(q);
    return p;
}

// A bow tie crossing itself: (0,0)-(10,10)-(10,y)-(0,10). y = 0 gives two lobes of 25 mm²; y = 4
// a left lobe of 31.25 mm² and a right one of 11.25 mm².
CPolyline2d FigureEight(double y)
{
    // For y = 4 the crossing edges meet where x = 10 - 0.6 * x, at x = 6.25. The left lobe is then
    // 10 * 6.25 / 2 = 31.25 and the right one 6 * 3.75 / 2 = 11.25.
    return Poly2d({{0, 0}, {10, 10}, {10, y}, {0, 10}});
}

using tsupport::Json;

// Writes the operand as it was generated, before any conversion to units, so the scripts get an
// input that does not depend on the class under test.
std::string Json(const polyref::Operand& operand)
{
    std::string s = "[";
    for (std::size_t i = 0; i < operand.size(); ++i)
        s += (i ? "," : "") + Json(FromRing(operand[i]));
    return s + "]";
}

// Goes through GetPolyline2d, so the output is in millimetres with closed contours. The hole flag
// is left out; the scripts combine rings by the even-odd rule, which finds the holes without it.
std::string Json(const clipper_poly2& set)
{
    std::string s = "[";
    for (int i = set.begin(); i < set.end(); ++i) {
        CPolyline2d c;
        set.GetPolyline2d(i, c);
        s += (i ? "," : "") + Json(c);
    }
    return s + "]";
}

// Raw units without a closing point, for comparing vertices exactly. The text has to match what
// the script's show function prints, character for character, so no spaces may be added.
std::string Json(const vx::clip::Paths& paths)
{
    std::string s = "[";
    for (std::size_t i = 0; i < paths.size(); ++i) {
        s += i ? ",[" : "[";
        for (std::size_t k = 0; k < paths[i].size(); ++k)
            s += fmt::format("{}[{},{}]", k ? "," : "", paths[i][k].X, paths[i][k].Y);
        s += "]";
    }
    return s + "]";
}

} // namespace

TEST_CASE("clipper_poly2: read-back closes contours and reports holes")
{
    // A closed polyline keeps its stored closing point and gets one more on read-back.
    const CPolyline triangle = Poly3d({{0, 0, 1}, {10, 0, 2}, {0, 10, 3}, {0, 0, 1}});
    clipper_poly2 set(triangle);
    CPolyline back;
    bool hole = true;
    REQUIRE(set.GetPolyline(0, back, hole));
    CHECK_FALSE(hole);
    REQUIRE(back.Size() == 5);
    CHECK(back[3].IsIdentical(Point(0, 0, 1)));
    CHECK(back[4].IsIdentical(Point(0, 0, 1)));
    CHECK(back[1].IsIdentical(Point(10, 0, 2))); // z comes back too

    // After a Boolean the engine has dropped the stored closing point: one copy at the end.
    const clipper_poly2 joined = clipper_poly2::Union(set, clipper_poly2());
    REQUIRE(joined.GetPolyline(0, back, hole));
    REQUIRE(back.Size() == 4);
    CHECK(back.GetFront().IsIdentical(back.GetBack()));
    // The engine may begin the contour at another vertex, so the expected z is looked up by
    // position: 1 at the origin, 2 where x > 0 and 3 where y > 0.
    for (std::size_t i = 0; i < 3; ++i)
        CHECK(back[i].z == triangle[0].z + (back[i].x > 0 ? 1 : back[i].y > 0 ? 2 : 0));

    // Holes read back clockwise with the flag; the static form gives z 0.
    set.AddContour(Square(2, 2, 1), true);
    CPolyline2d flat;
    REQUIRE(set.GetPolyline2d(1, flat, hole));
    CHECK(hole);
    CHECK(flat.Orientation() == -1);
    // One square millimetre is 1e6 square units, and clockwise paths count negative. The total is
    // thus the triangle's 10 * 10 / 2 = 50 mm² less the hole's 1 mm².
    CHECK(set.Area(1) == doctest::Approx(-1e6));
    CHECK(set.Area() == doctest::Approx(50e6 - 1e6));
    REQUIRE(clipper_poly2::GetPolyline(set.GetPaths(), 0, back));
    CHECK(back[1].z == 0.0);

    // Out of range: false, outputs untouched, area 0.
    const CPolyline before = back;
    // Index 2 equals the size of the set, one past the last contour.
    for (int index : {-1, 2}) {
        CAPTURE(index);
        // Preset to true so that a failing call that cleared it would be noticed.
        hole = true;
        CHECK_FALSE(set.GetPolyline(index, back, hole));
        CHECK_FALSE(set.GetPolyline2d(index, flat, hole));
        CHECK_FALSE(clipper_poly2::GetPolyline(set.GetPaths(), index, back));
        CHECK(hole);
        CHECK(set.Area(index) == 0.0);
    }
    CHECK(back.Size() == before.Size());
    CHECK(flat.Size() == 5);

    // A two-point contour has no area, is reversed only as a hole and gets no closing point.
    const CPolyline2d line = Poly2d({{0, 0}, {1, 0}});
    for (bool asHole : {false, true}) {
        CAPTURE(asHole);
        clipper_poly2 two;
        two.AddContour(line, asHole);
        CHECK(two.Area(0) == 0.0);
        CHECK(two.GetPaths()[0][0].X == (asHole ? 1000 : 0));
        REQUIRE(two.GetPolyline2d(0, flat, hole));
        CHECK(flat.Size() == 2);
        // The flag passed to AddContour is not stored. A hole is recognised by its direction on
        // read-back, and a two-point path counts as counter-clockwise, so even the one added as a
        // hole reads as an outer contour.
        CHECK_FALSE(hole);
    }

    // Outer contours only, each closed again; begin and end step through the set.
    const clipper_poly2 outers = set.OuterContours();
    CHECK(outers.Size() == 1);
    // The triangle's path already holds four points, its repeated start among them, and is closed
    // once more on the way out.
    CHECK(outers.GetPaths()[0].size() == 5);
    CHECK(set.begin() == 0);
    CHECK(set.end() == 2);
    clipper_poly2 other;
    other.swap(set);
    CHECK(set.IsEmpty());
    CHECK(other.Size() == 2);
    other.Clear();
    CHECK(other.IsEmpty());
}

TEST_CASE("clipper_poly2: millimetres become units truncated toward zero")
{
    // The table gives the stored units and the millimetres read back. For example -1.2349 mm is
    // -1234.9 units, cut to -1234 where flooring would give -1235, and it returns as -1.234.
    struct Case
    {
        double mm;
        std::int64_t units;
        double back;
    } cases[] = {
        {0.0019, 1, 0.001},       {-0.0019, -1, -0.001}, {1.2349, 1234, 1.234},
        {-1.2349, -1234, -1.234}, {0.0009, 0, 0.0},      {2.0, 2000, 2.0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.mm);
        // One point is enough to see the conversion; reading back with false asks for no closing
        // point.
        const vx::clip::Path path = clipper_poly2::ToPath(Poly2d({{c.mm, c.mm}}));
        CHECK(path[0].X == c.units);
        CHECK(path[0].Y == c.units);
        CHECK(clipper_poly2::ToPolyline2d(path, false)[0].x == c.back);
        CHECK(clipper_poly2::ToPolyline(path, false)[0].y == c.back);
    }

    // ToPath gives counter-clockwise paths; the flagged forms orient like AddContour.
    const CPolyline2d cw = Square(0, 0, 1, true);
    CHECK(vx::clip::Orientation(clipper_poly2::ToPath(cw)));
    CHECK(vx::clip::Orientation(clipper_poly2::ToPath(CPolyline(cw))));
    CHECK_FALSE(vx::clip::Orientation(clipper_poly2::ToPath(cw, true)));
    CHECK_FALSE(vx::clip::Orientation(clipper_poly2::ToPath(CPolyline(Square(0, 0, 1)), true)));
    bool hole = false;
    // Passing a pointer selects the form that reports whether the path is a hole, while a plain
    // bool asks for closing. Both give five points here: four corners and the repeated first one.
    const CPolyline2d back = clipper_poly2::ToPolyline2d(clipper_poly2::ToPath(cw, true), &hole);
    CHECK(hole);
    CHECK(back.Size() == 5);
    CHECK(clipper_poly2::ToPolyline2d(clipper_poly2::ToPath(cw), true).Size() == 5);
    CHECK(clipper_poly2::ToPolyline(clipper_poly2::ToPath(cw), true).Size() == 5);
}

TEST_CASE("clipper_poly2: tests with empty operands and Z through Booleans")
{
    const clipper_poly2 a(Square(0, 0, 10)), empty;
    // The container comes first. The empty set lies within any set, so only the swapped call
    // fails, and two empty sets are equal.
    CHECK(clipper_poly2::Contains(a, empty));
    CHECK_FALSE(clipper_poly2::Contains(empty, a));
    CHECK(clipper_poly2::IsEqual(empty, empty));
    CHECK_FALSE(clipper_poly2::IsEqual(a, empty));
    CHECK_FALSE(clipper_poly2::Intersects(a, empty));
    CHECK_FALSE(clipper_poly2::Intersects(empty, a));
    CHECK(clipper_poly2::Intersects(a, a));

    // Input vertices keep their z, crossings get 0.
    CPolyline high(Square(0, 0, 10)), low(Square(5, 5, 10));
    high.SetZ(0.25);
    low.SetZ(-0.5);
    const clipper_poly2 u = clipper_poly2::Union(high, low);
    REQUIRE(u.Size() == 1);
    int crossings = 0;
    for (const vx::clip::IntPoint& p : u.GetPaths()[0]) {
        CAPTURE(p.X);
        CAPTURE(p.Y);
        // Recognises corners by position: those of the first square have both coordinates at 0 or
        // 10000, those of the second at 5000 or 15000. What remains is where the outlines cross,
        // at (10000, 5000) and (5000, 10000), hence the count of two below. The corners (10000,
        // 10000) and (5000, 5000) lie inside the union and do not appear.
        const bool ofHigh = p.X % 10000 == 0 && p.Y % 10000 == 0 && p.X <= 10000 && p.Y <= 10000;
        const bool ofLow = (p.X == 5000 || p.X == 15000) && (p.Y == 5000 || p.Y == 15000);
        CHECK(p.Z == (ofHigh ? 250 : ofLow ? -500 : 0));
        crossings += !ofHigh && !ofLow;
    }
    CHECK(crossings == 2);
}

TEST_CASE("clipper_poly2: ClipperLib's range failure reaches the caller")
{
    // Returns the text of a vx::Exception, or a fixed string if nothing was thrown, so a missing
    // failure shows up as a readable mismatch. Exceptions of another type pass through and fail
    // the test case.
    const auto message = [](auto f) -> std::string {
        try {
            f();
        } catch (const vx::Exception& e) {
            return e.GetMessage();
        }
        return "no exception";
    };
    // Millimetres are clamped into the range on the way in; growing past it still fails.
    const clipper_poly2 huge(Square(0, 0, 1e18)), small(Square(0, 0, 1));
    // The side would be 1e21 units, more than 64 bits can hold, so the value has to be clamped
    // before it is converted to an integer.
    CHECK(huge.GetPaths()[0][1].X == vx::clip::kMaxCoord);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the engine's own wording open.
    CHECK(message([&] { clipper_poly2::Offset(huge, 1.0); }).rfind("ClipperLib: ", 0) == 0);
    // A path given in units is taken as it is.
    const std::int64_t out = vx::clip::kMaxCoord + 1;
    const clipper_poly2 beyond(vx::clip::Path{{0, 0, 0}, {out, 0, 0}, {out, out, 0}});
    CHECK(message([&] { clipper_poly2::Union(beyond, small); }) ==
          "ClipperLib: Coordinate outside allowed range");
    // The bad coordinate is tried as the second operand, as the clip region of an open line and in
    // a self-contained operation, since each takes its own way into the engine.
    CHECK_THROWS_AS(clipper_poly2::Contains(small, beyond), vx::Exception);
    CHECK_THROWS_AS(clipper_poly2::ClipOpenPolyline(beyond, Poly2d({{0, 0}, {1, 1}})), vx::Exception);
    // Simplify changes the set in place, so it needs a copy that is not const.
    clipper_poly2 simplified = beyond;
    CHECK_THROWS_AS(simplified.Simplify(), vx::Exception);
}

TEST_CASE("clipper_poly2: Offset rounds the distance half up to whole units")
{
    // The distance becomes floor(units + 0.5) and moves both sides. 0.0625 mm is 62.5 units,
    // rounded to 63, which gives 10000 + 126; -62.5 rounds to -62, which gives 10000 - 124.
    // Likewise 0.5 becomes 1 but -0.5 becomes 0.
    struct Case
    {
        double distance;
        std::int64_t width; // of a 10 mm square after the offset, units
    } cases[] = {
        {0.0625, 10126},  {-0.0625, 9876}, {0.0004, 10000}, {0.0005, 10002},
        {-0.0005, 10000}, {-0.0006, 9998}, {1.0, 12000},    {-5.0, 0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.distance);
        const clipper_poly2 grown = clipper_poly2::Offset(clipper_poly2(Square(0, 0, 10)), c.distance);
        // A width of 0 stands for a square that vanished: moving each side in by 5 mm uses up all
        // 10 mm.
        if (c.width == 0) {
            CHECK(grown.IsEmpty());
            continue;
        }
        REQUIRE(grown.Size() == 1);
        // Rounded corners add many vertices, so the width is taken between the extreme x values,
        // which the straight sides still reach.
        std::int64_t lo = INT64_MAX, hi = INT64_MIN;
        for (const vx::clip::IntPoint& p : grown.GetPaths()[0]) {
            lo = std::min(lo, p.X);
            hi = std::max(hi, p.X);
        }
        CHECK(hi - lo == c.width);
    }

    // A clockwise hole shrinks as the outer boundary grows.
    clipper_poly2 ring(Square(0, 0, 10));
    ring.AddContour(Square(2, 2, 6), true);
    const clipper_poly2 grown = clipper_poly2::Offset(ring, 1.0);
    REQUIRE(grown.Size() == 2);
    // The outline grows to 12 by 12 mm and loses 1 - pi / 4 = 0.2146 mm² at each of its four
    // rounded corners. The hole shrinks from 6 to 4 mm a side and takes away 16.
    CHECK(grown.Area() / 1e6 == doctest::Approx(144 - 4 * 0.2146 - 16).epsilon(1e-3));
}

TEST_CASE("clipper_poly2: ClipOpenPolyline keeps the pieces inside")
{
    const clipper_poly2 square(Square(0, 0, 10));
    CHECK(clipper_poly2::ClipOpenPolyline(square, Poly2d({{20, 0}, {30, 5}, {20, 10}})).empty());

    const CPolyline2d inside = Poly2d({{1, 1}, {9, 2}, {2, 8}});
    auto pieces = clipper_poly2::ClipOpenPolyline(square, inside);
    REQUIRE(pieces.size() == 1);
    REQUIRE(pieces[0].Size() == 3);
    CHECK(pieces[0].GetFront() == inside.GetFront()); // not closed, same direction

    // In through the left side, out through the right, in again and out: two pieces.
    pieces = clipper_poly2::ClipOpenPolyline(square, Poly2d({{-5, 5}, {15, 5}, {15, 8}, {-5, 8}}));
    REQUIRE(pieces.size() == 2);
    double length = 0;
    for (const CPolyline2d& p : pieces)
        length += p.Length();
    // Each pass through the square is 10 mm long. Only the sum is checked, so neither the order
    // nor the direction of the pieces matters.
    CHECK(length == doctest::Approx(20));

    // Points that enclose negative area, read as a closed figure, are reversed first, so both
    // directions of a hook reach the engine alike. (The engine itself may hand an open piece back
    // in either direction.)
    CPolyline2d hook = Poly2d({{2, 2}, {2, 8}, {8, 8}, {8, 12}});
    // Read as a closed figure, the hook's shoelace sum is 12 - 48 + 32 - 8 = -12, so this
    // direction is the one that gets reversed and the other goes in as it is.
    const auto forward = clipper_poly2::ClipOpenPolyline(square, hook);
    hook.Reverse();
    const auto backward = clipper_poly2::ClipOpenPolyline(square, hook);
    REQUIRE(forward.size() == 1);
    REQUIRE(backward.size() == 1);
    CHECK(forward[0].Size() == 4);
    CHECK(forward[0].GetPoints() == backward[0].GetPoints());
    // The last leg runs from y = 8 to y = 12 but is cut at the edge y = 10, which leaves 2 of its
    // 4 mm and a fourth point at the cut.
    CHECK(forward[0].Length() == doctest::Approx(2 + 6 + 6));
}

TEST_CASE("clipper_poly2: simplifying, cleaning and the pieces of a crossing polyline")
{
    // A bow tie falls apart into its two lobes.
    CHECK(clipper_poly2::FromPolyline2dSimplified(FigureEight(0)).Size() == 2);
    CHECK(clipper_poly2::FromPolylineSimplified(CPolyline(FigureEight(4))).Size() == 2);

    // Cleaning drops a vertex 1 unit off its neighbours' line and keeps one 2 units off.
    for (double off : {0.001, 0.002}) {
        CAPTURE(off);
        const clipper_poly2 bumped(Poly2d({{0, 0}, {5, -off}, {10, 0}, {10, 10}, {0, 10}}));
        // The 0.0015 here only tells the two passes of the loop apart; it is not the cleaning
        // distance.
        CHECK(bumped.CleanedCopy().GetPaths()[0].size() == (off < 0.0015 ? 4u : 5u));
        CHECK(bumped.GetPaths()[0].size() == 5); // the original stays
    }

    // Only the larger lobe survives, from either polyline type.
    for (const clipper_poly2& lobe : {clipper_poly2::FromPolyline2dCleaned(FigureEight(4)),
                                      clipper_poly2::FromPolylineCleaned(CPolyline(FigureEight(4)))}) {
        REQUIRE(lobe.Size() == 1);
        // The sign is dropped because the test makes no claim about the direction of the lobe that
        // is kept.
        CHECK(std::fabs(lobe.Area()) / 1e6 == doctest::Approx(31.25));
    }
    // Of equal lobes the first one the engine returns is kept.
    const clipper_poly2 lobes = clipper_poly2::FromPolyline2dSimplified(FigureEight(0));
    const clipper_poly2 first = clipper_poly2::FromPolyline2dCleaned(FigureEight(0));
    REQUIRE(first.Size() == 1);
    // Both lobes measure 25 mm², so area cannot tell them apart. Comparing the first vertex with
    // that of the first simplified piece shows which one was kept.
    CHECK(first.GetPaths()[0][0].X == lobes.GetPaths()[0][0].X);
    CHECK(first.GetPaths()[0][0].Y == lobes.GetPaths()[0][0].Y);
    CHECK(clipper_poly2::FromPolyline2dCleaned(Square(0, 0, 1)).Size() == 1);
}

TEST_CASE("clipper_poly2: RemoveSmallAreas")
{
    struct Case
    {
        double minArea;
        double area; // mm² of the result
    } cases[] = {
        {1.0, 42.5},    // both lobes, united
        {11.25, 42.5},  // the small lobe is not below the minimum
        {11.26, 31.25}, // now it is
        {31.26, 0.0},   // both dropped
    };
    // The bow tie splits into 31.25 and 11.25 mm², together 42.5. The minimum is given in mm²
    // while Area() counts square units, hence the division by 1e6.
    for (const Case& c : cases) {
        CAPTURE(c.minArea);
        const clipper_poly2 kept = clipper_poly2::RemoveSmallAreas(CPolyline(FigureEight(4)), c.minArea);
        CHECK(kept.Area() / 1e6 == doctest::Approx(c.area));
    }
    // A single piece comes back whatever its area.
    CHECK(clipper_poly2::RemoveSmallAreas(CPolyline(Square(0, 0, 1)), 100).Area() == doctest::Approx(1e6));
}

TEST_CASE("clipper_poly2: HasNoCollinearVertices")
{
    // A vertex spoils the set only if it lies exactly on the line between its neighbours and
    // strictly between them. (5, 0) between (0, 0) and (10, 0) does; in the spike (10, 0) is on
    // the line of (0, 0) and (5, 0) but outside that stretch. A repeated vertex coincides with a
    // neighbour, and one unit off the line is already enough to pass, as there is no tolerance.
    struct Case
    {
        const char* name;
        CPolyline2d contour;
        bool clean;
    } cases[] = {
        {"square", Square(0, 0, 10), true},
        {"vertex on an edge", Poly2d({{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}), false},
        {"vertex 1 unit off an edge", Poly2d({{0, 0}, {5, 0.001}, {10, 0}, {10, 10}, {0, 10}}), true},
        {"repeated vertex", Poly2d({{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}}), true},
        {"spike back along an edge: the middle vertex is beyond", Poly2d({{0, 0}, {10, 0}, {5, 0}, {5, 10}}),
         true},
        {"two points", Poly2d({{0, 0}, {10, 0}}), true},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.name));
        CHECK(clipper_poly2(c.contour).HasNoCollinearVertices() == c.clean);
    }
    // With no vertices there is nothing to find, so the answer is true.
    CHECK(clipper_poly2().HasNoCollinearVertices());
}

TEST_CASE("clipper_poly2: GetOrientation relates two contours")
{
    // The codes are 4 for the same region, 3 for b strictly inside a, 2 for a strictly inside b, 1
    // for apart and 0 for the rest. Contact is enough for 0: a contour inside the other that
    // shares a vertex or part of an edge does not count as contained.
    struct Case
    {
        const char* name;
        CPolyline2d a, b;
        int code;
        // The marker -1 means that both ways agree. They differ for two contours without area:
        // clipping finds no difference and answers 4, while the bounds check stops earlier with 1.
        int boundsCode = -1; // when the bounds check answers otherwise
    } cases[] = {
        {"same region", Square(0, 0, 10), Square(0, 0, 10, true), 4},
        {"b strictly inside a", Square(0, 0, 10), Square(2, 2, 3), 3},
        {"a strictly inside b", Square(2, 2, 3), Square(0, 0, 10), 2},
        {"disjoint", Square(0, 0, 10), Square(20, 0, 10), 1},
        {"crossing", Square(0, 0, 10), Square(5, 5, 10), 0},
        {"inside, sharing one vertex", Square(0, 0, 10), Poly2d({{0, 0}, {4, 2}, {3, 3}, {2, 4}}), 0},
        {"inside, sharing one vertex, swapped", Poly2d({{0, 0}, {4, 2}, {3, 3}, {2, 4}}), Square(0, 0, 10),
         0},
        {"inside along part of two edges", Square(0, 0, 10), Square(0, 0, 3), 0},
        {"empty a", CPolyline2d(), Square(0, 0, 10), 1},
        {"both without area: nothing differs", Poly2d({{0, 0}, {1, 0}}), Poly2d({{0, 1}, {1, 1}}), 4, 1},
        {"a bow tie beside a square: three pieces", FigureEight(0), Square(20, 0, 10), 1},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.name));
        // The flat overload runs without the bounds check and the CPolyline overload with it, so a
        // failure in one line alone may come from the type or from the check.
        CHECK(clipper_poly2::GetOrientation(c.a, c.b, false) == c.code);
        CHECK(clipper_poly2::GetOrientation(CPolyline(c.a), CPolyline(c.b), true) ==
              (c.boundsCode < 0 ? c.code : c.boundsCode));
    }

    // The path form overwrites Z.
    vx::clip::Path a = clipper_poly2::ToPath(Square(0, 0, 10)), b = clipper_poly2::ToPath(Square(2, 2, 3));
    CHECK(clipper_poly2::GetOrientation(a, b) == 3);
    // Both arguments are changed, to 1 in the first path and 2 in the second, so a caller that
    // still needs z has to pass copies.
    CHECK((a[0].Z == 1 && b[0].Z == 2));

    // With the bounds check, boxes that do not overlap or have no width answer 1 before
    // clipping; touching boxes are clipped.
    const CPolyline2d sliver = Poly2d({{5, -1}, {5, 11}, {5, 3}});
    // The sliver runs right through the square, but its box from x = 5 to x = 5 has no width, so
    // it is reported as apart without being clipped.
    CHECK(clipper_poly2::GetOrientation(Square(0, 0, 10), sliver, true) == 1);
    // The boxes share only the line x = 10. That counts as overlap for the check, so the squares
    // are clipped and the contact gives 0.
    CHECK(clipper_poly2::GetOrientation(Square(0, 0, 10), Square(10, 0, 10), true) == 0);
}

namespace {

// Even-odd regions of ring lists in shapely, shared by the oracle scripts.
const char* kShapelyPrelude = R"(
import json, sys
from shapely.geometry import Polygon, LineString, Point
from shapely.ops import unary_union
def region(rings):
    g = Polygon()
    for r in rings:
        if len(r) >= 3:
            g = g.symmetric_difference(Polygon(r).buffer(0))
    return g
data = json.load(sys.stdin)
)";

} // namespace

TEST_CASE("clipper_poly2: Offset agrees with a round buffer")
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<CPolyline2d, bool>> contours; // with the hole flag
    } cases[] = {
        {"square", {{Square(0, 0, 10), false}}},
        {"ring", {{Square(0, 0, 10), false}, {Square(3, 3, 4), true}}},
        {"L", {{Poly2d({{0, 0}, {10, 0}, {10, 3}, {3, 3}, {3, 10}, {0, 10}}), false}}},
        {"star", {{Poly2d({{0, -8}, {2, -2}, {8, 0}, {2, 2}, {0, 8}, {-2, 2}, {-8, 0}, {-2, -2}}), false}}},
    };
    std::string json = "[";
    for (const Case& c : cases) {
        clipper_poly2 set;
        std::string rings = "[";
        for (const auto& [contour, hole] : c.contours) {
            set.AddContour(contour, hole);
            // The rings come from the input contours, not from the set, so an error made while
            // loading the set cannot hide in the reference.
            rings += (rings.size() > 1 ? "," : "") + Json(contour);
        }
        for (double d : {-1.2, -0.5, 0.5, 2.0}) {
            // The closing bracket is added to a temporary string, because rings is used again for
            // each distance.
            json += fmt::format("{}[\"{}/{}\",{},{},{}]", json.size() > 1 ? "," : "", c.name, d, rings + "]",
                                d, Json(clipper_poly2::Offset(set, d)));
        }
    }
    json += "]";
    const std::string script = std::string(kShapelyPrelude) + R"(
for name, rings, d, grown in data:
    want, got = region(rings).buffer(d, 256), region(grown)
    print(name, "%.6f" % want.boundary.hausdorff_distance(got.boundary))
)";
    const auto r = tsupport::RunPython(script, {}, json);
    INFO(r.err);
    REQUIRE(r.exitCode == 0);
    std::istringstream lines(r.out);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        CAPTURE(line);
        // The names contain no spaces, so the last space on the line comes right before the
        // number.
        std::istringstream number(line.substr(line.rfind(' ')));
        // Python prints a decimal point whatever the locale, and the classic locale reads it as
        // one even if the global locale uses a comma.
        number.imbue(std::locale::classic());
        double distance = 1;
        number >> distance;
        // Two units of play, in millimetres, between the outlines: room for whole-unit vertices
        // and for arcs made of short chords on both sides.
        CHECK(distance < 0.002);
    }
    // Four shapes times four distances. Without the count, a script that printed too few lines
    // would pass unnoticed.
    CHECK(count == 16);
}

TEST_CASE("clipper_poly2: Booleans, Offset and open clipping agree with shapely" *
          doctest::test_suite("slow"))
{
    auto rng = tsupport::MakeRng();
    const int pairs = 300;
    std::vector<clipper_poly2> results;
    std::string cases = "[";
    for (int n = 0; n < pairs; ++n) {
        const polyref::Operand ra = polyref::RandomOperand(rng, 100), rb = polyref::RandomOperand(rng, 100);
        const clipper_poly2 a = FromOperand<clipper_poly2>(ra), b = FromOperand<clipper_poly2>(rb);
        // The order has to match the tuple of names in the script, which pairs the areas with its
        // own results by position.
        const clipper_poly2 ops[] = {clipper_poly2::Union(a, b), clipper_poly2::Intersection(a, b),
                                     clipper_poly2::Difference(a, b), clipper_poly2::Xor(a, b)};
        // The offset needs outer boundaries counter-clockwise and holes clockwise: the union
        // with nothing resolves the even-odd operand into that form.
        const double distance = std::round(std::uniform_real_distribution<double>(-3, 3)(rng) * 1000) / 1000;
        const clipper_poly2 grown = clipper_poly2::Offset(clipper_poly2::Union(a, clipper_poly2()), distance);
        CPolyline2d open;
        for (int k = 0; k < 4; ++k)
            open.AddPoint(std::round(std::uniform_real_distribution<double>(-110, 110)(rng) * 1000) / 1000,
                          std::round(std::uniform_real_distribution<double>(-110, 110)(rng) * 1000) / 1000);
        // Stays without its closing bracket here; the format string below supplies it.
        std::string pieces = "[";
        for (const CPolyline2d& piece : clipper_poly2::ClipOpenPolyline(a, open))
            pieces += (pieces.size() > 1 ? "," : "") + Json(piece);
        // The distance is written with 17 significant digits so that Python reads back the same
        // double.
        cases +=
            fmt::format("{}{{\"a\":{},\"b\":{},\"ops\":[{},{},{},{}],\"d\":{:.17g},\"grown\":{},\"open\":{},"
                        "\"pieces\":{}]}}",
                        n ? "," : "", Json(ra), Json(rb), ops[0].Area() / 1e6, ops[1].Area() / 1e6,
                        ops[2].Area() / 1e6, ops[3].Area() / 1e6, distance, Json(grown), Json(open), pieces);
    }
    cases += "]";

    // Areas may differ by the boundary length times one unit, about what moving the outline by
    // 0.001 mm can change. The floor of 1.0 on the length keeps some tolerance when the expected
    // region is empty.
    const std::string script = std::string(kShapelyPrelude) + R"(
bad = 0
for n, c in enumerate(data):
    a, b = region(c["a"]), region(c["b"])
    for name, want, got in zip(("union", "intersection", "difference", "xor"),
                               (a.union(b), a.intersection(b), a.difference(b), a.symmetric_difference(b)),
                               c["ops"]):
        if abs(want.area - got) > max(want.length, 1.0) * 0.001:
            print("case", n, name, want.area, got); bad += 1
    # Near a neck that the offset just pinches off the shape of a remnant is ill-conditioned, so
    # a random case is judged by area and by the distance of every offset vertex from the input.
    want = a.buffer(c["d"], 256)
    got = region(c["grown"])
    if want.symmetric_difference(got).area > max(want.length, 1.0) * 0.001:
        print("case", n, "offset area", c["d"], want.area, got.area); bad += 1
    edge = a.boundary
    for ring in c["grown"]:
        for v in ring[::max(1, len(ring) // 40)]:
            if abs(edge.distance(Point(v)) - abs(c["d"])) > 0.002:
                print("case", n, "offset vertex", v, edge.distance(Point(v))); bad += 1
    # Where the line crosses an edge at a shallow angle, rounding the crossing to whole units moves
    # it along the line by far more than a unit; so both results are judged across, not along:
    # what shapely has and we lack lies along the region's edge, and our pieces lie in the region,
    # each within 0.002 mm.
    want = LineString(c["open"]).intersection(a)
    pieces = [LineString(p) for p in c["pieces"] if len(p) > 1]
    cover = unary_union([p.buffer(0.002) for p in pieces]) if pieces else Polygon()
    lack = want.difference(cover).difference(a.boundary.buffer(0.002))
    if lack.length > 1e-6:
        print("case", n, "open piece missing", lack.length); bad += 1
    for p in pieces:
        if p.difference(a.buffer(0.002)).length > 1e-6:
            print("case", n, "piece outside"); bad += 1
print("bad", bad)
)";
    const auto r = tsupport::RunPython(script, {}, cases);
    INFO(r.err);
    REQUIRE(r.exitCode == 0);
    // The summary comes last, after a line for each disagreement, so the text from the last "bad"
    // onwards is the total.
    CHECK(r.out.substr(r.out.rfind("bad")) == "bad 0\n");
    // A summary that is not at the very start has reports in front of it, and these are printed to
    // show which case failed.
    if (r.out.rfind("bad") != 0)
        MESSAGE(r.out);
}

TEST_CASE("clipper_poly2: the same engine in python gives the same vertices")
{
    auto rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> coord(-50, 50);
    // The text in expected gathers one line for each result, in the order in which the script
    // prints its own: first the polylines, then eight lines for each operand pair. A change to
    // either side has to be made in both.
    std::string polylines = "[", operands = "[", expected;
    for (int n = 0; n < 40; ++n) {
        // Scaling, truncation and orientation of arbitrary polylines.
        CPolyline2d p;
        for (int k = 0; k < 5; ++k)
            p.AddPoint(coord(rng), coord(rng));
        polylines += (n ? "," : "") + Json(p);
        expected += Json(vx::clip::Paths{clipper_poly2::ToPath(p)}) + "\n";
    }
    polylines += "]";
    for (int n = 0; n < 40; ++n) {
        // Booleans, offset, simplification, cleaning and open clipping on the same paths.
        const clipper_poly2 a = FromOperand<clipper_poly2>(polyref::RandomOperand(rng, 50)),
                            b = FromOperand<clipper_poly2>(polyref::RandomOperand(rng, 50));
        CPolyline2d open;
        for (int k = 0; k < 4; ++k)
            open.AddPoint(coord(rng), coord(rng));
        // The open line is converted as an outer contour, which reverses it if it encloses
        // negative area. ClipOpenPolyline does the same first, so the script can add these points
        // unchanged and still feed the engine the same input.
        operands += fmt::format("{}[{},{},{}]", n ? "," : "", Json(a.GetPaths()), Json(b.GetPaths()),
                                Json(clipper_poly2(open).GetPaths()));
        // Simplify works in place, and a is still needed as it was for the other operations.
        clipper_poly2 simple = a;
        simple.Simplify();
        for (const clipper_poly2& r :
             {clipper_poly2::Union(a, b), clipper_poly2::Intersection(a, b), clipper_poly2::Difference(a, b),
              clipper_poly2::Xor(a, b), clipper_poly2::Offset(a, 0.75), simple, a.CleanedCopy()})
            expected += Json(r.GetPaths()) + "\n";
        vx::clip::Paths pieces;
        // Pieces come back in millimetres and are turned into units again for the comparison. A
        // value such as 1.001 * 1000 can land just below the whole number, so llround is needed
        // where a plain cast would lose a unit.
        for (const CPolyline2d& piece : clipper_poly2::ClipOpenPolyline(a, open)) {
            pieces.emplace_back();
            for (const Point2d& q : piece.GetPoints()) // read back exactly: whole units over 1000
                pieces.back().push_back({std::llround(q.x * 1000), std::llround(q.y * 1000), 0});
        }
        expected += Json(pieces) + "\n";
    }
    operands += "]";

    // Vertices are compared exactly, so the settings here have to equal those used by the class:
    // even-odd filling, arc tolerance 0.25, cleaning distance 1.415 and 750 units for the offset
    // of 0.75 mm. The empty check skips a Boolean on two empty operands and expects no paths.
    const char* script = R"(
import json, sys
import pyclipper as pc
polylines, operands = json.loads(sys.stdin.read())
def show(paths):
    return "[" + ",".join("[" + ",".join("[%d,%d]" % (x, y) for x, y in p) + "]" for p in paths) + "]"
for p in polylines:
    path = pc.scale_to_clipper(p, 1000)
    if not pc.Orientation(path):
        path = pc.ReversePath(path)
    print(show([path]))
for a, b, o in operands:
    for ct in (pc.CT_UNION, pc.CT_INTERSECTION, pc.CT_DIFFERENCE, pc.CT_XOR):
        c = pc.Pyclipper()
        if a: c.AddPaths(a, pc.PT_SUBJECT, True)
        if b: c.AddPaths(b, pc.PT_CLIP, True)
        print(show(c.Execute(ct, pc.PFT_EVENODD, pc.PFT_EVENODD) if a or b else []))
    off = pc.PyclipperOffset(2.0, 0.25)
    off.AddPaths(a, pc.JT_ROUND, pc.ET_CLOSEDPOLYGON)
    print(show(off.Execute(750)))
    print(show(pc.SimplifyPolygons(a, pc.PFT_EVENODD)))
    print(show(pc.CleanPolygons(a, 1.415)))
    c = pc.Pyclipper()
    c.AddPaths(o, pc.PT_SUBJECT, False)
    c.AddPaths(a, pc.PT_CLIP, True)
    tree = c.Execute2(pc.CT_INTERSECTION, pc.PFT_EVENODD, pc.PFT_EVENODD)
    print(show(pc.OpenPathsFromPolyTree(tree)))
)";
    const auto r = tsupport::RunPython(script, {}, "[" + polylines + "," + operands + "]");
    INFO(r.err);
    REQUIRE(r.exitCode == 0);
    // Line by line, so that a failure names the first differing result.
    std::istringstream want(r.out), got(expected);
    int line = 0;
    for (std::string w, g; std::getline(got, g); ++line) {
        CAPTURE(line);
        // Stops the test if the script printed fewer lines than expected, rather than comparing
        // the rest with nothing.
        REQUIRE(std::getline(want, w));
        CHECK(w == g);
    }
}

/*
 * Checks that clipper_poly stores polygons as integer paths of 1000 units per coordinate unit, and
 * that Booleans and offsets on those paths give the expected contours, areas, hole flags and z
 * values. The early cases look at the stored integers through StoredPath, and the later ones read
 * contours back as polylines or measure them with FlaggedArea. The hole flag passed to AddContour
 * becomes the direction of the stored path, and reading back, Union and Offset take holes from
 * that direction. Randomised cases at the end compare results with independently computed
 * references.
 */
#include "poly/clipper_poly.h"

#include "geom/Bounds.h"

#include "polyset_fixtures.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

using polyfix::FlaggedArea;
using polyfix::Poly2d;
using polyfix::Square;
using vx::clipper_poly;

namespace {

// Gives the raw integer path behind contour i. at() throws for an index outside the range, and a
// negative i becomes a huge size_t and throws too. With a temporary polygon, use the result within
// the same full expression, as the reference points into that polygon's storage.
const vx::clip::Path& StoredPath(const clipper_poly& s, int i)
{
    return s.Impl().GetPaths().at(static_cast<std::size_t>(i));
}

// Its filled area is 100 - 16 = 84, the figure the union test expects.
clipper_poly Ring() // 10 x 10 square with a 4 x 4 hole
{
    clipper_poly s;
    s.AddContour(Square(0, 0, 10), false);
    s.AddContour(Square(3, 3, 4), true);
    return s;
}

} // namespace

TEST_CASE("clipper_poly: coordinates are scaled by 1000 and truncated toward zero")
{
    struct Case
    {
        double v;
        // The expected integer. 1.005 * 1000 is slightly below 1005 in double arithmetic, so
        // truncation gives 1004. The values ±0.0009 scale to ±0.9 and must both give 0, where
        // rounding down would turn the negative one into -1.
        std::int64_t units;
    } cases[] = {
        {1.001, 1000}, {1.005, 1004}, {-1.001, -1000}, {25.4, 25400},
        {-2.3, -2300}, {0.0009, 0},   {-0.0009, 0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.v);
        // Y takes the negated value, so each case tests both signs of the same magnitude.
        const clipper_poly s(Poly2d({{c.v, -c.v}}));
        CHECK(StoredPath(s, 0).at(0).X == c.units);
        CHECK(StoredPath(s, 0).at(0).Y == -c.units);
    }
    CPolyline p;
    p.AddPoint(1, 2, 1.005);
    CHECK(StoredPath(clipper_poly(p), 0).at(0).Z == 1004);
}

TEST_CASE("clipper_poly: the offset delta rounds half up")
{
    // Straight edges move by exactly the delta, so the box of the result shows it.
    struct Case
    {
        double d;
        // The right edge starts at 10000 units and moves by the rounded delta. Ties go towards
        // positive infinity: 0.0025 is 2.5 units and becomes 3, giving 10003, while -0.0025 is
        // -2.5 units and becomes -2, giving 9998.
        std::int64_t maxX;
    } cases[] = {
        {0.0025, 10003}, {-0.0025, 9998}, {0.0024, 10002}, {-0.0026, 9997}, {1.0, 11000}, {0.0, 10000},
    };
    for (const Case& c : cases) {
        CAPTURE(c.d);
        const clipper_poly r = clipper_poly::Offset(clipper_poly(Square(0, 0, 10)), c.d);
        REQUIRE(r.NumContours() == 1);
        std::int64_t maxX = INT64_MIN;
        for (const vx::clip::IntPoint& q : StoredPath(r, 0))
            maxX = std::max(maxX, q.X);
        CHECK(maxX == c.maxX);
    }
}

TEST_CASE("clipper_poly: orientation by hole flag and read-back")
{
    struct Case
    {
        bool cw, hole;
    } cases[] = {{true, false}, {false, false}, {true, true}, {false, true}};
    for (const Case& c : cases) {
        CAPTURE(c.cw);
        CAPTURE(c.hole);
        const CPolyline2d sq = Square(0, 0, 10, c.cw);
        clipper_poly s;
        CHECK(s.AddContour(sq, c.hole));
        CHECK(vx::clip::Orientation(StoredPath(s, 0)) == !c.hole);
        CPolyline2d back;
        // Starts as the opposite of the expected flag, so a read-back that fails to write it is
        // caught.
        bool hole = !c.hole;
        REQUIRE(s.GetContour(0, back, hole));
        CHECK(hole == c.hole);
        // Four corners plus a repeat of the first one, which the read-back appends.
        CHECK(back.Size() == 5);
        CHECK(back.GetBack().IsIdentical(back.GetFront()));
        CHECK(back.Orientation() == (c.hole ? -1 : 1));
        // The stored direction is the polyline's own unless the flag asked for the other one.
        const bool reversed = c.cw != c.hole;
        // Reversal turns corners 0, 1, 2, 3 into 3, 2, 1, 0, so index 1 then holds the original
        // corner 2. A reversal that kept the starting corner would put corner 3 there and fail.
        CHECK(back[1].IsIdentical(reversed ? sq[2] : sq[1]));
    }

    // A closed polyline comes back closed once, not with a second closing point.
    CPolyline2d closed = Square(0, 0, 10);
    closed.Close();
    const clipper_poly c(closed);
    // The repeated first point stays in the stored path, and the read-back must notice it instead
    // of adding a sixth point.
    CHECK(StoredPath(c, 0).size() == 5);
    CPolyline2d back;
    REQUIRE(c.GetContour(0, back));
    CHECK(back.Size() == 5);

    // Out of range leaves the outputs alone.
    bool hole = true;
    CHECK_FALSE(c.GetContour(1, back, hole));
    CHECK_FALSE(c.GetContour(-1, back, hole));
    CHECK((back.Size() == 5 && hole));
}

TEST_CASE("clipper_poly: degenerate and empty paths")
{
    clipper_poly s;
    // One or two points enclose no area, so no direction can record a hole. The flag given here is
    // therefore lost, and the contour reads back as filled.
    s.AddContour(Poly2d({{1, 1}}), true);
    s.AddContour(Poly2d({{1, 1}, {2, 3}}), false);
    CHECK(s.NumContours() == 2);
    for (int i = 0; i < 2; ++i) {
        CPolyline2d back;
        bool hole = true;
        REQUIRE(s.GetContour(i, back, hole));
        CHECK(back.Size() == static_cast<std::size_t>(i + 1)); // no closing point
        CHECK_FALSE(hole);
    }
    // A Boolean drops paths without area, though they were stored and counted as contours before
    // it.
    CHECK(clipper_poly::Union(s, clipper_poly()).NumContours() == 0);
    CHECK(FlaggedArea(clipper_poly::Union(s, clipper_poly(Square(0, 0, 10)))) == doctest::Approx(100));

    clipper_poly empties;
    empties.AddContour(CPolyline2d(), false);
    empties.AddContour(CPolyline2d(), true);
    // Emptiness depends on points, not on contours: two contours without points still count as
    // empty, whereas the pointed but arealess paths in s do not.
    CHECK(empties.IsEmpty());
    CHECK(empties.NumContours() == 2);
    CHECK(clipper_poly().IsEmpty());
    CHECK_FALSE(s.IsEmpty());
    s.Clear();
    CHECK((s.IsEmpty() && s.NumContours() == 0));
}

TEST_CASE("clipper_poly: squares table and result orientation")
{
    polyfix::CheckSquares<clipper_poly>();

    // Hole flags of results follow the stored orientation, whatever the input directions.
    clipper_poly unflagged;
    // Both squares go in as filled, so they are stored in the same direction. The inner one is
    // covered twice, which is even, so the union must turn it into a hole and match Ring().
    unflagged.AddContour(Square(0, 0, 10, true), false);
    unflagged.AddContour(Square(3, 3, 4, true), false);
    const clipper_poly r = clipper_poly::Union(unflagged, clipper_poly());
    REQUIRE(r.NumContours() == 2);
    CHECK(FlaggedArea(r) == doctest::Approx(84));
    CHECK(r.IsEqual(Ring()));
}

TEST_CASE("clipper_poly: z survives adding, reading and Booleans")
{
    const CPolyline2d sa = Square(0, 0, 10), sb = Square(5, 5, 10);
    CPolyline a, b;
    for (const Point2d& p : sa.GetPoints())
        a.AddPoint(p.x, p.y, 2.5);
    for (const Point2d& p : sb.GetPoints())
        b.AddPoint(p.x, p.y, -1.0);
    CPolyline back;
    REQUIRE(clipper_poly(a).GetContour(0, back));
    for (std::size_t i = 0; i < back.Size(); ++i)
        CHECK(back[i].z == 2.5);

    const clipper_poly u = clipper_poly::Union(a, b);
    REQUIRE(u.GetContour(0, back));
    int crossings = 0;
    // Stops before the closing point, so no vertex is examined twice.
    for (std::size_t i = 0; i + 1 < back.Size(); ++i) {
        const Point& q = back[i];
        const bool fromA = q.x == 0 || q.y == 0 || (q.x == 10 && q.y == 10);
        // The outlines of the squares meet at (10, 5) and (5, 10). These vertices belong to
        // neither input and get z 0, while original corners keep the z of their own square.
        const bool crossing = (q.x == 10 && q.y == 5) || (q.x == 5 && q.y == 10);
        CAPTURE(q);
        if (crossing) {
            ++crossings;
            CHECK(q.z == 0.0);
        } else {
            CHECK(q.z == (fromA ? 2.5 : -1.0));
        }
    }
    CHECK(crossings == 2);
}

TEST_CASE("clipper_poly: offsets of a square and a ring")
{
    const clipper_poly grown = clipper_poly::Offset(clipper_poly(Square(0, 0, 10)), 1.0);
    REQUIRE(grown.NumContours() == 1);
    CPolyline2d c;
    REQUIRE(grown.GetContour(0, c));
    const vx::Bounds2d box = c.GetBounds2d();
    CHECK(box.GetWidth() == doctest::Approx(12));
    CHECK(box.GetHeight() == doctest::Approx(12));
    CHECK(c.Size() > 20); // arced corners
    // Each of the four sides adds a 10 x 1 strip, and the corner arcs together make a full circle
    // of radius 1. The tolerance leaves room for arcs built from short chords.
    CHECK(FlaggedArea(grown) == doctest::Approx(100 + 40 + M_PI).epsilon(1e-4));

    const clipper_poly ring = clipper_poly::Offset(Ring(), 1.0);
    REQUIRE(ring.NumContours() == 2);
    for (int i = 0; i < 2; ++i) {
        bool hole = false;
        REQUIRE(ring.GetContour(i, c, hole));
        const vx::Bounds2d b = c.GetBounds2d();
        // A positive delta grows the filled region, so the outer width goes from 10 to 12 while
        // the hole shrinks from 4 to 2.
        CHECK(b.GetWidth() == doctest::Approx(hole ? 2 : 12));
    }
    // Moving every side in by 6 exceeds half the width of 10, so nothing remains.
    CHECK(clipper_poly::Offset(clipper_poly(Square(0, 0, 10)), -6).NumContours() == 0);
    CHECK(clipper_poly::Offset(clipper_poly(), 1).NumContours() == 0);
}

TEST_CASE("clipper_poly: IsClean works in integer units")
{
    struct Case
    {
        const char* name;
        CPolyline2d contour;
        // A point makes the contour unclean when it lies on the segment between its neighbours,
        // ends included, which covers repeats. The spike at (10, 15) is collinear with its
        // neighbours but outside their segment, so it passes.
        bool clean;
    } cases[] = {
        {"square", Square(0, 0, 10), true},
        {"points one unit apart", Poly2d({{0, 0}, {10, 0}, {10, 10}, {10.001, 10}, {0, 10}}), true},
        {"point exactly on its neighbours' segment", Poly2d({{0, 0}, {5, 0}, {10, 0}, {10, 10}}), false},
        {"repeated point", Poly2d({{0, 0}, {10, 0}, {10, 0}, {10, 10}}), false},
        {"spike beyond a neighbour", Poly2d({{0, 0}, {10, 0}, {10, 15}, {10, 10}, {0, 10}}), true},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CHECK(clipper_poly(c.contour).IsClean() == c.clean);
    }
}

TEST_CASE("clipper_poly: WithoutHoles copies the outer paths unchanged; copies share")
{
    clipper_poly s;
    // Detects a detour through doubles: 1001 units read back as 1.001, which would scale to 1000
    // when added again. The size check below would likewise show an added closing point.
    s.AddContour(Poly2d({{1.001001, 0}, {3, 0}, {3, 3}}), false); // X = 1001 units
    s.AddContour(Square(5, 5, 1), true);
    const clipper_poly w = s.WithoutHoles();
    REQUIRE(w.NumContours() == 1);
    CHECK(StoredPath(w, 0).size() == 3);
    CHECK(StoredPath(w, 0)[0].X == 1001);

    clipper_poly copy = s;
    copy.AddContour(Square(0, 0, 1), false);
    // Adding through the copy raises the count of s from 2 to 3, because both objects refer to the
    // same contours. Code that needs an independent polygon cannot get one by plain copying.
    CHECK(s.NumContours() == 3);
    clipper_poly other;
    other.swap(copy);
    CHECK((other.NumContours() == 3 && copy.NumContours() == 0));
}

TEST_CASE("clipper_poly: random even-odd operands agree with the area reference")
{
    polyfix::CheckRandomBooleans<clipper_poly>(300);
}

TEST_CASE("clipper_poly: random offsets agree with a round buffer within the arc tolerance")
{
    struct Case
    {
        polyref::Operand operand;
        double d;
    };
    // Reads a flat list as x, y pairs. The list must have an even length, since the loop ends only
    // when the iterator lands exactly on the end.
    const auto ring = [](bool hole, std::initializer_list<double> xy) {
        polyref::Ring r;
        for (auto it = xy.begin(); it != xy.end(); it += 2)
            r.points.emplace_back(it[0], it[1]);
        r.hole = hole;
        return r;
    };
    // A draw that failed once: two nearly equal small pieces of the offset and of the reference
    // came back from the exclusive-or as two overlapping contours, both flagged filled.
    std::vector<Case> cases = {
        {{ring(true, {418.75, 133.5, 109.375, -137.75, -155.375, 26, -208.25, 209.5, -1.375, 297.875, 106.375,
                      456.25, 370.5, 288.625}),
          ring(true, {239.125, 208.625, 162, 191.5, 122.75, 178.5, 3.25, 188.125, 31.75, 308.25, 113.875,
                      385.375, 188.75, 383.875, 249.25, 294.75}),
          ring(false, {363.625,  -20.75,   363.75,   90,       390.375, 200.375, 213.25,   255.375,
                       105.75,   121.125,  67.375,   80.625,   -31.25,  103.375, -212,     196.875,
                       -293.625, 58.75,    -215.375, -71.25,   -238.5,  -164,    -150.375, -300.375,
                       -22.125,  -254.25,  48.125,   -334.625, 110.5,   -472.75, 217.25,   -327.375,
                       272.5,    -252.875, 395.25,   -212.625, 331.625, -97.375})},
         -10.075},
    };
    auto rng = tsupport::MakeRng();
    const double extent = 1000;
    for (int n = 0; n < 60; ++n) {
        polyref::Operand operand = polyref::RandomOperand(rng, extent);
        // Even n grows and odd n shrinks, by 1.0 to 10.975. For example, a remainder of 100 with
        // odd n gives -(1 + 100 / 40) = -3.5.
        const double d = (n % 2 ? -1.0 : 1.0) * (1.0 + static_cast<double>(rng() % 400) / 40.0);
        cases.push_back({std::move(operand), d});
    }
    for (std::size_t n = 0; n < cases.size(); ++n) {
        const polyref::Operand& ra = cases[n].operand;
        const double d = cases[n].d;
        // Orient by the even-odd region first: the offset reads holes from the orientation.
        const clipper_poly a = clipper_poly::Union(polyfix::FromOperand<clipper_poly>(ra), clipper_poly());
        const clipper_poly ours = clipper_poly::Offset(a, d);
        const polyref::Buffered reference = polyref::Buffer(ra, d);

        // The area between the two boundaries, spread along them, stays within the arc tolerance
        // (0.25 units) plus the rounding of both to whole units.
        const double band = reference.perimeter * (0.25 + 2.0) / 1000.0;
        // The exclusive-or counts area present in just one of the two results, so errors in
        // opposite directions cannot cancel. With a reference perimeter of 4000, the limit is 4000
        // * 2.25 / 1000 = 9.
        const double between =
            FlaggedArea(clipper_poly::Xor(ours, polyfix::FromOperand<clipper_poly>(reference.rings)));
        INFO("case ", n, " distance ", d);
        CHECK(between <= band);
        // Compares plain areas as well, with a reference area that does not pass through
        // clipper_poly's own Xor.
        CHECK(std::fabs(FlaggedArea(ours) - reference.area) <= band);
    }
}

TEST_CASE("clipper_poly: result flags and directions hold on touching and coincident rectangles")
{
    polyfix::CheckTouchingRectangles<vx::clipper_poly>(150);
}

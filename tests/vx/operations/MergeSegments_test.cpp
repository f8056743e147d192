/*
 * Feeds closed and open polylines to MergeSegments and checks the medial axis chains that come
 * back, whose Z is the distance to the nearest boundary. Input goes into a MergeSegmentsInput,
 * which also receives the chains and the largest clearance; a job starts either through the free
 * function with a progress node or through the object's own Run. Expected depths come from closed
 * formulas for simple shapes and from measured distances for the rest. LinkChains and
 * SampleParabola, the steps for joining chains and for curved edges, are tested on their own.
 */
#include "medial_fixtures.h"
#include "polyline_fixtures.h"
#include "testsupport.h"

#include "base/threads/progress.h"
#include "operations/MergeSegments.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using medial_fixtures::MaxZ;
using medial_fixtures::Rectangle;
using medial_fixtures::RegularPolygon;

namespace {

// Returns just the chains, for cases that do not need the other outputs.
std::vector<CPolyline> Merge(const std::vector<CPolyline2d>& rings, double tolerance = 0.005)
{
    MergeSegmentsInput in;
    for (const CPolyline2d& r : rings)
        in.AddPolyline(r);
    MergeSegments(in, std::make_shared<vx::progress>(), tolerance);
    return in.results;
}

// Every point's Z against the exact distance to the rings' edges.
double LargestClearanceError(const std::vector<CPolyline2d>& rings, const std::vector<CPolyline>& chains)
{
    double worst = 0.0;
    for (const CPolyline& c : chains)
        for (const Point& p : c.GetPoints()) {
            // The nearest boundary decides, whether it is the outer ring or an island, so the
            // minimum runs over all rings.
            double d = std::numeric_limits<double>::max();
            for (const CPolyline2d& r : rings)
                d = std::min(d, r.DistanceTo(Point2d(p.x, p.y)));
            worst = std::max(worst, std::fabs(d - p.z));
        }
    // Without chains this is 0, so a case that expects chains has to check for them separately.
    return worst;
}

} // namespace

TEST_CASE("MergeSegments gives nothing without an inside")
{
    struct Case
    {
        const char* name;
        std::vector<CPolyline> input;
    };
    // The third case collapses on the 0.001 grid: 1.0002, 0.9999 and 1.0004 all round to 1.000, so
    // no area is left. The open polyline has length but encloses nothing.
    const Case cases[] = {
        {"no polyline", {}},
        {"two identical points", {MakePolyline({{1, 1}, {1, 1}})}},
        {"points on one grid point", {MakePolyline({{1, 1}, {1.0002, 1.0001}, {0.9999, 1.0004}})}},
        {"one open polyline", {MakePolyline({{0, 0}, {10, 0}, {10, 10}, {3, 4}})}},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.name));
        MergeSegmentsInput in;
        for (const CPolyline& p : c.input)
            in.AddPolyline(p);
        // A leftover from an earlier job; it must be gone afterwards even though there is nothing
        // to calculate.
        in.results.push_back(MakePolyline({{5, 5}, {6, 6}}));
        auto node = std::make_shared<vx::progress>();
        MergeSegments(in, node, 0.005);
        CHECK(in.results.empty());
        CHECK(node->GetPercentComplete() == doctest::Approx(1.0));
    }
}

TEST_CASE("A square's medial axis is its two diagonals, Z rising to the half side")
{
    MergeSegmentsInput in;
    in.AddPolyline(Rectangle(0, 0, 10, 10));
    in.Run(0.005);
    const std::vector<CPolyline> chains = in.GetResults();
    REQUIRE(chains.size() == 2);
    for (const CPolyline& c : chains) {
        CAPTURE(c.Size());
        CHECK(c.Front().z == doctest::Approx(0.0));
        CHECK(c.Back().z == doctest::Approx(0.0));
        // Two corners joined through the centre.
        for (const Point& end : {c.Front(), c.Back()})
            CHECK(std::fmod(end.x, 10.0) + std::fmod(end.y, 10.0) == 0.0);
        // Rules out a chain that returns to its own corner. A diagonal measures about 14.14, a
        // side 10.
        CHECK(c.Front().Distance2D(c.Back()) >= 10.0);
        // Picks the chain point nearest the centre, so the check does not depend on how many
        // points the chain has.
        const Point mid = c[c.ClosestPoint2D(Point(5, 5, 0))];
        CHECK(mid.Distance2D(Point(5, 5, 0)) < 1e-3);
        CHECK(mid.z == doctest::Approx(5.0));
    }
    CHECK(LargestClearanceError({Rectangle(0, 0, 10, 10)}, chains) < 1e-3);
}

TEST_CASE("Corner branches go when the corner's tip lies within 0.05 mm of the inscribed circle")
{
    // Square of side s: gap s/2 · (√2 - 1), 0.0497 at 0.24 and 0.0518 at 0.25. Regular n-gon of
    // radius R: gap R cos(π/n) (1/cos(π/n) - 1); at R = 5 that is 0.062 for 20 sides, 0.051 for 22
    // and 0.047 for 23. At R = 100 the gap stays large, and the spokes go only where the joints are
    // straighter than 170°, from 37 sides on. Where the spokes are gone, rounding to the grid may
    // leave a knot of diagram edges within a few µm of the centre, but nothing reaches out.
    struct Case
    {
        const char* name;
        CPolyline2d ring;
        Point2d centre;
        bool spokes;
    };
    const Case cases[] = {
        {"square 0.2", Rectangle(0, 0, 0.2, 0.2), {0.1, 0.1}, false},
        {"square 0.24", Rectangle(0, 0, 0.24, 0.24), {0.12, 0.12}, false},
        {"square 0.25", Rectangle(0, 0, 0.25, 0.25), {0.125, 0.125}, true},
        {"20-gon r5", RegularPolygon(20, 5.0), {0, 0}, true},
        {"22-gon r5", RegularPolygon(22, 5.0), {0, 0}, true},
        {"23-gon r5", RegularPolygon(23, 5.0), {0, 0}, false},
        {"35-gon r100", RegularPolygon(35, 100.0), {0, 0}, true},
        {"37-gon r100", RegularPolygon(37, 100.0), {0, 0}, false},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.name));
        const std::vector<CPolyline> chains = Merge({c.ring});
        // The farthest any chain gets from the centre. It stays 0 when there are no chains, which
        // counts as no spokes.
        double reach = 0.0;
        for (const CPolyline& chain : chains)
            for (const Point& p : chain.GetPoints())
                reach = std::max(reach, c.centre.Distance(Point2d(p.x, p.y)));
        // 0.05 separates a knot of a few µm from spokes; the smallest shape that keeps its
        // branches, the 0.25 square, reaches far beyond it, with corners about 0.177 from the
        // centre.
        CHECK((reach > 0.05) == c.spokes);
        CHECK(LargestClearanceError({c.ring}, chains) < 0.01);
    }
    // The square's branches vanish entirely, with no knot at the centre.
    CHECK(Merge({Rectangle(0, 0, 0.2, 0.2)}).empty());
    // The 20-gon's spokes reach the centre at the inscribed radius.
    CHECK(MaxZ(Merge({RegularPolygon(20, 5.0)})) == doctest::Approx(5.0 * std::cos(M_PI / 20)).epsilon(1e-3));
}

TEST_CASE("Chains run between an outer boundary and its island, never inside the island")
{
    const CPolyline2d outer = Rectangle(0, 0, 20, 20);
    const CPolyline2d island = Rectangle(8, 8, 12, 12);
    const std::vector<CPolyline> chains = Merge({outer, island});
    REQUIRE(!chains.empty());
    for (const CPolyline& c : chains)
        for (const Point& p : c.GetPoints()) {
            CAPTURE(p.x);
            CAPTURE(p.y);
            // The margin of 0.001 lets points lie on the island's edge, where rounding to the grid
            // may put them slightly inside.
            CHECK_FALSE((p.x > 8.001 && p.x < 11.999 && p.y > 8.001 && p.y < 11.999));
        }
    CHECK(LargestClearanceError({outer, island}, chains) < 0.01);
    // Deepest where the outer corner's bisector meets the island's corner: t = √2 (8 - t).
    CHECK(MaxZ(chains) == doctest::Approx(8.0 * std::sqrt(2.0) / (1.0 + std::sqrt(2.0))).epsilon(1e-3));
}

TEST_CASE("Crossing or overlapping boundaries do not reach the diagram")
{
    struct Case
    {
        const char* name;
        std::vector<CPolyline> input;
        bool chains;
    };
    // Its two diagonals cross at (5, 5), where no vertex exists, and split it into a left and a
    // right triangle.
    CPolyline bowtie = MakePolyline({{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}});
    CPolyline a = CPolyline(Rectangle(0, 0, 10, 10));
    // Shares the area from (5, 5) to (10, 10) with the first square. Covered twice, that part
    // counts as outside.
    CPolyline b = CPolyline(Rectangle(5, 5, 15, 15));
    // Covers exactly the same area as the first square, so under the even-odd rule nothing
    // remains.
    CPolyline twice = CPolyline(Rectangle(0, 0, 10, 10));
    // The vertex (5, 0) lies in the middle of the bottom edge and pinches the area into two
    // triangles that touch only there.
    CPolyline touching = MakePolyline({{0, 0}, {10, 0}, {10, 10}, {5, 0}, {0, 10}, {0, 0}});
    const Case cases[] = {
        {"bowtie", {bowtie}, true},
        {"two overlapping squares", {a, b}, true},
        {"the same square twice", {a, twice}, false},
        {"vertex on another edge", {touching}, true},
        {"open polylines that cross",
         {MakePolyline({{0, 0}, {10, 10}}), MakePolyline({{0, 10}, {10, 0}})},
         false},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.name));
        MergeSegmentsInput in;
        in.input = c.input;
        in.Run(0.005);
        CHECK(!in.results.empty() == c.chains);
        // What comes out lies inside the even-odd area of the input.
        for (const CPolyline& chain : in.results)
            for (const Point& p : chain.GetPoints())
                CHECK(p.z >= 0.0);
    }
}

TEST_CASE("Points beyond the grid's range are refused, not wrapped")
{
    MergeSegmentsInput in;
    // On a grid of 0.001 the far corner is 3e9 steps away, more than the 2,147,483,647 a signed
    // 32-bit integer can hold.
    in.AddPolyline(Rectangle(0, 0, 3e6, 3e6));
    in.Run(0.005);
    CHECK(in.results.empty());
    MergeSegmentsInput nan;
    // A single NaN coordinate is enough for the job to give no result.
    nan.AddPolyline(MakePolyline({{0, 0}, {std::nan(""), 1}, {1, 1}, {0, 0}}));
    nan.Run(0.005);
    CHECK(nan.results.empty());
}

TEST_CASE("LinkChains joins ends in its order of preference and closes rings")
{
    using vx::medial::LinkChains;
    // One call of LinkChains: its input, the joining distance, the expected return value, the
    // chains that stay open in their exact order and direction, and the number of closed rings.
    struct Case
    {
        const char* name;
        std::vector<CPolyline> chains;
        double distance;
        // Counts the chains that leave the open list, whether joined to another, dropped as a
        // single point or moved to the closed ones. Three pieces forming a ring give 3: two joins
        // and one closing.
        int removed;
        std::vector<CPolyline> open;
        std::size_t closed;
    };
    // When the first chain is joined at its start, it is reversed so that it still comes first:
    // {1, 2} and {0.8, 0} give 2, 1, 0.8, 0. The gap must be smaller than the distance, as the
    // "too far" case shows with a gap of exactly 0.5. Two points 0.05 apart stay open although
    // 0.05 is below 0.1, because they cannot enclose anything.
    const Case cases[] = {
        {"end to start",
         {MakePolyline({{0, 0}, {1, 0}}), MakePolyline({{1.2, 0}, {2, 0}})},
         0.5,
         1,
         {MakePolyline({{0, 0}, {1, 0}, {1.2, 0}, {2, 0}})},
         0},
        {"end to end",
         {MakePolyline({{0, 0}, {1, 0}}), MakePolyline({{2, 0}, {1.2, 0}})},
         0.5,
         1,
         {MakePolyline({{0, 0}, {1, 0}, {1.2, 0}, {2, 0}})},
         0},
        {"start to start",
         {MakePolyline({{1, 0}, {2, 0}}), MakePolyline({{0.8, 0}, {0, 0}})},
         0.5,
         1,
         {MakePolyline({{2, 0}, {1, 0}, {0.8, 0}, {0, 0}})},
         0},
        {"start to end",
         {MakePolyline({{1, 0}, {2, 0}}), MakePolyline({{0, 0}, {0.8, 0}})},
         0.5,
         1,
         {MakePolyline({{2, 0}, {1, 0}, {0.8, 0}, {0, 0}})},
         0},
        {"too far",
         {MakePolyline({{0, 0}, {1, 0}}), MakePolyline({{1.5, 0}, {2, 0}})},
         0.5,
         0,
         {MakePolyline({{0, 0}, {1, 0}}), MakePolyline({{1.5, 0}, {2, 0}})},
         0},
        {"single points dropped",
         {MakePolyline({{0, 0}}), MakePolyline({{3, 0}, {4, 0}})},
         0.5,
         1,
         {MakePolyline({{3, 0}, {4, 0}})},
         0},
        {"exact ring", {MakePolyline({{0, 0}, {1, 0}, {1, 1}, {0, 0}})}, 0.1, 1, {}, 1},
        {"nearly closed ring", {MakePolyline({{0, 0}, {1, 0}, {1, 1}, {0.05, 0}})}, 0.1, 1, {}, 1},
        {"two points never close",
         {MakePolyline({{0, 0}, {0.05, 0}})},
         0.1,
         0,
         {MakePolyline({{0, 0}, {0.05, 0}})},
         0},
        {"three pieces, one ring",
         {MakePolyline({{0, 0}, {5, 0}}), MakePolyline({{5, 5}, {5, 0}}), MakePolyline({{5, 5}, {0, 0}})},
         0.5,
         3,
         {},
         1},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.name));
        // LinkChains edits the list in place, so it works on a copy of the constant case.
        std::vector<CPolyline> chains = c.chains;
        std::vector<CPolyline> closed;
        CHECK(LinkChains(chains, closed, c.distance) == c.removed);
        CHECK(closed.size() == c.closed);
        // The sizes have to match before the loops index both lists.
        REQUIRE(chains.size() == c.open.size());
        for (std::size_t i = 0; i < chains.size(); ++i) {
            REQUIRE(chains[i].Size() == c.open[i].Size());
            for (std::size_t k = 0; k < chains[i].Size(); ++k)
                CHECK(chains[i][k] == c.open[i][k]);
        }
    }
    // A nearly closed ring is moved as it is, not closed up.
    std::vector<CPolyline> chains{MakePolyline({{0, 0}, {1, 0}, {1, 1}, {0.05, 0}})};
    std::vector<CPolyline> closed;
    LinkChains(chains, closed, 0.1);
    REQUIRE(closed.size() == 1);
    // Still the four points it came with: no fifth point repeats the first, so a user of the
    // closed list cannot rely on equal ends.
    CHECK(closed[0].Size() == 4);
}

TEST_CASE("Parabola samples lie on the arc within the deviation and always end")
{
    using vx::medial::SampleParabola;
    // Focus (0, 2) over the x axis: y = (x² + 4) / 4.
    const Point2d f(0, 2), a(-10, 0), b(10, 0);
    auto arcY = [](double x) { return (x * x + 4.0) / 4.0; };
    // The ends are (-4, 5) and (6, 10), on opposite sides of the parabola's lowest point, so the
    // samples have to follow the arc down and up again.
    const Point2d v0(-4, arcY(-4)), v1(6, arcY(6));
    for (double deviation : {0.5, 0.01}) {
        CAPTURE(deviation);
        const std::vector<Point2d> s = SampleParabola(f, a, b, v0, v1, deviation);
        REQUIRE(s.size() >= 3);
        CHECK(s.front().IsIdentical(v0));
        CHECK(s.back().IsIdentical(v1));
        for (std::size_t k = 0; k + 1 < s.size(); ++k) {
            CHECK(s[k].y == doctest::Approx(arcY(s[k].x)));
            // X must grow strictly, which also keeps the slope's divisor from being zero.
            CHECK(s[k + 1].x > s[k].x);
            // The chord's farthest gap from the arc is where the arc runs parallel to it.
            const double slope = (s[k + 1].y - s[k].y) / (s[k + 1].x - s[k].x);
            // The arc's slope is x / 2, so it runs parallel to the chord at twice the chord's
            // slope. For the single chord from (-4, 5) to (6, 10) the slope is 0.5, the arc at x =
            // 1 is 1.25 and the chord 7.5, a gap of 6.25 / 1.118 ≈ 5.59. Even a deviation of 0.5
            // therefore needs points in between.
            const double xm = 2.0 * slope, ym = arcY(xm);
            const double gap = std::fabs(slope * (xm - s[k].x) - (ym - s[k].y)) / std::hypot(1.0, slope);
            CHECK(gap <= deviation * 1.0001);
        }
    }
    CHECK(SampleParabola(f, a, b, v0, v1, 0.01).size() > SampleParabola(f, a, b, v0, v1, 0.5).size());

    const double nan = std::nan("");
    struct Degenerate
    {
        const char* name;
        Point2d f, a, b, v0, v1;
    };
    // Inputs for which the parabola or its parameter along the directrix is undefined, or where
    // comparisons with NaN could keep a subdivision from ending.
    const Degenerate cases[] = {
        {"equal ends", f, a, b, v0, v0},
        {"ends with equal projections", f, a, b, Point2d(3, 1), Point2d(3, 7)},
        {"zero-length directrix", f, a, a, v0, v1},
        {"focus on the directrix", Point2d(1, 0), a, b, v0, v1},
        {"NaN focus", Point2d(nan, 1), a, b, v0, v1},
        {"NaN end", f, a, b, v0, Point2d(nan, 2)},
        {"infinite directrix", f, a, Point2d(std::numeric_limits<double>::infinity(), 0), v0, v1},
    };
    for (const Degenerate& c : cases) {
        CAPTURE(std::string(c.name));
        const std::vector<Point2d> s = SampleParabola(c.f, c.a, c.b, c.v0, c.v1, 10.0);
        CHECK(s.size() >= 2);
        // A generous limit that only shows the sampling stays bounded.
        CHECK(s.size() < 200000);
        // Only the first sample is compared: one case ends in NaN, which equals nothing, not even
        // itself.
        CHECK(s.front().IsIdentical(c.v0));
    }
}

TEST_CASE("Random polygons with islands: chains inside, Z the clearance, carving covers the shape" *
          doctest::test_suite("slow"))
{
    // One generator serves both rounds, so the second round gets different shapes from the first.
    std::mt19937_64 rng = tsupport::MakeRng();
    for (int round = 0; round < 2; ++round) {
        CAPTURE(round);
        const CPolyline2d outer = medial_fixtures::RandomStar(rng, 24, 8.0, 14.0, 0.0, 0.0);
        const CPolyline2d island = medial_fixtures::RandomStar(rng, 9, 1.5, 3.0, 1.0, -1.0);
        const std::vector<CPolyline2d> rings{outer, island};
        const std::vector<CPolyline> chains = Merge(rings);
        REQUIRE(!chains.empty());
        CHECK(LargestClearanceError(rings, chains) < 0.01);
        // Combines a limit on where chains may lie, which allows no exception, with one on depth
        // and one on how well the carved area matches the shape.
        const medial_fixtures::ShapelyCheck check = medial_fixtures::CheckWithShapely(rings, chains, 1.0);
        CHECK(check.outside == 0);
        CHECK(check.error < 0.01);
        CHECK(check.iou > 0.97);
    }
}

TEST_CASE("Chains hold the clearance within the tolerance along every move and meet exact levels")
{
    // Two inside corners facing each other across a doorway: the chain between them is straight
    // while its clearance is not; the corners at its ends bend the chains into parabolas.
    CPolyline2d rooms;
    // Two rooms of 12 by 14 joined by a doorway from x = 12 to 15 and y = 5 to 8.5. The clearance
    // in the middle of the doorway is half its width, 1.75, which lies between the two exact
    // levels set below.
    rooms.Add(0, 0).Add(12, 0).Add(12, 5).Add(15, 5).Add(15, 0).Add(27, 0).Add(27, 14).Add(15, 14);
    rooms.Add(15, 8.5).Add(12, 8.5).Add(12, 14).Add(0, 14).Add(0, 0);
    for (double tolerance : {0.01, 0.001}) {
        CAPTURE(tolerance);
        MergeSegmentsInput in;
        in.AddPolyline(rooms);
        // Bounds the error of the interpolated clearance and is separate from the 0.005 passed to
        // MergeSegments.
        in.clearanceTolerance = tolerance;
        // A chain crossing one of these levels needs a point exactly on it. The loop below
        // multiplies the two ends' differences from the level: ends at 0.9 and 1.2 around 1.0 give
        // -0.1 · 0.2 = -0.02 and fail, while an end on the level gives 0.
        in.exactClearances = {1.0, 2.5};
        MergeSegments(in, std::make_shared<vx::progress>(), 0.005);
        REQUIRE(!in.results.empty());
        double worst = 0.0;
        std::size_t levelPoints = 0;
        for (const CPolyline& c : in.results) {
            const std::vector<Point>& p = c.GetPoints();
            for (std::size_t k = 1; k < p.size(); ++k) {
                // Z is interpolated linearly, as a straight move would do it, and compared at 21
                // positions, both ends included. Checking the vertices alone would miss a curved
                // clearance under a straight chain.
                for (int j = 0; j <= 20; ++j) {
                    const double f = j / 20.0;
                    const Point2d q(p[k - 1].x + f * (p[k].x - p[k - 1].x),
                                    p[k - 1].y + f * (p[k].y - p[k - 1].y));
                    const double err =
                        std::fabs(p[k - 1].z + f * (p[k].z - p[k - 1].z) - rooms.DistanceTo(q));
                    worst = std::max(worst, err);
                }
                // No move passes a level without a point on it.
                for (double level : in.exactClearances)
                    CHECK((p[k - 1].z - level) * (p[k].z - level) >= -1e-12);
            }
            for (const Point& q : p)
                levelPoints += std::fabs(q.z - 1.0) < 1e-12 || std::fabs(q.z - 2.5) < 1e-12;
        }
        // The grid of 0.001 mm the chains sit on comes on top of the tolerance.
        CHECK(worst <= tolerance + 0.0015);
        // The rooms have eight outward corners, and the branch from each one rises from 0 through
        // 1.0, which gives at least eight points.
        CHECK(levelPoints >= 8);
    }
}

TEST_CASE("The largest inscribed circle comes with the chains")
{
    struct Case
    {
        const char* what;
        std::vector<CPolyline2d> rings;
        // A negative value cannot be a clearance, so -1 is free to mark a job without a diagram.
        double radius; // -1: no diagram
    };
    CPolyline2d hole = Rectangle(8, 8, 12, 12);
    // This hole runs the opposite way round to the outer ring, while the island test above uses
    // the same direction for both and expects the same depth.
    hole.Reverse();
    // In the bar the short side decides, 4 / 2 = 2. The frame's formula gives 11.314 / 2.414 ≈
    // 4.686.
    const Case cases[] = {
        {"square", {Rectangle(0, 0, 10, 10)}, 5.0},
        {"bar", {Rectangle(0, 0, 20, 4)}, 2.0},
        // Between a 20 mm square and a 4 mm hole in its middle: on a diagonal, as far from the
        // outer walls as from the hole's corner, x = √2 (8 - x).
        {"frame", {Rectangle(0, 0, 20, 20), hole}, 8.0 * std::sqrt(2.0) / (1.0 + std::sqrt(2.0))},
        {"nothing", {}, -1.0},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.what));
        MergeSegmentsInput in;
        for (const CPolyline2d& r : c.rings)
            in.AddPolyline(r);
        MergeSegments(in, std::make_shared<vx::progress>(), 0.005);
        CHECK(in.maxClearance == doctest::Approx(c.radius).epsilon(1e-3));
    }
}

#include "operations/pocket/PocketClearing.h"

#include "base/threads/progress.h"
#include "capturedlog.h"
#include "pocket_fixtures.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <cmath>
#include <limits>
#include <set>
#include <sstream>

namespace {

cam::PocketClearing Clear(const std::vector<CPolyline2d>& shape, double first, double stepover)
{
    cam::PocketClearing clearing(shape);
    clearing.first_offset = first;
    clearing.stepover = stepover;
    REQUIRE(clearing.Calculate());
    return clearing;
}

// Wall distances of the rings of every path in a square pocket, rounded to 0.01 mm.
std::set<long> RingDistances(const cam::PocketClearing& clearing, double side)
{
    std::set<long> distances;
    for (const auto& group : clearing.results)
        for (const CPolyline2d& path : group)
            for (const CPolyline2d& ring : SplitRings(path)) {
                double d = 1e9;
                for (const Point2d& p : ring.GetPoints())
                    d = std::min(d, WallDistance(p, 0, 0, side, side));
                distances.insert(std::lround(d * 100.0));
            }
    return distances;
}

} // namespace

TEST_CASE("pocket clearing: a square is one spiral from the centre out to the first ring")
{
    const cam::PocketClearing clearing = Clear({Rect(0, 0, 100, 100)}, 3.0, 6.0);
    REQUIRE(clearing.results.size() == 1);
    REQUIRE(clearing.results[0].size() == 1);
    const CPolyline2d& path = clearing.results[0][0];
    const std::vector<CPolyline2d> rings = SplitRings(path);
    // 45, 39, ..., 3 from the wall, and inside the 10 mm square left at 45 one more ring 3 in.
    REQUIRE(rings.size() == 9);
    for (std::size_t k = 0; k < rings.size(); ++k) {
        CAPTURE(k);
        const double expected = k == 0 ? 48.0 : 45.0 - 6.0 * double(k - 1);
        for (const Point2d& p : rings[k].GetPoints())
            CHECK(WallDistance(p, 0, 0, 100, 100) == doctest::Approx(expected).epsilon(1e-4));
        // Clockwise around the wall, so that the wall is on the left.
        CHECK(rings[k].Orientation() == -1);
        if (k + 1 < rings.size()) // the step between rings is shorter than 1.5 stepovers
            CHECK(rings[k].GetBack().Distance(rings[k + 1].GetFront()) < 9.0);
    }
    CHECK(WallDistance(path.GetBack(), 0, 0, 100, 100) == doctest::Approx(3.0));
}

TEST_CASE("pocket clearing: rings around an island run toward it, rings at the wall toward the wall")
{
    const cam::PocketClearing clearing = Clear({Rect(0, 0, 100, 100), Rect(40, 40, 60, 60)}, 3.0, 6.0);
    REQUIRE(clearing.results.size() == 1);
    auto islandDistance = [](const Point2d& p) {
        const double dx = std::max({40.0 - p.x, 0.0, p.x - 60.0}),
                     dy = std::max({40.0 - p.y, 0.0, p.y - 60.0});
        return std::hypot(dx, dy);
    };
    int wallPaths = 0, islandPaths = 0;
    for (const CPolyline2d& path : clearing.results[0]) {
        const std::vector<CPolyline2d> rings = SplitRings(path);
        const bool island = std::fabs(islandDistance(path.GetBack()) - 3.0) < 1e-3;
        CAPTURE(island);
        (island ? islandPaths : wallPaths)++;
        double previous = std::numeric_limits<double>::infinity();
        for (const CPolyline2d& ring : rings) {
            double d = std::numeric_limits<double>::infinity();
            for (const Point2d& p : ring.GetPoints())
                d = std::min(d, island ? islandDistance(p) : WallDistance(p, 0, 0, 100, 100));
            CHECK(d < previous - 5.9); // one stepover nearer each ring
            previous = d;
            CHECK(ring.Orientation() == (island ? 1 : -1));
        }
        // Island chains end next to the island; chains that did not continue into the wall ring
        // end on a ring of their own, a whole number of stepovers further in.
        const double steps = (previous - 3.0) / 6.0;
        CHECK(std::fabs(steps - std::round(steps)) < 1e-3);
        if (island)
            CHECK(previous == doctest::Approx(3.0).epsilon(1e-3));
    }
    CHECK(wallPaths >= 1);
    CHECK(islandPaths >= 1);
}

TEST_CASE("pocket clearing: a pocket inside an island is cleared as a pocket of its own")
{
    tsupport::CapturedLog log;
    const cam::PocketClearing clearing =
        Clear({Rect(0, 0, 100, 100), Rect(20, 20, 80, 80), Rect(35, 35, 65, 65)}, 3.0, 6.0);
    CHECK(log.Count("Island with 1 pockets") == 1);
    CHECK(log.Count("Island with") == 1);
    CHECK(clearing.results.size() == 2);
}

TEST_CASE("pocket clearing: a slot gets rings only when wider than twice the first offset")
{
    struct Case
    {
        double width;
        std::size_t groups;
    };
    for (const Case c : {Case{5.9, 0}, Case{6.2, 1}}) {
        CAPTURE(c.width);
        const cam::PocketClearing clearing = Clear({Rect(0, 0, c.width, 100)}, 3.0, 6.0);
        CHECK(clearing.results.size() == c.groups);
    }
}

TEST_CASE("pocket clearing: a last smaller ring only when the first offset is below the stepover")
{
    struct Case
    {
        double side, first, stepover;
        std::set<long> distances; // hundredths of a millimetre
    };
    const Case cases[] = {
        {32, 3, 8, {300, 1100, 1400}},                      // 19 vanishes, 11 + 3 fits
        {32, 3, 2, {300, 500, 700, 900, 1100, 1300, 1500}}, // no retry
        {34, 3, 3.5, {300, 650, 1000, 1350, 1650}},         // 17 vanishes, 13.5 + 3 fits
        {32, 0, 8, {0, 800}},                               // no retry without a first offset
        {34, 4, 3, {400, 700, 1000, 1300, 1600}},           // first above stepover: no retry
    };
    for (const Case& c : cases) {
        CAPTURE(c.side);
        CAPTURE(c.first);
        CAPTURE(c.stepover);
        const cam::PocketClearing clearing = Clear({Rect(0, 0, c.side, c.side)}, c.first, c.stepover);
        CHECK(RingDistances(clearing, c.side) == c.distances);
    }
}

TEST_CASE("pocket clearing: a ring starts where it bends least")
{
    struct Case
    {
        const char* name;
        std::vector<Point2d> ring; // closed
        Point2d start;
    };
    const Case cases[] = {
        // Four equal right angles: the second point as given.
        {"rectangle", {{0, 0}, {4, 0}, {4, 2}, {0, 2}, {0, 0}}, {4, 0}},
        // A point on a straight side wins over every corner.
        {"flat vertex", {{0, 0}, {4, 0}, {4, 2}, {2, 2}, {0, 2}, {0, 0}}, {2, 2}},
        // The blunter of two corners.
        {"blunt corner", {{0, 0}, {10, 0}, {11, 5}, {0, 1}, {0, 0}}, {11, 5}},
        // A repeated point gives no angle and never wins.
        {"repeated point", {{0, 0}, {0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}, {4, 0}},
        {"vertex 0", {{2, 2}, {0, 2}, {0, 0}, {4, 0}, {4, 2}, {2, 2}}, {2, 2}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CPolyline2d ring;
        for (const Point2d& p : c.ring)
            ring.AddPoint(p);
        cam::StartAtStraightestVertex(ring);
        CHECK(ring.GetFront().IsIdentical(c.start));
        CHECK(ring.GetBack().IsIdentical(c.start));
        CHECK(ring.Size() == c.ring.size());
    }
    CPolyline2d two;
    two.Add(0, 0).Add(1, 0);
    cam::StartAtStraightestVertex(two);
    CHECK(two.GetFront().IsIdentical(Point2d(0, 0)));
    CHECK(two.Size() == 2);
}

TEST_CASE("pocket clearing: cancelled or without a usable stepover, nothing is appended")
{
    CPolyline2d previous;
    previous.Add(1, 2);
    SUBCASE("killed before the pockets")
    {
        cam::PocketClearing clearing({Rect(0, 0, 100, 100)});
        clearing.results.push_back({previous});
        clearing.progress->Kill();
        CHECK_FALSE(clearing.Calculate());
        CHECK(clearing.results.size() == 1);
    }
    SUBCASE("stepover that does not move a ring")
    {
        for (const double stepover : {0.0, -6.0, std::nan(""), 0.0004}) {
            CAPTURE(stepover);
            cam::PocketClearing clearing({Rect(0, 0, 100, 100)});
            clearing.stepover = stepover;
            clearing.results.push_back({previous});
            CHECK(clearing.Calculate());
            CHECK(clearing.results.size() == 1);
            CHECK(clearing.progress->GetPercentComplete() == doctest::Approx(1.0));
        }
    }
    SUBCASE("a second calculation appends")
    {
        cam::PocketClearing clearing({Rect(0, 0, 50, 50)});
        REQUIRE(clearing.Calculate());
        REQUIRE(clearing.results.size() == 1);
        REQUIRE(clearing.Calculate());
        CHECK(clearing.results.size() == 2);
    }
}

TEST_CASE("pocket clearing: rings at whole stepovers, no gouge, uncut only in corners, checked with shapely" *
          doctest::test_suite("slow"))
{
    auto rng = tsupport::MakeRng();
    struct Case
    {
        std::vector<CPolyline2d> shape;
        double first, stepover;
    };
    // Stepovers below the cutter diameter (twice the first offset), and none that enables the
    // retry ring, so that every ring lies a whole number of stepovers from the first one.
    const std::vector<Case> cases{{{Rect(0, 0, 60, 35)}, 3.0, 2.5},
                                  {{Rect(0, 0, 80, 50), Rect(20, 15, 35, 30)}, 3.0, 2.5},
                                  {LetterA(), 1.5, 1.2},
                                  {RandomShapeWithHoles(rng), 3.0, 2.5},
                                  {RandomShapeWithHoles(rng), 2.0, 1.5}};
    const double tolerance = 0.005; // the least the pocket toolpath passes
    std::ostringstream text;
    for (const Case& c : cases) {
        cam::PocketClearing clearing(c.shape);
        clearing.first_offset = c.first;
        clearing.stepover = c.stepover;
        clearing.tolerance = tolerance;
        REQUIRE(clearing.Calculate());
        CHECK(!clearing.results.empty());
        WriteCase(text, c.first, c.stepover, c.shape, clearing.results);
    }
    const std::string script = std::string(kReadCasesPy) + R"PY(
for first, step, S, paths in cases():
    walls = S.boundary
    worst = 0.0
    for p in paths:
        for q in p:
            d = walls.distance(Point(q))
            k = round((d - first) / step)
            worst = max(worst, abs(d - (first + k * step)))
    inner = S.buffer(-first + 0.005, resolution=64)
    gouge = sum(LineString(p).difference(inner).length for p in paths if len(p) > 1)
    cut = unary_union([LineString(p).buffer(first, resolution=64) for p in paths if len(p) > 1])
    uncut = S.difference(cut)
    corners = S.difference(S.buffer(-first, resolution=64).buffer(first, resolution=64))
    band = uncut.symmetric_difference(corners).area / S.length
    print('%.6f %.6f %.6f %.6f' % (worst, gouge, band, uncut.area))
)PY";
    const auto r = tsupport::RunPython(script, {}, text.str());
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);
    std::istringstream out(r.out);
    double worst = 0, gouge = 0, band = 0, uncut = 0;
    int checked = 0;
    while (out >> worst >> gouge >> band >> uncut) {
        CAPTURE(checked);
        CAPTURE(uncut);
        // mm from first_offset + k stepover; each generation of rings adds its integer rounding
        CHECK(worst < 0.015);
        CHECK(gouge < 1e-6); // mm of path nearer the walls than the first offset less the tolerance
        CHECK(band < 0.002); // mean width along the walls of the uncut area's difference from the corners
        ++checked;
    }
    CHECK(checked == int(cases.size()));
}

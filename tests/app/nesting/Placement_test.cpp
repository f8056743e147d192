// Placing one candidate: bottom-left over the fit polygons, holes first, scored.

#include "nesting/FitPolygons.h"
#include "nesting/NestModel.h"
#include "nesting/NfpCache.h"
#include "nesting/Placement.h"

#include "nest_shapes.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numeric>
#include <optional>
#include <random>
#include <sstream>

using namespace micronest;

namespace {

// Keeps what one placement worked from beside its outcome, so that a test can check a result
// against the centres and paths that produced it. Index i means the same part in the prepared
// paths, the placements and the records.
struct Run
{
    // place() fills these members by position in an aggregate initialiser, so their order here
    // must match it.
    PreparedPaths paths;
    NfpCache cache;
    PlacementSolution solution;
    std::vector<NestPart> records;
};

// Runs the steps in the order they depend on each other: prepare the paths, build the cache from
// them, place, then turn each chosen position into a transform. Parts are tried in the order
// given, which the hole and oversize tests rely on.
Run place(const CPolyline2d& bin, std::vector<NestPart> parts, const NestSettings& settings,
          std::vector<std::int32_t> rotations = {})
{
    // The records start as copies of the drawn parts. The cache and the solution start empty
    // because both need the paths made here.
    Run run{preparePaths(bin, parts, settings), {}, {}, parts};
    run.cache = NfpCache(run.paths.bin, run.paths.parts, run.paths.holes, settings.rotations,
                         settings.allowHoles, nullptr);
    std::vector<std::int32_t> order(parts.size());
    std::iota(order.begin(), order.end(), 0);
    // Missing entries become turn 0, so a caller may name only the first few turns. A list longer
    // than the parts is cut to their number.
    rotations.resize(parts.size(), 0);
    run.solution = placeParts(order, rotations, run.paths.parts, run.paths.holes, run.paths.bin, run.cache,
                              settings.rotations, settings.edgeCandidates, settings.allowHoles);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const PartPlacement& p = run.solution.placements[i];
        run.records[i].placed = p.placed;
        // A part that found no room keeps the transform it came with, so tests look at the placed
        // flag before they read the mapped outline.
        if (p.placed)
            run.records[i].transform =
                partTransform(rotations[i], settings.rotations, p.position, run.paths.centres[i]);
    }
    return run;
}

// Returns the lower left corner of the mapped outline's bounding box. The two minima are taken
// separately, so the point need not be a vertex: a triangle (0, 5), (5, 0), (5, 5) gives (0, 0).
Point2d lowerLeft(const NestPart& record)
{
    // Larger than any test coordinate, so the first vertex replaces both values. An outline
    // without points would return it unchanged.
    Point2d low{1e300, 1e300};
    const CPolyline2d mapped = transformPolyline(record.outline, record.transform);
    for (const Point2d& p : mapped.GetPoints()) {
        low.x = std::min(low.x, p.x);
        low.y = std::min(low.y, p.y);
    }
    return low;
}

NestPart part(CPolyline2d outline, std::vector<CPolyline2d> holes = {})
{
    NestPart p;
    p.outline = std::move(outline);
    p.holes = std::move(holes);
    return p;
}

} // namespace

TEST_CASE("the first part goes to the lowest, then leftmost, spot: the spacing from the bin's corner")
{
    // Spacing is left at its default, and the expected 8 below is that default. Changing the
    // default changes this test.
    NestSettings settings;
    settings.tolerance = 0;
    const CPolyline2d bin = nesttest::rectangle(0, 0, 600, 300);
    // Wherever the part is drawn and whichever vertex comes first.
    const CPolyline2d drawnAt[] = {
        nesttest::rectangle(0, 0, 100, 50), nesttest::rectangle(-250, 75.5, 100, 50),
        nesttest::polyline({{1100, 1050}, {1000, 1050}, {1000, 1000}, {1100, 1000}})};
    // The quarter points and crossings on edges only add candidates. The best corner is there
    // without them, so both settings must find the same spot.
    for (const bool edges : {true, false})
        for (const CPolyline2d& outline : drawnAt) {
            settings.edgeCandidates = edges;
            const Run run = place(bin, {part(outline)}, settings);
            REQUIRE(run.records[0].placed);
            const Point2d low = lowerLeft(run.records[0]);
            // The tolerance is relative with a scale of 1 added: 1e-9 * (1 + 8) allows about 9e-9
            // mm, far tighter than doctest's default.
            CHECK(low.x == doctest::Approx(8.0).epsilon(1e-9));
            CHECK(low.y == doctest::Approx(8.0).epsilon(1e-9));
        }
}

TEST_CASE("a part larger than the bin stays unplaced and the next one is still placed")
{
    NestSettings settings;
    // Both parts are tried at turn 0, where 700 mm cannot fit across 600 mm. The big part comes
    // first, which shows that a failure does not end the run.
    const Run run =
        place(nesttest::rectangle(0, 0, 600, 300),
              {part(nesttest::rectangle(0, 0, 700, 10)), part(nesttest::rectangle(0, 0, 10, 10))}, settings);
    CHECK_FALSE(run.solution.placements[0].placed);
    CHECK(run.solution.placements[1].placed);
    CHECK(run.solution.placedCount == 1);
}

TEST_CASE("touching is allowed: five squares fill their box and score 5500")
{
    NestSettings settings;
    settings.spacing = 0;
    settings.tolerance = 0;
    settings.rotations = 1;
    // A bin of exactly 50 x 10 leaves the squares' inner-fit polygons without area, so some slack.
    std::vector<NestPart> parts(5, part(nesttest::rectangle(0, 0, 10, 10)));
    // The squares stand at 0, 10, 20, 30 and 40 and end at 50, so 0.5 mm stays free in each
    // direction and neither a sixth column nor a second row fits.
    const Run run = place(nesttest::rectangle(0, 0, 50.5, 10.5), parts, settings);
    CHECK(run.solution.placedCount == 5);
    CHECK(run.solution.fitness == doctest::Approx(5500.0));
    // Each next square sits on the boundary of the no-fit polygon of the one before.
    for (int i = 0; i < 5; ++i)
        CHECK(lowerLeft(run.records[std::size_t(i)]).x == doctest::Approx(10.0 * i));
    // Utilization gets only the records and knows nothing of the bin. The squares cover 500 of the
    // 50 x 10 they span, hence exactly 1, while the bin's 530.25 would give about 0.94.
    const auto [count, util] = utilization(run.records);
    CHECK(count == 5);
    CHECK(util == doctest::Approx(1.0f));
    // A sixth square has no room left.
    parts.push_back(part(nesttest::rectangle(0, 0, 10, 10)));
    CHECK(place(nesttest::rectangle(0, 0, 50.5, 10.5), parts, settings).solution.placedCount == 5);
}

TEST_CASE("with holes allowed a part goes into a hole even when a lower spot is free")
{
    // Spacing 2 with a single turn keeps the expected numbers simple: the frame covers 2 to 102 in
    // both directions, and its hole 32 to 72.
    NestSettings settings;
    settings.spacing = 2;
    settings.tolerance = 0;
    settings.rotations = 1;
    // A frame with a 40 x 40 hole whose floor is 30 mm up, in a bin with room beside it at y = 0.
    std::vector<NestPart> parts{
        part(nesttest::rectangle(0, 0, 100, 100), {nesttest::rectangle(30, 30, 40, 40)}),
        part(nesttest::rectangle(0, 0, 10, 10))};
    settings.allowHoles = true;
    // The frame has index 0 and so is placed first. The other way round there would be no hole to
    // go into when the square is placed.
    const Run inHole = place(nesttest::rectangle(0, 0, 300, 120), parts, settings);
    REQUIRE(inHole.solution.placedCount == 2);
    // The frame sits 2 mm from the bin's corner, so its hole's floor is at 32, and the square keeps
    // 2 mm from it.
    CHECK(lowerLeft(inHole.records[0]).y == doctest::Approx(2.0));
    const Point2d low = lowerLeft(inHole.records[1]);
    // Only a lower bound, because the hole's left side is at 32 and the square keeps 2 mm from it.
    // The height on the next line is what must match.
    CHECK(low.x >= 34.0 - 1e-9);
    CHECK(low.y == doctest::Approx(34.0));
    settings.allowHoles = false;
    // The same parts in the same bin, so only the flag differs. The square now takes the free
    // floor to the right of the frame, at 2 instead of 34.
    const Run beside = place(nesttest::rectangle(0, 0, 300, 120), parts, settings);
    REQUIRE(beside.solution.placedCount == 2);
    CHECK(lowerLeft(beside.records[1]).y == doctest::Approx(2.0));
}

TEST_CASE("rotation 1 of 4 turns the outline 90 degrees counter-clockwise about its centre")
{
    NestSettings settings;
    const NestPart l = part(nesttest::lShape());
    const Run run = place(nesttest::rectangle(0, 0, 600, 300), {l}, settings, {1});
    REQUIRE(run.records[0].placed);
    // The turn is about this point, so it is the one point whose image depends on the chosen
    // position alone. The checks below use that.
    const Point2d c = run.paths.centres[0];
    // Two rows of three: x' = m[0] x + m[1] y + m[2] and y' = m[3] x + m[4] y + m[5]. A quarter
    // turn counter-clockwise sends (x, y) to (-y, x), which gives 0, -1, 1, 0.
    const auto& m = run.records[0].transform;
    // The linear part is the turn; the centre goes to the chosen position.
    CHECK(m[0] == doctest::Approx(0.0));
    CHECK(m[1] == doctest::Approx(-1.0));
    CHECK(m[3] == doctest::Approx(1.0));
    CHECK(m[4] == doctest::Approx(0.0));
    // Positions are whole units, 1000 to the millimetre, while the transform works in millimetres.
    // That is why they are divided by 1000.0 below.
    const Point64 at = run.solution.placements[0].position;
    CHECK(m[0] * c.x + m[1] * c.y + m[2] == doctest::Approx(double(at.X) / 1000.0));
    CHECK(m[3] * c.x + m[4] * c.y + m[5] == doctest::Approx(double(at.Y) / 1000.0));
    // Shapely agrees that the mapped outline is the drawn one turned about the centre and moved.
    std::ostringstream text;
    // Seventeen digits carry a double through text unchanged. With the default six the printing
    // alone could exceed the area limit below.
    text.precision(17);
    text << c.x << ' ' << c.y << ' ' << double(at.X) / 1000.0 << ' ' << double(at.Y) / 1000.0 << '\n';
    for (const Point2d& p : l.outline.GetPoints())
        text << p.x << ' ' << p.y << ' ';
    text << '\n';
    const CPolyline2d mapped = transformPolyline(l.outline, m);
    for (const Point2d& p : mapped.GetPoints())
        text << p.x << ' ' << p.y << ' ';
    // The script reads three lines: centre and position, the drawn points, the mapped points. It
    // compares regions by the area that belongs to just one of them, so the starting vertex does
    // not matter.
    const tsupport::ProcessResult judge = tsupport::RunPython(R"PY(
import sys
from shapely.geometry import Polygon
from shapely import affinity
lines = sys.stdin.read().split('\n')
cx, cy, px, py = map(float, lines[0].split())
pts = lambda s: list(zip(*[iter(map(float, s.split()))] * 2))
drawn, mapped = Polygon(pts(lines[1])), Polygon(pts(lines[2]))
expected = affinity.translate(affinity.rotate(drawn, 90, origin=(cx, cy)), px - cx, py - cy)
print(expected.symmetric_difference(mapped).area)
)PY",
                                                              {}, text.str());
    // Must come before the number is read, since std::stod throws when the script failed and
    // printed nothing. The script's error text is shown instead.
    REQUIRE_MESSAGE(judge.exitCode == 0, judge.err);
    CHECK(std::stod(judge.out) < 1e-9);
}

TEST_CASE("edge helpers")
{
    std::vector<Point64> out;
    // Three points for each of three edges, the third edge being the implied one back to the
    // start. They come edge by edge: 0 to 2 on the bottom edge, where x = 1 is the first quarter,
    // and 6 to 8 on the closing edge.
    edgeQuarterPoints({{0, 0, 0}, {4, 0, 0}, {4, 2, 0}}, out);
    REQUIRE(out.size() == 9);
    CHECK(out[0].X == 1);
    CHECK(out[2].X == 3);
    // The closing edge from (4, 2) to (0, 0): its quarter point (3, 1.5) rounds away to (3, 2).
    CHECK(out[6].X == 3);
    CHECK(out[6].Y == 2);
    out.clear();
    // The closing edge runs from (6, 15) to (5, -5) and meets y = 0 at x = 5.25 and y = 10 at x =
    // 5.75. With x = 5 on the vertical edge that makes two crossings each. The edge at y = 15
    // passes above the square.
    edgeIntersections({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, {{5, -5, 0}, {5, 15, 0}, {6, 15, 0}},
                      out);
    // The vertical edge crosses the bottom and the top; the slanted closing edge too.
    CHECK(out.size() == 4);
    // Parallel edges give nothing.
    out.clear();
    // Each two-point path is closed too and runs there and back, so four pairs of parallel edges
    // are tried.
    edgeIntersections({{0, 0, 0}, {10, 0, 0}}, {{0, 1, 0}, {10, 1, 0}}, out);
    CHECK(out.empty());
    // The outline's 100 less the hole's 2 x 2.
    CHECK(netArea(part(nesttest::rectangle(0, 0, 10, 10), {nesttest::rectangle(1, 1, 2, 2)})) ==
          doctest::Approx(96.0));
}

TEST_CASE("the sorted search picks what a full scan picks")
{
    // The scan as written: every candidate judged in list order, a later one replacing the best of
    // its class only when strictly lower, or as low and strictly further left.
    const auto fullScan =
        [](const std::vector<Point64>& candidates,
           const std::function<CandidateClass(const Point64&)>& judge) -> std::optional<Point64> {
        // One best per class, because a spot in a hole wins over a normal one however low the
        // normal one lies. Comparing all candidates together would lose that.
        std::optional<Point64> hole, normal;
        const auto better = [](const Point64& a, const std::optional<Point64>& best) {
            // The comparison is strict, so the first of several candidates at one place stays.
            // They have equal coordinates, so the checks below cannot tell them apart.
            return !best || a.Y < best->Y || (a.Y == best->Y && a.X < best->X);
        };
        for (const Point64& c : candidates) {
            const CandidateClass v = judge(c);
            if (v == CandidateClass::InHole && better(c, hole))
                hole = c;
            else if (v == CandidateClass::Normal && better(c, normal))
                normal = c;
        }
        return hole ? hole : normal;
    };
    auto rng = tsupport::MakeRng();
    for (int round = 0; round < 200; ++round) {
        CAPTURE(round);
        // 500 candidates on a coarse grid, so that many share a place; the class is a function of
        // the place, as the fit tests are.
        std::uniform_int_distribution<int> coordinate(0, 12);
        std::vector<Point64> candidates(500);
        for (Point64& c : candidates)
            c = {coordinate(rng), coordinate(rng), 0};
        // Drawn once per round, so that the classes change between rounds but stay fixed within
        // one.
        const std::uint64_t salt = rng();
        const int holeRate = round % 3; // none, few, more
        // Depends on nothing but the place and the salt. The two searches may judge in different
        // orders and different numbers of times, so a judge with state of its own would make them
        // disagree.
        const auto judge = [&](const Point64& c) {
            const std::uint64_t h = (std::uint64_t(c.X) * 1000003u + std::uint64_t(c.Y) * 7919u) ^ salt;
            // The multiplication spreads the bits and the shift keeps the top six.
            const int roll = int((h * 0x9E3779B97F4A7C15ull) >> 58); // 0..63
            if (roll < 40)
                return CandidateClass::Rejected;
            // Rolls 0 to 39 were rejected above. With holeRate 1 the rolls 40 to 42 are in a hole,
            // with 2 it is 40 to 45, and with 0 none, so the rounds also cover lists where no hole
            // spot exists.
            return roll < 40 + holeRate * 3 ? CandidateClass::InHole : CandidateClass::Normal;
        };
        for (const bool allowHoles : {true, false}) {
            // With holes off a hole spot becomes a rejected one, so neither search is given a
            // class that the flag rules out.
            const auto judgeAllowed = [&](const Point64& c) {
                const CandidateClass v = judge(c);
                return !allowHoles && v == CandidateClass::InHole ? CandidateClass::Rejected : v;
            };
            const std::optional<Point64> fast = chooseCandidate(candidates, judgeAllowed, allowHoles);
            const std::optional<Point64> slow = fullScan(candidates, judgeAllowed);
            // Stops the test on a mismatch, because the next lines read both values after testing
            // only one.
            REQUIRE(fast.has_value() == slow.has_value());
            if (fast) {
                CHECK(fast->X == slow->X);
                CHECK(fast->Y == slow->Y);
            }
        }
    }
    // The judge would accept anything, so the empty result comes from the empty list alone.
    CHECK_FALSE(chooseCandidate(
        {}, [](const Point64&) { return CandidateClass::Normal; }, true));
}

TEST_CASE(
    "starting from the lowest place left for a shape and turn picks what looking at every placed part picks")
{
    // Many copies of few shapes, turned by eighths so that the fit polygons' corners are rounded,
    // on a bin they overfill: shapes that run out of room, rings whose holes take small parts, and
    // random orders. The bound may only save work, never move a part.
    NestSettings settings;
    settings.spacing = 2;
    settings.rotations = 8;
    settings.allowHoles = true;
    // 150 parts of 40 shapes and turns: a shape and turn meets more than 64 parts placed since
    // its last choice now and then, where the parts that may reach above it are found at once.
    std::vector<NestPart> parts;
    // Numbers ending in 4 are rings and those ending in 9 are solid squares of the same outline,
    // fifteen of each. A 10 mm hole less 2 mm on each side leaves 6 mm, enough for the 3 mm
    // squares and the small triangles.
    for (int i = 0; i < 150; ++i) {
        switch (i % 5) {
        case 0:
            parts.push_back(part(nesttest::rectangle(0, 0, 3, 3)));
            break;
        case 1:
            parts.push_back(part(nesttest::polyline({{0, 0}, {4, 0}, {0, 3}})));
            break;
        case 2:
            parts.push_back(part(nesttest::lShape()));
            break;
        case 3:
            parts.push_back(part(nesttest::star(5, 4, 2)));
            break;
        default:
            parts.push_back(part(nesttest::rectangle(0, 0, 16, 16),
                                 i % 10 == 4 ? std::vector<CPolyline2d>{nesttest::rectangle(3, 3, 10, 10)}
                                             : std::vector<CPolyline2d>{}));
        }
    }
    // Prepared once, since the paths depend on neither order nor turn. The rounds differ in order,
    // turns and whether holes count.
    const PreparedPaths paths = preparePaths(nesttest::rectangle(0, 0, 190, 140), parts, settings);
    auto rng = tsupport::MakeRng();
    for (int round = 0; round < 12; ++round) {
        CAPTURE(round);
        std::vector<std::int32_t> order(parts.size()), rotations(parts.size());
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), rng);
        for (std::int32_t& r : rotations)
            r = std::int32_t(rng() % 8);
        const bool holes = round % 2 == 0;
        // Built anew each round because the hole flag is fixed when the cache is made. Both runs
        // of a round share it, so a difference between them can only come from the search.
        NfpCache cache(paths.bin, paths.parts, paths.holes, settings.rotations, holes, nullptr);
        PlacementStats boundedStats, fullStats;
        // The two calls differ in the last option, true for the bounded search and false for the
        // full one, and in the statistics they fill.
        const PlacementSolution fast = placeParts(order, rotations, paths.parts, paths.holes, paths.bin,
                                                  cache, 8, true, holes, {nullptr, {}, &boundedStats, true});
        const PlacementSolution full = placeParts(order, rotations, paths.parts, paths.holes, paths.bin,
                                                  cache, 8, true, holes, {nullptr, {}, &fullStats, false});
        CHECK(fast.placedCount == full.placedCount);
        // Proves that the bin really was overfilled. If everything fitted, shapes that have run
        // out of room would go untested.
        CHECK(fast.placedCount < std::int32_t(parts.size()));
        // Compared exactly and not with Approx: the same parts at the same places must give the
        // same sum.
        CHECK(fast.fitness == full.fitness);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            CAPTURE(i);
            CHECK(fast.placements[i].placed == full.placements[i].placed);
            // Checked for unplaced parts as well, so both runs must leave the same position there.
            CHECK(fast.placements[i].position.X == full.placements[i].position.X);
            CHECK(fast.placements[i].position.Y == full.placements[i].position.Y);
        }
        // It saves work: fewer candidates judged.
        CHECK(boundedStats.judged < fullStats.judged);
    }
}

namespace {

Path64 path(std::initializer_list<std::pair<std::int64_t, std::int64_t>> points)
{
    Path64 out;
    for (const auto& [x, y] : points)
        out.push_back({x, y, 0});
    return out;
}

// Sorted and without repeats, so that two lists can be compared as sets. The sort has to come
// first, since std::unique drops only equal neighbours.
std::vector<std::pair<std::int64_t, std::int64_t>> asSet(const std::vector<Point64>& points)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (const Point64& p : points)
        out.emplace_back(p.X, p.Y);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

} // namespace

TEST_CASE("a path that is its box is located as the general test locates it")
{
    struct Row
    {
        const char* name;
        Path64 path;
        bool isBox;
    };
    // The rejected rows each break a different rule: a vertex off the border, slanted edges, going
    // round more than once, running back along an edge, or no area. Looking only at whether the
    // vertices lie on the box would accept "round twice".
    const std::vector<Row> rows{
        {"counter-clockwise", path({{0, 0}, {10, 0}, {10, 5}, {0, 5}}), true},
        {"clockwise", path({{0, 5}, {10, 5}, {10, 0}, {0, 0}}), true},
        {"points along the sides", path({{0, 0}, {4, 0}, {10, 0}, {10, 5}, {3, 5}, {0, 5}, {0, 2}}), true},
        {"a notch", path({{0, 0}, {10, 0}, {10, 5}, {6, 5}, {6, 4}, {4, 4}, {4, 5}, {0, 5}}), false},
        {"an L", path({{0, 0}, {10, 0}, {10, 2}, {2, 2}, {2, 5}, {0, 5}}), false},
        {"a diamond", path({{5, 0}, {10, 3}, {5, 6}, {0, 3}}), false},
        {"round twice", path({{0, 0}, {10, 0}, {10, 5}, {0, 5}, {0, 0}, {10, 0}, {10, 5}, {0, 5}}), false},
        {"there and back", path({{0, 0}, {10, 0}, {10, 5}, {10, 0}}), false},
        {"no width", path({{0, 0}, {0, 5}, {0, 3}, {0, 1}}), false},
        {"three corners", path({{0, 0}, {10, 0}, {10, 5}}), false},
    };
    for (const Row& row : rows) {
        CAPTURE(row.name);
        const PathBox box = PathBox::of(row.path);
        // The box must be the path's own. The rows that fail stop here, because locating by the
        // box means something only for paths that fill it.
        REQUIRE(isBoxPath(row.path, box) == row.isBox);
        if (!row.isBox)
            continue;
        // The accepted rows all cover 10 x 5, and the grid reaches one unit past it on each side.
        // Corners, sides, inside and outside are therefore all compared.
        for (std::int64_t x = -1; x <= 11; ++x)
            for (std::int64_t y = -1; y <= 6; ++y) {
                CAPTURE(x);
                CAPTURE(y);
                CHECK(locateInBox({x, y, 0}, box) == pointInPolygon({x, y, 0}, row.path));
            }
    }
}

TEST_CASE("crossings of two boxes from their corners are the crossings of their edges")
{
    // Turned both ways and with points along the sides, as fit polygons may come.
    const auto box = [](std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, int form) {
        if (form == 0)
            return path({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
        if (form == 1)
            return path({{x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}});
        // Whole division puts the middle of a side of length 1 on its lower end: 3 and 4 give 3.
        // The path then repeats a corner, and it must still count as a box.
        return path({{x0, y0}, {(x0 + x1) / 2, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, (y0 + y1) / 2}});
    };
    struct Pair
    {
        const char* name;
        std::array<std::int64_t, 4> p, q;
    };
    // The named pairs cover the ways two boxes can touch, where corners and shared sides decide
    // what counts as a crossing. No expected points are listed, as the general edge test is the
    // reference.
    std::vector<Pair> pairs{
        {"overlapping corners", {0, 0, 10, 10}, {5, 5, 20, 20}},
        {"a cross", {0, 4, 20, 8}, {8, 0, 12, 20}},
        {"one inside the other", {0, 0, 20, 20}, {5, 5, 10, 10}},
        {"touching corners", {0, 0, 10, 10}, {10, 10, 20, 20}},
        {"a shared side", {0, 0, 10, 10}, {10, 0, 20, 10}},
        {"part of a side shared", {0, 0, 10, 10}, {10, 3, 20, 7}},
        {"equal", {0, 0, 10, 10}, {0, 0, 10, 10}},
        {"apart", {0, 0, 10, 10}, {11, 0, 20, 10}},
        {"poking through one side", {0, 0, 10, 10}, {4, -5, 6, 5}},
    };
    auto rng = tsupport::MakeRng();
    std::uniform_int_distribution<std::int64_t> coordinate(0, 12);
    for (int k = 0; k < 300; ++k) {
        std::array<std::int64_t, 4> b[2];
        for (auto& r : b) {
            const std::int64_t x = coordinate(rng), y = coordinate(rng);
            // The added 1 keeps width and height at 1 or more, since a box without area would fail
            // the isBoxPath requirement below.
            r = {x, y, x + 1 + coordinate(rng), y + 1 + coordinate(rng)};
        }
        pairs.push_back({"drawn", b[0], b[1]});
    }
    for (const Pair& pair : pairs)
        for (int form = 0; form < 3; ++form) {
            CAPTURE(pair.name);
            CAPTURE(form);
            const Path64 p = box(pair.p[0], pair.p[1], pair.p[2], pair.p[3], form);
            // The second box takes the forms in reverse, so the pairs of forms are 0 with 2, 1
            // with 1 and 2 with 0.
            const Path64 q = box(pair.q[0], pair.q[1], pair.q[2], pair.q[3], 2 - form);
            // boxCrossings sees only the two boxes and not the paths, so its answer can match the
            // edges only when both paths really are boxes.
            REQUIRE(isBoxPath(p, PathBox::of(p)));
            REQUIRE(isBoxPath(q, PathBox::of(q)));
            std::vector<Point64> general, direct;
            edgeIntersections(p, q, general);
            boxCrossings(PathBox::of(p), PathBox::of(q), direct);
            // Order and repeats may differ: where corners touch, several pairs of edges can report
            // the same point.
            CHECK(asSet(direct) == asSet(general));
        }
}

TEST_CASE("rounding to whole units halves away from zero, as llround")
{
    // The values are those where adding a half and cutting off goes wrong. 0.49999999999999994 +
    // 0.5 rounds up to 1 although the answer is 0, and 4503599627370497 + 0.5 becomes ...498,
    // because doubles of that size have no halves.
    for (const double v : {0.0,
                           0.5,
                           -0.5,
                           1.5,
                           -1.5,
                           2.5,
                           -2.5,
                           0.49999999999999994,
                           -0.49999999999999994,
                           2.4999999999999996,
                           1234567.25,
                           -1234567.75,
                           1e15 + 0.5,
                           -1e15 - 0.5,
                           4503599627370495.5,
                           -4503599627370495.5,
                           4503599627370497.0,
                           9007199254740993.0,
                           -9007199254740993.0,
                           1e18}) {
        CAPTURE(v);
        CHECK(roundAway(v) == std::llround(v));
    }
    // These are compared with fixed values because std::llround gives no defined result for them.
    // The limit of 4e18 leaves room in 64 bits: even the difference of the two extremes, 8e18,
    // still fits.
    CHECK(roundAway(std::nan("")) == 0);
    CHECK(roundAway(1e30) == std::int64_t(4e18));
    CHECK(roundAway(-1e30) == -std::int64_t(4e18));
}

TEST_CASE("the fit polygons of rectangles in quarter turns are boxes")
{
    NestSettings settings;
    settings.rotations = 4;
    settings.spacing = 6;
    const PreparedPaths p =
        preparePaths(nesttest::rectangle(0, 0, 1220, 2440),
                     {part(nesttest::rectangle(0, 0, 87, 196)), part(nesttest::rectangle(0, 0, 215, 77)),
                      part(nesttest::rectangle(0, 0, 55, 71))},
                     settings);
    NfpCache cache(p.bin, p.parts, p.holes, 4, false, nullptr);
    // Every ordered pair of different parts, in every pair of turns.
    for (std::int32_t key = 0; key < 3 * 3 * 4 * 4; ++key) {
        // Reads the key as mixed digits, 48 = 3 * 4 * 4 keys for each a. Key 57 gives a = 1, b =
        // 0, ra = 2, rb = 1.
        const std::int32_t a = key / 48, b = key / 16 % 3, ra = key / 4 % 4, rb = key % 4;
        if (a == b)
            continue;
        CAPTURE(key);
        const FitPolygon& fit = cache.getNfp(a, ra, b, rb);
        // Stops before the first entry of isBox is read from a result without paths.
        REQUIRE(fit.paths.size() == 1);
        CHECK(fit.isBox[0]);
    }
}

TEST_CASE("once hundreds of parts are down, new shapes look near the last part first and still keep apart")
{
    // 700 rectangles, each of its own size, one turn: past 512 placed every part is a shape not
    // placed before, which looks for its place near the last part placed. Every part finds room,
    // and no two grown outlines share more than the rounding.
    NestSettings settings;
    settings.spacing = 1;
    settings.rotations = 1;
    std::vector<NestPart> parts;
    // Sizes run from 3 x 2 to 9.99 x 4.097 mm, no two alike. Together they cover about 14700 of
    // the bin's 40000 square millimetres, so a part left out would point to the search and not to
    // lack of room.
    for (int i = 0; i < 700; ++i)
        parts.push_back(part(nesttest::rectangle(0, 0, 3 + 0.01 * i, 2 + 0.003 * i)));
    const PreparedPaths paths = preparePaths(nesttest::rectangle(0, 0, 200, 200), parts, settings);
    std::vector<std::int32_t> order(parts.size()), rotations(parts.size(), 0);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), tsupport::MakeRng());
    NfpCache cache(paths.bin, paths.parts, paths.holes, 1, false, nullptr);
    const PlacementSolution s =
        placeParts(order, rotations, paths.parts, paths.holes, paths.bin, cache, 1, true, false);
    // Stops here if a part is missing, because the overlap check below uses the positions of all
    // parts without asking whether they were placed.
    REQUIRE(s.placedCount == 700);
    std::vector<Path64> placed;
    for (std::size_t i = 0; i < parts.size(); ++i)
        placed.push_back(
            placePath(paths.parts[i], 0, 1, s.placements[i].position.X, s.placements[i].position.Y));
    int overlaps = 0, outside = 0;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        // Areas are in square units, with 1000 units to the millimetre, so the limit of 1.0 is a
        // millionth of a square millimetre.
        if (areaOf(difference({placed[i]}, {paths.bin})) > 1.0)
            ++outside;
        // Starting at i + 1 takes each pair once, 244650 in all. The box test comes first so that
        // the costly intersection runs only for pairs that lie close together.
        for (std::size_t j = i + 1; j < placed.size(); ++j)
            if (PathBox::of(placed[i]).meets(PathBox::of(placed[j])) &&
                areaOf(intersection({placed[i]}, {placed[j]})) > 1.0)
                ++overlaps;
    }
    CHECK(overlaps == 0);
    CHECK(outside == 0);
}

TEST_CASE("tiny parts drawn nearly alike share one outline that holds each; others keep their own")
{
    // Triangles of 3 mm whose apex moves by a micrometre at a time: much smaller than the 6 mm
    // spacing, they share the hull of their grown outlines. Copies of one square keep the
    // square's; the same triangles at 30 mm, larger than the spacing, keep their own.
    NestSettings settings;
    settings.spacing = 6;
    // The apex shift grows with the scale: 0.001 mm per step at scale 1 and 0.01 mm at scale 10.
    const auto triangle = [](double scale, int k) {
        return part(nesttest::polyline({{0, 0}, {3 * scale, 0}, {(1.5 + 0.001 * k) * scale, 2.5 * scale}}));
    };
    std::vector<NestPart> tiny, large, squares;
    for (int k = 0; k < 5; ++k) {
        tiny.push_back(triangle(1, k));
        large.push_back(triangle(10, k));
        squares.push_back(part(nesttest::rectangle(0, 0, 3, 3)));
    }
    // Prepares a part with no others beside it, which gives the outline it has when there is
    // nothing to share with.
    const auto alone = [&](const NestPart& p) {
        return preparePaths(nesttest::rectangle(0, 0, 500, 500), {p}, settings).parts[0];
    };
    const auto same = [](const Path64& a, const Path64& b) {
        // The lengths are compared first because this form of std::equal reads as many points from
        // b as a has. Points must match in order, so the same shape begun at another vertex counts
        // as different.
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(),
                          [](const Point64& p, const Point64& q) { return p.X == q.X && p.Y == q.Y; });
    };
    const PreparedPaths t = preparePaths(nesttest::rectangle(0, 0, 500, 500), tiny, settings);
    for (std::size_t k = 0; k < tiny.size(); ++k) {
        CAPTURE(k);
        CHECK(same(t.parts[k], t.parts[0]));
        // It holds the part's own grown outline, and is hardly larger.
        const Path64 own = alone(tiny[k]);
        // Holds for the first part too, so the shared outline is not simply one of the five.
        CHECK_FALSE(same(own, t.parts[k]));
        // What sticks out of the shared outline may be no more than rounding. If a part reached
        // beyond it, fit polygons made from the shared outline could let neighbours come too
        // close.
        CHECK(areaOf(difference({own}, {t.parts[k]})) <= 1.0);
        // The sign of the area depends on the direction of the path, so the sizes are compared
        // without it.
        CHECK(std::fabs(signedArea(t.parts[k])) < 1.05 * std::fabs(signedArea(own)));
    }
    const PreparedPaths q = preparePaths(nesttest::rectangle(0, 0, 500, 500), squares, settings);
    for (const Path64& p : q.parts)
        CHECK(same(p, alone(squares[0])));
    // Ten times the size with the same proportions, so size against spacing is what decides.
    const PreparedPaths l = preparePaths(nesttest::rectangle(0, 0, 500, 500), large, settings);
    for (std::size_t k = 0; k < large.size(); ++k)
        CHECK(same(l.parts[k], alone(large[k])));
}

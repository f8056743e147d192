// A whole nesting run: preparing, keeping parts that already fit where they lie, iterating with
// its timing and figures, and the best placement judged by Shapely.

#include "nesting/NestError.h"
#include "nesting/Nester.h"
#include "nesting/Placement.h"

#include "base/threads/progress.h"
#include "nest_shapes.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

using namespace micronest;

namespace {

NestPart part(CPolyline2d outline)
{
    NestPart p;
    p.outline = std::move(outline);
    return p;
}

bool isIdentity(const std::array<double, 9>& m)
{
    return m == std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1};
}

// Rectangles of assorted sides drawn anywhere, overlapping, so that nothing fits in place.
void addHeap(Nester& nester, int count)
{
    for (int i = 0; i < count; ++i)
        nester.addPart(part(nesttest::rectangle(5.0 * i, 3.0 * i, 20 + 7 * (i % 5), 15 + 11 * (i % 3))));
}

// One turn, so that no two individuals are alike and every one is placed; the given population,
// seed, evaluation threads and time limit.
NestSettings timedRun(Nester& nester, int population, std::uint32_t seed, int workers, double limit)
{
    NestSettings settings;
    settings.populationSize = population;
    settings.rotations = 1;
    nester.setSettings(settings);
    nester.setSeed(seed);
    nester.setWorkerCount(workers);
    nester.setTimeLimit(limit);
    return settings;
}

} // namespace

TEST_CASE("prepare refuses an empty part list or a bin of two points; iterate needs a prepared engine")
{
    Nester none;
    none.setBin(nesttest::rectangle(0, 0, 100, 100));
    CHECK_FALSE(none.prepare(nullptr));
    CHECK_FALSE(none.isPrepared());

    Nester line;
    line.setBin(nesttest::polyline({{0, 0}, {100, 0}}));
    line.addPart(part(nesttest::rectangle(10, 10, 10, 10)));
    CHECK_FALSE(line.prepare(nullptr));
    CHECK_FALSE(line.isPrepared());
    CHECK_FALSE(line.iterate(nullptr));
    CHECK(line.iterationCount() == 0);
    CHECK(line.totalSeconds() == 0);
    CHECK(line.bestPlacement().empty());
    CHECK(line.bestPlacedCount() == 0);
    CHECK(line.geneticAlgorithm() == nullptr);
}

TEST_CASE("a part already lying in the bin comes back where it lies")
{
    Nester nester;
    nester.setBin(nesttest::rectangle(0, 0, 300, 200));
    NestPart p = part(nesttest::rectangle(120, 70, 40, 30));
    p.index = 77;
    nester.addPart(p);
    nester.setSeed(4u);
    REQUIRE(nester.prepare(nullptr));
    // The search places it in the corner with the same count and utilization: not better.
    for (int i = 0; i < 3; ++i)
        CHECK_FALSE(nester.iterate(nullptr));
    REQUIRE(nester.bestPlacement().size() == 1);
    CHECK(nester.bestPlacement()[0].placed);
    CHECK(nester.bestPlacement()[0].index == 77);
    CHECK(isIdentity(nester.bestPlacement()[0].transform));
    CHECK(nester.bestPlacedCount() == 1);
    CHECK(nester.bestUtilization() == doctest::Approx(1.0f));
}

TEST_CASE("fitInPlace tolerates one square thousandth outside the bin or over another part, not more")
{
    // Spacing 0: only the drawn outlines count. A bin 0..100 square.
    struct Row
    {
        std::string what;
        std::vector<CPolyline2d> outlines;
        std::vector<bool> accepted;
    };
    const Row rows[] = {
        {"out of the bin by 1 x 1 thousandths", {nesttest::rectangle(-0.001, 50, 10, 0.001)}, {true}},
        {"out of the bin by 2 x 1 thousandths", {nesttest::rectangle(-0.002, 50, 10, 0.001)}, {false}},
        {"over an earlier part by 1 x 1",
         {nesttest::rectangle(0, 0, 10, 10), nesttest::rectangle(9.999, 9.999, 10, 10)},
         {true, true}},
        {"over an earlier part by 2 x 1",
         {nesttest::rectangle(0, 0, 10, 10), nesttest::rectangle(9.998, 9.999, 10, 10)},
         {true, false}},
        // A refused part is no obstacle to the ones after it.
        {"refused parts do not refuse others",
         {nesttest::rectangle(50, 50, 10, 10), nesttest::rectangle(55, 55, 10, 10),
          nesttest::rectangle(62, 62, 10, 10)},
         {true, false, true}},
    };
    for (const Row& row : rows) {
        CAPTURE(row.what);
        Nester nester;
        NestSettings settings;
        settings.spacing = 0;
        nester.setSettings(settings);
        nester.setBin(nesttest::rectangle(0, 0, 100, 100));
        for (const CPolyline2d& outline : row.outlines)
            nester.addPart(part(outline));
        nester.fitInPlace();
        int count = 0;
        if (std::none_of(row.accepted.begin(), row.accepted.end(), [](bool a) { return a; })) {
            // Nothing accepted leaves the best placement as it was: empty.
            CHECK(nester.bestPlacement().empty());
            CHECK(nester.bestPlacedCount() == 0);
            continue;
        }
        REQUIRE(nester.bestPlacement().size() == row.outlines.size());
        for (std::size_t i = 0; i < row.accepted.size(); ++i) {
            CHECK(nester.bestPlacement()[i].placed == row.accepted[i]);
            CHECK(isIdentity(nester.bestPlacement()[i].transform));
            count += row.accepted[i];
        }
        CHECK(nester.bestPlacedCount() == count);
    }
}

TEST_CASE("fitInPlace keeps the spacing, and a bin the spacing shrinks to nothing accepts nothing")
{
    // Spacing 8: a part 8 mm from the edge fits, one 7 mm from it does not.
    for (const auto& [x, fits] : std::vector<std::pair<double, bool>>{{8.0, true}, {7.0, false}}) {
        Nester nester;
        nester.setBin(nesttest::rectangle(0, 0, 100, 100));
        nester.addPart(part(nesttest::rectangle(x, 40, 20, 20)));
        nester.fitInPlace();
        CHECK(nester.bestPlacedCount() == (fits ? 1 : 0));
        CHECK(nester.bestPlacement().size() == (fits ? 1u : 0u));
    }
    Nester tiny;
    tiny.setBin(nesttest::rectangle(0, 0, 6, 6));
    tiny.addPart(part(nesttest::rectangle(2.9, 2.9, 0.0001, 0.0001)));
    tiny.setSeed(1u);
    REQUIRE(tiny.prepare(nullptr));
    CHECK(tiny.bestPlacedCount() == 0);
    CHECK(tiny.bestPlacement().empty());
}

TEST_CASE("iterations are counted and timed on the engine's clock; usage lies in 0..1")
{
    Nester nester;
    nester.setBin(nesttest::rectangle(0, 0, 200, 150));
    addHeap(nester, 6);
    nester.setSeed(9u);
    auto now = std::chrono::steady_clock::time_point{};
    int reads = 0;
    nester.setClock([&] {
        ++reads;
        now += std::chrono::milliseconds(250);
        return now;
    });
    auto progress = std::make_shared<vx::progress>();
    REQUIRE(nester.prepare(progress));
    // The cache marks the node complete; prepare itself reads no clock.
    CHECK(progress->GetPercentComplete() == 1.0);
    CHECK(reads == 0);
    CHECK(nester.iterationCount() == 0);
    for (int i = 0; i < 3; ++i) {
        nester.iterate(progress);
        CHECK(nester.nfpUsage() > 0.0);
        CHECK(nester.nfpUsage() <= 1.0);
    }
    CHECK(nester.iterationCount() == 3);
    CHECK(nester.totalSeconds() == doctest::Approx(0.75));
    CHECK(reads == 6);
    // One step per candidate, under the run's message.
    std::shared_ptr<std::wstring> message;
    CHECK(progress->GetPercentComplete(message) == doctest::Approx(1.0));
    REQUIRE(message.get() != nullptr);
    CHECK((*message == L"Nesting..."));
    CHECK(nester.geneticAlgorithm()->generation() == 3);
    CHECK(nester.bestPlacedCount() == 6);

    // Prepare again: the figures carry on, a run uses a fresh engine.
    REQUIRE(nester.prepare(nullptr));
    CHECK(nester.iterationCount() == 3);
    CHECK(nester.bestPlacedCount() == 6);
}

TEST_CASE("no key possible gives a usage of 0")
{
    Nester nester;
    CHECK(nester.nfpUsage() == 0.0);
}

TEST_CASE("a placement that throws reaches prepare's and iterate's caller as NestError")
{
    Nester nester;
    nester.setBin(nesttest::rectangle(0, 0, 200, 150));
    addHeap(nester, 4);
    bool fail = true;
    nester.setPlaceFunction([&](const auto& order, const auto& rotations, const auto& parts,
                                const auto& holes, const auto& bin, NfpCache& cache, std::int32_t n,
                                bool edges, bool allowHoles, const vx::kill_flag_t* stop) {
        if (fail)
            throw std::runtime_error("no room");
        return placeParts(order, rotations, parts, holes, bin, cache, n, edges, allowHoles, {stop});
    });
    CHECK_THROWS_AS(nester.prepare(nullptr), NestError);
    CHECK_FALSE(nester.isPrepared());
    fail = false;
    REQUIRE(nester.prepare(nullptr));
    fail = true;
    CHECK_THROWS_WITH_AS(nester.iterate(nullptr), "Nesting failed: no room", NestError);
    CHECK(nester.iterationCount() == 0);
    fail = false;
    nester.iterate(nullptr);
    CHECK(nester.iterationCount() == 1);
}

TEST_CASE("a time limit ends the run with the best placement found once the time is up")
{
    // The engine's clock stands still until a chosen placement ends, then jumps past the limit.
    // With a replaced placement every individual of a generation is placed, the elite too.
    struct Case
    {
        const char* name;
        int jumpAfter;  // placements ended when the clock jumps; 0: never
        int placements; // placements run in all
        int iterations; // iterations counted
        bool timedOut;
    };
    const int population = 6;
    for (const Case c :
         {Case{"up after the first placement: the others are not begun", 1, 1, 0, true},
          Case{"up inside the second iteration", 2 * population + 2, 2 * population + 2, 2, true},
          Case{"never up", 0, 4 * population, 3, false}}) {
        CAPTURE(std::string(c.name));
        Nester nester;
        nester.setBin(nesttest::rectangle(0, 0, 200, 150));
        addHeap(nester, 6);
        timedRun(nester, population, 3u, 1, 60);
        std::atomic<std::int64_t> seconds{0};
        nester.setClock(
            [&] { return std::chrono::steady_clock::time_point{} + std::chrono::seconds(seconds.load()); });
        std::atomic<int> ended{0};
        nester.setPlaceFunction([&](const auto& order, const auto& rotations, const auto& parts,
                                    const auto& holes, const auto& bin, NfpCache& cache, std::int32_t n,
                                    bool edges, bool allowHoles, const vx::kill_flag_t* stop) {
            const PlacementSolution s =
                placeParts(order, rotations, parts, holes, bin, cache, n, edges, allowHoles, {stop});
            if (++ended == c.jumpAfter)
                seconds = 61;
            return s;
        });
        REQUIRE(nester.prepare(nullptr));
        for (int i = 0; i < 3; ++i)
            nester.iterate(nullptr);
        CHECK(ended.load() == c.placements);
        CHECK(nester.iterationCount() == c.iterations);
        CHECK(nester.timedOut() == c.timedOut);
        CHECK(nester.outOfTime() == c.timedOut);
        // Whatever the time, the run has a placement of every part.
        CHECK(nester.bestPlacedCount() == 6);
        CHECK(nester.bestPlacement().size() == 6);
    }
}

TEST_CASE("placements under way stop when the time is up, the first keeping the parts it placed")
{
    // Two workers: each replaced placement places its order, then holds until it is told to stop
    // (a minute at most, so a fault fails); the second to hold moves the clock past the limit. Each
    // hands back its placement as cut short: the first individual's stands, the other's is dropped.
    Nester nester;
    nester.setBin(nesttest::rectangle(0, 0, 200, 150));
    addHeap(nester, 5);
    timedRun(nester, 2, 5u, 2, 30);
    std::atomic<std::int64_t> seconds{0};
    nester.setClock(
        [&] { return std::chrono::steady_clock::time_point{} + std::chrono::seconds(seconds.load()); });
    std::atomic<int> held{0}, toldToStop{0};
    nester.setPlaceFunction([&](const auto& order, const auto& rotations, const auto& parts,
                                const auto& holes, const auto& bin, NfpCache& cache, std::int32_t n,
                                bool edges, bool allowHoles, const vx::kill_flag_t* stop) {
        PlacementSolution s = placeParts(order, rotations, parts, holes, bin, cache, n, edges, allowHoles);
        if (!stop)
            return s;
        if (++held == 2)
            seconds = 31;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!stop->killed.load() && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
        toldToStop += stop->killed.load() ? 1 : 0;
        s.stopped = true;
        return s;
    });
    REQUIRE(nester.prepare(nullptr));
    CHECK(held.load() == 2);
    CHECK(toldToStop.load() == 2);
    CHECK(nester.timedOut());
    CHECK(nester.bestPlacedCount() == 5);
    CHECK_FALSE(nester.iterate(nullptr));
    CHECK(nester.iterationCount() == 0);
}

TEST_CASE("the time limit ends each phase of prepare, and the parts placed by then stand")
{
    // The engine's clock is the test's. Kept in place: parts drawn apart inside the bin, of which
    // keeping parts in place reads the clock once before each; placed: a heap of which nothing
    // fits where it lies, placed by the built-in placement, which reads the clock before each
    // part; the clock jumps once the fit-polygon cache has answered a number of lookups.
    struct Case
    {
        const char* name;
        bool inPlace;      // parts drawn apart inside the bin
        int jumpAtRead;    // the clock read from which it is past the limit; 0: by lookups
        int jumpAtLookups; // cache lookups from which it is past the limit; 0: never by them
        int placed;        // parts in the best placement; -1: some, not all
    };
    const int count = 20;
    for (const Case c :
         {Case{"up before prepare", true, 1, 0, 0}, Case{"up while parts are kept in place", true, 4, 0, 3},
          Case{"up in the middle of the first placement", false, 0, 60, -1},
          Case{"never up", false, 0, 0, count}}) {
        CAPTURE(std::string(c.name));
        Nester nester;
        nester.setBin(nesttest::rectangle(0, 0, 400, 400));
        for (int i = 0; i < count; ++i)
            nester.addPart(c.inPlace
                               ? part(nesttest::rectangle(10 + 30.0 * (i % 10), 10 + 40.0 * (i / 10), 12, 15))
                               : part(nesttest::rectangle(3.0 * i, 2.0 * i, 10 + i, 12 + (i % 4))));
        const NestSettings settings = timedRun(nester, 4, 9u, 1, 60);
        std::atomic<int> reads{0};
        nester.setClock([&] {
            const int read = ++reads;
            const bool up = (c.jumpAtRead > 0 && read > c.jumpAtRead) ||
                            (c.jumpAtLookups > 0 && nester.cache().lookupCounts().first >= c.jumpAtLookups);
            return std::chrono::steady_clock::time_point{} + std::chrono::seconds(up ? 61 : 0);
        });
        nester.startClock();
        REQUIRE(nester.prepare(nullptr));
        CHECK(nester.timedOut() == (c.placed != count));
        CHECK_FALSE((nester.iterate(nullptr) && nester.timedOut()));
        if (c.placed >= 0)
            CHECK(nester.bestPlacedCount() == c.placed);
        if (c.placed == 0) {
            CHECK(nester.bestPlacement().empty());
            continue;
        }
        REQUIRE(nester.bestPlacement().size() == std::size_t(count));
        if (c.inPlace) {
            for (const NestPart& p : nester.bestPlacement())
                CHECK(isIdentity(p.transform));
            continue;
        }
        if (c.placed == count)
            continue;
        CHECK(nester.bestPlacedCount() > 0);
        CHECK(nester.bestPlacedCount() < count);
        // The parts placed stand where the whole placement of the first individual puts them:
        // the first of its order.
        const Individual& first = nester.geneticAlgorithm()->population()[0];
        const PreparedPaths paths =
            preparePaths(nesttest::rectangle(0, 0, 400, 400), nester.bestPlacement(), settings);
        NfpCache cache(paths.bin, paths.parts, paths.holes, 1, false, nullptr);
        const PlacementSolution whole = placeParts(first.order, first.rotations, paths.parts, paths.holes,
                                                   paths.bin, cache, 1, true, false);
        REQUIRE(whole.placedCount == count);
        for (std::size_t k = 0; k < first.order.size(); ++k) {
            const auto i = std::size_t(first.order[k]);
            const NestPart& p = nester.bestPlacement()[i];
            CAPTURE(k);
            CHECK(p.placed == (k < std::size_t(nester.bestPlacedCount())));
            if (p.placed)
                CHECK(p.transform == partTransform(0, 1, whole.placements[i].position, paths.centres[i]));
        }
    }
}

TEST_CASE("a seed gives the same best placement on 2 and on 8 workers")
{
    std::vector<std::vector<NestPart>> results;
    std::vector<std::vector<std::int32_t>> orders;
    const auto seed = std::uint32_t(tsupport::TestSeed());
    for (const int workers : {2, 8}) {
        Nester nester;
        nester.setBin(nesttest::rectangle(0, 0, 160, 120));
        addHeap(nester, 8);
        nester.addPart(part(nesttest::lShape()));
        NestSettings settings;
        settings.populationSize = 8;
        nester.setSettings(settings);
        nester.setSeed(seed);
        nester.setWorkerCount(workers);
        REQUIRE(nester.prepare(nullptr));
        for (int i = 0; i < 4; ++i)
            nester.iterate(nullptr);
        results.push_back(nester.bestPlacement());
        orders.push_back(nester.geneticAlgorithm()->best().order);
    }
    CHECK(orders[0] == orders[1]);
    REQUIRE(results[0].size() == results[1].size());
    for (std::size_t i = 0; i < results[0].size(); ++i) {
        CHECK(results[0][i].placed == results[1][i].placed);
        CHECK(results[0][i].transform == results[1][i].transform);
    }
}

TEST_CASE("the best placement of a run: inside the bin, apart by the spacing, turned parts kept whole")
{
    Nester nester;
    nester.setBin(nesttest::rectangle(0, 0, 220, 160));
    addHeap(nester, 9);
    nester.addPart(part(nesttest::lShape()));
    nester.addPart(part(nesttest::comb(4)));
    nester.setSeed(std::uint32_t(tsupport::TestSeed()));
    REQUIRE(nester.prepare(nullptr));
    const float first = nester.bestUtilization();
    const std::int32_t firstCount = nester.bestPlacedCount();
    for (int i = 0; i < 5; ++i) {
        const bool improved = nester.iterate(nullptr);
        CHECK(nester.bestPlacedCount() >= firstCount);
        if (improved)
            CHECK((nester.bestPlacedCount() > firstCount || nester.bestUtilization() > first));
    }
    CHECK(nester.bestPlacedCount() == 11);

    // Shapely judges: each placed outline is the drawn one turned by a multiple of 90 degrees and
    // moved; none pokes out of the bin less the spacing; any two lie at least the spacing apart.
    std::string polys;
    for (const NestPart& p : nester.bestPlacement()) {
        if (!p.placed)
            continue;
        const CPolyline2d drawn = p.outline, moved = transformPolyline(p.outline, p.transform);
        std::string a, b;
        for (const Point2d& q : drawn.GetPoints())
            a += fmt::format("{} {} ", q.x, q.y);
        for (const Point2d& q : moved.GetPoints())
            b += fmt::format("{} {} ", q.x, q.y);
        polys += a + "|" + b + "\n";
    }
    const tsupport::ProcessResult r = tsupport::RunPython(R"(
import sys
from shapely.geometry import Polygon, box
from shapely import affinity
def poly(t):
    v = [float(x) for x in t.split()]
    return Polygon(list(zip(v[0::2], v[1::2])))
pairs = [[poly(t) for t in line.split('|')] for line in sys.stdin.read().splitlines()]
inner = box(8, 8, 212, 152)
bad = []
for drawn, moved in pairs:
    if abs(drawn.area - moved.area) > 1e-6: bad.append('area changed')
    if moved.difference(inner).area > 1e-6: bad.append('outside the bin')
    # Some turn by a multiple of 90 degrees and a move make the drawn outline the moved one.
    if not any(affinity.translate(t := affinity.rotate(drawn, k * 90, origin=(0, 0)),
                                  moved.centroid.x - t.centroid.x,
                                  moved.centroid.y - t.centroid.y).symmetric_difference(moved).area < 1e-4
               for k in range(4)): bad.append('not a turned copy')
moved = [m for _, m in pairs]
for i in range(len(moved)):
    for j in range(i + 1, len(moved)):
        if moved[i].distance(moved[j]) < 8 - 1e-3: bad.append(f'{i} and {j} too close')
print(len(moved), ';'.join(bad))
)",
                                                          {}, polys);
    REQUIRE(r.exitCode == 0);
    CHECK(r.out == "11 \n");
}

TEST_CASE("settings below one turn or one candidate still nest")
{
    for (const auto& [rotations, population] : std::vector<std::pair<int, int>>{{0, 0}, {-3, 1}, {1, -2}}) {
        CAPTURE(rotations);
        CAPTURE(population);
        Nester nester;
        nester.setBin(nesttest::rectangle(0, 0, 200, 150));
        addHeap(nester, 3);
        NestSettings settings;
        settings.rotations = rotations;
        settings.populationSize = population;
        nester.setSettings(settings);
        nester.setSeed(2u);
        REQUIRE(nester.prepare(nullptr));
        nester.iterate(nullptr);
        CHECK(nester.bestPlacedCount() == 3);
        for (const NestPart& p : nester.bestPlacement())
            CHECK(std::fabs(p.transform[1]) < 1e-12); // never turned
    }
}

TEST_CASE("a killed node ends prepare, iterate, fitInPlace and a placement before their work")
{
    auto killed = std::make_shared<vx::progress>();
    killed->Kill();

    Nester nester;
    nester.setBin(nesttest::rectangle(0, 0, 200, 150));
    addHeap(nester, 6);
    nester.setSeed(3);
    CHECK_FALSE(nester.prepare(killed));
    CHECK_FALSE(nester.isPrepared());

    REQUIRE(nester.prepare(nullptr));
    const std::vector<NestPart> best = nester.bestPlacement();
    // A plain reset of the node would forget the kill and run the whole generation.
    CHECK_FALSE(nester.iterate(killed));
    CHECK(nester.iterationCount() == 0);
    CHECK(nester.bestPlacement().size() == best.size());

    SUBCASE("fitInPlace keeps nothing")
    {
        Nester inPlace;
        inPlace.setBin(nesttest::rectangle(0, 0, 200, 150));
        inPlace.addPart(part(nesttest::rectangle(20, 20, 30, 30)));
        inPlace.fitInPlace(killed);
        CHECK(inPlace.bestPlacement().empty());
        inPlace.fitInPlace(nullptr);
        CHECK(inPlace.bestPlacedCount() == 1);
    }
    SUBCASE("a placement places nothing and says it was stopped")
    {
        const auto flag = killed->GetKillFlag();
        NfpCache cache(Path64{}, {}, {}, 1, false, nullptr);
        const Path64 square{{0, 0, 0}, {1000, 0, 0}, {1000, 1000, 0}, {0, 1000, 0}};
        const PlacementSolution cut =
            placeParts({0}, {0}, {square}, {{}}, {}, cache, 1, true, false, {flag.get()});
        CHECK(cut.stopped);
        CHECK(cut.placedCount == 0);
    }
}

TEST_CASE("grown parts keep every drawn point at least the half spacing inside, with or without area")
{
    // The fault: an outline without area has no offset and was not grown at all, so it came
    // within half the spacing of its neighbours. Simplifying must not cut into the distance either.
    struct Case
    {
        const char* name;
        CPolyline2d outline;
        double tolerance;
    };
    CPolyline2d circle;
    for (int i = 0; i < 90; ++i)
        circle.AddPoint({20 * std::cos(2 * M_PI * i / 90), 20 * std::sin(2 * M_PI * i / 90)});
    const Case cases[] = {
        {"a point", nesttest::polyline({{5, 5}}), 0.1},
        {"two points", nesttest::polyline({{0, 0}, {40, 30}}), 0.1},
        {"a flat ring", nesttest::polyline({{0, 0}, {20, 0}, {50, 0}}), 0.1},
        {"a square", nesttest::rectangle(0, 0, 30, 30), 0.1},
        {"a circle simplified coarsely", circle, 0.5},
        {"a circle kept whole", circle, 0},
    };
    const double half = 3.0; // mm, of a spacing of 6
    for (const Case& c : cases) {
        const std::string name = c.name;
        CAPTURE(name);
        NestSettings settings;
        settings.spacing = 2 * half;
        settings.tolerance = c.tolerance;
        NestPart p;
        p.outline = c.outline;
        const PreparedPaths prepared = preparePaths(nesttest::rectangle(0, 0, 500, 500), {p}, settings);
        const Path64& grown = prepared.parts.front();
        REQUIRE(grown.size() >= 3);
        // The drawn outline, centred as the prepared path is, sampled along its edges.
        const Point2d centre = prepared.centres.front();
        const auto& pts = c.outline.GetPoints();
        double nearest = 1e300, farthest = 0;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const Point2d a = pts[i], b = pts[(i + 1) % pts.size()];
            for (int k = 0; k < 20; ++k) {
                const double t = k / 20.0;
                const Point64 s{roundAway(1000 * (a.x + (b.x - a.x) * t - centre.x)),
                                roundAway(1000 * (a.y + (b.y - a.y) * t - centre.y)), 0};
                CHECK(pointInPolygon(s, grown) == PointInPolygonResult::IsInside);
                for (std::size_t e = 0; e < grown.size(); ++e) {
                    const Point64& u = grown[e];
                    const Point64& v = grown[(e + 1) % grown.size()];
                    const double dx = double(v.X - u.X), dy = double(v.Y - u.Y);
                    const double len2 = dx * dx + dy * dy;
                    const double px = double(s.X - u.X), py = double(s.Y - u.Y);
                    const double w = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0, 1.0) : 0.0;
                    nearest = std::min(nearest, std::hypot(px - w * dx, py - w * dy));
                }
            }
        }
        for (const Point64& g : grown) {
            double d = 1e300;
            for (const Point2d& q : pts)
                d = std::min(d, std::hypot(double(g.X) - 1000 * (q.x - centre.x),
                                           double(g.Y) - 1000 * (q.y - centre.y)));
            farthest = std::max(farthest, d);
        }
        // Two units for the rounding of the grown corners to whole thousandths.
        CHECK(nearest >= 1000 * half - 2);
        // Grown by the half spacing and not much more (a square's corners reach out by sqrt 2).
        CHECK(farthest <= 1000 * half * 1.5 + 1000 * c.tolerance);
    }
}

// Every toolpath kind through its background calculation: a calculation, a cancel that lands
// while the worker computes, a recalculation asked for while one runs, and the last owner letting
// go while the job runs. scripts/tsan.sh 'BackgroundCalculation' runs it under ThreadSanitizer.

#include "base/uuidmap.h"
#include "hole_fixture.h"
#include "relief3d_fixture.h"
#include "toolpath_fixture.h"
#include "toolpaths/BackgroundCalculation.h"
#include "toolpaths/kinds/AdvancedVCarveToolpath.h"
#include "toolpaths/kinds/ContourToolpath.h"
#include "toolpaths/kinds/DrillingToolpath.h"
#include "toolpaths/kinds/EngraveToolpath.h"
#include "toolpaths/kinds/FacingToolpath.h"
#include "toolpaths/kinds/Finish3DToolpath.h"
#include "toolpaths/kinds/KeyholeToolpath.h"
#include "toolpaths/kinds/PocketToolpath.h"
#include "toolpaths/kinds/Rough3DToolpath.h"
#include "toolpaths/kinds/TextureToolpath.h"

#include <doctest/doctest.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>

using namespace fixture;

namespace {

struct Kind
{
    const char* name;
    std::shared_ptr<IToolpath> (*create)(ToolpathDocument*, const QString&);
    // The texture lays random strokes: two calculations never give the same moves.
    bool repeatable = true;
    // A run over the heavy selection so short that a busy machine lets it end before the test
    // looks: it gets the extra holes as well.
    bool quick = false;
};

const Kind kKinds[] = {
    {"contour", &ContourToolpath::create},
    {"pocket", &PocketToolpath::create},
    {"facing", &FacingToolpath::create},
    {"advanced v-carve", &AdvancedVCarveToolpath::create},
    {"drilling", &DrillingToolpath::create, true, true},
    {"keyhole", &KeyholeToolpath::create, true, true},
    {"engrave", &EngraveToolpath::create},
    {"3D rough", &Rough3DToolpath::create},
    {"3D finish", &Finish3DToolpath::create},
    {"texture", &TextureToolpath::create, false},
};

// A heavy selection (the large square with a grid of holes) and a light one inside it.
const QStringList kHeavy = [] {
    QStringList ids{"rect"};
    for (int i = 0; i < 16; ++i)
        ids.append(QString("hole%1").arg(i));
    return ids;
}();
const QStringList kLight{"small"};
// A grid of 144 more holes beside the square, for the quick kinds.
constexpr int kExtraHoles = 144;
QStringList heavyFor(const Kind& kind)
{
    QStringList ids = kHeavy;
    for (int i = 0; kind.quick && i < kExtraHoles; ++i)
        ids.append(QString("extra%1").arg(i));
    return ids;
}

struct Bench
{
    Bench() : pool(2)
    {
        doc.addSquare("rect", 0, 0, 60);
        for (int i = 0; i < 16; ++i)
            holes::addCircle(doc, QString("hole%1").arg(i), 12.0 + 12.0 * (i % 4), 12.0 + 12.0 * (i / 4),
                             3.0);
        for (int i = 0; i < kExtraHoles; ++i)
            holes::addCircle(doc, QString("extra%1").arg(i), 80.0 + 12.0 * (i % 12), 12.0 + 12.0 * (i / 12),
                             3.0);
        doc.addSquare("small", 20, 20, 10);
        relief3d::setRelief(doc, relief3d::hemisphere(0.5), 0.5, 25.0);
    }

    std::shared_ptr<IToolpath> make(const Kind& kind, const QStringList& selection)
    {
        std::shared_ptr<IToolpath> t = kind.create(&doc, newUuidString());
        // The name goes into the moves: two toolpaths compared must share it.
        t->setName("T");
        if (auto* vcarve = dynamic_cast<AdvancedVCarveToolpath*>(t.get())) {
            qvTool vbit;
            vbit.setDiameter(12.0);
            vbit.setAngle(45);
            vcarve->setTool(vbit);
        }
        // At the usual stepover an optimised build faces the square in a millisecond, too short
        // for a busy machine to let the test look while it runs.
        if (auto* facing = dynamic_cast<FacingToolpath*>(t.get()))
            facing->setStepover(0.01);
        t->setElementIds(selection);
        return t;
    }

    // The manager's passes until the toolpath is current, idle and announced.
    bool settle(IToolpath& t)
    {
        return waitFor([&] {
            managerPass(t, pool, context);
            return t.isValid() && !t.isCalculating() && !t.hasPendingResult();
        });
    }

    TestDocument doc;
    vx::ThreadPool pool;
    ExpressionContextConstPtr context = relief3d::contextWithThickness(25.0);
};

const BackgroundCalculation& stateOf(const IToolpath& t)
{
    if (auto* linked = dynamic_cast<const LinkedCalculation*>(&t))
        return linked->calculation();
    if (auto* contour = dynamic_cast<const ContourToolpath*>(&t))
        return contour->calculation();
    return dynamic_cast<const TextureToolpath&>(t).calculation();
}

std::string movesOf(IToolpath& t)
{
    RecordingOutput out;
    t.output(Point(), &out, std::make_shared<vx::progress>(), true, 5.0);
    return out.text;
}

// Starts a forced calculation and waits until its worker has touched the run's progress (a
// report or a poll for a kill) or the run has ended. True when the worker is computing.
bool startAndWaitForWork(IToolpath& t, Bench& bench)
{
    REQUIRE(t.calculateInThreadPool(ToolpathTile(), bench.context, bench.pool, true));
    REQUIRE(t.isCalculating());
    std::shared_ptr<vx::progress> run = stateOf(t).progress();
    REQUIRE(run);
    // A tight spin: the worker needs nothing from this thread, and a short run must still be
    // caught while it computes.
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!run->TakeActivity() && t.isCalculating()) {
        REQUIRE(std::chrono::steady_clock::now() < end);
        std::this_thread::yield();
    }
    return t.isCalculating();
}

// A run that finished before the test could reach it says nothing; the next one starts over.
constexpr int kAttempts = 200;

void calculates(const Kind& kind, Bench& bench, const std::string& light)
{
    std::shared_ptr<IToolpath> t = bench.make(kind, kLight);
    REQUIRE(bench.settle(*t));
    CHECK(t->errorCode() == 0);
    CHECK(t->progress() > 0.0);
    if (kind.repeatable)
        CHECK(movesOf(*t) == light);
    else
        CHECK_FALSE(movesOf(*t).empty());
    // Current: a start without force changes nothing.
    const std::uint64_t generation = stateOf(*t).generation();
    CHECK(t->calculateInThreadPool(ToolpathTile(), bench.context, bench.pool, false));
    CHECK_FALSE(t->isCalculating());
    CHECK(stateOf(*t).generation() == generation);
}

void cancelsMidway(const Kind& kind, Bench& bench)
{
    std::shared_ptr<IToolpath> t = bench.make(kind, heavyFor(kind));
    REQUIRE(bench.settle(*t));
    bool midway = false;
    for (int attempt = 0; attempt < kAttempts && !midway; ++attempt) {
        if (startAndWaitForWork(*t, bench)) {
            // The cancel moves the generation on only when it found the run still going.
            const std::uint64_t before = stateOf(*t).generation();
            t->cancel();
            midway = stateOf(*t).generation() != before;
        }
        REQUIRE(waitFor([&] { return !t->isCalculating(); }));
    }
    REQUIRE_MESSAGE(midway, "no run was still computing when cancelled");
    // Stopped early, the run leaves nothing current: the toolpath is to be calculated again,
    // without an invalidation, and the stopped run never publishes.
    CHECK_FALSE(t->isValid());
    const std::uint64_t stale = stateOf(*t).generation();
    REQUIRE(bench.settle(*t));
    CHECK(stateOf(*t).generation() == stale);
    CHECK(t->errorCode() == 0);
    CHECK_FALSE(movesOf(*t).empty());
}

void recalculatesWhileRunning(const Kind& kind, Bench& bench, const std::string& light)
{
    std::shared_ptr<IToolpath> t = bench.make(kind, heavyFor(kind));
    bool midway = false;
    for (int attempt = 0; attempt < kAttempts && !midway; ++attempt) {
        REQUIRE(bench.settle(*t));
        // Refused while the run goes on; a run that ended just before is started again instead.
        if (startAndWaitForWork(*t, bench))
            midway = !t->calculateInThreadPool(ToolpathTile(), bench.context, bench.pool, true);
    }
    REQUIRE(midway);
    // The new selection invalidates the running job, whose result is never published.
    t->setElementIds(kLight);
    CHECK_FALSE(t->isValid());
    REQUIRE(bench.settle(*t));
    CHECK(t->errorCode() == 0);
    if (kind.repeatable) {
        CHECK(movesOf(*t) == light);
        return;
    }
    // Random strokes, but only inside the small square: none of the heavy selection's.
    std::istringstream lines(movesOf(*t));
    int cuts = 0;
    for (std::string line; std::getline(lines, line);) {
        double x = 0, y = 0, z = 0;
        if (std::sscanf(line.c_str(), "G1 %lf %lf %lf", &x, &y, &z) != 3)
            continue;
        ++cuts;
        CHECK((x >= 19.0 && x <= 31.0 && y >= 19.0 && y <= 31.0));
    }
    CHECK(cuts > 0);
}

void letGoWhileRunning(const Kind& kind, Bench& bench)
{
    std::shared_ptr<IToolpath> t = bench.make(kind, heavyFor(kind));
    std::weak_ptr<IToolpath> watch = t;
    bool midway = false;
    for (int attempt = 0; attempt < kAttempts && !midway; ++attempt) {
        REQUIRE(bench.settle(*t));
        midway = startAndWaitForWork(*t, bench);
    }
    REQUIRE(midway);
    // The job's own reference keeps the toolpath whole until it ends; then it goes on the GUI
    // thread, and the completion call posted to it is dropped.
    t.reset();
    REQUIRE(waitFor([&] { return watch.expired() && bench.pool.PendingJobCount() == 0; }));
}

} // namespace

TEST_CASE("background calculation: every kind calculates, cancels, recalculates and is let go while "
          "running" *
          doctest::test_suite("slow"))
{
    for (const Kind& kind : kKinds) {
        const std::string name = kind.name;
        CAPTURE(name);
        Bench bench;
        // The reference: the light selection calculated on the calling thread.
        std::shared_ptr<IToolpath> reference = bench.make(kind, kLight);
        REQUIRE_MESSAGE(reference->calculate(ToolpathTile(), bench.context, true), reference->errorMessage());
        REQUIRE(reference->errorCode() == 0);
        const std::string light = movesOf(*reference);
        REQUIRE_FALSE(light.empty());

        calculates(kind, bench, light);
        cancelsMidway(kind, bench);
        recalculatesWhileRunning(kind, bench, light);
        letGoWhileRunning(kind, bench);
    }
}

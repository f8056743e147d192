// Every toolpath kind through its background calculation: a calculation, a cancel that lands
// while the run is on its worker, a recalculation asked for while one runs, and the last owner
// letting go while the job runs. The running cases hold the worker at a gate before the run's
// work, so they do not depend on how long a run takes. scripts/tsan.sh 'BackgroundCalculation' runs it under
// ThreadSanitizer.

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
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <string>

using namespace fixture;

namespace {

struct Kind
{
    const char* name;
    std::shared_ptr<IToolpath> (*create)(ToolpathDocument*, const QString&);
    // The texture lays random strokes: two calculations never give the same moves.
    bool repeatable = true;
};

const Kind kKinds[] = {
    {"contour", &ContourToolpath::create},    {"pocket", &PocketToolpath::create},
    {"facing", &FacingToolpath::create},      {"advanced v-carve", &AdvancedVCarveToolpath::create},
    {"drilling", &DrillingToolpath::create},  {"keyhole", &KeyholeToolpath::create},
    {"engrave", &EngraveToolpath::create},    {"3D rough", &Rough3DToolpath::create},
    {"3D finish", &Finish3DToolpath::create}, {"texture", &TextureToolpath::create, false},
};

// A heavy selection (the large square with a grid of holes) and a light one inside it.
const QStringList kHeavy = [] {
    QStringList ids{"rect"};
    for (int i = 0; i < 16; ++i)
        ids.append(QString("hole%1").arg(i));
    return ids;
}();
const QStringList kLight{"small"};

struct Bench
{
    Bench() : pool(2)
    {
        doc.addSquare("rect", 0, 0, 60);
        for (int i = 0; i < 16; ++i)
            holes::addCircle(doc, QString("hole%1").arg(i), 12.0 + 12.0 * (i % 4), 12.0 + 12.0 * (i / 4),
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

BackgroundCalculation& calculationOf(IToolpath& t)
{
    if (auto* linked = dynamic_cast<LinkedCalculation*>(&t))
        return linked->calculation();
    if (auto* contour = dynamic_cast<ContourToolpath*>(&t))
        return contour->calculation();
    return dynamic_cast<TextureToolpath&>(t).calculation();
}

std::string movesOf(IToolpath& t)
{
    RecordingOutput out;
    t.output(Point(), &out, std::make_shared<vx::progress>(), true, 5.0);
    return out.text;
}

// Holds the first run that reaches it on its worker, before the run's work, until opened; later
// runs pass. However fast the run, the test acts on it while it is certainly still going.
class Gate
{
public:
    void arrive()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_open)
            return;
        m_held = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
    // Only a lost worker waits long: the bound keeps a fault from hanging the suite.
    bool waitHeld()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::minutes(2), [this] { return m_held; });
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_open = false;
};

// Starts a forced calculation and returns with its worker held at a gate.
std::shared_ptr<Gate> startHeld(IToolpath& t, Bench& bench)
{
    // Shared with the hook: a toolpath let go while held outlives the test's reference.
    auto gate = std::make_shared<Gate>();
    calculationOf(t).setWorkerGate([gate] { gate->arrive(); });
    REQUIRE(t.calculateInThreadPool(ToolpathTile(), bench.context, bench.pool, true));
    REQUIRE(t.isCalculating());
    REQUIRE(gate->waitHeld());
    CHECK(t.isCalculating());
    return gate;
}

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
    const std::uint64_t generation = calculationOf(*t).generation();
    CHECK(t->calculateInThreadPool(ToolpathTile(), bench.context, bench.pool, false));
    CHECK_FALSE(t->isCalculating());
    CHECK(calculationOf(*t).generation() == generation);
}

void cancelsWhileRunning(const Kind& kind, Bench& bench)
{
    std::shared_ptr<IToolpath> t = bench.make(kind, kHeavy);
    REQUIRE(bench.settle(*t));
    const std::shared_ptr<Gate> gate = startHeld(*t, bench);
    // The cancel moves the generation on only when it finds the run still going.
    const std::uint64_t before = calculationOf(*t).generation();
    t->cancel();
    CHECK(calculationOf(*t).generation() != before);
    gate->open();
    REQUIRE(waitFor([&] { return !t->isCalculating(); }));
    calculationOf(*t).setWorkerGate(nullptr);
    // Stopped, the run leaves nothing current: the toolpath is to be calculated again, without
    // an invalidation, and the stopped run never publishes.
    CHECK_FALSE(t->isValid());
    const std::uint64_t stale = calculationOf(*t).generation();
    REQUIRE(bench.settle(*t));
    CHECK(calculationOf(*t).generation() == stale);
    CHECK(t->errorCode() == 0);
    CHECK_FALSE(movesOf(*t).empty());
}

void recalculatesWhileRunning(const Kind& kind, Bench& bench, const std::string& light)
{
    std::shared_ptr<IToolpath> t = bench.make(kind, kHeavy);
    REQUIRE(bench.settle(*t));
    const std::shared_ptr<Gate> gate = startHeld(*t, bench);
    // Refused while the run goes on.
    CHECK_FALSE(t->calculateInThreadPool(ToolpathTile(), bench.context, bench.pool, true));
    // The new selection invalidates the running job, whose result is never published.
    t->setElementIds(kLight);
    CHECK_FALSE(t->isValid());
    gate->open();
    calculationOf(*t).setWorkerGate(nullptr);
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
    std::shared_ptr<IToolpath> t = bench.make(kind, kHeavy);
    std::weak_ptr<IToolpath> watch = t;
    REQUIRE(bench.settle(*t));
    const std::shared_ptr<Gate> gate = startHeld(*t, bench);
    // The job's own reference keeps the toolpath whole until it ends; then it goes on the GUI
    // thread, and the completion call posted to it is dropped.
    t.reset();
    CHECK_FALSE(watch.expired());
    gate->open();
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
        cancelsWhileRunning(kind, bench);
        recalculatesWhileRunning(kind, bench, light);
        letGoWhileRunning(kind, bench);
    }
}

// A fine 3D finish is stopped wherever the user leaves it: deleted from the list, brought back by
// Undo, disabled, edited, and its window closed. Each time the calculation is caught in its drop,
// well before its end, and the CPU its threads spend from the action until its job has left the
// pool must stay under a second. The manager runs on a countdown the test moves.

#include "toolpathwindow.h"

#include "../../toolpaths/finefinish.h"
#include "../../toolpaths/manual_countdown.h"

#include "conditionwait.h"
#include "testsupport.h"

#include <time.h>

using namespace tpcmdtests;

namespace {

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The CPU the other threads of the process (the calculation's) spend from ACT until the pool has
// no job left: the process's time less the GUI thread's own.
double workerCpuUntilIdle(ToolpathManager& manager, const std::function<void()>& act)
{
    const double process = processCpuSeconds(), gui = tsupport::ThreadCpuSeconds();
    act();
    REQUIRE(tsupport::WaitUntil([&] { return manager.runningCount() == 0; }));
    return (processCpuSeconds() - process) - (tsupport::ThreadCpuSeconds() - gui);
}

} // namespace

TEST_CASE("finish cancel: delete, undo of the delete, disable, edit and closing stop the worker at once")
{
    ToolpathWindow f;
    f.boxes.saveAnswer = QMessageBox::Discard;
    auto* countdown = new ManualCountdown;
    f.manager().setCountdown(std::unique_ptr<ToolpathCountdown>(countdown));

    // A ramp relief under a 180 mm square, finished at a stepover of 0.01 mm: a long calculation.
    CPolyline2d area;
    area.Add(0, 0).Add(200, 0).Add(200, 200).Add(0, 200).Add(0, 0);
    finefinish::addRampRelief(*f.doc->artDoc(), area);
    f.selectSquare(180.0);
    Finish3DToolpath* finish = finefinish::addFineFinish(f.manager());
    const IToolpath::Ptr toolpath = finish->sharedSelf();

    // One step of the manager starts the calculation at once; it is caught in its drop.
    const auto startAndCatch = [&] {
        countdown->advance(ToolpathManager::kCountdownMs);
        REQUIRE(toolpath->isCalculating());
        REQUIRE(
            tsupport::WaitUntil([&] { return toolpath->progress() > 0.27 || !toolpath->isCalculating(); }));
        REQUIRE(toolpath->isCalculating());
        CHECK(toolpath->progress() < 0.4);
    };
    const double bound = 1.0;

    startAndCatch();
    double cpu = workerCpuUntilIdle(f.manager(), [&] {
        CHECK(f.window->runCommand("DeleteToolpath", {toolpath->uuid()}).status == CommandResult::Ok);
    });
    MESSAGE("delete: ", cpu, " s of worker CPU");
    CHECK(cpu < bound);
    CHECK(f.manager().toolpathCount() == 0);

    // Undo brings it back, and the next step calculates it afresh.
    f.doc->undo();
    REQUIRE(f.manager().toolpathCount() == 1);
    CHECK_FALSE(toolpath->isCalculating());
    startAndCatch();

    cpu = workerCpuUntilIdle(f.manager(), [&] { toolpath->setEnabled(false); });
    MESSAGE("disable: ", cpu, " s of worker CPU");
    CHECK(cpu < bound);
    toolpath->setEnabled(true);
    startAndCatch();

    cpu = workerCpuUntilIdle(f.manager(), [&] { finish->setFeedrate(finish->feedrate() + 100); });
    MESSAGE("edit: ", cpu, " s of worker CPU");
    CHECK(cpu < bound);
    CHECK_FALSE(toolpath->isValid());
    startAndCatch();

    // Closing the window waits for the cancelled calculation before it returns.
    cpu = workerCpuUntilIdle(f.manager(), [&] {
        CHECK(f.window->close());
        CHECK(f.manager().runningCount() == 0);
    });
    MESSAGE("close: ", cpu, " s of worker CPU");
    CHECK(cpu < bound);
    CHECK_FALSE(toolpath->isCalculating());
}

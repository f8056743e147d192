// A fine 3D finish is stopped wherever the user leaves it: deleted from the list, brought back by
// Undo, disabled, edited, and its window closed. Each time the calculation is caught in its drop,
// well before its end, and the CPU its threads spend from the action until its job has left the
// pool must stay under a second. The manager runs on a countdown the test moves.

#include "toolpathwindow.h"

#include "../../toolpaths/manual_countdown.h"
#include "base/threads/progress.h"
#include "base/uuidmap.h"
#include "relief/qvArtDoc.h"
#include "relief/shapes/HeightmapShape.h"
#include "toolpaths/kinds/Finish3DToolpath.h"

#include "conditionwait.h"
#include "testsupport.h"

#include <QImage>
#include <QPointer>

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

qvTool smallBall()
{
    qvTool tool = testTool();
    tool.setName("One millimetre ball nose");
    tool.setType(qvTool::BallMill);
    tool.setDiameter(1.0);
    tool.setCornerRadius(0.5);
    return tool;
}

} // namespace

TEST_CASE("finish cancel: delete, undo of the delete, disable, edit and closing stop the worker at once")
{
    ToolpathWindow f;
    f.boxes.saveAnswer = QMessageBox::Discard;
    auto* countdown = new ManualCountdown;
    f.manager().setCountdown(std::unique_ptr<ToolpathCountdown>(countdown));

    // A ramp relief under a 180 mm square, finished at a stepover of 0.01 mm: a long calculation.
    auto relief = std::make_shared<HeightmapShape>();
    QImage ramp(64, 64, QImage::Format_RGB32);
    for (int x = 0; x < ramp.width(); ++x)
        for (int y = 0; y < ramp.height(); ++y)
            ramp.setPixel(x, y, qRgb(x * 4, y * 2, x * 4));
    relief->setImage(ramp);
    CPolyline2d area;
    area.Add(0, 0).Add(200, 0).Add(200, 200).Add(0, 200).Add(0, 0);
    relief->setBoundary({area});
    REQUIRE(relief->renderRelief(*f.doc->artDoc(), std::make_shared<vx::progress>()));
    f.doc->artDoc()->addComponent(relief, true);
    f.selectSquare(180.0);
    Finish3DToolpath* finish = f.manager().addFinish3DToolpath(newUuidString(), nullptr);
    REQUIRE(finish);
    finish->setTool(smallBall());
    finish->setStepover(0.01);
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

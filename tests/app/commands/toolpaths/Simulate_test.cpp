// "Simulate" run by name in the main window: the refusals before a run, the run played, stepped,
// restarted and left through the docked form, Escape on the canvas, moves that cannot be built, a
// cancelled build, and the window closing during fast forward.

#include "app/PaneDock.h"
#include "scopedhook.h"
#include "simulatewindow.h"

#include "base/threads/progress.h"
#include "commands/toolpaths/simulation/CmdSimulate.h"
#include "dialogs/toolpaths/ToolpathVolumeDialog.h"
#include "machining/Output.h"
#include "machining/Tool.h"
#include "simulation/SimulationManager.h"
#include "widgets/DialogRunner.h"

#include "canvas/CADView.h"

#include <QProgressBar>
#include <QProgressDialog>
#include <QSlider>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QThread>

using namespace simcmdtests;

namespace {

// These texts are compared whole with what the box showed, so the double spaces after the full
// stops count too.
const char* const kNoToolpaths =
    "Empty Simulation: There are no valid toolpaths in this file.  Please create "
    "at least one toolpath before simulating the output.";
const char* const kNoMoves = "Empty Simulation: The toolpaths in this file are empty.  Please update your "
                             "toolpath settings before simulating.";
const char* const kBusy = "Toolpaths Busy: Please wait for toolpaths to finish calculating.";

// The bar runs from 0 to 1000, as the end of a run shows. With no bar the result is -1, which
// keeps a step that waits for progress waiting instead of dereferencing null.
int progressOf(SimulateForm* form)
{
    auto* bar = part<QProgressBar>(form, "progressBar");
    return bar ? bar->value() : -1;
}

// isHidden tells whether the button itself was hidden, whatever the state of the windows around
// it, so the answer does not depend on the main window being on the screen.
bool volumesShown(SimulateForm* form)
{
    auto* b = part<QPushButton>(form, "volumes");
    return b && !b->isHidden();
}

// The window after a run: the drawing shown, the left pane back on its first page, no pane.
void checkRestored(PocketWindow& f)
{
    CHECK_FALSE(f.window->simulationVisible());
    CHECK(f.window->viewStack()->currentIndex() == 0);
    CHECK(f.window->leftStack()->currentIndex() == 0);
    CHECK(f.window->dock().pane() == nullptr);
    // During a run the owner is the command itself, so leaving must clear it as well as the pane.
    CHECK(f.window->dock().owner() == nullptr);
}

// The document's hooks with a move writer of the test's.
sim::SimulationHooks
writing(std::function<bool(ToolpathDocument*, bool, COutput*, std::shared_ptr<vx::progress>)> write)
{
    // Starting from the document's own hooks means that the move writer is the one thing replaced;
    // whatever else the run needs stays as it is in the program.
    sim::SimulationHooks hooks = CmdSimulate::documentHooks();
    hooks.writeMoves = std::move(write);
    return hooks;
}

} // namespace

// Each row builds one state of the toolpaths and expects one box. The rows that mix states fix the
// order of the checks: busy is reported ahead of both missing and empty toolpaths.
TEST_CASE("Simulate refuses busy, missing and empty toolpaths in that order, with the texts as written")
{
    struct Row
    {
        const char* what;
        std::function<void(PocketWindow&)> setUp;
        const char* box;
    };
    const Row rows[] = {
        {"no toolpath", [](PocketWindow&) {}, kNoToolpaths},
        {"a disabled toolpath, never calculated",
         [](PocketWindow& f) {
             // A pocket added without being calculated leaves the manager busy, as the next row
             // shows. Disabling it and having the manager work out its state again lifts that, so
             // the command gets as far as looking for moves.
             f.addPocket("{p1}", false)->setEnabled(false);
             f.manager().updateCalculatingState();
         },
         kNoMoves},
        {"calculating wins over a toolpath without moves",
         [](PocketWindow& f) { f.addPocket("{p1}", false); }, kBusy},
        {"calculating wins over a calculated toolpath beside it",
         [](PocketWindow& f) {
             // One finished toolpath is not enough to simulate while another is still calculating.
             f.addPocket("{p1}", true);
             f.addPocket("{p2}", false);
         },
         kBusy},
        {"calculating wins over no toolpath (the state the manager last announced)",
         [](PocketWindow& f) {
             // The manager is left at its last announced state: unlike the disabled row, nothing
             // here asks it to work the state out again. The two REQUIREs prove that it was busy
             // before the removal and is empty afterwards, so the row cannot pass for another
             // reason.
             PocketToolpath* p = f.addPocket("{p1}", false);
             REQUIRE(f.manager().isCalculating());
             f.manager().removeToolpath(f.manager().findToolpath(p->uuid()));
             REQUIRE(f.manager().toolpathCount() == 0);
         },
         kBusy},
    };
    for (const Row& row : rows) {
        CAPTURE(row.what);
        // A new window for each row keeps boxes and manager state from one row out of the next.
        PocketWindow f;
        row.setUp(f);
        const CommandResult r = f.window->runCommand("Simulate");
        // A refusal counts as Ok with no message, because the box has already told the user.
        CHECK(r.status == CommandResult::Ok);
        CHECK(r.message.empty());
        // Comparing the whole list also fails the row if a second box follows the first.
        CHECK(f.boxes.shown == QStringList{QString::fromUtf8(row.box)});
        CHECK(f.window->findChild<SimulateForm*>() == nullptr);
        checkRestored(f);
    }
}

// The script is set up before runCommand, which returns once the form has been left, so the steps
// run while the command waits. A step that returns false is tried again and one that returns true
// hands over to the next.
TEST_CASE("Simulate through the main window: pause, step, play to the end, volumes, Space and Step "
          "after the end, fast forward, reset, Done")
{
    PocketWindow f;
    f.addPocket("{pocket}", true);
    ToolpathVolumeDialog::resetRemembered();
    {
        // The first cycles creep: one move each, about every 30 ms.
        SimulateForm slow(nullptr, nullptr);
        // The speed outlives this form, so setting it on a throwaway one makes the run's own form
        // start slowly. Without it the run could be over before the first step presses Pause.
        part<QSlider>(&slow, "speed")->setValue(0);
        REQUIRE(SimulateForm::lastSimulationSpeed() == 0.0);
    }
    QStringList rows;
    // The volumes dialog is read here instead of being shown, each table row becoming
    // "name=volume". If the table is not found, rows stays empty and the REQUIRE after the run
    // fails. rows is declared ahead of the hook because the hook refers to it.
    tsupport::ScopedHook runner(dialogrunner::setModalRunner, [&rows](QDialog* d) {
        if (auto* volumes = qobject_cast<ToolpathVolumeDialog*>(d)) {
            auto* table = volumes->findChild<QTableWidget*>("table");
            for (int i = 0; table && i < table->rowCount(); ++i)
                rows << table->item(i, 0)->text() + "=" + table->item(i, 1)->text();
        }
        return static_cast<int>(QDialog::Accepted);
    });
    f.window->show();

    // Carries the bar's value from the step that presses Step to the one that waits for it to
    // rise.
    int before = 0;
    Script script(f.window.get(),
                  {
                      [&](SimulateForm* form) {
                          CHECK(f.window->simulationVisible());
                          // The dock must name the registered command object as its owner, not
                          // just hold some pane.
                          CHECK(f.window->dock().owner() == CadCommandEx::findCommand("Simulate", nullptr));
                          CHECK(buttons(form) == kRunning);
                          CHECK_FALSE(volumesShown(form));
                          CHECK(progressOf(form) < 1000);
                          press(form, "pause");
                          // The handler changes the buttons before press returns, so this needs no
                          // waiting step.
                          CHECK(buttons(form) == kReady);
                          return true;
                      },
                      [&](SimulateForm* form) {
                          // Full speed from here: a step is 201 moves.
                          part<QSlider>(form, "speed")->setValue(200);
                          // The value is taken before Step is pressed, since the cycle's progress
                          // reaches the form later as a message.
                          before = progressOf(form);
                          press(form, "step");
                          return true;
                      },
                      [&](SimulateForm* form) {
                          // The rise in progress is the sign to wait for here. The buttons would
                          // not do, as they have been in the ready state since the pause and Step
                          // leaves them there.
                          if (progressOf(form) <= before)
                              return false;
                          CHECK(buttons(form) == kReady);
                          press(form, "start");
                          CHECK(buttons(form) == kRunning);
                          return true;
                      },
                      [&](SimulateForm* form) {
                          // The volumes button appears when the run has ended, so it serves as the
                          // signal for the end.
                          if (!volumesShown(form))
                              return false;
                          CHECK(buttons(form) == kPaused);
                          CHECK(progressOf(form) == 1000);
                          press(form, "volumes");
                          // Space after the end changes nothing.
                          QTest::keyClick(form, Qt::Key_Space);
                          CHECK(buttons(form) == kPaused);
                          CHECK(volumesShown(form));
                          // Step after the end: fresh stock and one cycle.
                          press(form, "step");
                          CHECK_FALSE(volumesShown(form));
                          // The restart sets the bar to zero at once, while the new cycle's
                          // progress is still to come as a message, so zero is certain here.
                          CHECK(progressOf(form) == 0);
                          return true;
                      },
                      [&](SimulateForm* form) {
                          // After a restart the buttons show the stopped state until the step's
                          // cycle reports ready, so this time they can be waited for. Progress is
                          // posted ahead of ready, which is why the bar can be checked straight
                          // away.
                          if (buttons(form) != kReady)
                              return false;
                          CHECK(progressOf(form) > 0);
                          CHECK(progressOf(form) < 1000);
                          CHECK_FALSE(volumesShown(form));
                          press(form, "fast");
                          return true;
                      },
                      [&](SimulateForm* form) {
                          if (!volumesShown(form))
                              return false;
                          CHECK(buttons(form) == kPaused);
                          press(form, "reset");
                          CHECK(buttons(form) == kStopped);
                          CHECK(progressOf(form) == 0);
                          CHECK_FALSE(volumesShown(form));
                          press(form, "done_");
                          return true;
                      },
                  });

    const CommandResult r = f.window->runCommand("Simulate");
    CHECK(script.finished());
    CHECK(r.status == CommandResult::Ok);
    CHECK(r.message.empty());
    checkRestored(f);
    CHECK(f.boxes.shown.isEmpty());

    // One press of the volumes button and one toolpath give exactly one row.
    REQUIRE(rows.size() == 1);
    const QStringList cells = rows.front().split('=');
    CHECK(cells.front() == "Square pocket");
    // The table's figure is in cubic centimetres: 12.5 there becomes 12500 here, to compare with
    // the pocket's volume in cubic millimetres. The two may differ by about 2 per cent.
    const double mm3 = cells.back().toDouble() * 1000.0;
    CHECK(mm3 == doctest::Approx(pocketVolume()).epsilon(0.02));
}

TEST_CASE("Simulate: Escape on the canvas ends the run like Done")
{
    PocketWindow f;
    f.addPocket("{pocket}", true);
    f.window->show();
    Script script(f.window.get(), {[&](SimulateForm*) {
                      // The key goes to the canvas and not to the form, so this covers the way out
                      // for a user whose focus is on the drawing.
                      f.window->view()->setFocus();
                      QTest::keyClick(f.window->view(), Qt::Key_Escape);
                      return true;
                  }});
    const CommandResult r = f.window->runCommand("Simulate");
    CHECK(script.finished());
    CHECK(r.status == CommandResult::Ok);
    checkRestored(f);
}

// doctest runs the body again for each subcase, so both start with a new window and both go
// through the checks at the end.
TEST_CASE("Simulate: moves that cannot be built end the run with an error; a cancelled build ends it "
          "quietly")
{
    PocketWindow f;
    // The pocket is calculated so that the command passes its refusals and reaches the build.
    f.addPocket("{pocket}", true);

    SUBCASE("the writer fails")
    {
        tsupport::ScopedHook hooks(CmdSimulate::setHooksFactory, [] {
            // This writer returns false with the progress not killed, which is taken as a failure.
            // The cancelled writer below returns false as well, and the killed progress is what
            // makes that a quiet end.
            return writing(
                [](ToolpathDocument*, bool, COutput*, std::shared_ptr<vx::progress>) { return false; });
        });
        const CommandResult r = f.window->runCommand("Simulate");
        CHECK(r.status == CommandResult::Error);
        CHECK(r.message == CmdSimulate::kBuildFailed);
        CHECK(f.boxes.shown.size() == 1);
        CHECK(f.boxes.shown.join("").contains("The toolpath moves could not be built."));
    }
    SUBCASE("the user cancels the progress dialog")
    {
        tsupport::ScopedHook hooks(CmdSimulate::setHooksFactory, [] {
            return writing([](ToolpathDocument*, bool, COutput*, std::shared_ptr<vx::progress> progress) {
                QElapsedTimer clock;
                clock.start();
                // The loop waits for the cancel to arrive. The limit of 60 seconds lets a cancel
                // that gets lost fail the status check instead of hanging the tests.
                while (!progress->IsKilled() && clock.elapsed() < 60000)
                    QThread::msleep(2);
                return false;
            });
        });
        // This is set before runCommand because the dialog opens and must be answered inside that
        // call. The label picks out the right dialog, and false is returned for any other.
        cmdtests::answerModal([](QWidget* modal) {
            auto* dialog = qobject_cast<QProgressDialog*>(modal);
            if (!dialog || dialog->labelText() != "Building Toolpath Moves...")
                return false;
            auto* cancel = dialog->findChild<QPushButton*>();
            if (cancel)
                cancel->click();
            return cancel != nullptr;
        });
        const CommandResult r = f.window->runCommand("Simulate");
        // A cancel is the user's own choice, so the status is Ended, with no message and no box.
        CHECK(r.status == CommandResult::Ended);
        CHECK(r.message.empty());
        CHECK(f.boxes.shown.isEmpty());
    }
    CHECK(f.window->findChild<SimulateForm*>() == nullptr);
    checkRestored(f);
}

TEST_CASE("Simulate: closing the window during fast forward ends the run with status 1, without finishing it")
{
    PocketWindow f;
    f.addPocket("{pocket}", true);
    // Many short moves: the fast forward is still under way when the window goes.
    tsupport::ScopedHook hooks(CmdSimulate::setHooksFactory, [] {
        return writing([](ToolpathDocument*, bool, COutput* sink, std::shared_ptr<vx::progress>) {
            sink->SetToolpathIndex(0);
            sink->SetTool(CTool::MakeFlatMM(1, 2, 1.0, 20, 1.0, 50));
            sink->SetFeedrate(500);
            // The moves sweep a square in rows of 600: x goes from 20 to 79.9 and y grows by 0.09
            // a row, reaching 79.94 in the last one (399999 / 600 = 666 in whole numbers). At 2000
            // moves a cycle, fast forward needs about 200 cycles, each worth about 5 on the bar.
            for (int i = 0; i < 400000; ++i)
                sink->Linear(Point(20 + (i % 600) * 0.1, 20 + (i / 600) * 0.09, -1));
            return true;
        });
    });
    f.window->show();
    // The fast forward's pace on this machine, over ten steps of its progress bar once it moves.
    QElapsedTimer clock;
    // -1 marks a value not measured yet. If the script stops early, paceMs keeps it, elapsed
    // becomes -1 and the check on elapsed fails.
    int progressAtStart = -1;
    qint64 paceMs = -1;
    int progressAtClose = -1;
    Script script(f.window.get(), {
                                      [&](SimulateForm* form) {
                                          press(form, "fast");
                                          return true;
                                      },
                                      [&](SimulateForm* form) {
                                          // Timing starts once the bar has moved, so the time
                                          // needed to get going does not make the pace look slower
                                          // than it is.
                                          if (progressOf(form) < 1)
                                              return false;
                                          progressAtStart = progressOf(form);
                                          clock.start();
                                          return true;
                                      },
                                      [&](SimulateForm* form) {
                                          if (progressOf(form) < progressAtStart + 10)
                                              return false;
                                          progressAtClose = progressOf(form);
                                          // restart returns the time for the ten steps and begins
                                          // timing the close in the same call.
                                          paceMs = clock.restart();
                                          // This destroys the window while its runCommand is still
                                          // on the stack, so the step touches neither the form nor
                                          // the window after it.
                                          f.window.reset();
                                          return true;
                                      },
                                  });
    // f.window becomes null during the call. The plain pointer is there to make the call and must
    // not be used once it returns.
    QuarvelWindow* window = f.window.get();
    const CommandResult r = window->runCommand("Simulate");
    const qint64 elapsed = paceMs >= 0 ? clock.elapsed() : -1;
    CHECK(script.finished());
    CHECK(f.window == nullptr);
    CHECK(r.status == CommandResult::Ended);
    CHECK(r.message.empty());
    CHECK(progressAtClose < 1000);
    // The close ends the run in less than half the time the rest of the fast forward would have
    // taken at that pace, however fast or busy the machine.
    CAPTURE(paceMs);
    CAPTURE(elapsed);
    CHECK(elapsed >= 0);
    // Both sides are multiplied out to avoid division. If the bar went from 5 to 15 in 40 ms, the
    // remaining 985 steps would take 3940 ms, and the check is elapsed * 10 < 40 * 985 / 2, so the
    // close must take less than 1970 ms.
    CHECK(elapsed * (progressAtClose - progressAtStart) < paceMs * (1000 - progressAtClose) / 2);
    CHECK(f.boxes.shown.isEmpty());

    // A closing run stays marked running; this process goes on with other tests.
    CadCommandEx* simulate = CadCommandEx::findCommand("Simulate", nullptr);
    REQUIRE(simulate);
    simulate->finishCommand();
}

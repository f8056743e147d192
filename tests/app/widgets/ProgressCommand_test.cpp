/*
 * Runs a scripted command with long work under a real main window, cancels it through its progress
 * dialog and checks what becomes of the command queue. The probe queues a second command and then
 * clicks Cancel; the work sees the kill, the first command returns an error, and the second one
 * runs.
 */
#include "../commands/testcommands.h"
#include "app/CommandDispatcher.h"
#include "widgettest.h"

#include "app/QuarvelWindow.h"
#include "widgets/ExecWithProgress.h"

#include "base/threads/progress.h"

#include <doctest/doctest.h>

#include <QTest>

#include <atomic>

using cmdtests::ReopenAfter;
using cmdtests::ScriptedCommand;
using widgettest::DialogProbe;
using widgettest::spinUntil;

TEST_CASE("a command's long work under the main window: a cancel is the command's error, the queue goes on")
{
    ReopenAfter reopen;
    QStringList shown;
    WindowBoxes boxes;
    // Collects the boxes' text in a list instead of opening them, so no modal box can hold up the
    // test.
    boxes.error = [&](QWidget*, const QString& title, const QString& text) { shown << title + ": " + text; };
    boxes.message = boxes.error;
    boxes.question = [](QWidget*, const QString&, const QString&) { return false; };

    {
        QuarvelWindow window(QString(), boxes);
        // Atomic because the work sets these flags while the test's side reads them, possibly from
        // another thread.
        std::atomic<bool> started{false};
        std::atomic<bool> sawKill{false};
        QWidget* dialogParent = nullptr;
        ScriptedCommand building(
            {"BuildMovesProbe"}, CadCommandEx::UndoBlocked,
            [&](ScriptedCommand&, CommandWindow* w, CADDoc*, const CadCommandContext&) {
                const bool done = qtutils::ExecWithProgress(
                    w->widget(), "Building moves", [&](std::shared_ptr<vx::progress> tree) {
                        started = true;
                        // Keeps the work busy until the cancel reaches it, so it cannot finish
                        // before the click.
                        sawKill = spinUntil([&] { return tree->IsKilled(); });
                    });
                return done ? CommandResult::success() : CommandResult::error("Simulation cancelled.");
            });
        ScriptedCommand after({"AfterProbe"});

        bool clicked = false;
        DialogProbe probe(&window, [&](QProgressDialog* dialog) {
            // Waits until the dialog is visible and the work has begun. The clicked flag keeps
            // later calls from queueing the command twice.
            if (!dialog || !dialog->isVisible() || !started || clicked)
                return;
            dialogParent = dialog->parentWidget();
            // Asked for while the work runs: the queue holds it until the command has ended.
            window.enqueueCommand("AfterProbe");
            clicked = true;
            DialogProbe::clickCancel(dialog);
        });

        window.enqueueCommand("BuildMovesProbe");
        // The second command can run only after the first has ended, so this one wait covers both.
        CHECK(QTest::qWaitFor([&] { return after.runs == 1; }, 120000));
        CHECK(building.runs == 1);
        CHECK(clicked);
        CHECK(sawKill);
        CHECK(dialogParent == &window);
        CHECK(shown == QStringList{"Error: Simulation cancelled."});
        CHECK(window.commands().queue().isEmpty());
        CHECK_FALSE(window.commands().isCommandRunning());
    }
}

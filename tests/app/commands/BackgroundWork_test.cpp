/*
 * Checks how a command waits on the GUI thread while its work runs on another one. Each command
 * test runs a ScriptedCommand through runIn, and its body calls runWithProgress or
 * runInBackground. As that call blocks the test, timers, dialog watchers and modal answers are set
 * up beforehand and act from inside the wait. Atomics carry signals between the two threads; other
 * results of the work are read after the wait is over.
 */
#include "commands/base/BackgroundWork.h"
#include "commands/base/CadCommandEx.h"

#include "modalanswers.h"
#include "testcommands.h"

#include "base/threads/progress.h"

#include <doctest/doctest.h>

#include <QDialog>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace cmdtests;

namespace {

// Waits on the worker side for a condition the GUI thread makes true, for at most a minute.
template <class Condition> bool workerAwait(Condition condition)
{
    // Giving up with false keeps a test whose signal never comes from hanging; the caller's check
    // fails instead.
    for (int i = 0; i < 60000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Calls look on the command window's progress dialog every 5 ms until it returns true.
void watchProgressDialog(QWidget* window, std::function<bool(QProgressDialog*)> look)
{
    // The timer belongs to the application and outlives this call. It stops when look returns
    // true, so a look that refers to the caller's locals has to do that before the caller ends.
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, window, look] {
        // Null until the wait has created its dialog as a descendant of the window; such ticks are
        // skipped.
        auto* dialog = window->findChild<QProgressDialog*>();
        if (dialog && look(dialog)) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

// Records whether a progress dialog was ever shown.
struct ShowWatcher : QObject
{
    // A filter on the application object sees events of every widget, so the dialog need not exist
    // yet when the watcher is made.
    ShowWatcher() { qApp->installEventFilter(this); }
    ~ShowWatcher() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QProgressDialog*>(watched))
            shown = true;
        // False lets the event go on to its receiver, so watching changes nothing.
        return false;
    }
    bool shown = false;
};

// The document is null, so a body run this way must not use its document argument.
CommandResult runIn(ScriptedCommand& command, RecordingWindow& window)
{
    return command.execute(&window, nullptr, CadCommandContext{"Work", {}});
}

} // namespace

TEST_CASE("background work: the dialog value of a progress fraction")
{
    // The value is the fraction times 1000, cut off and not rounded: 0.9999 gives 999.9 and so
    // 999, 0.0004 gives 0. Fractions outside 0 to 1 are clamped, and NaN counts as 0.
    const struct
    {
        double fraction;
        int value;
    } cases[] = {
        {0.0, 0},    {0.0004, 0}, {0.5, 500}, {0.9999, 999},
        {1.0, 1000}, {1.2, 1000}, {-0.1, 0},  {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) {
        CAPTURE(c.fraction);
        CHECK(backgroundwork::dialogValue(c.fraction) == c.value);
        // Never the maximum: the dialog would reset or close itself.
        CHECK(backgroundwork::dialogValue(c.fraction) < backgroundwork::kDialogMaximum);
    }
}

TEST_CASE("background work: runWithProgress follows the progress in its dialog")
{
    RecordingWindow window;
    // Keeps the two threads in step: the worker publishes step n and blocks until stage is n, and
    // the watcher sets it once the dialog shows that step. No step can be overwritten before it
    // was seen.
    std::atomic<int> stage{0};
    // Filled by the watcher and by the command's body, both on the GUI thread, so it needs no
    // lock.
    QStringList seen;
    bool finishedInTime = true;
    ScriptedCommand command({"Work"}, CadCommandEx::UndoBlocked,
                            [&](ScriptedCommand& self, CommandWindow*, CADDoc*, const CadCommandContext&) {
                                const bool killed = self.runWithProgress(
                                    [&](std::shared_ptr<vx::progress> progress) {
                                        auto step = [&](int next, const wchar_t* message, double fraction) {
                                            // A null message skips the call, so the progress keeps
                                            // the message object it had and just the fraction
                                            // changes.
                                            if (message)
                                                progress->SetMessage(message);
                                            progress->SetPercentComplete(fraction);
                                            // The &= keeps a timeout in any one step visible at
                                            // the end, whatever the later steps return.
                                            finishedInTime &=
                                                workerAwait([&] { return stage.load() == next; });
                                        };
                                        step(1, L"Step one", 0.1);
                                        step(2, nullptr, 0.2);     // the same message object again
                                        step(3, L"", 0.3);         // an empty message
                                        step(4, L"Step two", 1.0); // complete
                                    },
                                    "Shaping");
                                seen << QString("killed %1").arg(killed);
                                return CommandResult::success();
                            });

    QString title;
    int maximum = 0;
    watchProgressDialog(window.widget(), [&](QProgressDialog* dialog) {
        const QString state = QString("%1 %2").arg(dialog->labelText()).arg(dialog->value());
        switch (stage.load()) {
        case 0:
            // Waits for label and value together, 0.1 giving 100, so a dialog not yet filled in is
            // passed over.
            if (state != "Step one 100")
                return false;
            title = dialog->windowTitle();
            maximum = dialog->maximum();
            seen << state;
            // A label the tick must leave alone while the message object stays the same.
            dialog->setLabelText("marker");
            stage = 1;
            return false;
        case 1:
            // The label is not part of the condition: it goes into seen, where "marker 200" proves
            // that the tick did not set it again.
            if (dialog->value() != 200)
                return false;
            seen << state;
            stage = 2;
            return false;
        case 2:
            // Step three did set a message, but an empty one; the expected "marker 300" shows that
            // it does not wipe the label.
            if (dialog->value() != 300)
                return false;
            seen << state;
            stage = 3;
            return false;
        default:
            if (dialog->value() != 1000)
                return false;
            seen << state;
            // Releases the worker from its last step; returning true then ends the watch.
            stage = 4;
            return true;
        }
    });
    const CommandResult result = runIn(command, window);
    CHECK(result.status == CommandResult::Ok);
    CHECK(finishedInTime);
    CHECK(title == "Shaping");
    // One more than the 1000 of a complete work, so the dialog does not reach its maximum at "Step
    // two 1000" and can still be read.
    CHECK(maximum == 1001);
    CHECK(seen == QStringList{"Step one 100", "marker 200", "marker 300", "Step two 1000", "killed 0"});
    // The dialog is gone once the call has returned.
    CHECK(window.widget()->findChild<QProgressDialog*>() == nullptr);
}

TEST_CASE("background work: a quick work ends the wait without the dialog ever showing")
{
    RecordingWindow window;
    ShowWatcher watcher;
    // Starts as true, the opposite of what is expected, so a call that never assigns it fails the
    // check.
    bool killed = true;
    bool ran = false;
    ScriptedCommand command({"Work"}, CadCommandEx::UndoBlocked,
                            [&](ScriptedCommand& self, CommandWindow*, CADDoc*, const CadCommandContext&) {
                                killed = self.runWithProgress(
                                    [&ran](std::shared_ptr<vx::progress> progress) {
                                        // Runs on the worker: the work has to receive a progress
                                        // object that nobody has killed yet.
                                        ran = progress != nullptr && !progress->IsKilled();
                                        progress->SetPercentComplete(0.5);
                                    },
                                    "Quick");
                                return CommandResult::success();
                            });
    CHECK(runIn(command, window).status == CommandResult::Ok);
    CHECK(ran);
    CHECK_FALSE(killed);
    CHECK_FALSE(watcher.shown);
}

TEST_CASE("background work: Cancel kills the progress, ends the loop at once and joins without events")
{
    RecordingWindow window;
    // Numbers events across both threads. The end of the work should draw 1 and the event posted
    // after Cancel 2.
    std::atomic<int> order{0};
    int workEnded = 0;
    int eventAfterCancel = 0;
    bool sawKill = false;
    bool killed = false;
    ScriptedCommand command({"Work"}, CadCommandEx::UndoBlocked,
                            [&](ScriptedCommand& self, CommandWindow*, CADDoc*, const CadCommandContext&) {
                                killed = self.runWithProgress(
                                    [&](std::shared_ptr<vx::progress> progress) {
                                        progress->SetMessage(L"Nesting");
                                        sawKill = workerAwait([&] { return progress->IsKilled(); });
                                        // Slow to stop: the GUI thread must wait here without running
                                        // anything else.
                                        std::this_thread::sleep_for(std::chrono::milliseconds(300));
                                        workEnded = ++order;
                                    },
                                    "Nesting");
                                return CommandResult::success();
                            });
    watchProgressDialog(window.widget(), [&](QProgressDialog* dialog) {
        auto* cancel = dialog->findChild<QPushButton*>();
        REQUIRE(cancel);
        cancel->click();
        // Posted right after the click, so it is due at once. The expected 2 means that it ran
        // after the work had ended, yet before runIn returned.
        QTimer::singleShot(0, [&] { eventAfterCancel = ++order; });
        return true;
    });
    CHECK(runIn(command, window).status == CommandResult::Ok);
    CHECK(killed);
    CHECK(sawKill);
    CHECK(workEnded == 1);
    CHECK(eventAfterCancel == 2);
}

TEST_CASE("background work: a work that throws gives an error result, and the command runs again")
{
    RecordingWindow window;
    const struct
    {
        const char* name;
        bool withProgress;
    } cases[] = {{"runWithProgress", true}, {"runInBackground", false}};
    // Both ways of waiting must treat an exception alike: it leaves the worker, comes out of the
    // waiting call on the GUI thread and becomes the command's result.
    for (const auto& c : cases) {
        CAPTURE(std::string(c.name));
        bool after = false;
        // This copy keeps the progress alive after the call, so its killed state can still be
        // read.
        std::shared_ptr<vx::progress> seen;
        ScriptedCommand command(
            {"Work"}, CadCommandEx::UndoBlocked,
            [&](ScriptedCommand& self, CommandWindow*, CADDoc*, const CadCommandContext&) {
                if (c.withProgress)
                    self.runWithProgress(
                        [&seen](std::shared_ptr<vx::progress> progress) {
                            seen = progress;
                            throw std::runtime_error("no room on the stock");
                        },
                        "Nesting");
                else
                    self.runInBackground([] { throw std::runtime_error("no room on the stock"); }, "Shaping");
                // Not reached when the waiting call throws, which the check on after confirms.
                after = true;
                return CommandResult::success();
            });
        const CommandResult result = runIn(command, window);
        CHECK(result.status == CommandResult::Error);
        // The text of the exception follows a fixed prefix, so the user gets to read the reason.
        CHECK(result.message == "Command failed: no room on the stock");
        CHECK_FALSE(after);
        CHECK_FALSE(command.isRunning());
        if (c.withProgress) {
            REQUIRE(static_cast<bool>(seen));
            CHECK(seen->IsKilled());
        }
        // The same command object gets a harmless body and must succeed, which shows that the
        // failure left it neither running nor blocked.
        command.body = [](ScriptedCommand&, CommandWindow*, CADDoc*, const CadCommandContext&) {
            return CommandResult::success();
        };
        CHECK(runIn(command, window).status == CommandResult::Ok);
    }
}

TEST_CASE(
    "background work: the busy box shows the label over the command's window; Escape waits for the work")
{
    RecordingWindow window;
    // A known place for the centring check: the centre of this rectangle is (499, 499) in QRect's
    // whole numbers.
    window.widget()->setGeometry(100, 200, 800, 600);
    std::atomic<bool> escaped{false};
    std::atomic<int> order{0};
    int escapeAt = 0;
    int workEndedAt = 0;
    int returnedAt = 0;
    // A copy of what the box looked like, taken while it is open, because it is gone by the time
    // the checks run.
    struct
    {
        QWidget* parent = nullptr;
        Qt::WindowFlags flags;
        Qt::WindowModality modality = Qt::NonModal;
        QString text;
        Qt::Alignment alignment;
        QPoint centre;
    } box;
    ScriptedCommand command({"Work"}, CadCommandEx::UndoBlocked,
                            [&](ScriptedCommand& self, CommandWindow*, CADDoc*, const CadCommandContext&) {
                                self.runInBackground(
                                    [&] {
                                        workerAwait([&] { return escaped.load(); });
                                        // Keeps the work going after the box has closed. A call
                                        // that returned on Escape would draw 2 from the counter,
                                        // and the work 3.
                                        std::this_thread::sleep_for(std::chrono::milliseconds(200));
                                        workEndedAt = ++order;
                                    },
                                    "Shaping the relief … 2 parts");
                                returnedAt = ++order;
                                return CommandResult::success();
                            });
    // Set up before the command starts, because runIn does not return while the box is open.
    // Returning false turns down a widget that is not a dialog with a label.
    answerModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QDialog*>(modal);
        auto* label = dialog ? dialog->findChild<QLabel*>() : nullptr;
        if (!label)
            return false;
        box.parent = dialog->parentWidget();
        box.flags = dialog->windowFlags();
        box.modality = dialog->windowModality();
        box.text = label->text();
        box.alignment = label->alignment();
        box.centre = dialog->geometry().center();
        QTest::keyClick(dialog, Qt::Key_Escape);
        // The number is drawn before escaped is set; the other way round, the worker could go on
        // and draw its own number first.
        escapeAt = ++order;
        escaped = true;
        return true;
    });
    // With no active window the box has to fall back to the command's window for its centre; the
    // last test covers the other case.
    REQUIRE(QApplication::activeWindow() == nullptr);
    CHECK(runIn(command, window).status == CommandResult::Ok);
    CHECK(box.parent == window.widget());
    CHECK(box.flags.testFlag(Qt::FramelessWindowHint));
    CHECK(box.modality == Qt::ApplicationModal);
    CHECK(box.text == QString::fromUtf8("Shaping the relief … 2 parts"));
    CHECK(box.alignment == Qt::AlignCenter);
    const QPoint expectedCentre = window.widget()->geometry().center();
    // One pixel of tolerance, as whole-number centres shift with odd and even sizes.
    CHECK(std::abs(box.centre.x() - expectedCentre.x()) <= 1);
    CHECK(std::abs(box.centre.y() - expectedCentre.y()) <= 1);
    // Escape closed the box first; the call still returned only after the work.
    CHECK(escapeAt == 1);
    CHECK(workEndedAt == 2);
    CHECK(returnedAt == 3);
}

TEST_CASE("background work: a busy box that nobody touches closes when the work ends")
{
    // No modal answer is set up here, so the end of the work has to close the box; otherwise runIn
    // would not return.
    RecordingWindow window;
    std::atomic<bool> done{false};
    ScriptedCommand command({"Work"}, CadCommandEx::UndoBlocked,
                            [&](ScriptedCommand& self, CommandWindow*, CADDoc*, const CadCommandContext&) {
                                self.runInBackground([&done] { done = true; }, "Working");
                                return CommandResult::success();
                            });
    CHECK(runIn(command, window).status == CommandResult::Ok);
    CHECK(done);
}

TEST_CASE("background work: closing the program ends both waits with program_end_exception")
{
    // Declared before the window and therefore destroyed after it. Each SUBCASE runs the test from
    // the top and gets its own pair.
    ReopenAfter reopen;
    RecordingWindow window;
    SUBCASE("runWithProgress: the next tick kills the work")
    {
        bool sawKill = false;
        bool returned = false;
        ScriptedCommand command(
            {"Work"}, CadCommandEx::UndoBlocked,
            [&](ScriptedCommand& self, CommandWindow*, CADDoc*, const CadCommandContext&) {
                self.runWithProgress(
                    [&sawKill](std::shared_ptr<vx::progress> progress) {
                        // Nobody presses Cancel here, so the kill can come just from the closing
                        // program.
                        sawKill = workerAwait([&] { return progress->IsKilled(); });
                    },
                    "Nesting");
                returned = true;
                return CommandResult::success();
            });
        // Fires inside the wait's own event loop, about 20 ms after this line, when the work is
        // normally under way.
        QTimer::singleShot(20, [] { CommandManager::setProgramClosing(); });
        // Ended and not Error: closing the program is told apart from a work that failed, although
        // both leave the body by an exception.
        CHECK(runIn(command, window).status == CommandResult::Ended);
        CHECK(sawKill);
        CHECK_FALSE(returned);
    }
    SUBCASE("runInBackground: nothing interrupts the work; the throw comes after it")
    {
        std::atomic<bool> closeNow{false};
        bool workEnded = false;
        bool returned = false;
        ScriptedCommand command(
            {"Work"}, CadCommandEx::UndoBlocked,
            [&](ScriptedCommand& self, CommandWindow*, CADDoc*, const CadCommandContext&) {
                self.runInBackground(
                    [&] {
                        // Holds the work until the program is already closing, so its end falls
                        // after that moment.
                        workerAwait([&] { return closeNow.load(); });
                        workEnded = true;
                    },
                    "Shaping");
                returned = true;
                return CommandResult::success();
            });
        QTimer::singleShot(20, [&closeNow] {
            // Closing comes first and the release second, so the work cannot finish before the
            // program is marked as closing.
            CommandManager::setProgramClosing();
            closeNow = true;
        });
        CHECK(runIn(command, window).status == CommandResult::Ended);
        // The work ran to its end in spite of the closing, while the line after the call was not
        // reached.
        CHECK(workEnded);
        CHECK_FALSE(returned);
    }
}

TEST_CASE("background work: the busy box centres on the active window, and belongs to the command's window")
{
    RecordingWindow window;
    window.widget()->setGeometry(100, 200, 800, 600);
    QWidget active;
    // Its centre, (599, 449), is well away from (499, 499), the centre of the command's window, so
    // the two possible places cannot be mixed up.
    active.setGeometry(500, 400, 200, 100);
    active.show();
    active.activateWindow();
    // Activation is up to the window system and can take time. The REQUIRE stops the test if it
    // fails, as the box would then have no active window to centre on.
    REQUIRE(QTest::qWaitForWindowActive(&active, 120000));
    REQUIRE(QApplication::activeWindow() == &active);

    QWidget* parent = nullptr;
    QPoint centre;
    std::atomic<bool> seen{false};
    ScriptedCommand command({"Work"}, CadCommandEx::UndoBlocked,
                            [&](ScriptedCommand& self, CommandWindow*, CADDoc*, const CadCommandContext&) {
                                // The work lasts until the box has been measured, so the box
                                // cannot close before the modal answer has seen it.
                                self.runInBackground([&seen] { workerAwait([&] { return seen.load(); }); },
                                                     "Working");
                                return CommandResult::success();
                            });
    answerModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QDialog*>(modal);
        if (!dialog || !dialog->findChild<QLabel*>())
            return false;
        parent = dialog->parentWidget();
        centre = dialog->geometry().center();
        seen = true;
        return true;
    });
    CHECK(runIn(command, window).status == CommandResult::Ok);
    // Parent and place are separate: the box belongs to the command's window even though it is
    // centred on another one.
    CHECK(parent == window.widget());
    CHECK(std::abs(centre.x() - active.geometry().center().x()) <= 1);
    CHECK(std::abs(centre.y() - active.geometry().center().y()) <= 1);
}

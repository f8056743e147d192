/*
 * Checks the mapping of fractions to dialog values and two calls that run work behind a progress
 * dialog. ExecWithProgress gives the work a progress tree and turns every outcome into a bool,
 * exceptions included; execWithProgress runs a TaskWithProgress and lets its exception out. Both
 * calls block, so a DialogProbe callback looks at the dialog meanwhile, and work and callback take
 * turns through atomics and spinUntil. The callbacks test the dialog for null and visibility
 * before they touch it.
 */
#include "widgettest.h"

#include "widgets/ExecWithProgress.h"

#include "base/threads/progress.h"

#include <doctest/doctest.h>

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <limits>
#include <stdexcept>
#include <vector>

using widgettest::DialogProbe;
using widgettest::spinUntil;

namespace {

void flushDeferredDeletes()
{
    // Objects given to deleteLater normally go when control returns to an event loop. The tests
    // run none after the call, so the pending deletions for all receivers are carried out here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST_CASE("progress dialog values: never idle-looking, never the maximum while the work runs")
{
    // The rows fit a fraction times 1000, cut to a whole number and held between 1 and 999: 0.0019
    // gives 1.9 and so 1, 0.9989 gives 998, 7.0 stops at 999 and -0.5 rises to 1. Not-a-number
    // must land on 1 as well.
    const struct
    {
        double fraction;
        int value;
    } cases[] = {
        {0.0, 1},     {0.0019, 1}, {0.002, 2}, {0.5, 500}, {0.9989, 998},
        {0.999, 999}, {1.0, 999},  {7.0, 999}, {-0.5, 1},  {std::numeric_limits<double>::quiet_NaN(), 1},
    };
    for (const auto& c : cases) {
        CAPTURE(c.fraction);
        CHECK(qtutils::progressDialogValue(c.fraction) == c.value);
    }
}

TEST_CASE("ExecWithProgress shows 1 at the start and 999 at the end, and releases its dialog")
{
    QWidget parent;
    // Four steps: 0 at the start, 1 once the dialog showed 1, 2 once the work has completed the
    // tree, 3 once the dialog showed 999. The probe makes the first and last move, the work the
    // middle one, so neither value can be missed.
    std::atomic<int> phase{0};
    std::vector<int> seen;
    QString label;
    int minimumWidth = 0;
    QString cancelText;
    DialogProbe probe(&parent, [&](QProgressDialog* dialog) {
        if (!dialog || !dialog->isVisible())
            return;
        // -1 until the first tick sets a value.
        if (dialog->value() != -1)
            seen.push_back(dialog->value());
        label = dialog->labelText();
        minimumWidth = dialog->minimumWidth();
        // The search takes the first push button inside the dialog, here its cancel button.
        if (auto* button = dialog->findChild<QPushButton*>())
            cancelText = button->text();
        if (phase == 0 && dialog->value() == 1)
            phase = 1;
        else if (phase == 2 && dialog->value() == 999)
            phase = 3;
    });

    std::atomic<bool> onWorker{false};
    const bool ok =
        qtutils::ExecWithProgress(&parent, "Building moves", [&](std::shared_ptr<vx::progress> tree) {
            onWorker = QThread::currentThread() != parent.thread();
            // If the dialog never shows 1, the work leaves early and the check on phase fails
            // instead of the test hanging.
            if (!spinUntil([&] { return phase >= 1; }))
                return;
            tree->SetPercentComplete(1.0);
            // Set after the tree is complete, so the probe looks for 999 only once that value is
            // due.
            phase = 2;
            // Keeps the work alive until 999 was seen; otherwise the dialog could close first.
            spinUntil([&] { return phase >= 3; });
        });
    CHECK(ok);
    CHECK(onWorker);
    CHECK(phase == 3);
    CHECK(label == "Building moves");
    CHECK(minimumWidth == 300);
    CHECK(cancelText == "Cancel");
    REQUIRE(!seen.empty());
    // The tree was at 1.0 while the work still ran, yet the dialog never reached 1000.
    CHECK(*std::max_element(seen.begin(), seen.end()) == 999);
    CHECK(*std::min_element(seen.begin(), seen.end()) == 1);

    flushDeferredDeletes();
    // Counts children of any type, so a helper object left behind on the parent fails this as well
    // as the dialog itself. Without the flush, objects only marked for deletion would be counted.
    CHECK(parent.findChildren<QObject*>().isEmpty());
}

TEST_CASE("ExecWithProgress answers by how the work ended")
{
    const struct
    {
        const char* name;
        // How the work ends decides the answer: a plain return gives true, a killed tree or a
        // throw gives false.
        std::function<void(std::shared_ptr<vx::progress>)> work;
        bool result;
    } cases[] = {
        {"ends before the first tick", [](std::shared_ptr<vx::progress>) {}, true},
        {"reports and ends", [](std::shared_ptr<vx::progress> tree) { tree->SetPercentComplete(0.4); }, true},
        {"kills its own tree", [](std::shared_ptr<vx::progress> tree) { tree->Kill(); }, false},
        {"throws an exception", [](std::shared_ptr<vx::progress>) { throw std::runtime_error("no tool"); },
         false},
        {"throws something else", [](std::shared_ptr<vx::progress>) { throw 42; }, false},
    };
    for (const auto& c : cases) {
        CAPTURE(c.name);
        QWidget parent;
        // No exception may leave the call. The row that throws 42 matters because a handler for
        // std::exception alone would let it through.
        CHECK(qtutils::ExecWithProgress(&parent, "Work", c.work) == c.result);
        flushDeferredDeletes();
    }
}

TEST_CASE("ExecWithProgress: a cancel while the work runs kills the tree and the call waits for the work")
{
    QWidget parent;
    std::atomic<bool> started{false};
    // A plain bool is enough: only the probe's callback and the test body touch it, not the work.
    bool clicked = false;
    DialogProbe probe(&parent, [&](QProgressDialog* dialog) {
        // Clicks once, and not before the work has begun, so the cancel falls in the middle of it.
        if (dialog && dialog->isVisible() && started && !clicked) {
            clicked = true;
            DialogProbe::clickCancel(dialog);
        }
    });
    std::atomic<bool> sawKill{false};
    std::atomic<bool> returned{false};
    const bool ok = qtutils::ExecWithProgress(&parent, "Work", [&](std::shared_ptr<vx::progress> tree) {
        tree->SetPercentComplete(0.3);
        started = true;
        // The work reacts to nothing but the kill. sawKill stays false if the kill never comes,
        // and the check below reports it.
        sawKill = spinUntil([&] { return tree->IsKilled(); });
        returned = true;
    });
    CHECK_FALSE(ok);
    CHECK(clicked);
    CHECK(sawKill);
    // Set as the last act of the work, so it is true here only if the call waited after the
    // cancel.
    CHECK(returned);
}

namespace {

// Set when the thread that armed it ends: after everything the thread ran, its runner's end
// included.
struct ThreadEndFlag
{
    // Null until a thread arms it, and a null flag makes the destructor do nothing.
    std::atomic<bool>* flag = nullptr;
    ~ThreadEndFlag()
    {
        if (flag)
            *flag = true;
    }
};

} // namespace

TEST_CASE("ExecWithProgress: a cancel after the work is done changes nothing")
{
    QWidget parent;
    std::atomic<bool> started{false};
    std::atomic<bool> workerEnded{false};
    // First half of a handshake: the work may return only after the probe holds the GUI thread,
    // which then waits for workerEnded.
    std::atomic<bool> armed{false};
    bool clicked = false;
    DialogProbe probe(&parent, [&](QProgressDialog* dialog) {
        if (!dialog || !dialog->isVisible() || clicked || !started)
            return;
        // The GUI thread stays here until the worker has ended, so nothing accepts the dialog
        // before the click.
        armed = true;
        // Blocks the GUI thread on purpose. The worker's end can't be handled meanwhile, so the
        // dialog is still open when Cancel is clicked, although the work is already over.
        if (!spinUntil([&] { return workerEnded.load(); }))
            return;
        clicked = true;
        DialogProbe::clickCancel(dialog);
    });
    // Shares the tree beyond the call, so that its state can be read afterwards.
    std::shared_ptr<vx::progress> seenTree;
    const bool ok = qtutils::ExecWithProgress(&parent, "Work", [&](std::shared_ptr<vx::progress> tree) {
        // Built when the worker first comes through here and destroyed when that thread exits,
        // which is later than the return of this lambda. A plain local would raise the flag too
        // early.
        thread_local ThreadEndFlag end;
        end.flag = &workerEnded;
        seenTree = tree;
        started = true;
        spinUntil([&] { return armed.load(); });
    });
    CHECK(clicked);
    // The work had completed, so the late click neither turns the answer to false nor kills the
    // tree.
    CHECK(ok);
    REQUIRE(seenTree.get() != nullptr);
    CHECK_FALSE(seenTree->IsKilled());
    flushDeferredDeletes();
}

namespace {

// Lets each test supply the task as a lambda. body has to be set before the task is run, since
// calling an empty std::function throws.
class ScriptedTask : public TaskWithProgress
{
public:
    std::function<void(int, std::shared_ptr<std::atomic<bool>>, std::function<void(int)>)> body;
    void run(int maximum, std::shared_ptr<std::atomic<bool>> cancelled,
             std::function<void(int)> setProgress) override
    {
        body(maximum, std::move(cancelled), std::move(setProgress));
    }
};

} // namespace

TEST_CASE("execWithProgress: a finished task answers true, a cancelled one false after it returned")
{
    SUBCASE("finished: the values it reported reach the bar, the title is the window title")
    {
        QWidget parent;
        // Starts at a value the task never reports, so 250 can only have come from the dialog.
        std::atomic<int> shown{-1};
        QString title;
        int maximum = 0;
        DialogProbe probe(&parent, [&](QProgressDialog* dialog) {
            if (dialog && dialog->isVisible()) {
                shown = dialog->value();
                title = dialog->windowTitle();
                maximum = dialog->maximum();
            }
        });
        ScriptedTask task;
        task.body = [&](int max, std::shared_ptr<std::atomic<bool>>, std::function<void(int)> set) {
            CHECK(max == 1000);
            set(250);
            // Holds the task until the probe has read 250 from the bar; ending at once could close
            // the dialog before the value was seen.
            spinUntil([&] { return shown == 250; });
        };
        CHECK(qtutils::execWithProgress(&task, &parent, "Nesting"));
        CHECK(shown == 250);
        CHECK(title == "Nesting");
        CHECK(maximum == 1000);
        flushDeferredDeletes();
        CHECK(parent.findChildren<QObject*>().isEmpty());
    }

    SUBCASE("cancelled: the task that ignores the flag runs to its end first")
    {
        QWidget parent;
        std::atomic<bool> started{false};
        std::atomic<bool> clicked{false};
        DialogProbe probe(&parent, [&](QProgressDialog* dialog) {
            if (dialog && dialog->isVisible() && started && !clicked) {
                clicked = true;
                DialogProbe::clickCancel(dialog);
            }
        });
        std::atomic<bool> sawFlag{false};
        std::atomic<bool> finished{false};
        ScriptedTask task;
        task.body = [&](int, std::shared_ptr<std::atomic<bool>> cancelled, std::function<void(int)> set) {
            started = true;
            // The task notes the flag but doesn't obey it.
            sawFlag = spinUntil([&] { return cancelled->load(); });
            // Carries on regardless: the call must not return before this.
            for (int v = 0; v <= 900; v += 100)
                set(v);
            // Raised after the last value was reported, so it shows that the task ran to its end.
            finished = true;
        };
        // The answer follows the cancel, not the fact that the task completed.
        CHECK_FALSE(qtutils::execWithProgress(&task, &parent, "Nesting"));
        CHECK(sawFlag);
        CHECK(finished);
        flushDeferredDeletes();
    }

    SUBCASE("the maximum closes the dialog; the call still waits for the task and answers true")
    {
        QWidget parent;
        std::atomic<bool> shown{false};
        std::atomic<bool> hidden{false};
        DialogProbe probe(&parent, [&](QProgressDialog* dialog) {
            // shown doubles as a latch here, so only one watch is placed on the dialog.
            if (dialog && dialog->isVisible() && !shown) {
                new widgettest::EventWatch(dialog, [&](QEvent* event) {
                    if (event->type() == QEvent::Hide)
                        hidden = true;
                });
                // Set after the watch is in place. The task waits for it before it reports the
                // maximum, so the Hide event can't slip past unseen.
                shown = true;
            }
        });
        std::atomic<bool> closedBeforeEnd{false};
        std::atomic<bool> finished{false};
        ScriptedTask task;
        task.body = [&](int, std::shared_ptr<std::atomic<bool>>, std::function<void(int)> set) {
            spinUntil([&] { return shown.load(); });
            set(1000);
            // Waits inside the task, which shows that the dialog went away while the work was
            // still going on.
            closedBeforeEnd = spinUntil([&] { return hidden.load(); });
            finished = true;
        };
        // Reaching the maximum hides the dialog but is not a cancel, so the answer stays true.
        CHECK(qtutils::execWithProgress(&task, &parent, "Nesting"));
        CHECK(closedBeforeEnd);
        CHECK(finished);
        flushDeferredDeletes();
    }
}

TEST_CASE("execWithProgress throws the task's own exception again, cancelled or not")
{
    QWidget parent;
    ScriptedTask task;
    task.body = [](int, std::shared_ptr<std::atomic<bool>>, std::function<void(int)>) {
        throw std::invalid_argument("bad sheet");
    };
    // Unlike ExecWithProgress, the exception arrives here with its own type and text.
    CHECK_THROWS_WITH_AS(qtutils::execWithProgress(&task, &parent, "Nesting"), "bad sheet",
                         std::invalid_argument);
    flushDeferredDeletes();
    // The dialog must also be cleaned up when the call leaves by an exception.
    CHECK(parent.findChildren<QObject*>().isEmpty());

    std::atomic<bool> started{false};
    bool clicked = false;
    // Created only now, so the first half ran without a click. The second half reuses the parent
    // and the task with a new body.
    DialogProbe probe(&parent, [&](QProgressDialog* dialog) {
        if (dialog && dialog->isVisible() && started && !clicked) {
            clicked = true;
            DialogProbe::clickCancel(dialog);
        }
    });
    task.body = [&](int, std::shared_ptr<std::atomic<bool>> cancelled, std::function<void(int)>) {
        started = true;
        // Waits for the cancel before throwing, so that both have happened when the call ends.
        spinUntil([&] { return cancelled->load(); });
        throw std::invalid_argument("stopped badly");
    };
    // The exception takes precedence: after a cancel the call would otherwise answer false.
    CHECK_THROWS_WITH_AS(qtutils::execWithProgress(&task, &parent, "Nesting"), "stopped badly",
                         std::invalid_argument);
    CHECK(clicked);
    flushDeferredDeletes();
}

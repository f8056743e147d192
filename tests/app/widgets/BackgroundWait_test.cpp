/*
 * Runs a BackgroundWait on the GUI thread while its work runs on another, and checks how the wait
 * ends, whether the tree is killed and what becomes of the box. The two sides steer each other: a
 * timer fires inside the wait's own loop and acts on the box or watches it, while the work spins
 * until it sees the effect. Box, tick and delay are set before run; the tree and the failure are
 * looked at after it.
 */
#include "widgettest.h"

#include "widgets/BackgroundWait.h"

#include "base/threads/progress.h"

#include <doctest/doctest.h>

#include <QMessageBox>
#include <QProgressDialog>
#include <QTest>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

using widgettest::spinUntil;

namespace {

// Runs step every millisecond on the GUI thread, inside the wait's loop too, until it returns true.
void everyMillisecond(QObject* context, std::function<bool()> step)
{
    // Owned by context, so a step that never returns true stops when context is destroyed.
    auto* timer = new QTimer(context);
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step] {
        if (step()) {
            timer->stop();
            // The timer is still emitting its signal here, so it can't be deleted on the spot.
            timer->deleteLater();
        }
    });
    timer->start();
}

using Tree = std::shared_ptr<vx::progress>;

} // namespace

TEST_CASE("background wait without a box: the program's timers go on, the tick looks at the tree")
{
    // Its end takes the timer below with it, whose step never asks to stop.
    QObject context;
    std::atomic<int> served{0};
    everyMillisecond(&context, [&served] {
        ++served;
        return false;
    });
    std::vector<double> seen;
    BackgroundWait wait;
    wait.setTick(5, [&seen](vx::progress& tree) {
        seen.push_back(tree.GetPercentComplete());
        return true;
    });
    std::atomic<bool> onWorker{false};
    const BackgroundWait::Ending ending = wait.run([&](const Tree& tree) {
        // context lives on the thread that runs the test, so a different thread here means the
        // work was moved off it.
        onWorker = QThread::currentThread() != context.thread();
        tree->SetPercentComplete(0.25);
        spinUntil([&] { return served >= 20 && !seen.empty(); });
    });
    CHECK(ending == BackgroundWait::Ending::Finished);
    CHECK(onWorker);
    // No event loop runs in this test outside run, so these timeouts were served by the wait
    // itself.
    CHECK(served >= 20);
    REQUIRE_FALSE(seen.empty());
    // The last reading is the one compared, because an earlier tick may have come before the work
    // set 0.25.
    CHECK(seen.back() == doctest::Approx(0.25));
    CHECK_FALSE(wait.tree()->IsKilled());
    CHECK_FALSE(wait.failure());
}

TEST_CASE(
    "background wait: how the wait ends, whether the tree is killed, and that the work always ends first")
{
    using Box = BackgroundWait::Box;
    using Ending = BackgroundWait::Ending;
    struct Case
    {
        const char* name;
        Box box;
        // Done to the shown box while the work runs; returns false until it has acted.
        std::function<void(QDialog* box, QWidget* owner)> act;
        Ending ending;
        bool killed;
    };
    // The message box hands out its Cancel button by role; the progress box has no such accessor,
    // so the probe's helper does the click.
    const auto clickCancel = [](QDialog* box, QWidget*) {
        if (auto* message = qobject_cast<QMessageBox*>(box))
            message->button(QMessageBox::Cancel)->click();
        else
            widgettest::DialogProbe::clickCancel(static_cast<QProgressDialog*>(box));
    };
    const Case cases[] = {
        {"Cancel in the progress box", Box::Progress, clickCancel, Ending::Cancelled, true},
        {"Cancel in the message box", Box::Message, clickCancel, Ending::Cancelled, true},
        {"the progress box's cancel slot called, without its signal", Box::Progress,
         [](QDialog* box, QWidget*) { static_cast<QProgressDialog*>(box)->cancel(); }, Ending::Cancelled,
         true},
        {"Escape in the progress box", Box::Progress,
         [](QDialog* box, QWidget*) { QTest::keyClick(box, Qt::Key_Escape); }, Ending::Cancelled, true},
        {"Escape in the busy box", Box::Busy,
         [](QDialog* box, QWidget*) { QTest::keyClick(box, Qt::Key_Escape); }, Ending::Cancelled, true},
        {"the box's owner deleted", Box::Message, [](QDialog*, QWidget* owner) { delete owner; },
         Ending::Cancelled, true},
        {"the progress box at its maximum hides itself", Box::Progress,
         [](QDialog* box, QWidget*) { static_cast<QProgressDialog*>(box)->setValue(1000); }, Ending::Stopped,
         false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        auto* owner = new QWidget;
        // One row deletes the owner during the wait, and this pointer then turns null by itself.
        const QPointer<QWidget> ownerAlive(owner);
        BackgroundWait wait;
        QDialog* made = wait.makeBox(c.box, owner, QStringLiteral("Working"));
        REQUIRE(made);
        const QPointer<QDialog> box(made);
        std::atomic<bool> started{false};
        std::atomic<bool> acted{false};
        // Hung on the application and not on the owner, because the act may delete the owner.
        everyMillisecond(qApp, [&] {
            // Waits until the work has begun and the box is on screen; acting earlier would test
            // another situation.
            if (!started || !box || !box->isVisible())
                return false;
            c.act(box, owner);
            // Set only after the act has returned. In the row that kills nothing, this is what
            // releases the work.
            acted = true;
            return true;
        });
        std::atomic<bool> workEnded{false};
        const Ending ending = wait.run([&](const Tree& tree) {
            started = true;
            // Ends by the kill, or else once the box was acted on: either way later than the act.
            spinUntil([&] { return tree->IsKilled() || (acted && !c.killed); });
            // Leaves a gap between the kill and the end of the work: a run that returned at the
            // kill would find workEnded still false below.
            QThread::msleep(20);
            workEnded = true;
        });
        CHECK(workEnded);
        CHECK(acted);
        CHECK(ending == c.ending);
        CHECK(wait.tree()->IsKilled() == c.killed);
        // The box is gone by the time run has returned, whichever way the wait ended.
        CHECK(box.isNull());
        // In the row where the owner was deleted this is null, and deleting null does nothing.
        delete ownerAlive.data();
    }
}

TEST_CASE("background wait: the tick can end the wait, which still lasts until the work has returned")
{
    BackgroundWait wait;
    wait.makeBox(BackgroundWait::Box::Progress, nullptr, QStringLiteral("Saving"));
    // Maps the tree's fraction to a value for the box, for example 0.5 to 50.
    wait.followTree([](double fraction) { return int(fraction * 100); });
    std::atomic<bool> stopped{false};
    wait.setTick(5, [&stopped](vx::progress& tree) {
        // Written as a negated "less than", so a fraction that is not a number would also count as
        // complete.
        stopped = !(tree.GetPercentComplete() < 1.0);
        // Answering false is what ends the loop; true lets it go on.
        return !stopped;
    });
    std::atomic<bool> returned{false};
    const BackgroundWait::Ending ending = wait.run([&](const Tree& tree) {
        tree->SetPercentComplete(1.0);
        // The tick sees the tree complete and stops the loop while the work goes on.
        spinUntil([&] { return stopped.load(); });
        // The loop has been told to stop, yet the work needs another 50 ms; returned is true below
        // only if run sat that out.
        QThread::msleep(50);
        returned = true;
    });
    CHECK(ending == BackgroundWait::Ending::Stopped);
    CHECK(returned);
    // A stop by the tick is not a cancel, so the work is never told to give up.
    CHECK_FALSE(wait.tree()->IsKilled());
}

TEST_CASE("background wait: a box with a delay shows only for a work that outlasts it")
{
    SUBCASE("a work still running at the delay sees its box")
    {
        BackgroundWait wait;
        const QPointer<QDialog> box = wait.makeBox(BackgroundWait::Box::Progress, nullptr, "Writing");
        wait.setShowDelay(30);
        std::atomic<bool> shown{false};
        everyMillisecond(qApp, [&] {
            if (box && box->isVisible())
                shown = true;
            // Stops the timer once the box was seen, or once it no longer exists.
            return shown || !box;
        });
        // The work ends only after the box was seen, so it outlasts the delay of 30 however slow
        // the machine is.
        wait.run([&](const Tree&) { spinUntil([&] { return shown.load(); }); });
        CHECK(shown);
    }
    SUBCASE("a work that ends before the delay never shows it")
    {
        BackgroundWait wait;
        const QPointer<QDialog> box = wait.makeBox(BackgroundWait::Box::Progress, nullptr, "Writing");
        // Far longer than this work takes, so the end always comes first.
        wait.setShowDelay(60000);
        bool shown = false;
        // Listens for the event instead of polling isVisible, so even a brief appearance would be
        // caught.
        auto* watch = new widgettest::EventWatch(box, [&shown](QEvent* event) {
            if (event->type() == QEvent::Show)
                shown = true;
        });
        (void)watch;
        wait.setTick(5);
        CHECK(wait.run([](const Tree& tree) { tree->SetPercentComplete(0.5); }) ==
              BackgroundWait::Ending::Finished);
        CHECK_FALSE(shown);
        // A box that was never shown is released all the same.
        CHECK(box.isNull());
    }
}

TEST_CASE("background wait: what the work threw is kept and thrown again on request")
{
    BackgroundWait wait;
    const QPointer<QDialog> box = wait.makeBox(BackgroundWait::Box::Busy, nullptr, "Shaping");
    // A throw counts as Finished, so a caller that looks only at the ending misses it and has to
    // ask for the failure too.
    CHECK(wait.run([](const Tree&) { throw std::invalid_argument("no relief"); }) ==
          BackgroundWait::Ending::Finished);
    CHECK(box.isNull());
    // REQUIRE ends the case here if nothing was kept, since the next check has nothing to throw
    // then.
    REQUIRE(wait.failure());
    CHECK_THROWS_WITH_AS(wait.rethrowFailure(), "no relief", std::invalid_argument);
}

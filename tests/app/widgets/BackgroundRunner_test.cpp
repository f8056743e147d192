/*
 * Checks that a BackgroundRunner makes the end of its work known through wait, isFinished and the
 * finished signal, and that it keeps what the work threw.
 */
#include "widgets/BackgroundRunner.h"

#include <doctest/doctest.h>

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

TEST_CASE("background runner: the end is heard by a loop that starts after it, and by wait")
{
    SUBCASE("a loop started after the work ended still hears the end")
    {
        std::atomic<bool> ran{false};
        BackgroundRunner runner([&] { ran = true; });
        runner.wait();
        CHECK(runner.isFinished());
        QEventLoop loop;
        // Connected only after wait has returned, so the quit can come only from an end that is
        // delivered later, through this thread's event loop.
        QObject::connect(&runner, &BackgroundRunner::finished, &loop, &QEventLoop::quit);
        // A guard only: the queued end quits the loop long before.
        QTimer::singleShot(60000, &loop, [&loop] { loop.exit(1); });
        // 0 comes from quit, 1 from the guard timer.
        CHECK(loop.exec() == 0);
        CHECK(ran.load());
        CHECK_FALSE(runner.failure());
    }
    SUBCASE("wait blocks until the work lets go")
    {
        std::mutex mutex;
        std::condition_variable gate;
        bool open = false;
        std::atomic<bool> returned{false};
        BackgroundRunner runner([&] {
            std::unique_lock<std::mutex> lock(mutex);
            gate.wait(lock, [&] { return open; });
            returned = true;
        });
        // Can't fail by timing: the work is held at the gate until open is set below.
        CHECK_FALSE(runner.isFinished());
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        gate.notify_all();
        runner.wait();
        CHECK(returned.load());
        CHECK(runner.isFinished());
    }
}

TEST_CASE("background runner: what the work throws is handed back as it was")
{
    BackgroundRunner runner([] { throw std::invalid_argument("bad input"); });
    // No wait comes first; the check expects the call itself to last until the work has ended.
    CHECK_THROWS_WITH_AS(runner.rethrowFailure(), "bad input", std::invalid_argument);
    CHECK(runner.isFinished());
    // Dropped with the runner, the posted end reaches nobody.
}

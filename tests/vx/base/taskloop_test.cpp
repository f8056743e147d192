/*
 * Drives the two worker-thread loops: one reruns a single task on request, the other runs posted
 * functions in order. Gates hold a worker inside a task, so that the test can arrange requests,
 * posts and stops at a known moment. WaitFor polls for what must happen, while Settle gives time
 * for what must not. Tasks capture locals by reference, so those locals are declared before the
 * loop and outlive it, because destroying the loop joins its worker.
 */
#include "base/threads/taskloop.h"

#include "threadtest.h"

#include <doctest/doctest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using threadtest::Gate;
using threadtest::WaitFor;

// Gives a late, unwanted run time to show up before a count is checked.
void Settle()
{
    // Used where the count should already be final, so a slow machine can hide an extra run but
    // cannot make a correct loop fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

} // namespace

TEST_CASE("async_task_loop: requests during a run fold into one rerun")
{
    Gate gate;
    std::atomic<int> runs{0};
    auto loop = vx::async_task_loop::createNoRequest("Simulation", [&] {
        // Only the first run blocks; the rerun passes straight through.
        if (++runs == 1)
            gate.Wait();
    });
    Settle();
    CHECK(runs == 0); // nothing runs before the first request

    loop->request();
    // The first run must have begun before more requests are sent. Otherwise they could fold into
    // that run and the count would end at 1.
    REQUIRE(gate.WaitForWaiting());
    for (int i = 0; i < 10; ++i)
        loop->request();
    gate.Open();
    // Ten requests during the first run lead to one more run, so the total is 2 and not 11.
    CHECK(WaitFor([&] { return runs == 2; }));
    Settle();
    CHECK(runs == 2);

    // After folding, the loop is idle again and a new request still starts a run.
    loop->request();
    CHECK(WaitFor([&] { return runs == 3; }));
}

TEST_CASE("async_task_loop: a task answering true runs again at once")
{
    std::atomic<int> runs{0};
    // Runs 1 and 2 answer true and run 3 answers false, so one request gives exactly three runs.
    auto loop = vx::async_task_loop::create("Toolpaths", [&] { return ++runs < 3; });
    loop->request();
    CHECK(WaitFor([&] { return runs == 3; }));
    Settle();
    CHECK(runs == 3);
}

TEST_CASE("async_task_loop: a request made at once is not lost")
{
    // The request races with the start of the new thread; twenty fresh loops give both orders a
    // chance to occur.
    for (int i = 0; i < 20; ++i) {
        std::atomic<int> runs{0};
        auto loop = vx::async_task_loop::createNoRequest("Early", [&] { ++runs; });
        loop->request();
        REQUIRE(WaitFor([&] { return runs == 1; }));
    }
}

TEST_CASE("async_task_loop: exceptions from the task")
{
    std::atomic<int> runs{0};
    auto loop = vx::async_task_loop::create("Throwing", [&]() -> bool {
        ++runs;
        throw std::runtime_error("no stock defined");
    });
    loop->request();
    CHECK(WaitFor([&] { return runs == 1; }));
    // The exception must not end the worker, and the second request shows that it still takes
    // work.
    CHECK(loop->isRunning());
    loop->request();
    CHECK(WaitFor([&] { return runs == 2; }));
    Settle();
    CHECK(runs == 2); // the throw counts as "nothing more to do"

    // An empty task throws std::bad_function_call, which is handled the same way.
    auto empty = vx::async_task_loop::createNoRequest("Empty", std::function<void()>());
    empty->request();
    empty->request();
    Settle();
    CHECK(empty->isRunning());
}

TEST_CASE("async_task_loop: stopping")
{
    SUBCASE("stopAsync, then stop, then destruction")
    {
        std::atomic<int> runs{0};
        auto loop = vx::async_task_loop::createNoRequest("Stopping", [&] { ++runs; });
        CHECK(loop->isRunning());
        loop->stopAsync();
        // stopAsync only asks for the stop, so the end of the worker has to be waited for.
        CHECK(WaitFor([&] { return !loop->isRunning(); }));
        // A request after the stop starts nothing, and stopping again in either form does no harm.
        loop->request();
        loop->stopAsync();
        loop->stop();
        loop->stop();
        Settle();
        CHECK(runs == 0);
    }
    SUBCASE("a running task finishes and nothing runs after it")
    {
        Gate gate;
        std::atomic<int> runs{0};
        std::atomic<bool> finishedRun{false};
        auto loop = vx::async_task_loop::create("Stopping", [&] {
            ++runs;
            gate.Wait();
            finishedRun = true;
            return true; // would rerun at once if not stopped
        });
        loop->request();
        REQUIRE(gate.WaitForWaiting());
        // Now there are two reasons for another run, this request and the task's answer true. The
        // stop must win over both.
        loop->request();
        loop->stopAsync();
        // The worker is still held in its task, so a requested stop does not yet count as stopped.
        CHECK(loop->isRunning());
        // Has to come before stop, which waits for the task to finish and would otherwise wait
        // forever.
        gate.Open();
        loop->stop();
        // Set at the end of the task, so it shows that stop waited for the run and did not abandon
        // it.
        CHECK(finishedRun);
        CHECK_FALSE(loop->isRunning());
        CHECK(runs == 1);
    }
    SUBCASE("destruction alone joins")
    {
        std::atomic<int> runs{0};
        {
            auto loop = vx::async_task_loop::createNoRequest("Dropped", [&] { ++runs; });
            loop->request();
            WaitFor([&] { return runs == 1; });
        }
        // The counter lives outside the inner scope, so it can be read after the loop is gone.
        CHECK(runs == 1);
    }
}

TEST_CASE("async_task_loop: the worker thread carries the loop's name")
{
    // A plain string is enough: the worker writes it before setting the atomic flag, and the test
    // reads it after seeing the flag and stopping the loop.
    std::string seen;
    std::atomic<bool> done{false};
    auto loop = vx::async_task_loop::createNoRequest("Simulation \xe2\x82\xac\xe2\x82\xac", [&] {
        seen = threadtest::ThreadName();
        done = true;
    });
    loop->request();
    REQUIRE(WaitFor([&] { return done.load(); }));
    loop->stop();
    // Linux limits thread names to 15 bytes. "Simulation " takes 11 and one euro sign 3, making
    // 14; the second sign would need 17. The name is cut between characters, so no half sign is
    // left at the end.
    CHECK(seen == "Simulation \xe2\x82\xac");
}

TEST_CASE("async_task_loop: requests from many threads are never lost")
{
    std::atomic<int> runs{0};
    std::atomic<bool> lastSent{false};
    std::atomic<int> runsAfterLast{0};
    auto loop = vx::async_task_loop::createNoRequest("Busy", [&] {
        // Read at the very start of the run, so a run that sees true began after the flag was set.
        const bool after = lastSent;
        ++runs;
        if (after)
            ++runsAfterLast;
    });
    std::vector<std::thread> requesters;
    for (int t = 0; t < 4; ++t)
        requesters.emplace_back([&] {
            for (int i = 0; i < 500; ++i)
                loop->request();
        });
    for (auto& t : requesters)
        t.join();
    // Whatever folded, a run begins after the last request: one more, marked before it is sent.
    // (Waiting for the count to stop moving would guess at how long a busy machine pauses.)
    lastSent = true;
    loop->request();
    CHECK(WaitFor([&] { return runsAfterLast > 0; }));
    // There can be no more runs than requests: 4 * 500 from the threads and one from here.
    CHECK(runs <= 2001);
    const int before = runs;
    loop->request();
    CHECK(WaitFor([&] { return runs > before; }));
}

TEST_CASE("async_event_loop: posted functions run in order")
{
    std::mutex mutex;
    std::vector<std::string> ran;
    // The lock is needed because the test polls the size while the worker is still adding.
    auto record = [&](std::string s) {
        std::lock_guard<std::mutex> lock(mutex);
        ran.push_back(std::move(s));
    };
    auto loop = vx::async_event_loop::create("Events");
    loop->post([&] { record("A"); });
    loop->post([&] { record("B"); });
    loop->post([&] { record("C"); });
    // Also shows that posted functions run on the loop's own thread, which carries the loop's
    // name.
    loop->post([&] { record(threadtest::ThreadName()); });
    CHECK(WaitFor([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return ran.size() == 4;
    }));
    // Once the worker has ended, the list can be read without the lock.
    loop->stop();
    CHECK(ran == std::vector<std::string>{"A", "B", "C", "Events"});
    CHECK_FALSE(loop->isRunning());
}

TEST_CASE("async_event_loop: functions posted together form one batch")
{
    Gate gate;
    // Needs no lock: the worker alone writes it, and the test reads it after stop.
    std::vector<std::string> ran;
    auto loop = vx::async_event_loop::create("Batches");
    // Holds the worker in a first batch, so that the next three functions gather in the queue.
    loop->post([&] { gate.Wait(); });
    REQUIRE(gate.WaitForWaiting());
    // Queued while the first batch runs, so taken together; the stop requested by the first
    // drops the rest of that batch only if they were all taken at once.
    loop->post([&] {
        ran.push_back("A");
        loop->stopAsync();
    });
    loop->post([&] { ran.push_back("B"); });
    loop->post([&] { ran.push_back("C"); });
    gate.Open();
    CHECK(WaitFor([&] { return !loop->isRunning(); }));
    loop->stop();
    // B and C were posted before the stop and are still dropped.
    CHECK(ran == std::vector<std::string>{"A"});
}

TEST_CASE("async_event_loop: exceptions are dropped and queued functions die with the loop")
{
    // Its use count tells whether a queued function that holds a copy still exists.
    auto sentinel = std::make_shared<int>(0);
    std::atomic<int> ran{0};
    Gate gate;
    {
        auto loop = vx::async_event_loop::create("Failing");
        // Three ways to fail: a standard exception, a thrown int and an empty function. The
        // function posted after them must still run.
        loop->post([] { throw std::runtime_error("bad"); });
        loop->post([] { throw 7; });
        loop->post(std::function<void()>());
        loop->post([&] { ++ran; });
        CHECK(WaitFor([&] { return ran == 1; }));
        CHECK(loop->isRunning());

        loop->post([&] { gate.Wait(); });
        REQUIRE(gate.WaitForWaiting());
        // Copies the pointer into the function, which raises the count to 2 for as long as the
        // function exists.
        loop->post([&, sentinel] { ++ran; });
        // The stop is requested while the gate is shut, so the worker cannot reach the queued
        // function first.
        loop->stopAsync();
        gate.Open();
        CHECK(WaitFor([&] { return !loop->isRunning(); }));
        CHECK(sentinel.use_count() == 2); // still queued, never run
    }
    CHECK(ran == 1);
    // Destroying the loop also destroyed its queue, and with it the second copy.
    CHECK(sentinel.use_count() == 1);
}

TEST_CASE("async_event_loop: posts from many threads")
{
    constexpr int kThreads = 4, kPosts = 500;
    // One list for each posting thread. The single worker fills them all, so they need no lock.
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> total{0};
    auto loop = vx::async_event_loop::create("Posts");
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < kPosts; ++i)
                loop->post([&, t, i] {
                    seen[static_cast<size_t>(t)].push_back(i);
                    // Counted after the value is stored, so when the total is reached all the
                    // lists are complete.
                    ++total;
                });
        });
    for (auto& t : posters)
        t.join();
    CHECK(WaitFor([&] { return total == kThreads * kPosts; }));
    loop->stop();
    // Each thread's own posts must arrive complete and in order; how the threads mix is left open.
    for (const auto& s : seen) {
        REQUIRE(s.size() == size_t(kPosts));
        for (int i = 0; i < kPosts; ++i)
            CHECK(s[static_cast<size_t>(i)] == i);
    }
}

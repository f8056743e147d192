/*
 * Exercises the pool's sizing, shutdown, error reporting and idle notices, and the parallel_for
 * loops that run on it. Loop tests record the ranges handed to the body and check that they tile
 * the input, while shutdown tests first park the workers on a Gate so that later jobs are known to
 * be still queued. Gates must be opened before anything joins the workers, or the join would never
 * end. Conditions that another thread brings about are polled with WaitFor, and results shared
 * with workers are atomics or sit behind a mutex.
 */
#include "base/threads/ThreadPool.h"

#include "testsupport.h"
#include "threadtest.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace {

using threadtest::Gate;
using threadtest::WaitFor;

using Ranges = std::vector<std::pair<int, int>>;

// Collects the ranges a parallel_for body receives, from any thread.
class RangeLog
{
public:
    // The returned function holds a pointer to this log, so the log must outlive every loop that
    // uses it.
    std::function<void(int, int)> Body()
    {
        return [this](int b, int e) {
            std::lock_guard<std::mutex> lock(mutex_);
            ranges_.emplace_back(b, e);
        };
    }
    // Chunks arrive in whatever order the workers run them, so the copy is sorted by start before
    // it is compared.
    Ranges Sorted()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Ranges r = ranges_;
        std::sort(r.begin(), r.end());
        return r;
    }

private:
    std::mutex mutex_;
    Ranges ranges_;
};

// True when the ranges are non-empty, chunk long except the last, and tile [0, n) exactly.
bool TilesExactly(const Ranges& r, int n, int chunk)
{
    // Needs sorted input. next is where the following range must begin, so a gap, an overlap or a
    // repeat fails at once. With n = 1000 and chunk 300, {900, 1000} is short but passes because
    // it ends at n. No ranges at all pass only for n = 0.
    int next = 0;
    for (const auto& [b, e] : r) {
        if (b != next || e <= b || (e - b != chunk && e != n))
            return false;
        next = e;
    }
    return next == n;
}

} // namespace

TEST_CASE("ThreadPool: worker count and default chunk")
{
    // hardware_concurrency() may return 0 when the count is unknown, so 0 must also give the
    // minimum of two workers.
    for (auto [hardware, workers] : {std::pair{0u, 2}, {1u, 2}, {2u, 2}, {3u, 3}, {8u, 8}, {64u, 64}})
        CHECK(vx::ThreadPool::WorkerCountFor(hardware) == workers);
    vx::ThreadPool pool;
    CHECK(pool.GetWorkerCount() == vx::ThreadPool::WorkerCountFor(std::thread::hardware_concurrency()));
    CHECK(pool.GetWorkerCount() >= 2);

    struct Case
    {
        int n, workers, chunk, expected;
    };
    // The chosen chunk is n / (20 * workers), rounded up: 41 / 40 gives 2 while 40 / 40 gives 1. A
    // positive chunk is taken as it is. The largest int gives 53687092, which a rounding step that
    // overflowed int would miss.
    const Case cases[] = {
        {100, 8, 0, 1},    // 100 / 160 rounds up to 1
        {1000, 8, 0, 7},   // ceil(6.25)
        {5, 8, 0, 1},      // fewer items than workers
        {1000, 4, 0, 13},  // ceil(12.5)
        {1000, 4, -5, 13}, // below 0 means choose
        {1000, 4, 300, 300}, {41, 2, 0, 2}, {40, 2, 0, 1}, {2147483647, 2, 0, 53687092},
    };
    for (const auto& c : cases) {
        CAPTURE(c.n);
        CAPTURE(c.workers);
        CHECK(vx::ParallelForChunk(c.n, c.workers, c.chunk) == c.expected);
    }
}

TEST_CASE("parallel_for: chunks tile the range exactly once")
{
    vx::ThreadPool pool;
    {
        RangeLog log;
        vx::parallel_for(pool, 1000, log.Body(), 300);
        CHECK(log.Sorted() == Ranges{{0, 300}, {300, 600}, {600, 900}, {900, 1000}});
    }
    {
        RangeLog log;
        vx::parallel_for(pool, 1000, log.Body(), 0);
        CHECK(TilesExactly(log.Sorted(), 1000, vx::ParallelForChunk(1000, pool.GetWorkerCount(), 0)));
    }

    auto rng = tsupport::MakeRng();
    for (int round = 0; round < 200; ++round) {
        int n = std::uniform_int_distribution<int>(2, 5000)(rng);
        // Values from -2 to 0 ask for the automatic chunk. A chunk may also exceed n, in which
        // case a single range {0, n} is expected.
        int chunk = std::uniform_int_distribution<int>(-2, 400)(rng);
        CAPTURE(n);
        CAPTURE(chunk);
        // Counts visits per index, so an item handled twice or not at all shows up independently
        // of the logged ranges.
        std::vector<std::atomic<int>> hits(static_cast<size_t>(n));
        RangeLog log;
        auto body = [&, logBody = log.Body()](int b, int e) {
            logBody(b, e);
            for (int i = b; i < e; ++i)
                ++hits[static_cast<size_t>(i)];
        };
        // Every tenth round takes the overload without a pool. Its ranges are held to the same
        // expected chunk, so it must split the work as a default-sized pool does.
        if (round % 10 == 0)
            vx::parallel_for(n, body, chunk);
        else
            vx::parallel_for(pool, n, body, chunk);
        int expectedChunk = vx::ParallelForChunk(n, pool.GetWorkerCount(), chunk);
        REQUIRE(TilesExactly(log.Sorted(), n, expectedChunk));
        REQUIRE(std::all_of(hits.begin(), hits.end(), [](const auto& h) { return h == 1; }));
    }
}

TEST_CASE("parallel_for: no items, one item and a negative count")
{
    vx::ThreadPool pool;
    // A plain int is enough because no body may run for these counts.
    int calls = 0;
    vx::parallel_for(pool, 0, [&](int, int) { ++calls; });
    vx::parallel_for(0, [&](int, int) { ++calls; });
    vx::parallel_for(pool, -4, [&](int, int) { ++calls; });
    CHECK(calls == 0);

    // A single item must run on the calling thread in both overloads, which is why where and seen
    // need no lock.
    for (bool temporary : {false, true}) {
        std::thread::id where;
        Ranges seen;
        auto body = [&](int b, int e) {
            where = std::this_thread::get_id();
            seen.emplace_back(b, e);
        };
        if (temporary)
            vx::parallel_for(1, body);
        else
            vx::parallel_for(pool, 1, body);
        CHECK(bool(where == std::this_thread::get_id()));
        CHECK(seen == Ranges{{0, 1}});
    }
}

TEST_CASE("ThreadPool: destruction runs every queued job")
{
    // Both are declared outside the pool's block because the jobs still use them while the pool is
    // being destroyed.
    std::atomic<int> ran{0};
    Gate gate;
    {
        vx::ThreadPool pool;
        const int workers = pool.GetWorkerCount();
        for (int i = 0; i < workers; ++i)
            pool.AddJob([&] { gate.Wait(); });
        // With every worker held at the gate, the ten jobs below can only wait in the queue, which
        // makes the check for 0 reliable.
        REQUIRE(gate.WaitForWaiting(workers));
        for (int i = 0; i < 10; ++i)
            pool.AddJob([&] { ++ran; });
        CHECK(ran == 0);
        // Must come before the block ends: the destructor waits for the workers, and they wait for
        // this gate.
        gate.Open();
    }
    CHECK(ran == 10);
}

TEST_CASE("ThreadPool: stopped pool refuses jobs")
{
    vx::ThreadPool pool;
    // Stopping again, with either argument, must do no harm.
    pool.Stop(true);
    pool.Stop(true);
    pool.Stop(false);
    CHECK_THROWS_WITH_AS(pool.AddJob([] {}), "Cannot add job to finished queue", std::runtime_error);
    CHECK_THROWS_WITH_AS(vx::parallel_for(pool, 10, [](int, int) {}), "Cannot add job to finished queue",
                         std::runtime_error);
}

TEST_CASE("ThreadPool: stop without waiting drops queued jobs and releases waiters")
{
    vx::ThreadPool pool;
    const int workers = pool.GetWorkerCount();
    Gate gate;
    for (int i = 0; i < workers; ++i)
        pool.AddJob([&] { gate.Wait(); });
    REQUIRE(gate.WaitForWaiting(workers));

    std::atomic<int> ran{0};
    std::atomic<bool> loopReturned{false};
    std::atomic<bool> callerStarted{false};
    // This loop cannot finish while the workers are held, so it stands for a caller blocked on
    // chunks that will never run. It must return all the same once the stop drops them.
    std::thread caller([&] {
        callerStarted = true;
        try {
            vx::parallel_for(pool, 100, [&](int, int) { ++ran; });
        } catch (const std::runtime_error&) {
            // Only when the stop came before the chunks were queued.
        }
        loopReturned = true;
    });
    REQUIRE(WaitFor([&] { return callerStarted.load(); }));
    // Gives the caller time to queue its chunks. It is no guarantee, hence the catch above.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Runs on its own thread because the stop may have to wait for workers that this thread
    // releases further down.
    std::thread stopper([&] { pool.Stop(false); });

    // Once stopping, the pool refuses jobs instead of queueing them where no worker looks.
    int queued = 0;
    // Jobs accepted before the stop takes effect are dropped as well, since no worker is free to
    // run them, so ran still ends at 0.
    bool refused = WaitFor([&] {
        try {
            pool.AddJob([&] { ++ran; });
            ++queued;
            return false;
        } catch (const std::runtime_error&) {
            return true;
        }
    });
    CHECK(refused);
    // Opened only after a refusal has been seen. Opening earlier would let a worker pick up a
    // queued job and raise ran.
    gate.Open();
    stopper.join();
    CHECK(WaitFor([&] { return loopReturned.load(); }));
    caller.join();
    CHECK(ran == 0);
}

TEST_CASE("ThreadPool: workers are named")
{
    vx::ThreadPool pool;
    std::mutex mutex;
    std::vector<std::string> names;
    vx::parallel_for(pool, 64, [&](int, int) {
        // The name has to be read inside the body, on the thread that runs the chunk. The check
        // below therefore also shows that the calling thread ran none of them.
        std::string name = threadtest::ThreadName();
        std::lock_guard<std::mutex> lock(mutex);
        names.push_back(name);
    });
    REQUIRE(names.size() == 64);
    CHECK(
        std::all_of(names.begin(), names.end(), [](const std::string& s) { return s == "vx::ThreadPool"; }));
}

// Workers that merely blocked on their inner loops could all end up waiting for chunks nobody is
// left to run, so this test would hang rather than fail.
TEST_CASE("parallel_for: nested in a job of the same pool")
{
    vx::ThreadPool pool;
    std::vector<std::atomic<int>> hits(50 * 40);
    vx::parallel_for(pool, 50, [&](int b, int e) {
        for (int outer = b; outer < e; ++outer) {
            CHECK(pool.IsWorkerThread());
            vx::parallel_for(pool, 40, [&](int ib, int ie) {
                // Each pair has its own slot: outer 3 and inner 5 give 125, and the last pair, 49
                // and 39, gives 1999.
                for (int inner = ib; inner < ie; ++inner)
                    ++hits[static_cast<size_t>(outer * 40 + inner)];
            });
        }
    });
    CHECK_FALSE(pool.IsWorkerThread());
    CHECK(std::all_of(hits.begin(), hits.end(), [](const auto& h) { return h == 1; }));

    // A job queued directly may use the same pool's loop as well.
    std::atomic<int> sum{0};
    pool.AddJob([&] { vx::parallel_for(pool, 10, [&](int b, int e) { sum += e - b; }); });
    // The stop may begin before the job reaches its loop, yet the loop must still cover all ten
    // items.
    pool.Stop(true);
    CHECK(sum == 10);
}

TEST_CASE("ThreadPool: exceptions escaping jobs are reported")
{
    std::atomic<bool> after{false};
    {
        // Declared before the pool so that it is still capturing when the last worker ends.
        threadtest::CapturedLog log;
        vx::ThreadPool pool;
        pool.AddJob([] { throw std::runtime_error("tool table missing"); });
        // Calling an empty std::function throws std::bad_function_call, which is the second
        // message looked for below.
        pool.AddJob(std::function<void()>());
        pool.AddJob([] { throw 42; });
        // Shows that the workers carry on after the three failures before it.
        pool.AddJob([&] { after = true; });
        pool.Stop(true);
        CHECK(log.Contains("vx::ThreadPool: a job ended with an exception: tool table missing"));
        CHECK(log.Contains("bad_function_call"));
        CHECK(log.Contains("vx::ThreadPool: a job ended with an exception of unknown type"));
    }
    CHECK(after);

    // parallel_for hands the first failure of a chunk to its caller; the pool stays usable.
    vx::ThreadPool shared;
    for (bool temporary : {false, true}) {
        // With chunks of 10 only {500, 510} contains index 500, so exactly one chunk throws.
        auto body = [](int b, int e) {
            if (b <= 500 && 500 < e)
                throw std::invalid_argument("index 500");
        };
        if (temporary)
            CHECK_THROWS_WITH_AS(vx::parallel_for(1000, body, 10), "index 500", std::invalid_argument);
        else
            CHECK_THROWS_WITH_AS(vx::parallel_for(shared, 1000, body, 10), "index 500",
                                 std::invalid_argument);
    }
    std::atomic<int> count{0};
    vx::parallel_for(shared, 100, [&](int b, int e) { count += e - b; });
    CHECK(count == 100);
}

TEST_CASE("ThreadPool: several threads share one pool")
{
    vx::ThreadPool pool;
    std::atomic<long> total{0};
    std::atomic<int> jobs{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the threads run. Odd threads
        // run loops and even ones queue single jobs.
        callers.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                if (t % 2) {
                    vx::parallel_for(pool, 500, [&](int b, int e) { total += e - b; });
                } else {
                    pool.AddJob([&] { ++jobs; });
                }
            }
        });
    }
    for (auto& c : callers)
        c.join();
    // Comes after the joins so that no caller is refused, and before the checks because AddJob
    // does not wait for its job.
    pool.Stop(true);
    CHECK(total == 2 * 20 * 500);
    CHECK(jobs == 2 * 20);
}

TEST_CASE("ThreadPool: pending jobs count until their function has returned")
{
    // An explicit count is used as given, even below the automatic minimum of two, except that 0
    // becomes 1.
    vx::ThreadPool pool(1);
    CHECK(pool.GetWorkerCount() == 1);
    CHECK(vx::ThreadPool(0).GetWorkerCount() == 1);
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> seenInside{-1};
    pool.AddJob([&] {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return release; });
        seenInside = pool.PendingJobCount();
    });
    pool.AddJob([] {});
    // Holds whether or not the worker has picked up the first job yet, as running and queued jobs
    // both count.
    CHECK(pool.PendingJobCount() == 2);
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();
    CHECK(WaitFor([&] { return pool.PendingJobCount() == 0; }));
    CHECK(seenInside == 2); // itself and the one still queued
}

TEST_CASE("ThreadPool: idle listeners hear each fall to idle, on the worker, until removed")
{
    vx::ThreadPool pool(2);
    std::atomic<int> calls{0};
    std::atomic<int> pendingSeen{-1};
    const int id = pool.AddIdleListener([&] {
        // Stored before calls is raised, so a thread that sees the new call count also sees this
        // value.
        pendingSeen = pool.PendingJobCount();
        ++calls;
    });

    // Two jobs: the first to end leaves one pending and says nothing.
    Gate first;
    Gate second;
    std::atomic<bool> firstEnded{false};
    pool.AddJob([&] {
        first.Wait();
        firstEnded = true;
    });
    pool.AddJob([&] { second.Wait(); });
    REQUIRE(first.WaitForWaiting());
    REQUIRE(second.WaitForWaiting());
    first.Open();
    // firstEnded is set while the job is still running, so the pending count must drop to 1 as
    // well before silence proves anything.
    REQUIRE(WaitFor([&] { return firstEnded.load() && pool.PendingJobCount() == 1; }));
    CHECK(calls == 0);
    second.Open();
    // Polled because the listener runs after the job has ended, on another thread.
    CHECK(WaitFor([&] { return calls == 1; }));
    CHECK(pendingSeen == 0);

    // Each later fall is heard again; a removed listener never runs.
    pool.AddJob([] {});
    CHECK(WaitFor([&] { return calls == 2; }));
    pool.RemoveIdleListener(id);
    std::atomic<bool> ran{false};
    pool.AddJob([&] { ran = true; });
    pool.WaitIdle();
    CHECK(ran.load());
    CHECK(calls == 2);
}

TEST_CASE("ThreadPool: a stop that drops queued jobs tells the idle listeners")
{
    vx::ThreadPool pool(1);
    Gate gate;
    pool.AddJob([&] { gate.Wait(); });
    pool.AddJob([] {});
    pool.AddJob([] {});
    // Makes sure the only worker is inside the first job, with the other two queued behind it.
    REQUIRE(gate.WaitForWaiting());
    std::atomic<int> calls{0};
    std::atomic<int> pendingSeen{-1};
    pool.AddIdleListener([&] {
        pendingSeen = pool.PendingJobCount();
        ++calls;
    });
    std::thread stopper([&] { pool.Stop(false); });
    // Once the pool refuses jobs it is stopping: the running job then ends with the others still
    // queued, and only their drop makes the pool idle.
    CHECK(WaitFor([&] {
        try {
            pool.AddJob([] {});
            return false;
        } catch (const std::runtime_error&) {
            return true;
        }
    }));
    CHECK(calls == 0);
    gate.Open();
    stopper.join();
    // No polling here: the listener must have been called by the time Stop returns, and just once,
    // for the drop and not for the end of the running job.
    CHECK(calls == 1);
    CHECK(pendingSeen == 0);
}

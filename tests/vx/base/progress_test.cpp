#include "base/threads/progress.h"

#include "threadtest.h"

#include <doctest/doctest.h>

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using threadtest::CapturedLog;
using threadtest::ThreadName;
using threadtest::WaitFor;

struct DeathResult
{
    bool aborted = false;
    std::string err;
};

// Runs fn in a forked child and reports whether it died of SIGABRT, with what it wrote to stderr.
DeathResult RunExpectingAbort(const std::function<void()>& fn)
{
    int fds[2];
    REQUIRE(pipe(fds) == 0);
    pid_t pid = fork();
    REQUIRE(pid >= 0);
    if (pid == 0) {
        // The test runner's crash handler would report the expected abort as a failure.
        std::signal(SIGABRT, SIG_DFL);
        dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        fn();
        _exit(0);
    }
    close(fds[1]);
    DeathResult result;
    char buf[512];
    ssize_t got;
    while ((got = read(fds[0], buf, sizeof buf)) > 0)
        result.err.append(buf, static_cast<size_t>(got));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.aborted = WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT;
    return result;
}

} // namespace

TEST_CASE("progress: new node, complete and reset")
{
    auto p = std::make_shared<vx::progress>();
    CHECK(p->GetPercentComplete() == 0.0);
    CHECK_FALSE(p->IsComplete());
    CHECK_FALSE(p->IsKilled());
    CHECK(p->GetMessage().empty());
    CHECK_FALSE(p->HasChildren());

    p->SetComplete();
    CHECK(p->GetPercentComplete() == 1.0);
    CHECK(p->IsComplete());

    p->Kill();
    p->Reset();
    CHECK(p->GetPercentComplete() == 0.0);
    CHECK_FALSE(p->IsKilled());
    CHECK_FALSE(p->IsComplete());

    p->Reset(3, L"Roughing");
    CHECK(p->GetMessage() == L"Roughing");
    CHECK(p->Step());
    CHECK(p->GetPercentComplete() == doctest::Approx(1.0 / 3));
}

TEST_CASE("progress: step operations")
{
    struct Case
    {
        const char* name;
        int64_t total;
        std::function<bool(vx::progress&)> steps;
        double fraction;
    };
    // clang-format off
    const Case cases[] = {
        {"five steps of four stop at four", 4, [](vx::progress& p) { bool r = true; for (int i = 0; i < 5; ++i) r = p.Step(); return r; }, 1.0},
        {"Step(n) is clamped at the total", 4, [](vx::progress& p) { return p.Step(3) && p.Step(3); },     1.0},
        {"negative Step(n) goes below zero", 4, [](vx::progress& p) { return p.Step(-2); },                -0.5},
        {"SetStep is clamped at the total", 8, [](vx::progress& p) { return p.SetStep(100); },             1.0},
        {"SetStep sets the step",           8, [](vx::progress& p) { return p.SetStep(2); },               0.25},
        {"percent then step",               8, [](vx::progress& p) { return p.SetPercentComplete(0.3) && p.Step(); }, 3.0 / 8},
        {"percent sets the step to total",  8, [](vx::progress& p) { return p.SetPercentComplete(1 + 5e-9) && p.Step(-1); }, 7.0 / 8},
        {"percent below zero is kept",      8, [](vx::progress& p) { return p.SetPercentComplete(-0.5); }, -0.5},
        {"percent far below zero",          8, [](vx::progress& p) { return p.SetPercentComplete(-1e300); }, -1e300},
        {"no steps reads done, not NaN",    0, [](vx::progress& p) { return p.Step(); },                   1.0},
        {"SetComplete sets the step",       5, [](vx::progress& p) { p.SetComplete(); return p.Step(-1); }, 4.0 / 5},
    };
    // clang-format on
    for (const auto& c : cases) {
        CAPTURE(std::string(c.name));
        vx::progress p;
        p.Reset(c.total);
        CHECK(c.steps(p));
        CHECK(p.GetPercentComplete() == doctest::Approx(c.fraction));
    }

    vx::progress exact;
    exact.SetPercentComplete(1 + 5e-9);
    CHECK(exact.GetPercentComplete() == 1.0);
}

TEST_CASE("progress: parent reports the plain mean of its children")
{
    vx::progress root;
    root.SetChildCount(4);
    REQUIRE(root.GetChildCount() == 4);
    root.GetChild(1)->Reset(1000);
    root.GetChild(1)->SetComplete();
    root.GetChild(2)->SetPercentComplete(0.5);
    CHECK(root.GetPercentComplete() == doctest::Approx(0.375));

    root.MarkComplete();
    CHECK(root.GetPercentComplete() == 1.0);
    CHECK(root.GetChild(2)->GetPercentComplete() == 0.5);
    CHECK(root.GetChild(0)->GetPercentComplete() == 0.0);

    // Adding a child takes back the parent's own mark.
    root.AddChild()->SetComplete();
    CHECK(root.GetChildCount() == 5);
    CHECK(root.GetPercentComplete() == doctest::Approx(2.5 / 5));

    // Grandchildren weigh through their parent only.
    auto stage = root.GetChild(0);
    stage->SetChildCount(2);
    stage->GetChild(0)->SetComplete();
    CHECK(root.GetPercentComplete() == doctest::Approx(3.0 / 5));

    root.SetChildCount(0);
    CHECK_FALSE(root.HasChildren());
    CHECK(root.GetPercentComplete() == 0.0);
}

TEST_CASE("progress: child selection")
{
    vx::progress root;
    root.SetChildCount(3);
    auto third = root.GetChild(2);
    CHECK(root.GetChild(7).get() == third.get());
    CHECK(root.GetChild(int64_t(0)).get() != third.get());

    CHECK(root.GetChild(size_t(1), L"Finishing").get() == root.GetChild(1).get());
    CHECK(root.GetChild(1)->GetMessage() == L"Finishing");
    root.SetChildMessage(99, L"Last");
    CHECK(third->GetMessage() == L"Last");

    // A dropped child stays usable for whoever holds it but is no longer read or killed.
    root.SetChildCount(1);
    third->SetComplete();
    CHECK(root.GetPercentComplete() == 0.0);
    root.Kill();
    CHECK_FALSE(third->IsKilled());
}

TEST_CASE("progress: broken preconditions end the process")
{
    struct Case
    {
        const char* text;
        std::function<void()> fn;
    };
    const Case cases[] = {
        {"!children_.empty()", [] { vx::progress().GetChild(0); }},
        {"!children_.empty()", [] { vx::progress().SetChildMessage(0, L"x"); }},
        {"v <= 1+EPSILON", [] { vx::progress().SetPercentComplete(1.1); }},
        {"v <= 1+EPSILON", [] { vx::progress().SetPercentComplete(std::nan("")); }},
        {"index < children_.size()",
         [] {
             vx::progress p;
             p.SetChildCount(2);
             p.GetChild(size_t(2), L"x");
         }},
    };
    for (const auto& c : cases) {
        CAPTURE(std::string(c.text));
        auto r = RunExpectingAbort(c.fn);
        CAPTURE(r.err);
        CHECK(r.aborted);
        CHECK(r.err.find(c.text) != std::string::npos);
    }
}

TEST_CASE("progress: Kill marks the subtree and its flags")
{
    auto root = std::make_shared<vx::progress>();
    root->SetChildCount(2);
    auto a = root->GetChild(0);
    a->SetChildCount(2);
    auto leaf = a->GetChild(1);
    auto rootFlag = root->GetKillFlag();
    auto leafFlag = leaf->GetKillFlag();
    auto otherFlag = root->GetChild(1)->GetKillFlag();
    CHECK_FALSE(leafFlag->killed);
    leafFlag->ThrowIfKilled();

    leaf->SetPercentComplete(0.25);
    root->Kill();
    for (auto node : {root, a, leaf, a->GetChild(0), root->GetChild(1)})
        CHECK(node->IsKilled());
    for (auto flag : {rootFlag, leafFlag, otherFlag})
        CHECK(flag->killed);
    CHECK_THROWS_AS(leafFlag->ThrowIfKilled(), vx::progress_exception);
    CHECK_THROWS_AS(leaf->ThrowIfKilled(), vx::progress_exception);
    CHECK(root->IsComplete());
    CHECK(leaf->GetPercentComplete() == 0.25);

    // Progress is still recorded on a killed node, and every step answers false.
    CHECK_FALSE(leaf->Step());
    CHECK_FALSE(leaf->SetStep(1));
    CHECK_FALSE(leaf->SetPercentComplete(0.5));
    CHECK(leaf->GetPercentComplete() == 0.5);

    // Children and flags made after the Kill report it too.
    CHECK(root->AddChild()->IsKilled());
    CHECK(leaf->GetKillFlag()->killed);

    root->Reset();
    CHECK_FALSE(root->IsKilled());
    auto fresh = root->GetKillFlag();
    CHECK_FALSE(fresh->killed);
    rootFlag->killed = false;
    root->Kill();
    CHECK(fresh->killed);
    CHECK_FALSE(rootFlag->killed); // dropped by the Reset
}

TEST_CASE("progress: ResetKeepingKill puts back a pending cancel")
{
    SUBCASE("a live node is reset and stays live")
    {
        vx::progress p;
        p.SetPercentComplete(0.5);
        CHECK_FALSE(vx::ResetKeepingKill(p, 4));
        CHECK_FALSE(p.IsKilled());
        CHECK(p.GetPercentComplete() == 0.0);
        CHECK(p.Step());
        CHECK(p.GetPercentComplete() == doctest::Approx(0.25));
    }
    SUBCASE("a kill before the reset survives it")
    {
        auto parent = std::make_shared<vx::progress>();
        parent->SetChildCount(1);
        auto node = parent->GetChild(0);
        node->SetChildCount(2);
        // The cancel comes from above, as the showing thread sends it.
        parent->Kill();
        CHECK(vx::ResetKeepingKill(*node, 4));
        CHECK(node->IsKilled());
        CHECK_FALSE(node->HasChildren()); // the reset itself still happened
        CHECK_FALSE(node->Step());
        CHECK(node->GetKillFlag()->killed);
        CHECK(node->AddChild()->IsKilled());
    }
}

TEST_CASE("progress: messages handed out with the fraction")
{
    vx::progress root;
    root.SetMessage(L"Job");
    root.SetChildCount(3);
    auto first = root.GetChild(0);
    auto second = root.GetChild(1);
    auto third = root.GetChild(2);

    // A child shares the parent's text until it sets its own.
    CHECK(first->GetMessage() == L"Job");
    root.SetMessage(L"Renamed");
    CHECK(first->GetMessage() == L"Job");
    second->SetMessage(L"Pocket");
    third->SetMessage(L"Profile");

    // Fresh leaves have moved (last reported -1); the last of them in child order wins.
    std::shared_ptr<std::wstring> message;
    root.GetPercentComplete(message);
    REQUIRE(bool(message));
    CHECK(*message == L"Profile");

    auto passed = std::make_shared<std::wstring>(L"unchanged");
    message = passed;
    root.GetPercentComplete(message);
    CHECK(message.get() == passed.get());

    second->Step();
    root.GetPercentComplete(message);
    CHECK(*message == L"Pocket");

    // A reading without the message consumes the change as well.
    first->SetPercentComplete(0.5);
    root.GetPercentComplete();
    message = passed;
    root.GetPercentComplete(message);
    CHECK(message.get() == passed.get());

    // A moved leaf without a message hands out null.
    vx::progress bare;
    message = passed;
    bare.GetPercentComplete(message);
    CHECK(message.get() == nullptr);

    CHECK(root.AddChild(L"Own")->GetMessage() == L"Own");
}

TEST_CASE("progress: activity of the subtree")
{
    vx::progress root;
    root.SetChildCount(2);
    auto leaf = root.GetChild(1);
    auto flag = leaf->GetKillFlag();
    CHECK_FALSE(root.TakeActivity());

    struct Case
    {
        const char* name;
        std::function<void()> touch;
        bool active;
    };
    const Case cases[] = {
        {"Step", [&] { leaf->Step(); }, true},
        {"IsKilled", [&] { leaf->IsKilled(); }, true},
        {"SetComplete", [&] { leaf->SetComplete(); }, true},
        {"flag ThrowIfKilled", [&] { flag->ThrowIfKilled(); }, true},
        {"SetPercentComplete does not count", [&] { leaf->SetPercentComplete(0.5); }, false},
        {"MarkComplete does not count", [&] { leaf->MarkComplete(); }, false},
        {"reading does not count", [&] { root.GetPercentComplete(); }, false},
    };
    for (const auto& c : cases) {
        CAPTURE(std::string(c.name));
        c.touch();
        CHECK(root.TakeActivity() == c.active);
        CHECK_FALSE(root.TakeActivity());
    }
}

TEST_CASE("progress: workers step children while another thread reads and cancels")
{
    constexpr int kWorkers = 4;
    auto root = std::make_shared<vx::progress>();
    root->Reset(1, L"Toolpaths");
    root->SetChildCount(kWorkers);
    for (int w = 0; w < kWorkers; ++w)
        root->GetChild(w)->Reset(int64_t(1) << 40);

    std::atomic<int> stoppedByKill{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            auto node = root->GetChild(w);
            auto flag = node->GetKillFlag();
            // Bounded so that a broken Kill fails the test instead of hanging it.
            for (int i = 0; i < 50'000'000; ++i) {
                bool alive = (w % 2 == 0) ? node->Step() : !flag->killed.load();
                if (i % 64 == 0)
                    node->SetMessage(L"step " + std::to_wstring(i));
                if (!alive || node->IsKilled()) {
                    ++stoppedByKill;
                    return;
                }
            }
        });
    }

    // A message may come from a worker that does not step, before any stepping one has run:
    // wait for both.
    std::shared_ptr<std::wstring> message;
    CHECK(WaitFor([&] {
        root->TakeActivity();
        root->GetPercentComplete(message);
        return message && message->rfind(L"step", 0) == 0 && root->GetPercentComplete() > 0;
    }));
    root->Kill();
    for (auto& t : workers)
        t.join();
    CHECK(stoppedByKill == kWorkers);
    CHECK(root->IsComplete());
}

namespace {

// A watchdog clock the test steps: each tick waits until the test grants it, and Advance returns
// once the watchdog has used the ticks granted and looked at the tree after the last one (or ended).
class StepClock : public vx::WatchdogClock
{
public:
    void Wait(std::chrono::milliseconds) override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ++waits_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return granted_ > used_; });
        ++used_;
    }
    void Advance(int ticks)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        granted_ += ticks;
        changed_.notify_all();
        changed_.wait(lock, [&] { return ended_ || waits_ > granted_; });
    }
    // Called by the watchdog's thread once ProgressWatcher returned.
    void End()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }
    bool Ended()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return ended_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int64_t waits_ = 0;
    int64_t granted_ = 0;
    int64_t used_ = 0;
    bool ended_ = false;
};

} // namespace

TEST_CASE("progress: watchdog reports a stalled computation")
{
    CapturedLog log;
    auto node = std::make_shared<vx::progress>();
    node->SetMessage(L"Relief");
    StepClock clock;
    std::thread watcher([&] {
        vx::ProgressWatcher(node, 200, clock);
        clock.End();
    });
    const std::string stalled = "Progress watcher for Relief stalled";
    // Ten looks to an interval, the first before any tick: nothing until the ninth tick.
    clock.Advance(8);
    CHECK(log.Count(stalled) == 0);
    clock.Advance(1);
    CHECK(log.Count(stalled) == 1);
    // The prefix alone already fills the 15 bytes Linux allows.
    CHECK(ThreadName(watcher.native_handle()) == "ProgressWatcher");
    // Every further untouched interval of ten ticks says it again.
    clock.Advance(9);
    CHECK(log.Count(stalled) == 1);
    clock.Advance(1);
    CHECK(log.Count(stalled) == 2);
    node->Kill();
    clock.Advance(1);
    CHECK(clock.Ended());
    watcher.join();
}

TEST_CASE("progress: watchdog stays quiet while the subtree is touched")
{
    CapturedLog log;
    auto root = std::make_shared<vx::progress>();
    root->Reset(1, L"Busy");
    root->SetChildCount(2);
    auto leaf = root->GetChild(1);
    leaf->Reset(int64_t(1) << 40);
    auto flag = leaf->GetKillFlag();
    root->TakeActivity();

    StepClock clock;
    std::thread watcher([&] {
        vx::ProgressWatcher(root, 200, clock);
        clock.End();
    });
    clock.Advance(0);
    // Three intervals, each touched once in its middle: by a step, by the kill flag of an inner
    // loop, by a step again.
    for (int window = 0; window < 3; ++window) {
        CAPTURE(window);
        clock.Advance(5);
        if (window == 1)
            flag->ThrowIfKilled();
        else
            leaf->Step();
        clock.Advance(5);
        CHECK_FALSE(log.Contains("stalled"));
    }
    // The other side: an interval without a touch is reported.
    clock.Advance(10);
    CHECK(log.Count("Progress watcher for Busy stalled") == 1);
    CHECK_FALSE(clock.Ended());

    root->MarkComplete();
    clock.Advance(1);
    CHECK(clock.Ended());
    watcher.join();
}

TEST_CASE("progress: watchdog leaves the showing thread's readings alone")
{
    auto root = std::make_shared<vx::progress>();
    root->SetChildCount(1);
    auto leaf = root->GetChild(0);
    leaf->SetMessage(L"Shown");
    std::thread watcher([&] { vx::ProgressWatcher(root, 10); });
    leaf->SetComplete();
    watcher.join();
    // The watchdog saw the leaf at 1 and stopped; the move is still there for the showing thread.
    std::shared_ptr<std::wstring> message;
    CHECK(root->GetPercentComplete(message) == 1.0);
    REQUIRE(bool(message));
    CHECK(*message == L"Shown");
}

TEST_CASE("progress: watchdog ends when the node is released")
{
    auto node = std::make_shared<vx::progress>();
    std::atomic<bool> done{false};
    std::thread watcher([&, weak = std::weak_ptr<vx::progress>(node)] {
        vx::ProgressWatcher(weak, 10);
        done = true;
    });
    node.reset();
    CHECK(WaitFor([&] { return done.load(); }));
    watcher.join();
}

#pragma once
// Progress and cancellation for long computations. A computation gets a node by shared pointer,
// divides its work into child nodes and reports fractions; the showing thread reads the root and
// cancels through Kill, which the computation sees at its next check.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vx {

// Thrown by ThrowIfKilled, for code that prefers to unwind out of a cancelled computation.
class progress_exception : public std::exception
{};

// A cancel flag for inner loops that do not hold the node. Set when the node that handed it out,
// or any ancestor of it, is killed.
struct kill_flag_t
{
    std::atomic<bool> killed{false};
    std::atomic<bool> active{false};

    void ThrowIfKilled();
    bool TakeActivity() { return active.exchange(false, std::memory_order_relaxed); }
};

class WatchdogClock;

class progress
{
public:
    // How far above 1 SetPercentComplete accepts a value.
    static constexpr double EPSILON = 1e-8;

    progress();
    progress(const progress&) = delete;
    progress& operator=(const progress&) = delete;

    void Reset(int64_t totalSteps);
    void Reset(int64_t totalSteps, const std::wstring& message);
    void Reset() { Reset(1); }

    void SetMessage(const std::wstring& text);
    std::wstring GetMessage() const;

    void SetChildCount(int64_t n);
    std::shared_ptr<progress> AddChild();
    std::shared_ptr<progress> AddChild(const std::wstring& text);
    // Indices at or past the end give the last child. The node must have children.
    std::shared_ptr<progress> GetChild(int64_t index);
    // Sets the message of the child at index, which must exist, and returns it.
    std::shared_ptr<progress> GetChild(size_t index, const std::wstring& text);
    void SetChildMessage(int64_t index, const std::wstring& text);
    size_t GetChildCount() const { return child_count_.load(std::memory_order_relaxed); }
    bool HasChildren() const { return GetChildCount() > 0; }

    // The step operations record progress even on a killed node; they answer false once killed.
    bool Step();
    bool Step(int n);
    bool SetStep(int64_t n);
    void SetComplete();
    void MarkComplete() { fraction_.store(1.0, std::memory_order_relaxed); }
    bool SetPercentComplete(double v);

    // A leaf's own fraction, or the plain mean of the children.
    double GetPercentComplete();
    // The same; message receives the message of the last leaf (depth first) whose fraction moved
    // since its previous reading, and is left as passed when none moved.
    double GetPercentComplete(std::shared_ptr<std::wstring>& message);
    // True once killed, otherwise when the fraction reached 1.
    bool IsComplete();

    void Kill();
    bool IsKilled()
    {
        active_.store(true, std::memory_order_relaxed);
        return killed_.load(std::memory_order_relaxed);
    }
    void ThrowIfKilled();
    std::shared_ptr<kill_flag_t> GetKillFlag();
    // Whether anything in the subtree (nodes and their kill flags) was touched since the previous
    // call; clears the marks.
    bool TakeActivity();

private:
    friend void ProgressWatcher(std::weak_ptr<progress> node, int intervalMs, WatchdogClock& clock);

    progress(bool killed, std::shared_ptr<std::wstring> message);
    std::shared_ptr<progress> MakeChild(std::shared_ptr<std::wstring> message);
    std::shared_ptr<progress> PickChild(int64_t index);
    // consume: record the reading in last_reported_ (the showing thread); the watchdog only peeks.
    double Fraction(std::shared_ptr<std::wstring>* message, bool consume);
    // Under value_mutex_.
    bool StoreStep(int64_t step);

    std::vector<std::shared_ptr<progress>> children_;
    std::vector<std::shared_ptr<kill_flag_t>> kill_flags_;
    std::atomic<bool> killed_{false};
    // Read and replaced with the atomic shared_ptr functions: the showing thread copies it while
    // the computing thread swaps in a new text.
    std::shared_ptr<std::wstring> message_;
    mutable std::mutex tree_mutex_;
    std::atomic<double> fraction_{0.0};
    std::atomic<double> last_reported_{-1.0};
    std::atomic<bool> active_{false};
    std::mutex value_mutex_;
    int64_t total_steps_ = 1;
    int64_t current_step_ = 0;
    // children_.size(), readable without tree_mutex_ so that reading a leaf takes no lock.
    std::atomic<size_t> child_count_{0};
};

// Resets the node to `steps` without losing a cancel: Reset clears the killed mark, so a kill that
// was pending, or lands while the reset runs, is put back. Returns whether the node was killed.
bool ResetKeepingKill(progress& node, int64_t steps);

// Where the watchdog's time comes from: it looks at the tree, then waits one tick, ten ticks to an
// interval. The default sleeps; tests pass one that they step themselves.
class WatchdogClock
{
public:
    virtual ~WatchdogClock() = default;
    virtual void Wait(std::chrono::milliseconds tick) = 0;
};

// Watchdog: runs on the calling thread until the node is gone, killed or complete, and logs
// "Progress watcher for <message> stalled" for every interval in which nothing in the subtree
// was touched.
void ProgressWatcher(std::weak_ptr<progress> node, int intervalMs);
void ProgressWatcher(std::weak_ptr<progress> node, int intervalMs, WatchdogClock& clock);

} // namespace vx

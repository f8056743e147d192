/*
 * Tracks long work as a tree of nodes that working threads advance while others read the result. A
 * leaf reports its own fraction; a node with children reports the plain mean of theirs, unless it
 * was itself set complete. Kill runs down through children and kill flags, and the work learns of
 * it from a step call returning false or from ThrowIfKilled. One mutex guards a node's children
 * and flags, another its step values, while fractions and marks are relaxed atomics.
 * ProgressWatcher polls a node and logs a line when its tree shows no activity.
 */
#include "base/threads/progress.h"
#include "base/require.h"

#include "base/logging.h"
#include "base/str.h"
#include "base/threads/threadname.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace vx {

void kill_flag_t::ThrowIfKilled()
{
    if (killed.load(std::memory_order_relaxed))
        throw progress_exception();
    // Passing the check counts as a sign of life: progress::TakeActivity asks the flags as well as
    // the child nodes.
    active.store(true, std::memory_order_relaxed);
}

progress::progress() = default;

// A child takes over its parent's killed state, so work started under a cancelled node stops at
// its first check.
progress::progress(bool killed, std::shared_ptr<std::wstring> message)
    : killed_(killed), message_(std::move(message))
{}

void progress::Reset(int64_t totalSteps)
{
    // Both locks are held so that no step or change of children lands halfway through the reset.
    std::lock_guard<std::mutex> tree(tree_mutex_);
    std::lock_guard<std::mutex> value(value_mutex_);
    total_steps_ = totalSteps;
    current_step_ = 0;
    killed_.store(false, std::memory_order_relaxed);
    fraction_.store(0.0, std::memory_order_relaxed);
    // Differs from the 0.0 just stored, so the next consuming read sees a change and delivers the
    // message.
    last_reported_.store(-1.0, std::memory_order_relaxed);
    children_.clear();
    child_count_.store(0, std::memory_order_relaxed);
    // Flags handed out earlier are let go, and a later Kill no longer reaches them.
    kill_flags_.clear();
}

void progress::Reset(int64_t totalSteps, const std::wstring& message)
{
    Reset(totalSteps);
    SetMessage(message);
}

void progress::SetMessage(const std::wstring& text)
{
    // Swaps in a new string instead of editing the old one, so a reader holding the old pointer
    // still sees unchanged text. Children that share the old message keep it.
    std::atomic_store(&message_, std::make_shared<std::wstring>(text));
}

std::wstring progress::GetMessage() const
{
    auto message = std::atomic_load(&message_);
    return message ? *message : std::wstring();
}

std::shared_ptr<progress> progress::MakeChild(std::shared_ptr<std::wstring> message)
{
    // Not make_shared: the constructor is private.
    return std::shared_ptr<progress>(
        new progress(killed_.load(std::memory_order_relaxed), std::move(message)));
}

void progress::SetChildCount(int64_t n)
{
    // Kill takes the same lock, so a new child either copies the killed state or is already in the
    // list that Kill walks. The same holds in AddChild.
    std::lock_guard<std::mutex> tree(tree_mutex_);
    // A fraction of 1.0 left from before would make Fraction report completion without asking the
    // children.
    fraction_.store(0.0, std::memory_order_relaxed);
    children_.clear();
    auto message = std::atomic_load(&message_);
    for (int64_t i = 0; i < n; ++i)
        children_.push_back(MakeChild(message));
    child_count_.store(children_.size(), std::memory_order_relaxed);
}

std::shared_ptr<progress> progress::AddChild()
{
    std::lock_guard<std::mutex> tree(tree_mutex_);
    fraction_.store(0.0, std::memory_order_relaxed);
    // The mean falls when a child joins late: two finished children and a new one give 2/3.
    children_.push_back(MakeChild(std::atomic_load(&message_)));
    child_count_.store(children_.size(), std::memory_order_relaxed);
    return children_.back();
}

std::shared_ptr<progress> progress::AddChild(const std::wstring& text)
{
    std::lock_guard<std::mutex> tree(tree_mutex_);
    fraction_.store(0.0, std::memory_order_relaxed);
    children_.push_back(MakeChild(std::make_shared<std::wstring>(text)));
    child_count_.store(children_.size(), std::memory_order_relaxed);
    return children_.back();
}

// The caller must hold tree_mutex_. Out-of-range indexes are clamped: with three children, -1
// picks the first and 7 the last.
std::shared_ptr<progress> progress::PickChild(int64_t index)
{
    VX_REQUIRE(!children_.empty(), "!children_.empty()");
    if (index < 0)
        index = 0;
    auto last = static_cast<int64_t>(children_.size()) - 1;
    return children_[static_cast<size_t>(std::min(index, last))];
}

std::shared_ptr<progress> progress::GetChild(int64_t index)
{
    std::lock_guard<std::mutex> tree(tree_mutex_);
    return PickChild(index);
}

std::shared_ptr<progress> progress::GetChild(size_t index, const std::wstring& text)
{
    std::lock_guard<std::mutex> tree(tree_mutex_);
    VX_REQUIRE(index < children_.size(), "index < children_.size()");
    children_[index]->SetMessage(text);
    return children_[index];
}

void progress::SetChildMessage(int64_t index, const std::wstring& text)
{
    std::shared_ptr<progress> child;
    {
        // The shared pointer is copied under the lock, so the child stays alive for SetMessage
        // even if the list is cleared in between.
        std::lock_guard<std::mutex> tree(tree_mutex_);
        child = PickChild(index);
    }
    child->SetMessage(text);
}

// The caller must hold value_mutex_. The step is stored even on a killed node; the false result is
// what tells the caller to stop.
bool progress::StoreStep(int64_t step)
{
    active_.store(true, std::memory_order_relaxed);
    current_step_ = step;
    // A node reset to no steps has nothing left to do; 0 / 0 would put a NaN into every mean above.
    double fraction =
        total_steps_ > 0 ? static_cast<double>(current_step_) / static_cast<double>(total_steps_) : 1.0;
    fraction_.store(fraction, std::memory_order_relaxed);
    return !killed_.load(std::memory_order_relaxed);
}

bool progress::Step()
{
    std::lock_guard<std::mutex> value(value_mutex_);
    return StoreStep(current_step_ < total_steps_ ? current_step_ + 1 : current_step_);
}

bool progress::Step(int n)
{
    std::lock_guard<std::mutex> value(value_mutex_);
    // Stops at the total: 8 of 10 plus 5 gives 10.
    return StoreStep(std::min(current_step_ + n, total_steps_));
}

bool progress::SetStep(int64_t n)
{
    std::lock_guard<std::mutex> value(value_mutex_);
    return StoreStep(std::min(n, total_steps_));
}

void progress::SetComplete()
{
    std::lock_guard<std::mutex> value(value_mutex_);
    active_.store(true, std::memory_order_relaxed);
    // On a node with children this overrides their mean, because Fraction returns 1.0 before it
    // looks at them.
    fraction_.store(1.0, std::memory_order_relaxed);
    current_step_ = total_steps_;
}

bool progress::SetPercentComplete(double v)
{
    // v is a fraction from 0 to 1, not a percentage. A slight excess from rounding is let through
    // and clamped below.
    VX_REQUIRE(v <= 1 + EPSILON, "v <= 1+EPSILON");
    std::lock_guard<std::mutex> value(value_mutex_);
    if (v > 1)
        v = 1;
    fraction_.store(v, std::memory_order_relaxed);
    // Clamped before the conversion: a huge negative fraction must not overflow the step.
    double step = static_cast<double>(total_steps_) * v;
    constexpr double kLimit = 9.2e18;
    // Truncates toward zero: 7 steps at 0.5 give step 3.
    current_step_ = static_cast<int64_t>(std::max(-kLimit, std::min(kLimit, step)));
    return !killed_.load(std::memory_order_relaxed);
}

// Recurses with each parent's tree lock held, so children at 1.0, 0.5 and 0 give 0.5. With consume
// set, each leaf that moved since its last report writes its text to message, and the last such
// leaf in child order wins.
double progress::Fraction(std::shared_ptr<std::wstring>* message, bool consume)
{
    if (child_count_.load(std::memory_order_relaxed) > 0) {
        if (fraction_.load(std::memory_order_relaxed) >= 1.0)
            return 1.0;
        std::lock_guard<std::mutex> tree(tree_mutex_);
        // The children may have been dropped since the count was read; then this is a leaf again.
        if (!children_.empty()) {
            double sum = 0;
            for (const auto& child : children_)
                sum += child->Fraction(message, consume);
            return sum / static_cast<double>(children_.size());
        }
    }
    double fraction = fraction_.load(std::memory_order_relaxed);
    // A peek ends here, leaving last_reported_ and message as they were.
    if (!consume)
        return fraction;
    double last = last_reported_.load(std::memory_order_relaxed);
    // Written as a negated equality so that a NaN on either side counts as moved.
    if (message && !(last == fraction))
        *message = std::atomic_load(&message_);
    last_reported_.store(fraction, std::memory_order_relaxed);
    return fraction;
}

double progress::GetPercentComplete()
{
    // Consumes although no text is returned: a later call that wants the message gets it only from
    // leaves that have moved since.
    return Fraction(nullptr, true);
}

double progress::GetPercentComplete(std::shared_ptr<std::wstring>& message)
{
    return Fraction(&message, true);
}

bool progress::IsComplete()
{
    // A killed node counts as complete, so a loop waiting for the end also finishes after a
    // cancel.
    if (killed_.load(std::memory_order_relaxed))
        return true;
    return GetPercentComplete() >= 1.0;
}

// Locks run from parent to child, the same direction as in Fraction and TakeActivity, so these
// walks cannot block each other crosswise.
void progress::Kill()
{
    std::lock_guard<std::mutex> tree(tree_mutex_);
    killed_.store(true, std::memory_order_relaxed);
    for (const auto& child : children_)
        child->Kill();
    for (const auto& flag : kill_flags_)
        flag->killed.store(true, std::memory_order_relaxed);
}

void progress::ThrowIfKilled()
{
    if (killed_.load(std::memory_order_relaxed))
        throw progress_exception();
    active_.store(true, std::memory_order_relaxed);
}

std::shared_ptr<kill_flag_t> progress::GetKillFlag()
{
    std::lock_guard<std::mutex> tree(tree_mutex_);
    auto flag = std::make_shared<kill_flag_t>();
    // A flag handed out after the Kill must still report it, or an inner loop started after
    // the user cancelled would run to its end.
    flag->killed.store(killed_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    kill_flags_.push_back(flag);
    return flag;
}

bool progress::TakeActivity()
{
    // Reads and clears the mark in one step, so activity set at the same moment is not lost.
    bool active = active_.exchange(false, std::memory_order_relaxed);
    std::lock_guard<std::mutex> tree(tree_mutex_);
    // The call stands to the left of || so that each child's mark is cleared even when activity
    // was already found; the flags are handled the same way.
    for (const auto& child : children_)
        active = child->TakeActivity() || active;
    for (const auto& flag : kill_flags_)
        active = flag->TakeActivity() || active;
    return active;
}

namespace {

class SleepingClock : public WatchdogClock
{
public:
    void Wait(std::chrono::milliseconds tick) override { std::this_thread::sleep_for(tick); }
};

} // namespace

void ProgressWatcher(std::weak_ptr<progress> node, int intervalMs)
{
    // The clock lives in this frame, which works because the call below returns only when the
    // watch is over.
    SleepingClock clock;
    ProgressWatcher(std::move(node), intervalMs, clock);
}

void ProgressWatcher(std::weak_ptr<progress> node, int intervalMs, WatchdogClock& clock)
{
    // An interval is cut into ten ticks, so the end of the work is noticed within a tick: 1000 ms
    // gives 100 ms, and anything below 20 ms gives 1 ms.
    const auto tick = std::chrono::milliseconds(std::max(intervalMs, 10) / 10);
    std::string name = "ProgressWatcher ";
    if (auto p = node.lock())
        name += ToUTF8(p->GetMessage());
    ScopedThreadName named(name);

    int i = 0;
    bool active = false;
    for (;;) {
        {
            // The strong reference ends with this inner block, before the wait, so the watcher
            // does not keep the node alive while it sleeps.
            auto p = node.lock();
            // Peeks without marking the node active or consuming what the showing thread has
            // not read yet.
            if (!p || p->killed_.load(std::memory_order_relaxed) || p->Fraction(nullptr, false) >= 1.0)
                break;
            // Once activity is seen, marks are left alone until the next window, where they still
            // count.
            if (!active)
                active = p->TakeActivity();
            // i runs from 0 to 9, so every tenth look closes a window and judges it.
            if (i >= 9) {
                i = 0;
                if (!active)
                    LogInfo("Progress watcher for " + ToUTF8(p->GetMessage()) + " stalled");
                active = false;
            } else {
                ++i;
            }
        }
        clock.Wait(tick);
    }
}

// Reset clears the killed state, so a cancel has to be carried across it by hand. Returns true
// when the node was killed and the caller should not start the work.
bool ResetKeepingKill(progress& node, int64_t steps)
{
    // The flag is taken before the reset, so a kill between the look and the reset still lands
    // on it.
    const std::shared_ptr<kill_flag_t> pending = node.GetKillFlag();
    const bool killedBefore = node.IsKilled();
    node.Reset(steps);
    const bool killed = killedBefore || pending->killed.load(std::memory_order_relaxed);
    // Set again only after the reset; children added later then inherit it.
    if (killed)
        node.Kill();
    return killed;
}

} // namespace vx

#pragma once
// The state machine under every toolpath kind's calculation: the valid, running and pending
// flags, the progress object of the latest run, a generation that every invalidation and every
// cancel of a running calculation moves on, publishing a result only while its run is still
// current, and the pool job that runs a calculation on a worker and hands its end back to the
// GUI thread. Each kind owns one and keeps its own timer, slots, signals and locks; the lock it
// hands in guards the progress object and makes a publish and an invalidation exclude each other.

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QTimer;

namespace vx {
class progress;
class ThreadPool;
} // namespace vx

class BackgroundCalculation
{
public:
    enum class Start
    {
        // Already running: nothing changed.
        Refused,
        // Valid and not forced: nothing changed.
        AlreadyValid,
        // Valid and running are set; the caller prepares a run.
        Go
    };
    // One calculation: its progress object and the generation it belongs to.
    struct Run
    {
        std::shared_ptr<vx::progress> progress;
        std::uint64_t generation = 0;
    };

    // lock is the kind's; it must outlive this object and is never held when a call starts here.
    explicit BackgroundCalculation(std::mutex& lock);
    BackgroundCalculation(const BackgroundCalculation&) = delete;
    BackgroundCalculation& operator=(const BackgroundCalculation&) = delete;

    bool isValid() const { return m_valid.load(); }
    bool isRunning() const { return m_running.load(); }
    bool isPending() const { return m_pending.load(); }
    std::uint64_t generation() const { return m_generation.load(); }
    // The progress object of the latest run; null before the first unless the kind gave one.
    std::shared_ptr<vx::progress> progress() const;
    // Makes node the current progress object without starting a run.
    void setProgress(std::shared_ptr<vx::progress> node);

    // Claims running first, so a second start is refused whatever else holds; then valid.
    Start begin(bool force);
    // A fresh progress object carrying message, made current, for the present generation.
    Run newRun(const std::wstring& message = std::wstring());
    // A started calculation that will not run: running goes, and valid unless keepValid.
    void abandon(bool keepValid);
    // A queued job that never ran: running and valid go, so the next pass starts again.
    void unqueued();
    // Valid goes and the generation moves on, then the current run is killed outside the lock.
    void invalidate();
    // Kills a run that is not complete. A running calculation stops without a result, so the
    // toolpath also becomes invalid and the run stale: it is calculated again once enabled.
    void cancel();
    void setValid(bool value) { m_valid.store(value); }
    void setPending(bool value) { m_pending.store(value); }
    // Clears pending; true when it was set.
    bool takePending() { return m_pending.exchange(false); }
    // The end of a run on its own thread; pending set too when asked, in the same step.
    void finish(bool setPending = false);

    // True while run may publish: it was not killed and nothing invalidated it since it began.
    // The Locked forms expect the kind's lock held.
    bool isCurrent(const Run& run) const;
    bool isCurrentLocked(const Run& run) const;
    // Runs store under the lock when run is current, then sets pending. True when stored.
    template <class Store> bool publish(const Run& run, Store&& store)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return publishLocked(run, std::forward<Store>(store));
    }
    template <class Store> bool publishLocked(const Run& run, Store&& store)
    {
        if (!isCurrentLocked(run))
            return false;
        store();
        m_pending.store(true);
        return true;
    }

    // Queues work on the pool. The worker carries name while it runs; owner keeps the toolpath
    // alive until the job has ended. After work (which may throw; the throw is swallowed, the
    // kind reports its own failures) running is cleared, then done is posted to context's thread,
    // dropped when context is gone by then. Without an owner or a context nothing is queued; a
    // queue that no longer takes jobs clears running and valid and rethrows; both as unqueued.
    void runInPool(vx::ThreadPool& pool, std::shared_ptr<const void> owner, QObject* context,
                   const QString& name, std::function<void()> work, std::function<void()> done);
    // Called on the worker before each later run's work, with nothing locked: a test holds a run
    // there, so that it can act on a calculation that is certainly still running.
    void setWorkerGate(std::function<void()> gate);

private:
    // Runs the end calls the workers left, on the GUI thread.
    void deliverFinished();

    std::mutex& m_lock;
    // Started from a worker by its slot's name, so that the hand-over to the GUI thread goes
    // through Qt alone; what it carries waits in m_finished under the lock.
    QTimer* m_handoff = nullptr;
    std::vector<std::function<void()>> m_finished;
    std::function<void()> m_workerGate;
    std::shared_ptr<vx::progress> m_progress;
    std::atomic<bool> m_valid{false};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_pending{false};
    std::atomic<std::uint64_t> m_generation{0};
};

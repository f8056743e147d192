/*
 * Takes a calculation from claim to hand-back: begin claims it, newRun ties it to a progress
 * object and the present generation, runInPool does the work on a worker, and finish releases the
 * claim. An invalidation meanwhile advances the generation, so a late result no longer matches.
 * Finished callbacks wait in m_finished until a zero-interval timer runs them on its own thread.
 * The borrowed std::mutex is not recursive, so methods that lock it must be entered without it.
 */
#include "toolpaths/BackgroundCalculation.h"

#include "base/threads/ThreadPool.h"
#include "base/threads/progress.h"
#include "base/threads/threadname.h"

#include <QMetaObject>
#include <QTimer>

BackgroundCalculation::BackgroundCalculation(std::mutex& lock) : m_lock(lock) {}

std::shared_ptr<vx::progress> BackgroundCalculation::progress() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_progress;
}

void BackgroundCalculation::setProgress(std::shared_ptr<vx::progress> node)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_progress = std::move(node);
}

BackgroundCalculation::Start BackgroundCalculation::begin(bool force)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_running.exchange(true))
        return Start::Refused;
    // The exchange sets valid even for a forced start. When it was already set and nothing forces
    // a new run, only the claim on running has to be given back.
    if (m_valid.exchange(true) && !force) {
        m_running.store(false);
        return Start::AlreadyValid;
    }
    return Start::Go;
}

BackgroundCalculation::Run BackgroundCalculation::newRun(const std::wstring& message)
{
    Run run;
    run.progress = std::make_shared<vx::progress>();
    if (!message.empty())
        run.progress->SetMessage(message);
    // Progress and generation are taken in one locked step. An invalidation therefore falls either
    // before it, and the run gets the new number, or after it, and finds this progress object to
    // kill.
    std::lock_guard<std::mutex> guard(m_lock);
    m_progress = run.progress;
    run.generation = m_generation.load();
    return run;
}

void BackgroundCalculation::abandon(bool keepValid)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!keepValid)
        m_valid.store(false);
    m_running.store(false);
}

void BackgroundCalculation::unqueued()
{
    abandon(false);
}

void BackgroundCalculation::invalidate()
{
    std::shared_ptr<vx::progress> running;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_valid.store(false);
        // The number outlasts the kill: a run begun at generation 4 stays stale at 5 even if its
        // work had already ended.
        ++m_generation;
        running = m_progress;
    }
    if (running)
        running->Kill();
}

void BackgroundCalculation::cancel()
{
    std::shared_ptr<vx::progress> node = progress();
    if (!node || node->IsComplete())
        return;
    node->Kill();
    std::lock_guard<std::mutex> guard(m_lock);
    // Checked again under the lock, because the run may have finished since the kill; then valid
    // and generation stay as they are.
    if (m_running.load()) {
        ++m_generation;
        m_valid.store(false);
    }
}

void BackgroundCalculation::finish(bool setPending)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Pending goes up before running comes down, so a reader without the lock that sees the run
    // ended can already see its pending flag.
    if (setPending)
        m_pending.store(true);
    m_running.store(false);
}

bool BackgroundCalculation::isCurrent(const Run& run) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return isCurrentLocked(run);
}

bool BackgroundCalculation::isCurrentLocked(const Run& run) const
{
    if (run.progress && run.progress->IsKilled())
        return false;
    return run.generation == m_generation.load();
}

void BackgroundCalculation::runInPool(vx::ThreadPool& pool, std::shared_ptr<const void> owner,
                                      QObject* context, const QString& name, std::function<void()> work,
                                      std::function<void()> done)
{
    if (!owner || !context) {
        // Nothing would keep the toolpath alive for the job: it is not started.
        unqueued();
        return;
    }
    if (!m_handoff) {
        m_handoff = new QTimer(context);
        m_handoff->setSingleShot(true);
        m_handoff->setInterval(0);
        QObject::connect(m_handoff, &QTimer::timeout, context, [this] { deliverFinished(); });
    }
    QTimer* handoff = m_handoff;
    try {
        // owner keeps context (the toolpath) and this alive while the job runs; Qt drops the
        // posted call when context is deleted before it runs.
        pool.AddJob([this, owner, handoff, name, work, done] {
            {
                vx::ScopedThreadName named(name.toStdString());
                std::function<void()> gate;
                {
                    // Copied out so that the gate can block the worker without holding the lock.
                    std::lock_guard<std::mutex> guard(m_lock);
                    gate = m_workerGate;
                }
                try {
                    if (gate)
                        gate();
                    work();
                } catch (...) {
                    // The kind reports its failures on the job; nothing may escape into the pool.
                }
            }
            // Last on the worker: the next start may come as soon as running is clear.
            finish();
            {
                // The callback is stored before the timer start is posted, so deliverFinished
                // finds it. Several starts may merge into one timeout, which then delivers all
                // that wait.
                std::lock_guard<std::mutex> guard(m_lock);
                m_finished.push_back(done);
            }
            QMetaObject::invokeMethod(handoff, "start", Qt::QueuedConnection);
        });
    } catch (...) {
        unqueued();
        throw;
    }
}

void BackgroundCalculation::setWorkerGate(std::function<void()> gate)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_workerGate = std::move(gate);
}

void BackgroundCalculation::deliverFinished()
{
    std::vector<std::function<void()>> calls;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Swapped out so that a callback can start another run, which takes the same lock.
        calls.swap(m_finished);
    }
    for (const std::function<void()>& call : calls)
        call();
}

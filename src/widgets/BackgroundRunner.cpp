#include "widgets/BackgroundRunner.h"

#include <QMetaObject>

#include <utility>

BackgroundRunner::BackgroundRunner(std::function<void()> work, QObject* parent) : QObject(parent)
{
    m_thread = std::thread([this, work = std::move(work)] {
        std::exception_ptr failure;
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        {
            // Notified under the lock: a waiter that sees the end may free the condition at once.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_failure = failure;
            m_finished = true;
            m_ended.notify_all();
        }
        // By name, so that Qt makes and frees the queued call itself; dropped by Qt when the
        // runner is gone before the call is delivered.
        QMetaObject::invokeMethod(this, "finished", Qt::QueuedConnection);
    });
}

BackgroundRunner::~BackgroundRunner()
{
    m_thread.join();
}

bool BackgroundRunner::isFinished() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_finished;
}

void BackgroundRunner::wait()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_ended.wait(lock, [this] { return m_finished; });
}

std::exception_ptr BackgroundRunner::failure() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failure;
}

void BackgroundRunner::rethrowFailure()
{
    wait();
    if (std::exception_ptr failure = this->failure())
        std::rethrow_exception(failure);
}

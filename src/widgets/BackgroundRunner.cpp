#include "widgets/BackgroundRunner.h"

#include <QMetaObject>
#include <QThread>

#include <utility>

BackgroundRunner::BackgroundRunner(std::function<void()> work, QObject* parent) : QObject(parent)
{
    m_thread = QThread::create([this, work = std::move(work)] {
        std::exception_ptr failure;
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_failure = failure;
            m_finished = true;
        }
        m_ended.notify_all();
        // Dropped by Qt when the runner is gone before the call is delivered.
        QMetaObject::invokeMethod(
            this, [this] { emit finished(); }, Qt::QueuedConnection);
    });
    m_thread->start();
}

BackgroundRunner::~BackgroundRunner()
{
    m_thread->wait();
    delete m_thread;
}

bool BackgroundRunner::isFinished() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_finished;
}

void BackgroundRunner::wait()
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ended.wait(lock, [this] { return m_finished; });
    }
    m_thread->wait();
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

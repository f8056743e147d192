#pragma once
// The thread under BackgroundWait, the one way the GUI thread waits for work (nothing else drives
// it): the work starts at once on a thread of its own; its end is heard through the finished
// signal (in an event loop) or through wait (blocking on a condition, never polling); an exception
// that leaves the work is kept and handed back to the waiting thread.

#include <QObject>

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

class BackgroundRunner : public QObject
{
    Q_OBJECT
public:
    // Starts work on a new thread.
    explicit BackgroundRunner(std::function<void()> work, QObject* parent = nullptr);
    // Waits for the work: whatever it captured may live on the waiting thread's stack.
    ~BackgroundRunner() override;
    BackgroundRunner(const BackgroundRunner&) = delete;
    BackgroundRunner& operator=(const BackgroundRunner&) = delete;

    // True once the work has returned or thrown.
    bool isFinished() const;
    // Blocks until the work has returned or thrown.
    void wait();
    // What the work threw; null when it returned. Read after the end.
    std::exception_ptr failure() const;
    // Throws what the work threw, if anything; waits first.
    void rethrowFailure();

signals:
    // The work has ended; queued to the thread this object lives on, so a modal loop there hears
    // it even when the work ended before the loop began to run.
    void finished();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_finished = false;
    std::exception_ptr m_failure;
    // A plain thread: its join orders all it did, Qt's end of the thread included, before the
    // runner goes, where a QThread's end is hidden from a thread sanitizer. Qt still gives the
    // work a thread object of its own when asked.
    std::thread m_thread;
};

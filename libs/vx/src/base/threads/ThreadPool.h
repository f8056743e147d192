#pragma once
// The worker pool: a fixed set of threads taking jobs from one first-in, first-out queue, and the
// parallel loop over an index range that runs on it.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace vx {

class ThreadPool
{
public:
    // Starts max(hardware threads, 2) workers; one or two hardware threads still get two.
    ThreadPool();
    // Exactly that many workers, at least one.
    explicit ThreadPool(int workers);
    // Runs every job queued so far, then joins the workers.
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Throws std::runtime_error "Cannot add job to finished queue" once stopped. A job that throws
    // is logged and dropped; the worker carries on.
    void AddJob(const std::function<void()>& job);
    // wait: run every queued job first; otherwise queued jobs are dropped and only the running
    // ones finish. Does nothing once stopped.
    void Stop(bool wait);

    // Blocks until nothing is queued or running (also jobs other callers queued); at once when
    // stopped. Not from one of the pool's own jobs, which would wait for itself.
    void WaitIdle();
    // Calls listener each time the pool falls idle, on the thread that ended the last pending job
    // (or that dropped the queued ones in Stop), until it is removed; it lets a thread that serves
    // events of its own wait without polling. The listener runs without the pool's lock, may ask
    // the pool for its count, and must not add or remove listeners. Returns the listener's id.
    int AddIdleListener(std::function<void()> listener);
    // Once this returns the listener is not running and never runs again.
    void RemoveIdleListener(int id);

    int GetWorkerCount() const { return static_cast<int>(threads_.size()); }
    // Jobs added and not yet finished, queued or running. A job stops counting only after its
    // function has returned, so 0 means that nothing queued so far can still touch its captures.
    int PendingJobCount() const;
    static int WorkerCountFor(unsigned hardwareThreads);
    // Whether the calling thread is one of this pool's workers.
    bool IsWorkerThread() const;

private:
    friend void parallel_for(ThreadPool& pool, int n, std::function<void(int, int)> body, int chunk);

    void WorkerLoop();
    void NotifyIdle();

    std::vector<std::thread> threads_;
    std::list<std::function<void()>> jobs_;
    int pending_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    std::condition_variable job_available_;
    std::condition_variable job_done_;
    mutable std::mutex mutex_;
    // Held while the listeners run, so that removing one waits for a call in progress.
    std::mutex listener_mutex_;
    std::map<int, std::function<void()>> idle_listeners_;
    int next_listener_ = 0;
};

// Chunk length parallel_for uses for n items on w workers when the caller passes chunk: a chunk
// above 0 is kept; otherwise about twenty chunks per worker, and 1 for fewer items than workers.
int ParallelForChunk(int n, int workers, int chunk);

// Runs body(begin, end) over [0, n) in chunks on the pool and returns when the pool has nothing
// queued or running (also jobs other callers queued). n == 1 runs on the calling thread. Called
// from one of the pool's own jobs, the chunks run in order on the calling thread instead, since
// waiting for the pool would wait for that job itself. The first exception a chunk throws is
// rethrown here once the loop has ended; the chunks not yet started are skipped.
void parallel_for(ThreadPool& pool, int n, std::function<void(int, int)> body, int chunk = 0);
// The same on a temporary pool made and joined for this one call.
void parallel_for(int n, std::function<void(int, int)> body, int chunk = 0);

} // namespace vx

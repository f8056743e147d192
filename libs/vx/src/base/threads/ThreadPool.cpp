#include "base/threads/ThreadPool.h"

#include "base/logging.h"
#include "base/threads/threadname.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <utility>

namespace vx {

namespace {

// The pool whose worker the current thread is, so that parallel_for can tell a nested call.
thread_local const ThreadPool* tls_worker_of = nullptr;

void RunReportingExceptions(const std::function<void()>& job)
{
    try {
        job();
    } catch (const std::exception& e) {
        LogError(std::string("vx::ThreadPool: a job ended with an exception: ") + e.what());
    } catch (...) {
        LogError("vx::ThreadPool: a job ended with an exception of unknown type");
    }
}

} // namespace

int ThreadPool::WorkerCountFor(unsigned hardwareThreads)
{
    return hardwareThreads >= 3 ? static_cast<int>(hardwareThreads) : 2;
}

ThreadPool::ThreadPool() : ThreadPool(WorkerCountFor(std::thread::hardware_concurrency())) {}

ThreadPool::ThreadPool(int workers)
{
    const int count = std::max(workers, 1);
    threads_.reserve(static_cast<size_t>(count));
    try {
        for (int i = 0; i < count; ++i)
            threads_.emplace_back([this] { WorkerLoop(); });
    } catch (...) {
        // The workers already started must be joined, or their std::thread objects would end
        // the process when destroyed.
        Stop(false);
        throw;
    }
}

ThreadPool::~ThreadPool()
{
    Stop(true);
}

bool ThreadPool::IsWorkerThread() const
{
    return tls_worker_of == this;
}

int ThreadPool::PendingJobCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_;
}

void ThreadPool::AddJob(const std::function<void()>& job)
{
    if (finished_)
        throw std::runtime_error("Cannot add job to finished queue");
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Once the workers have been told to stop no one would take the job; refuse it rather
        // than lose it.
        if (stop_)
            throw std::runtime_error("Cannot add job to finished queue");
        jobs_.push_back(job);
        ++pending_;
    }
    job_available_.notify_one();
}

void ThreadPool::WorkerLoop()
{
    tls_worker_of = this;
    ScopedThreadName named("vx::ThreadPool");
    while (!stop_) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            job_available_.wait(lock, [this] { return !jobs_.empty() || stop_; });
            if (stop_)
                break;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        RunReportingExceptions(job);
        // Released before the job counts as done: a waiter may free what the job refers to.
        job = nullptr;
        bool idle;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            idle = --pending_ == 0;
        }
        // Every waiter waits for an idle pool; waking it after each chunk only costs switches.
        if (idle) {
            job_done_.notify_all();
            NotifyIdle();
        }
    }
    tls_worker_of = nullptr;
}

void ThreadPool::WaitIdle()
{
    if (finished_)
        return;
    std::unique_lock<std::mutex> lock(mutex_);
    job_done_.wait(lock, [this] { return pending_ <= 0; });
}

int ThreadPool::AddIdleListener(std::function<void()> listener)
{
    std::lock_guard<std::mutex> lock(listener_mutex_);
    const int id = next_listener_++;
    idle_listeners_.emplace(id, std::move(listener));
    return id;
}

void ThreadPool::RemoveIdleListener(int id)
{
    std::lock_guard<std::mutex> lock(listener_mutex_);
    idle_listeners_.erase(id);
}

void ThreadPool::NotifyIdle()
{
    std::lock_guard<std::mutex> lock(listener_mutex_);
    for (const auto& entry : idle_listeners_)
        entry.second();
}

void ThreadPool::Stop(bool wait)
{
    if (finished_)
        return;
    if (wait)
        WaitIdle();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    job_available_.notify_all();
    for (auto& thread : threads_)
        if (thread.joinable())
            thread.join();

    // Jobs that will never run no longer count as pending, so that a parallel_for waiting on this
    // pool from another thread returns instead of waiting for ever.
    std::list<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_ -= static_cast<int>(jobs_.size());
        dropped.swap(jobs_);
    }
    job_done_.notify_all();
    finished_ = true;
    if (!dropped.empty())
        NotifyIdle();
}

int ParallelForChunk(int n, int workers, int chunk)
{
    if (chunk > 0)
        return chunk;
    chunk = 1;
    if (workers <= n) {
        chunk = static_cast<int>(std::ceil(static_cast<double>(n) / (20.0 * workers)));
        if (chunk < 2)
            chunk = 1;
    }
    return chunk;
}

namespace {

// Shared by the chunks of one parallel_for; lives on the caller's stack, which waits for them.
struct LoopState
{
    explicit LoopState(const std::function<void(int, int)>& b) : body(b) {}

    const std::function<void(int, int)>& body;
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::exception_ptr error;
};

void RunChunk(LoopState& state, int begin, int end)
{
    if (state.failed)
        return;
    try {
        state.body(begin, end);
    } catch (...) {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (!state.error)
            state.error = std::current_exception();
        state.failed = true;
    }
}

} // namespace

void parallel_for(ThreadPool& pool, int n, std::function<void(int, int)> body, int chunk)
{
    if (n == 0)
        return;
    if (n == 1) {
        body(0, 1);
        return;
    }
    chunk = ParallelForChunk(n, pool.GetWorkerCount(), chunk);
    // 64-bit bounds: begin + chunk may pass INT_MAX on the last chunk.
    auto chunkEnd = [&](int64_t begin) { return static_cast<int>(std::min<int64_t>(begin + chunk, n)); };

    if (pool.IsWorkerThread()) {
        for (int64_t begin = 0; begin < n; begin += chunk)
            body(static_cast<int>(begin), chunkEnd(begin));
        return;
    }

    LoopState state(body);
    try {
        for (int64_t begin = 0; begin < n; begin += chunk) {
            const int b = static_cast<int>(begin), e = chunkEnd(begin);
            pool.AddJob([&state, b, e] { RunChunk(state, b, e); });
        }
    } catch (...) {
        // Chunks already queued refer to state and body; they must end before this frame does.
        pool.WaitIdle();
        throw;
    }
    pool.WaitIdle();
    if (state.error)
        std::rethrow_exception(state.error);
}

void parallel_for(int n, std::function<void(int, int)> body, int chunk)
{
    ThreadPool pool;
    parallel_for(pool, n, body, chunk);
    pool.Stop(true);
}

} // namespace vx

#pragma once
// Helpers of the concurrency tests: bounded polling, a gate that holds worker threads, thread
// names, and a captured default logger.

#include "capturedlog.h"
#include "conditionwait.h"

#include <doctest/doctest.h>

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace threadtest {

// Polls until pred holds (bounded only to end a failed run); the tests never sleep for a fixed
// time to wait for something that should happen.
inline bool WaitFor(const std::function<bool()>& pred)
{
    return tsupport::WaitUntil(pred);
}

// Holds the threads that call Wait until opened.
class Gate
{
public:
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Waits (bounded) until count threads are held.
    bool WaitForWaiting(int count = 1)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(tsupport::kConditionWaitMs),
                                 [&] { return waiting_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int waiting_ = 0;
    bool open_ = false;
};

inline std::string ThreadName(pthread_t thread = pthread_self())
{
    char buf[16] = {};
    pthread_getname_np(thread, buf, sizeof buf);
    return buf;
}

using CapturedLog = tsupport::CapturedLog;

} // namespace threadtest

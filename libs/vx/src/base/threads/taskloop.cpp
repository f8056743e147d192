/*
 * Runs work on a thread that starts in the loop's constructor and sleeps on a condition variable
 * until a flag or the queue gives it something to do. Callers change that state under the mutex
 * and then notify; the worker tests it under the same mutex and runs user code with the mutex
 * released, so a task may itself request or post. Stopping takes effect between two pieces of
 * work, never inside one, and the join in stop must come before the members are destroyed.
 */
#include "base/threads/taskloop.h"

#include "base/threads/threadname.h"

#include <exception>

namespace vx {

namespace {

// Raises a flag the worker waits on. Set under the lock so that the worker cannot test the flag,
// miss the notification and sleep through it.
void RaiseAndWake(std::atomic<bool>& flag, std::mutex& mutex, std::condition_variable& wake)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        flag = true;
    }
    // Notified after the lock is released, so the woken worker does not at once block on the
    // mutex.
    wake.notify_one();
}

} // namespace

std::shared_ptr<async_task_loop> async_task_loop::create(std::string name, std::function<bool()> task)
{
    return std::make_shared<async_task_loop>(std::move(task), std::move(name));
}

std::shared_ptr<async_task_loop> async_task_loop::createNoRequest(std::string name,
                                                                  std::function<void()> task)
{
    // The constant false means the task never asks for its own rerun; another run needs another
    // request.
    return create(std::move(name), [task = std::move(task)] {
        task();
        return false;
    });
}

async_task_loop::async_task_loop(std::function<bool()> task, std::string name) : task_(std::move(task))
{
    // Started in the body, when all members the worker uses are already constructed.
    thread_ = std::make_unique<std::thread>([this, name = std::move(name)] { run(name); });
}

async_task_loop::~async_task_loop()
{
    stop();
}

void async_task_loop::request()
{
    RaiseAndWake(requested_, mutex_, wake_);
}

void async_task_loop::stop()
{
    // After a join the thread is no longer joinable, which makes a second stop, such as the
    // destructor's, return here.
    if (!thread_ || !thread_->joinable())
        return;
    RaiseAndWake(stop_requested_, mutex_, wake_);
    thread_->join();
}

void async_task_loop::stopAsync()
{
    if (finished_)
        return;
    RaiseAndWake(stop_requested_, mutex_, wake_);
}

bool async_task_loop::isRunning()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return !finished_;
}

void async_task_loop::run(const std::string& name)
{
    ScopedThreadName named(name);
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (stop_requested_)
                break;
            if (!requested_) {
                wake_.wait(lock, [this] { return requested_ || stop_requested_; });
                // A request that came with the stop is dropped.
                if (stop_requested_)
                    break;
            }
            // Cleared before the task runs, not after, so a request made during the run survives.
            // Three requests during one run leave the flag true once and cause one rerun.
            requested_ = false;
        }

        bool again = false;
        try {
            again = task_();
        } catch (const std::exception&) {
            // Counts as "nothing more to do"; the loop waits for the next request.
        }
        // No notification is needed: this same thread tests the flag on its next pass and skips
        // the wait.
        if (again) {
            std::lock_guard<std::mutex> lock(mutex_);
            requested_ = true;
        }
        if (stop_requested_)
            break;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
}

std::shared_ptr<async_event_loop> async_event_loop::create(std::string name)
{
    return std::make_shared<async_event_loop>(std::move(name));
}

// The thread is the last member declared, so the queue, mutex and flags exist before it starts.
async_event_loop::async_event_loop(std::string name) : name_(std::move(name)), thread_([this] { run(); }) {}

async_event_loop::~async_event_loop()
{
    stop();
}

void async_event_loop::post(std::function<void()> function)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(function));
    }
    wake_.notify_one();
}

void async_event_loop::stop()
{
    if (!thread_.joinable())
        return;
    RaiseAndWake(stop_requested_, mutex_, wake_);
    thread_.join();
}

void async_event_loop::stopAsync()
{
    if (finished_)
        return;
    RaiseAndWake(stop_requested_, mutex_, wake_);
}

void async_event_loop::run()
{
    ScopedThreadName named(name_);
    std::vector<std::function<void()>> batch;
    while (!stop_requested_) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return !queue_.empty() || stop_requested_; });
            if (stop_requested_)
                break;
            // The batch is empty here, so the swap takes the whole queue in posting order and
            // leaves an empty one. Functions posted meanwhile form the next batch.
            batch.swap(queue_);
        }
        for (auto& function : batch) {
            try {
                function();
            } catch (...) {
                // Posted functions report through their own state; the loop keeps serving.
            }
            // A stop drops the rest of the batch as well as the queue.
            if (stop_requested_)
                break;
        }
        batch.clear();
    }
    finished_ = true;
}

} // namespace vx

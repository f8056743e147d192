#pragma once
// Background loops that each own one named thread: a task loop reruns one fixed task on request,
// folding requests that arrive during a run into one rerun; an event loop runs posted functions
// in order. The last owner's release stops and joins the thread, so a task or posted function
// must not hold the last reference to its own loop, and stop must not be called from it.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vx {

class async_task_loop
{
public:
    // task answers true to run again at once. No run is due until the first request.
    static std::shared_ptr<async_task_loop> create(std::string name, std::function<bool()> task);
    // A task that runs exactly once per (folded) request.
    static std::shared_ptr<async_task_loop> createNoRequest(std::string name, std::function<void()> task);

    async_task_loop(std::function<bool()> task, std::string name);
    ~async_task_loop();
    async_task_loop(const async_task_loop&) = delete;
    async_task_loop& operator=(const async_task_loop&) = delete;

    void request();
    // Lets a running task finish, prevents any further run and joins the thread.
    void stop();
    // The same without waiting; stop or the destructor joins later.
    void stopAsync();
    bool isRunning();

private:
    void run(const std::string& name);

    std::atomic<bool> stop_requested_{false};
    std::atomic<bool> requested_{false};
    std::atomic<bool> finished_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<bool()> task_;
    std::unique_ptr<std::thread> thread_;
};

class async_event_loop
{
public:
    static std::shared_ptr<async_event_loop> create(std::string name);

    explicit async_event_loop(std::string name);
    ~async_event_loop();
    async_event_loop(const async_event_loop&) = delete;
    async_event_loop& operator=(const async_event_loop&) = delete;

    // Exceptions leaving a posted function are dropped. Functions still queued when the loop
    // ends never run.
    void post(std::function<void()> function);
    void stop();
    void stopAsync();
    bool isRunning() const { return !finished_; }

private:
    void run();

    std::atomic<bool> stop_requested_{false};
    std::atomic<bool> finished_{false};
    std::string name_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::function<void()>> queue_;
    std::thread thread_;
};

} // namespace vx

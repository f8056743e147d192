// The only unit that includes spdlog.
#include "base/logging.h"
#include "base/Exception.h"

#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vx {

namespace {

// Created on first use; created again should someone have dropped it from the registry, so that a
// report never dereferences a missing logger.
std::shared_ptr<spdlog::logger> FixmeLogger()
{
    static std::mutex mutex;
    const std::lock_guard<std::mutex> lock(mutex);
    std::shared_ptr<spdlog::logger> logger = spdlog::get("FIXME");
    if (!logger) {
        logger = spdlog::stdout_color_mt("FIXME");
        logger->set_pattern("[FIXME] %v ");
    }
    return logger;
}

// The descriptor that holds the lock on the program's log file while the program runs.
int g_logLock = -1;

enum class LockResult
{
    Locked,
    Held,
    Unusable
};

// Opens without truncating, so that a file another process writes is never cut short.
LockResult LockLogFile(const std::string& path, int& fd)
{
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return LockResult::Unusable;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return LockResult::Locked;
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    fd = -1;
    return held ? LockResult::Held : LockResult::Unusable;
}

std::string WithPid(const std::string& fileName)
{
    const std::string pid = "-" + std::to_string(::getpid());
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return fileName + pid;
    return fileName.substr(0, dot) + pid + fileName.substr(dot);
}

} // namespace

std::string StartProgramLog(const std::string& folder, const std::string& fileName)
{
    spdlog::init_thread_pool(8192, 1);
    std::vector<spdlog::sink_ptr> sinks;
    sinks.push_back(std::make_shared<spdlog::sinks::stdout_color_sink_mt>());

    std::string path = folder + "/" + fileName;
    int fd = -1;
    LockResult lock = LockLogFile(path, fd);
    if (lock == LockResult::Held) {
        path = folder + "/" + WithPid(fileName);
        lock = LockLogFile(path, fd);
    }
    if (lock == LockResult::Locked) {
        try {
            sinks.push_back(std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, true));
            g_logLock = fd;
        } catch (const std::exception&) {
            ::close(fd);
        }
    }
    if (g_logLock < 0)
        path.clear();

    auto logger =
        std::make_shared<spdlog::async_logger>("multi_sink", sinks.begin(), sinks.end(),
                                               spdlog::thread_pool(), spdlog::async_overflow_policy::block);
    logger->set_level(spdlog::level::info);
    spdlog::drop("multi_sink");
    spdlog::set_default_logger(logger);
    spdlog::flush_every(std::chrono::seconds(3));
    spdlog::set_pattern("[%H:%M:%S] [%^ %L %$] [thread %t] %v", spdlog::pattern_time_type::local);
    return path;
}

void StopProgramLog()
{
    spdlog::shutdown();
    if (g_logLock >= 0) {
        ::close(g_logLock);
        g_logLock = -1;
    }
    // The registry is empty now; give late messages somewhere to go.
    spdlog::set_default_logger(spdlog::stdout_color_mt("console"));
}

void LogDebug(const std::string& text)
{
    spdlog::debug("{}", text);
}

void LogInfo(const std::string& text)
{
    spdlog::info("{}", text);
}

void LogWarning(const std::string& text)
{
    spdlog::warn("{}", text);
}

void LogError(const std::string& text)
{
    spdlog::error("{}", text);
}

void LogFixme(int line, const char* file, const char* message)
{
    const std::shared_ptr<spdlog::logger> logger = FixmeLogger();
    logger->info("{0}, line {1}: {2}", file ? file : "", line, message ? message : "");
    logger->flush();
}

} // namespace vx

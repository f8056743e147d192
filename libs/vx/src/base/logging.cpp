// The only unit that includes spdlog.
#include "base/logging.h"
#include "base/Exception.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <mutex>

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

} // namespace

void LogDebug(const std::string& text)
{
    spdlog::debug("{}", text);
}

void LogInfo(const std::string& text)
{
    spdlog::info("{}", text);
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

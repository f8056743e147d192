/*
 * Text goes in as a format argument, so braces print literally.
 */
#include "logging.h"

#include <spdlog/spdlog.h>

namespace vx {

void LogInfo(const std::string& text)
{
    spdlog::info("{}", text);
}

void LogError(const std::string& text)
{
    spdlog::error("{}", text);
}

} // namespace vx

#pragma once
// The process's log, through the logging library's default logger (standard output unless the
// application installs another). Safe to call from any thread.

#include <string>

namespace vx {

// Hidden unless the process lowers the default logger's level.
void LogDebug(const std::string& text);
void LogInfo(const std::string& text);
void LogError(const std::string& text);

} // namespace vx

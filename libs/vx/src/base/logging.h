#pragma once
// The process's log, through the logging library's default logger (standard output unless the
// application installs another). Safe to call from any thread.

#include <string>

namespace vx {

// Hidden unless the process lowers the default logger's level.
void LogDebug(const std::string& text);
void LogInfo(const std::string& text);
void LogWarning(const std::string& text);
void LogError(const std::string& text);

// The program's own log: an asynchronous logger over the coloured console and a file in FOLDER,
// made the default logger. The file is FILE_NAME, or FILE_NAME with "-<pid>" before its extension
// while another running process holds that one; it is truncated, and held (locked) until
// StopProgramLog. A file that cannot be opened is left alone and the log goes to the console only.
// Returns the path of the file written, empty when there is none.
std::string StartProgramLog(const std::string& folder, const std::string& fileName);
// Flushes and drops every logger and ends the logger's threads. Later messages go to a plain
// console logger.
void StopProgramLog();

} // namespace vx

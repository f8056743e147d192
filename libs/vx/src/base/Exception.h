#pragma once
// The exception the core throws with a message, and the reporter for code paths not implemented.

#include <string>
#include <utility>

namespace vx {

// Deliberately not derived from std::exception: throwers and catchers use this type by name.
class Exception
{
public:
    explicit Exception(const char* message) : message_(message ? message : "") {}
    explicit Exception(std::string message) : message_(std::move(message)) {}

    const std::string& GetMessage() const { return message_; }
    const char* what() const noexcept { return message_.c_str(); }

private:
    std::string message_;
};

// Writes "[FIXME] <file>, line <line>: <message> " to standard output through the "FIXME" logger,
// which the first call creates. Safe to call from any thread.
void LogFixme(int line, const char* file, const char* message);

} // namespace vx

#pragma once
// Names of the threads the core starts, as shown by debuggers and `top -H`.

#include <string>

namespace vx {

// Linux keeps at most 15 bytes of a thread name and refuses longer ones outright, so the name is
// cut to 15 bytes at a UTF-8 character boundary.
std::string TruncateThreadName(const std::string& name);

// Names the calling thread (truncated as above); an empty name clears it.
void SetCurrentThreadName(const std::string& name);

// Clears the calling thread's name when it goes out of scope, also when leaving by an exception.
class ScopedThreadName
{
public:
    explicit ScopedThreadName(const std::string& name) { SetCurrentThreadName(name); }
    ~ScopedThreadName() { SetCurrentThreadName(std::string()); }
    ScopedThreadName(const ScopedThreadName&) = delete;
    ScopedThreadName& operator=(const ScopedThreadName&) = delete;
};

} // namespace vx

#pragma once
// Preconditions that hold in every build type. A broken invariant ends the process with the
// condition, the text and the place on standard error: carrying on would corrupt data or machine
// a wrong path, and plain assert vanishes from release builds.

namespace vx::detail {

[[noreturn]] void RequireFailed(const char* condition, const char* text, const char* file, int line);

} // namespace vx::detail

#define VX_REQUIRE(condition, text)                                                                          \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            ::vx::detail::RequireFailed(#condition, text, __FILE__, __LINE__);                               \
    } while (false)

/*
 * Prints the place, text and condition, then flushes explicitly because abort need not flush open
 * streams.
 */
#include "base/require.h"

#include <cstdio>
#include <cstdlib>

namespace vx::detail {

void RequireFailed(const char* condition, const char* text, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: requirement failed: %s (%s)\n", file, line, text ? text : "", condition);
    std::fflush(stderr);
    std::abort();
}

} // namespace vx::detail

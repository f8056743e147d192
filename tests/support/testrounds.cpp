/*
 * Scales a round count by a percentage from the environment.
 */
#include "testrounds.h"

#include <algorithm>
#include <cstdlib>

namespace tsupport {

int TestRounds(int rounds, int minimum)
{
    const char* env = std::getenv("QUARVEL_TEST_ROUNDS");
    if (!env || !*env)
        return rounds;
    const long percent = std::clamp(std::strtol(env, nullptr, 10), 1L, 100L);
    // Rounds up: 10 rounds at 25 percent give 349 / 100 = 3.
    const long kept = (static_cast<long>(rounds) * percent + 99) / 100;
    // std::clamp needs low <= high, even when minimum exceeds rounds.
    return static_cast<int>(std::clamp<long>(kept, std::min(minimum, rounds), rounds));
}

} // namespace tsupport

#pragma once
// Reset clears a pending kill of the node; a computation that resets its node must not lose a
// cancel that arrived before it started.
#include "base/threads/progress.h"
#include <cstdint>

namespace cam {

// Resets the node to `steps` and returns true when it had been killed (the kill is restored).
inline bool ResetKeepingKill(vx::progress& node, std::int64_t steps)
{
    const bool killed = node.IsKilled();
    node.Reset(steps);
    if (killed)
        node.Kill();
    return killed;
}

} // namespace cam

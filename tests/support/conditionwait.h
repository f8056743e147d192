#pragma once
// Waits for a condition rather than for a time. The bound only ends a run that has already failed,
// so it is generous: a machine busy with sanitizers, parallel test processes and other builds can
// take many times longer than an idle one, and a passing run never comes near it.

#include <functional>

namespace tsupport {

// Two minutes: far beyond any wait of a passing run, far below CTest's limit for a test process.
constexpr int kConditionWaitMs = 120000;

// True once DONE holds, false when TIMEOUTMS passed first. On the application's thread the events
// keep being served meanwhile (objects deleted later included, as in the application's own loop);
// on any other thread it only polls.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = kConditionWaitMs);

} // namespace tsupport

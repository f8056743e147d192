// The wall-clock side of the sign's responsiveness: the longest stall of the event loop while the
// V-carve and the 3D finish calculate, the time a cancel takes to end the worker, and the time the
// saved sign takes to open. Only a release build can be held to these limits (scripts/
// responsiveness.sh runs it five times and prints the medians); under the sanitizers on a loaded
// machine the wall clock measures the load, so there the case is skipped and the journey's CPU
// checks stand in.

#include "signresponsiveness.h"

using namespace responsiveness;

namespace {

#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
constexpr bool kReleaseBuild = false;
#else
constexpr bool kReleaseBuild = true;
#endif

} // namespace

TEST_CASE("responsiveness timing: stalls under 100 ms, cancel under 250 ms, opening under 1 s" *
          doctest::test_suite("timing") * doctest::skip(!kReleaseBuild))
{
    journeys::runOnDisplay("QUARVEL_RESPONSIVENESS_TIMING_CHILD", "responsiveness timing*", [] {
        const Figures f = measureSign();
        for (const Calculation* c : {&f.vcarve, &f.finish}) {
            CHECK(c->longestGapMs < kStallLimitMs);
            CHECK(c->cancelMs < kCancelLimitMs);
        }
        CHECK(f.openMs < kOpenLimitMs);
    });
}

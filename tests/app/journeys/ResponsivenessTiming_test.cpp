// The wall-clock side of the sign's responsiveness: the longest stall of the event loop while the
// V-carve and the 3D finish calculate, the time a cancel takes to end the worker, and the time the
// saved sign takes to open. Only a release build can be held to these limits (scripts/
// responsiveness.sh runs it five times and prints the medians), with a margin for the machine's
// load; under the sanitizers the case is skipped and the journey's CPU checks stand in.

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
        // The limits hold on an idle machine; on a busy one they stretch with what the load does
        // to the wall clock, measured while the program is idle just before and just after.
        const double before = tsupport::WallStretch();
        const Figures f = measureSign();
        const double stretch = std::max(before, tsupport::WallStretch());
        MESSAGE("the machine's load stretches the wall clock " << stretch << " times");
        for (const Calculation* c : {&f.vcarve, &f.finish}) {
            CHECK(c->longestGapMs < kStallLimitMs * stretch);
            CHECK(c->cancelMs < kCancelLimitMs * stretch);
        }
        CHECK(f.openMs < kOpenLimitMs * stretch);
    });
}

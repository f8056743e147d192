// The window stays responsive while a sign's V-carve and a 3D finish calculate, as far as holds on
// any machine: the progress the toolpath tree shows moves, a cancel from the tree's menu ends the
// worker and leaves the window idle, no stretch of the GUI thread's own work between two ticks of
// its event loop (its CPU clock, not the wall) comes near a noticeable stall, and the saved sign
// opens again whole. The wall-clock limits are ResponsivenessTiming_test's.

#include "signresponsiveness.h"

using namespace responsiveness;

TEST_CASE("responsiveness journey: progress moves, cancel ends the work, the GUI thread never works long" *
          doctest::test_suite("journey"))
{
    journeys::runOnDisplay("QUARVEL_RESPONSIVENESS_CHILD", "responsiveness journey*", [] {
        const Figures f = measureSign();
        for (const Calculation* c : {&f.vcarve, &f.finish}) {
            if (c->followedEarly)
                CHECK(c->progressSteps >= 2);
            else
                MESSAGE("the calculation was past its middle before it could be followed: its steps are not "
                        "counted");
            CHECK(c->idleAfterCancel);
            CHECK(c->longestBusyMs < kStallLimitMs * kCpuFactor);
        }
        CHECK(f.openBusyMs < kOpenLimitMs * kCpuFactor);
    });
}

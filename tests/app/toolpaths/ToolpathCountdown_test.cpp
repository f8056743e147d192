#include "toolpath_fixture.h"
#include "toolpaths/ToolpathCountdown.h"

#include <QElapsedTimer>

#include <doctest/doctest.h>

// On the wall clock by nature: these cases keep the CTest label "timing".
TEST_CASE("wall countdown: expires once, never before its time" * doctest::test_suite("timing"))
{
    WallCountdown countdown;
    int fired = 0;
    qint64 firedAt = -1;
    QElapsedTimer since;
    QObject::connect(&countdown, &ToolpathCountdown::expired, [&] {
        ++fired;
        firedAt = since.elapsed();
    });
    since.start();
    countdown.start(60);
    CHECK(countdown.isActive());
    REQUIRE(fixture::waitFor([&] { return fired == 1; }));
    CHECK(firedAt >= 60);
    CHECK_FALSE(countdown.isActive());

    // Stopped, it stays silent while a later one runs out.
    countdown.start(10);
    countdown.stop();
    CHECK_FALSE(countdown.isActive());
    WallCountdown other;
    bool otherFired = false;
    QObject::connect(&other, &ToolpathCountdown::expired, [&] { otherFired = true; });
    other.start(40);
    REQUIRE(fixture::waitFor([&] { return otherFired; }));
    CHECK(fired == 1);
}

/*
 * Drives the machining time estimator with hand-made moves and checks the distances, minutes and
 * position it accumulates, then checks the time a toolpath reports. The estimator carries state
 * from move to move: rates and retract height must be set before the moves that use them, and each
 * distance runs from the position the previous move left.
 */
#include "toolpath_fixture.h"

#include "toolpaths/CalcTimeOutput.h"

#include <doctest/doctest.h>

#include <cmath>

using namespace fixture;

TEST_CASE("time estimate: what each move adds")
{
    struct Case
    {
        const char* what;
        std::function<void(CCalcTimeOutput&)> moves;
        // The estimate is feedTime plus rapidDistance / 5000, but stays 0 when there is no feed
        // time.
        double feedDistance, feedTime, rapidDistance, estimate;
    };
    // The first move has no start point to measure from, so the opening Rapid in the other rows
    // adds no distance.
    const Case cases[] = {
        {"a single move only positions", [](CCalcTimeOutput& o) { o.Linear(Point(100, 0, 0)); }, 0, 0, 0, 0},
        {"100 mm at 1000/min",
         [](CCalcTimeOutput& o) {
             o.SetFeedrate(1000);
             o.Rapid(Point(0, 0, 0));
             o.Linear(Point(100, 0, 0));
         },
         100, 0.1, 0, 0.1},
        {"a feed rate of 0 adds distance, no time",
         [](CCalcTimeOutput& o) {
             o.Rapid(Point(0, 0, 0));
             o.Linear(Point(100, 0, 0));
         },
         100, 0, 0, 0},
        {"rapids alone give no estimate",
         [](CCalcTimeOutput& o) {
             o.Rapid(Point(0, 0, 0));
             o.Rapid(Point(5000, 0, 0));
         },
         0, 0, 5000, 0},
        {"rapids count at 5000/min beside feed time",
         [](CCalcTimeOutput& o) {
             // 100 mm at 100/min gives 1.0, and 5000 mm of rapids at the fixed 5000/min gives
             // another 1.0, hence 2.0.
             o.SetFeedrate(100);
             o.SetRapidRate(99999); // not used
             o.Rapid(Point(0, 0, 0));
             o.Rapid(Point(5000, 0, 0));
             o.Linear(Point(5100, 0, 0));
         },
         100, 1.0, 5000, 2.0},
        {"RapidXY counts the whole 3D move",
         [](CCalcTimeOutput& o) {
             o.Rapid(Point(0, 0, 0));
             // sqrt(9 + 16 + 144) = 13; XY alone would give 5.
             o.RapidXY(Point(3, 4, 12));
         },
         0, 0, 13, 0},
        {"plunge at the plunge rate, retract at the feed rate",
         [](CCalcTimeOutput& o) {
             o.SetPlungeRate(10);
             o.SetFeedrate(100);
             o.SetRetractHeight(5);
             o.Rapid(Point(0, 0, 5));
             // From z 5 to -5 is 10 mm at 10/min, then 10 mm back up at 100/min; the retract
             // counts as feed, not rapid.
             o.Plunge(-5);
             o.Retract();
         },
         20, 1.0 + 0.1, 0, 1.1},
        {"RapidZ at the current XY",
         [](CCalcTimeOutput& o) {
             o.Rapid(Point(1, 1, 0));
             o.RapidZ(7);
         },
         0, 0, 7, 0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        // A fresh object per row, because rates and position would otherwise leak into the next
        // one.
        CCalcTimeOutput o;
        c.moves(o);
        CHECK(o.feedDistance() == doctest::Approx(c.feedDistance));
        CHECK(o.feedTime() == doctest::Approx(c.feedTime));
        CHECK(o.rapidDistance() == doctest::Approx(c.rapidDistance));
        CHECK(o.estimate() == doctest::Approx(c.estimate));
    }
}

TEST_CASE("time estimate: arcs, origin and reset")
{
    CCalcTimeOutput o;
    o.SetFeedrate(1000);
    o.Rapid(Point(10, 0, 0));
    const long before = long(o.moveCount());
    // Start and end coincide, which must count as a full turn and not as an empty arc.
    o.ArcXY(Point(0, 0, 0), Point(10, 0, 0), Point(10, 0, 0), true);
    // A full circle as chords within 0.001 of it: a little short of the circumference.
    const double circumference = 2 * M_PI * 10;
    CHECK(o.feedDistance() <= circumference);
    CHECK(o.feedDistance() > circumference * (1 - 0.001 / 10));
    // At radius 10 a chord within 0.001 spans about 0.028 rad, so a turn takes some 222 chords.
    CHECK(o.moveCount() - before > 100);

    o.Reset();
    CHECK(o.moveCount() == 0);
    CHECK(o.feedTime() == 0);
    CHECK(o.position().x == doctest::Approx(10)); // the position stays

    CCalcTimeOutput shifted;
    shifted.setOrigin(Point(100, 100, 2));
    shifted.Rapid(Point(100, 100, 2));
    CHECK(shifted.position().x == 0);
    // Plunge takes a depth before the origin is subtracted: 0 - 2 = -2.
    shifted.Plunge(0);
    CHECK(shifted.position().z == -2);
    CHECK(shifted.feedDistance() == 2);
}

TEST_CASE("time estimate of a toolpath: forced through output, disabled or not")
{
    TestDocument doc;
    doc.retract = 5.0;
    doc.addSquare("a", 0, 0, 10);
    auto t = LoopToolpath::create(&doc);
    t->setElementIds({"a"});
    t->steps = 1;
    REQUIRE(t->calculate(ToolpathTile(), metricContext(), false));
    // One square: 15 mm plunge, 40 mm cut, 15 mm retract at 10 mm/min.
    CHECK(t->machiningTime() == doctest::Approx(7.0));
    t->setEnabled(false);
    CHECK(t->computeMachiningTime() == doctest::Approx(7.0));
    t->invalidate();
    CHECK(t->machiningTime() == 0.0);
    CHECK(t->computeMachiningTime() == 0.0);
}

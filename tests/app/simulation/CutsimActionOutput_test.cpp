/*
 * Tests the recorder that stores toolpath actions as sections, one for each tool set, with a
 * cutter shape, a toolpath index, a spindle speed and a list of moves. The cases cover the
 * conversion of tool dimensions into a cutter shape in millimetres, a run of rapids and feeds, and
 * arcs broken into short feed moves. Order matters: an action adds a move only once a tool has
 * been set, and the move goes to the newest section.
 */
#include "simulation/cutting/CutsimActionOutput.h"

#include "machining/Tool.h"

#include <doctest/doctest.h>

#include <cmath>
#include <memory>

using namespace sim;

namespace {

std::shared_ptr<const CTool> flatTool(double diameterMM)
{
    return CTool::MakeFlatMM(1, 2, diameterMM, 20, 6.35, 50);
}

Point at(const CutsimMove& m)
{
    return Point(m.position);
}

} // namespace

TEST_CASE("the recorder turns each tool into the cutter shape of its section")
{
    struct Case
    {
        const char* what;
        Dimension::Unit unit;
        double diameter, corner, flutes, shaft, taper;
        int kind;
        double radius, cornerRadius, coneTop;
    };
    // With a tip wider than the shaft the cone grows over the flute length: tan 30° * 12 + 4 gives
    // about 10.93 mm. Without a flute length the height is three tip radii, 3 * 4 = 12, hence the
    // same result. Inch sizes are converted first, so 0.5 inch of flutes counts as 12.7 mm.
    const double t30 = std::tan(30 * 3.14159 / 180);
    const Case cases[] = {
        {"quarter inch flat", Dimension::Inch, 0.25, 0, 1, 0.25, 0, 0, 3.175, 0, 0},
        {"ball in millimetres", Dimension::MM, 6, 3, 20, 6, 0, 2, 3, 3, 0},
        {"bull nose", Dimension::MM, 10, 1, 20, 10, 0, 3, 5, 1, 0},
        {"tapered, tip wider than the shaft: cone up the flutes", Dimension::MM, 8, 0, 12, 6, 30, 0, 4, 0,
         t30 * 12 + 4},
        {"tapered, no flute length: three tip radii", Dimension::MM, 8, 0, 0, 6, 30, 0, 4, 0, t30 * 12 + 4},
        {"tapered, tip inside the shaft: the shaft radius", Dimension::MM, 1, 0, 12, 6, 30, 0, 0.5, 0, 3},
        {"tapered inch tool", Dimension::Inch, 0.5, 0, 0.5, 0.25, 30, 0, 6.35, 0, t30 * 12.7 + 6.35},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        CTool tool;
        tool.SetUnits(c.unit);
        tool.SetDiameter(c.diameter);
        tool.SetCornerRadius(c.corner);
        tool.SetFluteLength(c.flutes);
        tool.SetShaftDiameter(c.shaft);
        tool.SetTaperAngle(c.taper);
        const CutterShape s = CutsimActionOutput::shapeOf(tool);
        CHECK(s.kindCode() == c.kind);
        CHECK(s.radius == doctest::Approx(c.radius));
        CHECK(s.cornerRadius == doctest::Approx(c.cornerRadius));
        CHECK(s.taperAngle == doctest::Approx(c.taper));
        CHECK(s.coneTopRadius == doctest::Approx(c.coneTop));
    }
}

TEST_CASE("the recorder keeps each move with its kind in the section of its tool")
{
    // Stock 0..100 × 0..50, top at 10.
    CutsimActionOutput r(Point(0, 0, -9), Point(100, 50, 10));
    CHECK(r.GetRetractHeight() == 20);
    // The start takes x and y from the first corner and z from the stock's top. The retract height
    // is a distance above that top, so Retract below goes to 10 + 5 = 15.
    CHECK(r.position() == Point(0, 0, 10));
    r.SetRetractHeight(5);
    r.SetFeedrate(300);

    // Nothing is recorded before the first tool; the position still follows.
    r.SetSpindleSpeed(123);
    r.Rapid(Point(5, 5, 12));
    r.Linear(Point(6, 5, 8));
    CHECK(r.sections.empty());
    CHECK(r.position() == Point(6, 5, 8));

    r.SetToolpathIndex(4);
    REQUIRE(r.SetTool(flatTool(6)));
    REQUIRE(r.sections.size() == 1);
    CHECK(r.sections[0].toolpathIndex == 4);
    // The 123 set before the tool is not carried over: a new section starts at 10000.
    CHECK(r.sections[0].spindleSpeed == 10000);
    CHECK(r.sections[0].shape.radius == 3);

    r.Retract();                   // (6, 5, 10 + 5) rapid
    r.RapidXY(Point(20, 30, -99)); // Z stays
    r.RapidZ(11);                  // rapid down
    r.Plunge(7);                   // a feed at the feed rate
    r.Linear(Point(40, 30, 7));    // feed
    r.Drill(2);                    // a plunge
    r.SetSpindleSpeed(18000);
    r.RotateFullTurn(); // no move

    const auto& m = r.sections[0].moves;
    REQUIRE(m.size() == 6);
    const Point expected[] = {Point(6, 5, 15),  Point(20, 30, 15), Point(20, 30, 11),
                              Point(20, 30, 7), Point(40, 30, 7),  Point(40, 30, 2)};
    // Rapids carry no positive feed, even the downward RapidZ to 11; Plunge, Linear and Drill do.
    const bool feeds[] = {false, false, false, true, true, true};
    for (std::size_t i = 0; i < m.size(); ++i) {
        CAPTURE(i);
        CHECK(at(m[i]) == expected[i]);
        CHECK((m[i].feed > 0) == feeds[i]);
    }
    CHECK(m[3].feed == 300.0f);
    // The speed belongs to the section, not to single moves, so setting it after the moves changes
    // it for them as well.
    CHECK(r.sections[0].spindleSpeed == 18000);

    // A second tool starts a second section; the speed change reaches only the last one.
    r.SetToolpathIndex(5);
    r.SetTool(flatTool(3));
    r.SetSpindleSpeed(9000);
    r.Linear(Point(41, 30, 7));
    REQUIRE(r.sections.size() == 2);
    CHECK(r.sections[0].spindleSpeed == 18000);
    CHECK(r.sections[1].spindleSpeed == 9000);
    CHECK(r.sections[1].toolpathIndex == 5);
    CHECK(r.sections[1].moves.size() == 1);

    CHECK_FALSE(r.IsPostProcessor());
    CHECK_FALSE(r.QueryFlag());
    CHECK_FALSE(r.Comment("Toolpath: x"));
    r.clearSections();
    CHECK(r.sections.empty());
}

TEST_CASE("arcs reach the recorder as feed moves on the circle")
{
    CutsimActionOutput r(Point(0, 0, 0), Point(100, 100, 10));
    r.SetFeedrate(100);
    r.SetTool(flatTool(6));
    r.Linear(Point(60, 50, 5));
    r.ArcXY(Point(50, 50, 5), Point(60, 50, 5), Point(40, 50, 5), true);
    const auto& m = r.sections[0].moves;
    REQUIRE(m.size() > 20);
    // Move 0 is the linear move to the arc's start, so the chords begin at index 1.
    for (std::size_t i = 1; i < m.size(); ++i) {
        CAPTURE(i);
        CHECK(m[i].feed > 0);
        const Point p = at(m[i]);
        CHECK(std::hypot(p.x - 50, p.y - 50) == doctest::Approx(10).epsilon(1e-5));
        // Chords stay within the tolerance of the circle.
        const Point q = (at(m[i - 1]) + p) / 2;
        // A chord lies furthest inside the circle at its midpoint, so one check there covers the
        // whole chord. At radius 10 a gap of 0.001 allows about 0.028 rad for a chord, some 111
        // chords for the half circle.
        CHECK(10 - std::hypot(q.x - 50, q.y - 50) <= 0.001 + 1e-5);
    }
    CHECK(at(m.back()).x == doctest::Approx(40));
    CHECK(at(m.back()).y == doctest::Approx(50));
}

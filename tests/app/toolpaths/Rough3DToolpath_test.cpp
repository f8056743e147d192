/*
 * Checks a 3D roughing toolpath from its naming to the G-code it writes. The moves are tested
 * twice: writeMoves gets hand-made paths whose every move is known, while calculate works on a
 * flat relief, where only the level heights are predictable. Results then go through output into a
 * recording GcodeOutput, which shows when the cuts may be written: after a successful calculation,
 * while enabled or forced, and until the relief changes. Relief heights count up from the bottom
 * of the stock, machine Z down from its top.
 */
#include "relief3d_fixture.h"
#include "toolpaths/kinds/Rough3DToolpath.h"

#include "machining/Tool.h"
#include "operations/ParallelRough3D.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <set>

using fixture::TestDocument;
using holes::GcodeOutput;

namespace {

// Rounding to four decimals makes points of one level that differ by floating-point noise fall
// into a single entry. The set is sorted, so begin() is the deepest level and rbegin() the
// highest.
std::set<double> levelHeights(const std::vector<CPolyline>& paths)
{
    std::set<double> levels;
    for (const CPolyline& p : paths)
        for (const Point& q : p.GetPoints())
            levels.insert(std::round(q.z * 1e4) / 1e4);
    return levels;
}

// A 2 mm end mill over the square "sq".
std::shared_ptr<Rough3DToolpath> roughOverSquare(TestDocument& doc, double stepdown)
{
    // The square itself is not added here, so the document must already hold "sq" when the
    // toolpath is calculated; both callers run flatRelief on it first.
    auto t = relief3d::make<Rough3DToolpath>(doc);
    t->setTool(relief3d::makeTool(qvTool::EndMill, 2.0));
    t->setElementIds({"sq"});
    t->setStepover(1.0);
    t->setStepdown(stepdown);
    return t;
}

} // namespace

TEST_CASE("3D rough identity, naming and the relief it depends on")
{
    TestDocument doc;
    auto a = relief3d::make<Rough3DToolpath>(doc);
    auto b = relief3d::make<Rough3DToolpath>(doc);
    CHECK(a->typeName() == "3D Rough Toolpath");
    CHECK(a->typeId() == "rough3d");
    CHECK(a->typeKey() == "rough_3d_toolpath");
    CHECK(a->version() == 1);
    CHECK(a->isEnabled());
    CHECK(a->name().startsWith("3D Rough Toolpath "));
    // Copies do not count.
    const int first = a->name().section(' ', -1).toInt();
    a->clone("{copy}");
    CHECK(b->name() == QString("3D Rough Toolpath %1").arg(first + 1));
    double depth = 1.0;
    // Roughing follows the relief and reports no single end depth, so the call answers false even
    // with a valid thickness.
    CHECK_FALSE(a->evaluateEndDepth(relief3d::contextWithThickness(20), depth));
    CHECK(a->toJson().value("type").toString() == "rough_3d_toolpath");
}

TEST_CASE("3D rough: the moves of a path in machine Z below the stock top")
{
    // Thickness 20: relief height 15 is Z -5, and the feed height 17 is Z -3.
    TestDocument doc;
    auto t = relief3d::make<Rough3DToolpath>(doc);
    t->setPlungeRate(300);
    t->setFeedrate(1200);
    struct Case
    {
        // The path and feedHeight are relief heights, the expected moves machine positions. The
        // kinds are R for the rapid to the start, Z for a rapid straight down, P for the plunge
        // and L for a feed move.
        const char* name;
        Point origin;
        std::vector<Point> path;
        double feedHeight;
        std::vector<holes::Move> expected;
    };
    // Machine Z is the relief height minus the origin's Z minus the thickness: 15 - 0 - 20 = -5,
    // and with an origin Z of 1 it is -6. The approach and the last lift use the higher of the
    // safe height 5 and the path's own end: a start at 26 is Z 6, so the rapid stays at 6, and an
    // end at 27 lifts to 7.
    const std::vector<Case> cases = {
        {"feed height below the safe height: rapid down to it",
         Point(0, 0, 0),
         {{1, 2, 15}, {4, 2, 15}, {4, 6, 16}},
         17,
         {{'R', {1, 2, 5}},
          {'Z', {1, 2, -3}},
          {'P', {1, 2, -5}},
          {'L', {4, 2, -5}},
          {'L', {4, 6, -4}},
          {'L', {4, 6, 5}}}},
        {"feed height above the safe height: no rapid in Z",
         Point(0, 0, 0),
         {{1, 2, 15}, {4, 2, 15}},
         cam::kNoFeedDepth,
         {{'R', {1, 2, 5}}, {'P', {1, 2, -5}}, {'L', {4, 2, -5}}, {'L', {4, 2, 5}}}},
        {"a first point above the safe height starts there",
         Point(0, 0, 0),
         {{1, 2, 26}, {4, 2, 27}},
         30,
         {{'R', {1, 2, 6}}, {'P', {1, 2, 6}}, {'L', {4, 2, 7}}, {'L', {4, 2, 7}}}},
        {"the origin is taken off every point",
         Point(1, 2, 1),
         {{1, 2, 15}, {4, 2, 15}},
         17,
         {{'R', {0, 0, 5}}, {'Z', {0, 0, -4}}, {'P', {0, 0, -6}}, {'L', {3, 0, -6}}, {'L', {3, 0, 5}}}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        Rough3DToolpath::Result result;
        result.thickness = 20;
        CPolyline path;
        for (const Point& p : c.path)
            path.Add(p);
        // The empty path must write nothing yet still use up its feed height. If the two lists
        // slipped by one, the real path would get feed height 0.0 and show a rapid down to -20.
        result.paths = {CPolyline(), path};
        result.feedHeights = {0.0, c.feedHeight};
        GcodeOutput out;
        auto progress = std::make_shared<vx::progress>();
        CHECK(t->writeMoves(result, t->settings(), c.origin, &out, progress, 5.0));
        // The count has to stop the test, since the loop indexes the recorded moves by the
        // expected ones.
        REQUIRE(out.moves.size() == c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            CAPTURE(i);
            CHECK(out.moves[i].kind == c.expected[i].kind);
            CHECK(out.moves[i].p.x == doctest::Approx(c.expected[i].p.x));
            CHECK(out.moves[i].p.y == doctest::Approx(c.expected[i].p.y));
            CHECK(out.moves[i].p.z == doctest::Approx(c.expected[i].p.z));
        }
        CHECK(out.tools == 1);
        // The plunge at the plunge rate, the cut at the feed rate.
        CHECK(out.feedUsed.front() == doctest::Approx(300));
        CHECK(out.feedUsed.back() == doctest::Approx(1200));
        // Progress is a fraction, so 1.0 means finished.
        CHECK(progress->GetPercentComplete() == doctest::Approx(1.0));
    }
}

TEST_CASE("3D rough output tool: a ball keeps its corner, an end mill has none")
{
    for (int type : {int(qvTool::EndMill), int(qvTool::BallMill)}) {
        ToolSettings s;
        s.tool = relief3d::makeTool(type, 6.0);
        s.speeds.rpm = 18000;
        const auto tool = Rough3DToolpath::outputTool(s);
        CHECK(tool->GetToolNumber() == 7);
        CHECK(tool->GetDiameterMM() == doctest::Approx(6.0));
        // For a ball the corner radius is half the diameter: 6.0 gives 3.0.
        CHECK(tool->GetCornerRadiusMM() == doctest::Approx(type == qvTool::BallMill ? 3.0 : 0.0));
        CHECK(tool->GetRpm() == 18000);
        CHECK_FALSE(tool->IsInch());
    }
}

TEST_CASE("3D rough calculation: levels over a flat relief, clamped settings, failures")
{
    TestDocument doc;
    // Doctest runs the case from the top for each subcase, so each one starts with a fresh relief
    // and toolpath. The last number of flatRelief equals the thickness in the context.
    relief3d::flatRelief(doc, 0.0, 2.0);
    auto t = roughOverSquare(doc, 0.5);
    const auto context = relief3d::contextWithThickness(2.0);

    SUBCASE("levels one stepdown apart from the top down to the relief, the stock left above it")
    {
        t->setStockToLeave(0.25);
        REQUIRE(t->calculate(ToolpathTile(), context, true));
        CHECK(t->errorCode() == 0);
        const auto paths = t->paths();
        REQUIRE_FALSE(paths.empty());
        // writeMoves pairs paths and feed heights by index, so the lists must have the same
        // length.
        CHECK(t->feedHeights().size() == paths.size());
        const std::set<double> levels = levelHeights(paths);
        CHECK(*levels.begin() >= 0.25 - 1e-6);
        CHECK(*levels.rbegin() <= 2.0);
        // Between the top at 2.0 and the floor at 0.25 there is room for three full steps of 0.5.
        CHECK(levels.size() >= 3);
        CHECK(t->machiningTime() > 0.0);
        CHECK_FALSE(t->stroke().isEmpty());
        // A negative stock to leave cuts like none: never into the relief.
        t->setStockToLeave(-1.0);
        REQUIRE(t->calculate(ToolpathTile(), context, true));
        CHECK(*levelHeights(t->paths()).begin() >= -1e-6);
        // Going below the earlier floor of 0.25 shows that the levels were really computed again.
        CHECK(*levelHeights(t->paths()).begin() < 0.25);
    }
    SUBCASE("a stepover, tolerance and stepdown of 0 work as 0.01")
    {
        // The stock is only 0.05 thick because a stepdown of 0.01 would give a great many levels
        // in a thicker one.
        relief3d::flatRelief(doc, 0.0, 0.05);
        doc.addSquare("small", 3, 3, 4);
        t->setElementIds({"small"});
        t->setStockToLeave(0.0);
        t->setStepdown(0.0);
        t->setStepover(0.0);
        relief3d::setTolerance(*t, 0.0);
        REQUIRE(t->calculate(ToolpathTile(), relief3d::contextWithThickness(0.05), true));
        CHECK(t->errorCode() == 0);
        // From 0.05 down to the lowest level one tolerance above the relief, 0.01 apart.
        const std::set<double> levels = levelHeights(t->paths());
        // Exact comparison of doubles works here because levelHeights rounds to the same values as
        // the literals.
        CHECK(levels == std::set<double>{0.01, 0.02, 0.03, 0.04});
    }
    SUBCASE("no closed vector, then no relief: errors that drop the previous paths")
    {
        // A good result has to exist first, or the empty paths after the failure would prove
        // nothing.
        REQUIRE(t->calculate(ToolpathTile(), context, true));
        REQUIRE_FALSE(t->paths().empty());
        CPolyline2d open;
        open.Add(0, 0).Add(5, 5);
        doc.elements.insert("open", PathGeometry::fromPolyline(open));
        t->setElementIds({"open"});
        t->calculate(ToolpathTile(), context, true);
        CHECK(t->errorCode() == 2);
        CHECK(t->errorMessage() == "No closed vectors selected");
        CHECK(t->paths().empty());
        GcodeOutput out;
        // A failed calculation does not make output fail: it returns true, writes the name as a
        // comment and selects no tool. A null progress is accepted.
        CHECK(t->output(Point(), &out, nullptr, false, 5.0));
        CHECK(out.comments == std::vector<std::string>{t->name().toStdString()});
        CHECK(out.moves.empty());
        CHECK(out.tools == 0);

        // The closed square comes back first, otherwise the missing vector could be reported
        // instead of the missing relief.
        t->setElementIds({"sq"});
        doc.relief3d.relief.reset();
        t->calculate(ToolpathTile(), context, true);
        CHECK(t->errorCode() == 2);
        CHECK(t->errorMessage() == "No 3D model to machine");
    }
}

TEST_CASE("3D rough output writes the comment always, moves only from a valid result")
{
    TestDocument doc;
    relief3d::flatRelief(doc, 1.0, 3.0);
    auto t = roughOverSquare(doc, 1.0);
    const std::vector<std::string> comment{t->name().toStdString()};

    GcodeOutput never;
    // Having nothing to cut counts as success, so a program with several toolpaths is not stopped
    // by one that was never calculated.
    CHECK(t->output(Point(), &never, nullptr, false, 5.0));
    CHECK(never.comments == comment);
    CHECK(never.moves.empty());

    REQUIRE(t->calculate(ToolpathTile(), relief3d::contextWithThickness(3.0), true));
    GcodeOutput valid;
    CHECK(t->output(Point(), &valid, nullptr, false, 5.0));
    CHECK(valid.comments == comment);
    CHECK(valid.tools == 1);
    CHECK_FALSE(valid.moves.empty());

    t->setEnabled(false);
    GcodeOutput disabled;
    auto progress = std::make_shared<vx::progress>();
    CHECK(t->output(Point(), &disabled, progress, false, 5.0));
    CHECK(disabled.comments == comment);
    CHECK(disabled.moves.empty());
    CHECK(disabled.tools == 0);
    // Skipping a disabled toolpath still completes its progress, so whoever waits on it sees it
    // finish.
    CHECK(progress->GetPercentComplete() == doctest::Approx(1.0));
    GcodeOutput forced;
    // The fourth argument overrides the disabled state, and the same result gives the same number
    // of moves.
    CHECK(t->output(Point(), &forced, nullptr, true, 5.0));
    CHECK(forced.moves.size() == valid.moves.size());
    t->setEnabled(true);

    // A relief change leaves the old cuts unwritten until the toolpath is calculated again.
    t->reliefChanged();
    GcodeOutput stale;
    CHECK(t->output(Point(), &stale, nullptr, false, 5.0));
    CHECK(stale.comments == comment);
    CHECK(stale.moves.empty());

    // The moves run in the interpreter, every feed between the relief + 0 and the safe height.
    REQUIRE(t->calculate(ToolpathTile(), relief3d::contextWithThickness(3.0), true));
    GcodeOutput gcode;
    REQUIRE(t->output(Point(), &gcode, nullptr, false, 5.0));
    const std::string canon = relief3d::rs274(gcode);
    // These are the interpreter's own names for feed and rapid moves, so finding both shows that
    // it accepted and carried out each kind.
    CHECK(canon.find("STRAIGHT_FEED(") != std::string::npos);
    CHECK(canon.find("STRAIGHT_TRAVERSE(") != std::string::npos);
}

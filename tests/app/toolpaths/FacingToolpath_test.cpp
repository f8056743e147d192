/*
 * Checks the facing toolpath from closed vectors through calculate to the recorded G-code moves. A
 * helper builds a toolpath with shared defaults, the tests change single settings before
 * calculate, and a second helper writes the result into a fresh recorder whose moves are compared
 * by kind and height. The geometry of the passes is judged by a Python script using shapely, while
 * levels, errors, tile clipping and the enabled flag are checked directly. A setting changed after
 * calculate makes the result invalid, so the order of set, calculate and write matters.
 */
#include "hole_fixture.h"
#include "testsupport.h"
#include "toolpaths/kinds/FacingToolpath.h"

#include <doctest/doctest.h>

#include <cmath>
#include <set>
#include <sstream>

using fixture::metricContext;
using fixture::TestDocument;
using holes::GcodeOutput;

namespace {

std::shared_ptr<FacingToolpath> makeFacing(TestDocument& doc, const QStringList& ids)
{
    auto t = std::dynamic_pointer_cast<FacingToolpath>(FacingToolpath::create(&doc, "face-uuid"));
    t->setElementIds(ids);
    t->setStartDepth(Parameter(0.0));
    t->setEndDepth(Parameter(1.2));
    t->setStepdown(0.5);
    t->setStepover(2.0);
    return t;
}

// A new recorder for each call keeps the moves of two writes apart. The last argument, 5.0, is the
// height the tests expect for retracts, and force makes a disabled toolpath write its moves too.
GcodeOutput write(FacingToolpath& t, bool force = false, const Point& origin = Point(0, 0, 0))
{
    GcodeOutput out;
    t.output(origin, &out, std::make_shared<vx::progress>(), force, 5.0);
    return out;
}

} // namespace

TEST_CASE("facing a rectangle at 30 degrees: passes inside, one stepover apart, level by level")
{
    TestDocument doc;
    holes::addPolyline(doc, "r", {{0, 0}, {40, 0}, {40, 25}, {0, 25}, {0, 0}});
    auto t = makeFacing(doc, {"r"});
    t->setAngle(30.0);
    REQUIRE(t->calculate(ToolpathTile(), metricContext(), true));
    REQUIRE(t->isValid());
    const std::vector<CPolyline2d> paths = t->paths();
    REQUIRE_FALSE(paths.empty());

    std::ostringstream segs;
    // Seventeen digits let a double survive the trip through text unchanged, so the script
    // measures the real coordinates and not rounded ones.
    segs.precision(17);
    for (const CPolyline2d& p : paths)
        for (size_t i = 1; i < p.Size(); ++i)
            segs << p.GetPoints()[i - 1].x << ' ' << p.GetPoints()[i - 1].y << ' ' << p.GetPoints()[i].x
                 << ' ' << p.GetPoints()[i].y << '\n';
    // The region is grown by 1e-6 so that points on the border count as inside. Taking atan of tan
    // folds both cutting directions onto one angle. The first and last gap may be smaller than the
    // stepover, because the border decides where the outer lines fall, but no gap may exceed 2.0.
    const char* script = R"(
import sys, math
from shapely.geometry import Polygon, LineString
region = Polygon([(0,0),(40,0),(40,25),(0,25)]).buffer(1e-6)
segs = [tuple(map(float, line.split())) for line in sys.stdin]
for x0, y0, x1, y1 in segs:
    if not region.contains(LineString([(x0, y0), (x1, y1)])):
        print('outside', x0, y0, x1, y1); sys.exit(1)
# The passes are the longest segments; their line lies 30 degrees off the X axis.
x0, y0, x1, y1 = max(segs, key=lambda s: math.hypot(s[2] - s[0], s[3] - s[1]))
a = math.atan2(y1 - y0, x1 - x0)
if abs(abs(math.degrees(math.atan(math.tan(a)))) - 30) > 1e-4:
    print('angle', math.degrees(a)); sys.exit(1)
n = (-math.sin(a), math.cos(a)); u = (math.cos(a), math.sin(a))
along = {}
for x0, y0, x1, y1 in segs:
    for x, y in ((x0, y0), (x1, y1)):
        along.setdefault(round(x * n[0] + y * n[1], 4), []).append(x * u[0] + y * u[1])
# A pass is a run of points on one offset line longer than a link between passes.
offsets = [k for k, v in along.items() if max(v) - min(v) > 3]
offsets = sorted(set(offsets))
gaps = [b - a for a, b in zip(offsets, offsets[1:])]
if len(gaps) < 5 or any(abs(g - 2.0) > 1e-4 for g in gaps[1:-1]) or max(gaps) > 2.0 + 1e-4:
    print('gaps', gaps); sys.exit(1)
)";
    const auto py = tsupport::RunPython(script, {}, segs.str());
    CHECK_MESSAGE(py.exitCode == 0, (py.out + py.err));

    const GcodeOutput out = write(*t);
    CHECK(out.comments == std::vector<std::string>{t->name().toStdString() + " - Pocket"});
    std::vector<double> levels;
    // Only neighbouring repeats are dropped, so a tool that went back to a higher level would add
    // another entry and fail the comparison.
    for (double z : holes::zOf(out.moves, 'P'))
        if (levels.empty() || levels.back() != z)
            levels.push_back(z);
    // The last step is shortened to end on the final depth: from -1.0 a full step would reach
    // -1.5, so it stops at -1.2.
    CHECK(levels == std::vector<double>{-0.5, -1.0, -1.2});
    // The first plunge of each level comes from the clearance just above the level before.
    std::vector<double> approach;
    for (const holes::Move& m : out.moves)
        if (m.kind == 'Z' && (approach.empty() || approach.back() != m.p.z))
            approach.push_back(m.p.z);
    // Nothing is cut before the first level, so its approach starts at the retract height. The
    // later ones start 0.25 above the level before: -0.5 gives -0.25 and -1.0 gives -0.75.
    CHECK(approach == std::vector<double>{5.0, -0.25, -0.75});
    // Between two passes the tool goes back up to the retract height.
    for (size_t i = 1; i < out.moves.size(); ++i)
        if (out.moves[i].kind == 'R')
            CHECK(out.moves[i].p.z == 5.0);
}

TEST_CASE("facing levels for a range of depths")
{
    TestDocument doc;
    doc.addSquare("s", 0, 0, 10);
    struct Case
    {
        double start, end, stepdown;
        std::vector<double> levels;
    };
    // An end depth of -1.2 cuts the same levels as 1.2. With start 0.5 the first level is one
    // stepdown lower, at -1.0. Equal depths of 2 give a single level at -2.0, and a stepdown of 5
    // is cut short to the range of 1.
    const Case cases[] = {
        {0, 1, 0.5, {-0.5, -1.0}},
        {0, -1.2, 0.5, {-0.5, -1.0, -1.2}},
        {0.5, 1.5, 0.5, {-1.0, -1.5}},
        {2, 2, 0.5, {-2.0}},
        {0, 1, 5, {-1.0}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.end);
        auto t = makeFacing(doc, {"s"});
        t->setStartDepth(Parameter(c.start));
        t->setEndDepth(Parameter(c.end));
        t->setStepdown(c.stepdown);
        REQUIRE(t->calculate(ToolpathTile(), metricContext(), true));
        std::vector<double> levels;
        for (double z : holes::zOf(write(*t).moves, 'P'))
            if (levels.empty() || levels.back() != z)
                levels.push_back(z);
        CHECK(levels == c.levels);
    }
}

TEST_CASE("facing input and depth errors")
{
    TestDocument doc;
    holes::addPolyline(doc, "open", {{0, 0}, {10, 0}, {10, 10}});
    // The ends lie 0.000005 apart, which still counts as closed, while the 0.001 in the next shape
    // does not.
    holes::addPolyline(doc, "nearly", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0.000005, 0}});
    holes::addPolyline(doc, "gap", {{20, 0}, {30, 0}, {30, 10}, {20, 10}, {20.001, 0}});
    struct Case
    {
        QStringList ids;
        double start, end;
        int code;
        std::string message;
    };
    // An open vector is an error only when no closed one is selected with it, as the third case
    // shows.
    const Case cases[] = {
        {{"open"}, 0, 1, 2, "No closed vectors selected"},
        {{"gap"}, 0, 1, 2, "No closed vectors selected"},
        {{"open", "nearly"}, 0, 1, 0, ""},
        {{"nearly"}, 0, 0, 2, "Max Depth must be grater than Start Depth"},
        {{"nearly"}, 2, 1, 2, "Max Depth must be grater than Start Depth"},
        {{"nearly"}, -1, 1, 0, ""},
    };
    for (const Case& c : cases) {
        CAPTURE(c.ids.join(","));
        CAPTURE(c.end);
        auto t = makeFacing(doc, c.ids);
        t->setStartDepth(Parameter(c.start));
        t->setEndDepth(Parameter(c.end));
        t->calculate(ToolpathTile(), metricContext(), true);
        CHECK(t->errorCode() == c.code);
        CHECK(t->errorMessage() == c.message);
        // Writing is forced, so empty moves can only come from the error and not from the enabled
        // flag.
        CHECK(write(*t, true).moves.empty() == (c.code != 0));
    }
    SUBCASE("a stepdown of zero is refused")
    {
        auto t = makeFacing(doc, {"nearly"});
        t->setStepdown(0.0);
        t->calculate(ToolpathTile(), metricContext(), true);
        CHECK(t->errorCode() == 2);
    }
}

TEST_CASE("facing clips to the tile and follows the enabled flag")
{
    TestDocument doc;
    doc.addSquare("s", 0, 0, 20);
    auto t = makeFacing(doc, {"s"});
    REQUIRE(t->calculate(holes::tile(0, 0, 10, 30), metricContext(), true));
    for (const CPolyline2d& p : t->paths())
        for (const Point2d& q : p.GetPoints())
            CHECK(q.x <= 10.0 + 1e-6);
    // A tile that misses the vectors is no error: calculate succeeds and leaves no paths.
    REQUIRE(t->calculate(holes::tile(50, 50, 60, 60), metricContext(), true));
    CHECK(t->errorCode() == 0);
    CHECK(t->paths().empty());

    // The last tile left no paths, so the whole square is calculated again before the flag is
    // tested.
    REQUIRE(t->calculate(ToolpathTile(), metricContext(), true));
    t->setEnabled(false);
    CHECK(write(*t).moves.empty());
    CHECK_FALSE(write(*t, true).moves.empty());
    t->setStepover(1.0);
    CHECK(write(*t, true).moves.empty()); // invalid: nothing even when forced
    CHECK(t->typeId() == "facing");
    CHECK(t->toJson().value("type").toString() == "facing_toolpath");
}

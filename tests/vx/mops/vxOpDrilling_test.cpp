/*
 * Checks the drilling operation from its list of locations to the finished moves, its JSON form
 * and its G-code. Most tests add locations, run the Calculate helper and compare the points that
 * Drilled reads back from the move list, in drilling order. Small tables pin the rules for region,
 * origin and order, and a random test holds containment against shapely and the order against a
 * plain reference loop. The last test sends the program through LinuxCNC's interpreter. The Python
 * and interpreter tests run external programs through tsupport.
 */
#include "base/serial/json_value.h"
#include "base/threads/progress.h"
#include "drill_order_reference.h"
#include "machining/MachineRegion.h"
#include "machining/Tool.h"
#include "mops/DrillOrder.h"
#include "mops/vxOpDrilling.h"
#include "recording_output.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <fmt/format.h>

#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using MachineRegion::Polylines;

namespace {

CPolylinef Rect(float x0, float y0, float x1, float y1)
{
    return CPolylinef({x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0});
}

// A square wide enough to hold the locations of the tests that use it, so that the region filters
// nothing out there.
Polylines Everywhere()
{
    return Polylines({Rect(-1000, -1000, 1000, 1000)});
}

// The drilled locations, read back from the moves: rapid, drill, retract per location.
std::vector<Point> Drilled(const vxOpDrilling& op)
{
    std::vector<Point> out;
    const MoveList& moves = op.GetMoves();
    // The loop reads moves i to i + 2, so a list that is not made of whole triples has to stop the
    // test before it is indexed.
    REQUIRE(moves.size() % 3 == 0);
    for (std::size_t i = 0; i < moves.size(); i += 3) {
        auto rapid = std::dynamic_pointer_cast<CXYRapidMove>(moves[i]);
        auto drill = std::dynamic_pointer_cast<CDrillMove>(moves[i + 1]);
        // The inner parentheses hand doctest a plain bool, so it does not have to take apart and
        // print a shared_ptr comparison.
        REQUIRE((rapid != nullptr));
        REQUIRE((drill != nullptr));
        REQUIRE((std::dynamic_pointer_cast<CRetractMove>(moves[i + 2]) != nullptr));
        CHECK(rapid->Target().z == 0.0f);
        // X and Y come from the rapid and the depth from the drill move. The rapid's target is in
        // float, so only coordinates that float holds exactly can be compared directly with the
        // input.
        out.emplace_back(rapid->Target().x, rapid->Target().y, drill->Z());
    }
    return out;
}

// Requires a calculation that succeeds and clears the stale flag; a test that expects a cancelled
// run has to call op.Calculate itself. The default origin shifts nothing.
std::vector<Point> Calculate(vxOpDrilling& op, const Polylines& region, Point origin = Point(0, 0, 0))
{
    REQUIRE(op.Calculate(nullptr, nullptr, vx::Bounds(), region, origin, std::make_shared<vx::progress>()));
    CHECK_FALSE(op.NeedsCalculation());
    return Drilled(op);
}

std::string Text(const vx::json_value& v)
{
    std::string out;
    REQUIRE(v.Write(out));
    return out;
}

} // namespace

// Each row gives the input and the exact points expected, in order and after the origin shift.
// Drilling starts at the leftmost location, the lower one on equal X, and then goes to the nearest
// one left.
TEST_CASE("Drilling: which locations are drilled, in which order, to which depth")
{
    struct Case
    {
        const char* name;
        std::vector<Point> locations;
        Polylines region;
        Point origin;
        std::vector<Point> drilled;
    };
    const Polylines all = Everywhere();
    // In the origin rows (15, 5, -2) less (5, 5, 1) gives (10, 0, -3). The region is asked after
    // the shift: the box around (10, 0) keeps the point, and the box around (15, 5) drops it. In
    // the last row (0, 5) starts although (3, 0) is lower, because X is compared before Y.
    const std::vector<Case> cases = {
        {"no locations", {}, all, {0, 0, 0}, {}},
        {"empty region drills nothing", {{1, 1, -1}}, Polylines(), {0, 0, 0}, {}},
        {"outside the region",
         {{1, 1, -1}, {50, 50, -2}},
         Polylines({Rect(0, 0, 10, 10)}),
         {0, 0, 0},
         {{1, 1, -1}}},
        {"one location", {{3, 4, -5}}, all, {0, 0, 0}, {{3, 4, -5}}},
        {"lower of two on the left goes first",
         {{0, 5, -1}, {0, 2, -1}},
         all,
         {0, 0, 0},
         {{0, 2, -1}, {0, 5, -1}}},
        {"nearest next",
         {{0, 0, -1}, {10, 0, -1}, {1, 0, -1}},
         all,
         {0, 0, 0},
         {{0, 0, -1}, {1, 0, -1}, {10, 0, -1}}},
        {"origin moves all three coordinates",
         {{15, 5, -2}},
         Polylines({Rect(9, -1, 11, 1)}),
         {5, 5, 1},
         {{10, 0, -3}}},
        {"origin moves the test point too", {{15, 5, -2}}, Polylines({Rect(14, 4, 16, 6)}), {5, 5, 1}, {}},
        {"an island excludes",
         {{5, 5, -1}, {1, 1, -1}},
         Polylines({Rect(0, 0, 10, 10)}, {Rect(4, 4, 6, 6)}),
         {0, 0, 0},
         {{1, 1, -1}}},
        {"a start further right but lower waits",
         {{0, 5, -1}, {3, 0, -1}},
         all,
         {0, 0, 0},
         {{0, 5, -1}, {3, 0, -1}}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        // A fresh operation for each row, since AddLocation would otherwise pile up the locations
        // of earlier rows.
        vxOpDrilling op;
        for (const Point& p : c.locations)
            op.AddLocation(p);
        CHECK(Calculate(op, c.region, c.origin) == c.drilled);
        CHECK(op.GetMoveCount() == 3 * c.drilled.size());
    }
}

TEST_CASE("Drilling uses the region's containment as it stands")
{
    // Points on the edges and in overlapping outers and islands: the region decides, drilling
    // only asks it.
    const CPolylinef outerA = Rect(0, 0, 10, 10);
    const CPolylinef outerB = Rect(5, 0, 15, 10);
    const CPolylinef island = Rect(20, 20, 30, 30);
    CPolylinef triangle({0, 0, 0}, {10, 0, 0}, {0, 10, 0});
    struct Case
    {
        const char* name;
        Polylines region;
        Point p;
        bool drilled;
    };
    // The triangle's sloping edge is x + y = 10: (5, 5) lies on it and is out, while (4.99, 5)
    // sums to 9.99 and is in. (7, 5) lies in both overlapping outers and still counts as inside.
    // The height of 1e6 shows that containment looks at X and Y alone.
    const std::vector<Case> cases = {
        {"islands only", Polylines({}, {island}), Point(25, 25, 0), false},
        {"island outside every outer", Polylines({outerA}, {island}), Point(25, 25, 0), false},
        {"overlapping outers", Polylines({outerA, outerB}), Point(7, 5, 0), true},
        {"on the sloping edge", Polylines({triangle}), Point(5, 5, 0), false},
        {"just inside the sloping edge", Polylines({triangle}), Point(4.99, 5, 0), true},
        {"on a horizontal edge's Y, right of the shape", Polylines({outerA}), Point(12, 10, 0), false},
        {"depth plays no part", Polylines({outerA}), Point(5, 5, 1e6), true},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        vxOpDrilling op;
        op.AddLocation(c.p);
        CHECK(Calculate(op, c.region).size() == (c.drilled ? 1u : 0u));
        // Asks the region directly as well, so a failing row tells whether the region or the
        // operation departs from the table.
        CHECK(c.region.Contains(c.p) == c.drilled);
    }
}

TEST_CASE("Spot drilling renames the operation and keeps the moves")
{
    auto op = std::make_shared<vxOpDrilling>();
    op->AddLocation(1, 2, -3);
    op->AddLocation(4, 5, -6);
    const std::vector<Point> plain = Calculate(*op, Everywhere());
    RecordingOutput plainOut;
    // Recorded before a tool is set, so the later comparison also shows that the tool adds nothing
    // to the output.
    REQUIRE(op->Output(plainOut, nullptr));

    op->SetTool(CTool::MakeDefault102());
    CHECK(op->GetDescription() == L"0.125 Drill");
    CHECK(op->GetSpindleSpeed() == CTool::MakeDefault102()->GetRpm());
    op->SetSpotDrilling(true);
    // Tool and spot setting have both changed since the last calculation, so this check covers the
    // pair and not either one alone.
    CHECK(op->NeedsCalculation());
    CHECK(op->IsSpotDrilling());
    // The spot name takes the place of the one built from the tool, which read 0.125 Drill just
    // above.
    CHECK(op->GetDescription() == L"Spot Drill");
    CHECK(Calculate(*op, Everywhere()) == plain);
    RecordingOutput spotOut;
    REQUIRE(op->Output(spotOut, nullptr));
    CHECK(spotOut.calls.front() == "Comment Spot Drilling");
    CHECK(plainOut.calls.front() == "Comment Drilling");
    // Only the leading comment may differ, so the comparison starts at the second call.
    CHECK(std::vector<std::string>(spotOut.calls.begin() + 1, spotOut.calls.end()) ==
          std::vector<std::string>(plainOut.calls.begin() + 1, plainOut.calls.end()));
    // Call 0 is the comment and call 1 the rapid to (1, 2), the leftmost location, so call 2 is
    // its drill move.
    CHECK(spotOut.calls[2] == "Drill -3");
}

TEST_CASE("Drilling without a tool; a killed calculation still leaves the whole toolpath")
{
    vxOpDrilling op;
    CHECK((op.GetTool() == nullptr));
    CHECK(op.GetDescription() == L"Drill");
    op.AddLocation(0, 0, -1);
    op.AddLocation(2, 0, -1);
    CHECK(op.NeedsCalculation());
    auto node = std::make_shared<vx::progress>();
    // Killed before the calculation starts. The result is then false, yet both locations get their
    // three moves, which makes 6, and the operation no longer counts as stale. Callers cannot take
    // false to mean that there is no toolpath.
    node->Kill();
    CHECK_FALSE(op.Calculate(nullptr, nullptr, vx::Bounds(), Everywhere(), Point(0, 0, 0), node));
    CHECK(op.GetMoveCount() == 6);
    CHECK_FALSE(op.NeedsCalculation());
    CHECK(node->GetMessage() == L"Offsetting Drill Locations");

    auto shaft = CTool::MakeDefault102();
    // The default name follows the shaft diameter with three decimals, so 0.25 reads 0.250.
    shaft->SetShaftDiameter(0.25);
    op.SetTool(shaft);
    CHECK(op.GetDefaultDescription() == L"0.250 Drill");
    op.SetTool(nullptr);
    CHECK((op.GetTool() == nullptr)); // an empty tool is stored too
}

TEST_CASE("Clone copies id and locations, not the toolpath")
{
    vxOpDrilling op;
    op.AddLocation(1, 1, -1);
    op.SetDescription(L"lid");
    op.SetTool(CTool::MakeDefault102());
    // The source needs a toolpath before it is cloned, or the empty move list of the copy would
    // prove nothing.
    Calculate(op, Everywhere());
    REQUIRE(op.GetMoveCount() == 3);
    auto copy = op.Clone();
    auto drilling = std::dynamic_pointer_cast<vxOpDrilling>(copy);
    REQUIRE((drilling != nullptr));
    CHECK(drilling->GetId() == op.GetId());
    CHECK(drilling->GetDescription() == L"lid");
    CHECK(drilling->GetMoveCount() == 0);
    CHECK(drilling->GetLocations().size() == 1);
    // Both operations hold the same tool object, so a change made to the tool through one is seen
    // by the other.
    CHECK((drilling->GetTool() == op.GetTool()));
    CHECK(op.GetMoveCount() == 3);
}

TEST_CASE("Drilling JSON: key set and types as Python reads them, and a stable round trip")
{
    // The script fails by assertion, which gives a nonzero exit code and a message on stderr.
    // Python's bool is a subclass of int, hence the exact type tests: enabled has to be written as
    // 0 or 1, not as true or false. The argument says whether the tool key must be there, since
    // the key set is compared whole.
    const char* check = R"(
import json, sys
v = json.loads(sys.stdin.read())
keys = set(v)
want = {"type", "tolerance", "plungerate", "enabled", "rpm", "uuid", "description"}
if sys.argv[1] == "tool":
    want.add("tool")
assert keys == want, keys
num = lambda x: isinstance(x, (int, float)) and not isinstance(x, bool)
assert v["type"] == "drilling"
assert num(v["tolerance"]) and num(v["plungerate"])
assert type(v["enabled"]) is int and v["enabled"] in (0, 1)
assert type(v["rpm"]) is int
assert isinstance(v["uuid"], str) and len(v["uuid"]) == 64
assert isinstance(v["description"], str)
if "tool" in v:
    assert isinstance(v["tool"], dict)
print(v["description"], v["enabled"], v["rpm"], round(v["tolerance"], 6), round(v["plungerate"], 6))
)";
    struct Case
    {
        bool tool;
        bool enabled;
        const char* expected;
    };
    // Without a tool the speed is 5000 and the name plain Drill; with one, both come from the
    // tool, whose speed is set to 7000 below.
    const Case cases[] = {
        {false, true, "Drill 1 5000 0.0254 25.4"},
        {true, false, "0.125 Drill 0 7000 0.0254 25.4"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.expected);
        vxOpDrilling op;
        // A location is added so that the exact key set and the empty list after reading show that
        // it is left out.
        op.AddLocation(1, 2, 3);
        op.SetSpotDrilling(false);
        if (c.tool) {
            auto tool = CTool::MakeDefault102();
            tool->SetRpm(7000);
            op.SetTool(tool);
        }
        op.SetEnabled(c.enabled);
        const std::string text = Text(op.WriteJson());
        const auto result = tsupport::RunPython(check, {c.tool ? "tool" : "none"}, text);
        INFO(text);
        INFO(result.err);
        CHECK(result.exitCode == 0);
        CHECK(result.out == std::string(c.expected) + "\n");

        auto again = CMachineOp::CreateFromJson(op.WriteJson());
        REQUIRE((again != nullptr));
        // Equal text means that the id was read back too; a fresh one would change the uuid.
        CHECK(Text(again->WriteJson()) == text);
        auto drilling = std::dynamic_pointer_cast<vxOpDrilling>(again);
        REQUIRE((drilling != nullptr));
        CHECK(drilling->GetLocations().empty()); // locations are not part of the form
        CHECK(drilling->GetId() == op.GetId());
        CHECK(drilling->IsEnabled() == c.enabled);
    }
}

TEST_CASE("Drilling ReadJson keeps what it cannot read")
{
    auto parse = [](const std::string& text) {
        vx::json_value v;
        REQUIRE(v.Parse(text));
        return v;
    };
    vxOpDrilling op;
    op.SetTool(CTool::MakeDefault102());
    op.SetPlungeRateMM(300);
    op.SetDescription(L"mine");
    op.SetSpotDrilling(true);
    // Cleared so that the check after the first ReadJson can show that unreadable values do not
    // mark the toolpath stale.
    op.ClearNeedsCalculation();
    // Kept to compare identity: the first read must leave this very object in place, and the last
    // must put another there.
    const auto tool = op.GetTool();

    // Wrong types and missing keys: everything stays, the tool included; never a failure.
    CHECK(op.ReadJson(parse(R"({"tolerance": [], "plungerate": null, "rpm": [], "enabled": "yes",
                                "tool": {"diameter": 3}, "description": ""})")));
    CHECK(op.GetPlungeRate().GetMM() == doctest::Approx(300));
    CHECK(op.GetTolerance().GetMM() == doctest::Approx(0.0254));
    CHECK(op.GetSpindleSpeed() == tool->GetRpm());
    CHECK(op.IsEnabled());
    CHECK((op.GetTool() == tool));
    CHECK(op.GetDescription() == L"mine");
    CHECK(op.IsSpotDrilling()); // not part of the form
    CHECK_FALSE(op.NeedsCalculation());
    CHECK(op.GetId().size() == 64); // a missing id gives a fresh one

    // Conversions: numbers from strings and bools, a switch from a number, a tiny tolerance floored.
    CHECK(op.ReadJson(parse(R"({"tolerance": 0, "plungerate": "12.5", "rpm": 8000.7, "enabled": 0,
                                "uuid": "abcdefgh"})")));
    CHECK(op.GetTolerance().GetMM() == doctest::Approx(0.001));
    CHECK(op.GetPlungeRate().GetMM() == doctest::Approx(12.5));
    // The feed rate reports the plunge rate that was just read.
    CHECK(op.GetFeedrate().GetMM() == doctest::Approx(12.5));
    // The fraction is cut off: 8000.7 gives 8000, where rounding would give 8001.
    CHECK(op.GetSpindleSpeed() == 8000);
    CHECK_FALSE(op.IsEnabled());
    // A given id is taken as it stands, even though it is shorter than the 64 characters of a
    // generated one.
    CHECK(op.GetId() == "abcdefgh");

    // A readable tool replaces the old one.
    vx::json_value withTool = parse("{}");
    auto other = CTool::MakeFlatMM(7, 2, 6.0, 20.0, 6.0, 50.0);
    other->WriteJson(withTool["tool"]);
    CHECK(op.ReadJson(withTool));
    REQUIRE(op.GetTool());
    CHECK((op.GetTool() != tool));
    CHECK((op.GetTool()->GetToolNumber() == 7));
}

TEST_CASE("Drilling against shapely: 500 random locations and a region with a hole")
{
    std::mt19937_64 rng = tsupport::MakeRng();
    // The range reaches 10 past the outline on each side, so points fall both inside and outside.
    std::uniform_real_distribution<double> coord(-10.0, 110.0);
    std::vector<Point> locations;
    for (int i = 0; i < 500; ++i)
        locations.emplace_back(coord(rng), coord(rng), -coord(rng) / 10.0);
    // Exact repeats and points on a lattice make ties that the order must break the same way.
    for (int i = 0; i < 20; ++i)
        locations.push_back(locations[std::size_t(i) * 7]);
    // A grid with X from 20 to 45 and Y from 20 to 40 in steps of 5. Four of its points lie on the
    // hole's edges: (40, 30), (45, 30), (40, 35) and (40, 40).
    for (int i = 0; i < 30; ++i)
        locations.emplace_back(20.0 + 5.0 * (i % 6), 20.0 + 5.0 * (i / 6), -1.0);

    // The same outline and hole are written out again in the Python script below; a change to one
    // has to be made in both.
    const CPolylinef outer({0, 0, 0}, {100, 0, 0}, {100, 60, 0}, {50, 100, 0}, {0, 60, 0});
    const CPolylinef hole({40, 30, 0}, {60, 30, 0}, {60, 50, 0}, {40, 50, 0});
    const Polylines region({outer}, {hole});

    vxOpDrilling op;
    for (const Point& p : locations)
        op.AddLocation(p);
    const std::vector<Point> drilled = Calculate(op, region);

    // Shapely's verdict, with the distance to the boundary so that points on it can be left out.
    std::ostringstream in;
    // Shapely is given the coordinates rounded to float, as the drilled X and Y are, and 17
    // significant digits carry a double through text unchanged.
    for (const Point& p : locations)
        in << fmt::format("{:.17g} {:.17g}\n", double(float(p.x)), double(float(p.y)));
    const char* script = R"(
import sys
from shapely.geometry import Polygon, Point
poly = Polygon([(0,0),(100,0),(100,60),(50,100),(0,60)], [[(40,30),(60,30),(60,50),(40,50)]])
for line in sys.stdin:
    x, y = map(float, line.split())
    p = Point(x, y)
    print(1 if poly.contains(p) else 0, poly.boundary.distance(p))
)";
    const auto result = tsupport::RunPython(script, {}, in.str());
    INFO(result.err);
    REQUIRE(result.exitCode == 0);
    std::istringstream out(result.out);
    std::vector<Point> inside;
    int edges = 0;
    for (const Point& p : locations) {
        int contains = 0;
        double distance = 0.0;
        // The script prints one line per location in input order, so the answers are matched to
        // the locations by position.
        REQUIRE(static_cast<bool>(out >> contains >> distance));
        const bool ours = region.Contains(p);
        if (distance > 1e-3)
            CHECK(ours == (contains == 1));
        else
            ++edges;
        // The expected list follows the region's own verdict, so points near an edge, where
        // shapely is not consulted, still take part in the order check. It keeps the order in
        // which the locations were added.
        if (ours)
            inside.push_back(p);
    }
    CHECK(edges > 0); // lattice points on the hole's edges
    CHECK(inside.size() > 200);

    // Each kept location once, in the order of the plain swap loop.
    drill_order::MoveStartToFront(inside);
    drill_reference::OrderNearestNext(inside);
    // A wrong count has to stop here, since the loop indexes both lists.
    REQUIRE(drilled.size() == inside.size());
    for (std::size_t i = 0; i < inside.size(); ++i) {
        CAPTURE(i);
        CHECK(drilled[i].x == double(float(inside[i].x)));
        CHECK(drilled[i].y == double(float(inside[i].y)));
        // The depth is compared without the float rounding, because the drill move keeps it in
        // double.
        CHECK(drilled[i].z == inside[i].z);
    }
}

TEST_CASE("Drilling output runs through LinuxCNC's interpreter to the drilled points")
{
    vxOpDrilling op;
    op.AddLocation(12.5, 7.25, -4.0);
    op.AddLocation(3.0, 3.0, -2.5);
    op.AddLocation(30.125, -6.0, -1.0);
    const std::vector<Point> drilled = Calculate(op, Everywhere(), Point(0, 0, 0));
    REQUIRE(drilled.size() == 3);
    GcodeOutput gcode(5.0);
    REQUIRE(op.Output(gcode, nullptr));
    tsupport::TempDir dir;
    tsupport::WriteBytes(dir.file("drill.ngc"), gcode.Program());
    const auto result = tsupport::RunRs274({"-g", dir.file("drill.ngc")});
    INFO(gcode.Program());
    REQUIRE(result.exitCode == 0);

    // Per location: a traverse to it at the current height, a feed down, a traverse up.
    std::vector<Point> feeds;
    std::vector<Point> traverses;
    std::istringstream in(result.out);
    for (std::string line; std::getline(in, line);) {
        // The interpreter prints one call per line, and the name picks the list it belongs to. The
        // arguments follow as x, y, z; each comma is read into a char, and the text after z is
        // ignored.
        for (auto* list : {&feeds, &traverses}) {
            const std::string name = list == &feeds ? "STRAIGHT_FEED(" : "STRAIGHT_TRAVERSE(";
            const std::size_t at = line.find(name);
            if (at == std::string::npos)
                continue;
            Point p;
            char comma = 0;
            std::istringstream args(line.substr(at + name.size()));
            args >> p.x >> comma >> p.y >> comma >> p.z;
            list->push_back(p);
        }
    }
    REQUIRE(feeds.size() == 3);
    // Two traverses per location: 2 * i is the rapid to it and 2 * i + 1 the retract to the height
    // of 5 given to GcodeOutput.
    REQUIRE(traverses.size() == 6);
    for (std::size_t i = 0; i < 3; ++i) {
        CAPTURE(i);
        // The plunge line holds only Z, so X and Y here are the position the interpreter kept from
        // the rapid. Four decimals round by at most 0.00005, which the limit of 0.0001 allows.
        CHECK(std::abs(feeds[i].x - drilled[i].x) <= 1e-4);
        CHECK(std::abs(feeds[i].y - drilled[i].y) <= 1e-4);
        CHECK(std::abs(feeds[i].z - drilled[i].z) <= 1e-4);
        CHECK(std::abs(traverses[2 * i].x - drilled[i].x) <= 1e-4);
        CHECK(std::abs(traverses[2 * i + 1].z - 5.0) <= 1e-4);
    }
}

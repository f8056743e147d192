/*
 * Checks how separate cutting passes are joined into one list of moves, and when a bridge between
 * two passes is accepted. Passes and link methods are added to a linker, and its Output links what
 * is pending and appends rapids, plunges, cuts, bridges and retracts, compared here as short
 * texts. The link methods are also run alone against surfaces given as functions of x and y, with
 * limits tried on both sides. A slow run compares the linker with a reference implementation on
 * 10,000 random passes.
 */
#include "base/threads/progress.h"
#include "linker_fixture.h"
#include "machining/MachineRegion.h"
#include "mops/PathLinker.h"
#include "path_linker_reference.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

using linkfix::Describe;

namespace {

// Two points make a pass that Describe shows as "linear 2", which the expected lists below count
// on.
CPolyline Line(const Point& a, const Point& b)
{
    CPolyline p;
    p.AddPoint(a);
    p.AddPoint(b);
    return p;
}

// The start gives the rapid's x and y and the plunge's z; the end is where the search for the next
// start begins.
struct PassSpec
{
    Point start;
    Point end;
};

// The corners run counter-clockwise when lo is below hi, and the first is not repeated at the end.
MachineRegion::Polylines Square(float lo, float hi)
{
    return MachineRegion::Polylines({CPolylinef({lo, lo, 0}, {hi, lo, 0}, {hi, hi, 0}, {lo, hi, 0})});
}

} // namespace

TEST_CASE("PathLinker: rapid, plunge, moves and retract per pass, in greedy nearest order")
{
    using Methods = std::vector<std::shared_ptr<link_method>>;
    // The methods are tried in the order listed, and the first to accept a pair supplies the
    // bridge.
    struct Case
    {
        const char* name;
        std::vector<PassSpec> passes;
        Methods methods;
        std::vector<std::string> expected;
    };
    // "linear 0" is a direct bridge: its two points repeat the ends of the passes and are dropped,
    // leaving an empty move. In the nearest-start case the first pass ends at x = 10, where the
    // starts at 50, 11 and 20 are 40, 1 and 10 away, so 11 comes next; from its end at 19 the
    // start at 20 follows, and 50 is last.
    const std::vector<Case> cases = {
        {"no passes", {}, {}, {}},
        {"one pass", {{{0, 0, 1}, {5, 0, 1}}}, {}, {"rapid 0 0", "plunge 1", "linear 2", "retract"}},
        {"two passes joined by a direct link",
         {{{0, 0, 0}, {5, 0, 0}}, {{5.5, 0, 0}, {9, 0, 0}}},
         {std::make_shared<DirectLinker>(1.0, -1.0)},
         {"rapid 0 0", "plunge 0", "linear 2", "linear 0", "linear 2", "retract"}},
        {"nearest start next, without a link",
         {{{0, 0, 0}, {10, 0, 0}},
          {{50, 0, 0}, {60, 0, 0}},
          {{11, 0, 0}, {19, 0, 0}},
          {{20, 0, 0}, {49, 0, 0}}},
         {std::make_shared<NoLinker>()},
         {"rapid 0 0", "plunge 0", "linear 2", "retract", "rapid 11 0", "plunge 0", "linear 2", "retract",
          "rapid 20 0", "plunge 0", "linear 2", "retract", "rapid 50 0", "plunge 0", "linear 2", "retract"}},
        {"a tie goes to the earlier pending pass",
         {{{0, 5, 0}, {0, 0, 0}}, {{1, 0, 0}, {1, 9, 0}}, {{-1, 0, 0}, {-1, 9, 0}}},
         {std::make_shared<NoLinker>()},
         {"rapid 0 5", "plunge 0", "linear 2", "retract", "rapid 1 0", "plunge 0", "linear 2", "retract",
          "rapid -1 0", "plunge 0", "linear 2", "retract"}},
        // B is nearest but 0.9 higher, so it stays apart; C is as near to A's end as to B's and
        // is joined onto A, the earlier linked pass.
        {"a tie goes to the earlier linked pass",
         {{{0, 5, 0}, {0, 0, 0}}, {{0, 0, 0.9}, {2, 0, 0}}, {{1, 0, 0}, {50, 50, 0}}},
         {std::make_shared<DirectLinker>(1.0, 0.5)},
         {"rapid 0 5", "plunge 0", "linear 2", "linear 0", "linear 2", "retract", "rapid 0 0", "plunge 0.9",
          "linear 2", "retract"}},
        {"a refused method leaves the path empty for the next",
         {{{0, 0, 0}, {5, 0, 0}}, {{5.5, 0, 0}, {9, 0, 0}}},
         {std::make_shared<NoLinker>(), std::make_shared<DirectLinker>(1.0, 0.0)},
         {"rapid 0 0", "plunge 0", "linear 2", "linear 0", "linear 2", "retract"}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        // A fresh linker for each case, because linked passes stay in it after Output.
        PathLinker linker;
        for (const auto& m : c.methods)
            linker.AddLinker(m);
        for (const PassSpec& p : c.passes)
            linker.AddPass(Line(p.start, p.end));
        MoveList out;
        linker.Output(out);
        CHECK(Describe(out) == c.expected);
        // Holds for the case without passes too: Output sets the flag even when there was nothing
        // to link.
        CHECK(linker.IsRelinked());
        CHECK(linker.Pending().empty());
    }
}

TEST_CASE("PathLinker: a second Output appends again; a pass added later joins the linked ones")
{
    PathLinker linker;
    linker.AddLinker(std::make_shared<DirectLinker>(1.0, -1.0));
    linker.AddPass(Line({0, 0, 0}, {5, 0, 0}));
    MoveList out;
    linker.Output(out);
    // Output neither clears the list it is given nor uses up the linked passes, so the same four
    // moves are appended once more.
    linker.Output(out);
    CHECK(Describe(out) == std::vector<std::string>{"rapid 0 0", "plunge 0", "linear 2", "retract",
                                                    "rapid 0 0", "plunge 0", "linear 2", "retract"});

    linker.AddPass(Line({5.5, 0, 0}, {9, 0, 0}));
    // Calculate links without writing moves. The new start at 5.5 is 0.5 from the linked end at 5,
    // within the limit of 1, so the two become one linked pass that ends at x = 9.
    linker.Calculate();
    // The flag stays false until the next Output has written the new state.
    CHECK_FALSE(linker.IsRelinked());
    REQUIRE(linker.Linked().size() == 1);
    CHECK(linker.Linked()[0].end == Point(9, 0, 0));
    out.clear();
    linker.Output(out);
    CHECK(linker.IsRelinked());
    CHECK(Describe(out) ==
          std::vector<std::string>{"rapid 0 0", "plunge 0", "linear 2", "linear 0", "linear 2", "retract"});

    linker.Clear();
    CHECK(linker.Linked().empty());
    CHECK_FALSE(linker.IsRelinked());
    // The methods stay after Clear.
    linker.AddPass(Line({0, 0, 0}, {1, 0, 0}));
    linker.AddPass(Line({1.5, 0, 0}, {2, 0, 0}));
    out.clear();
    linker.Output(out);
    // Six moves mean that the gap of 0.5 was bridged; without a link method the two passes would
    // give four moves each, eight in all.
    CHECK(Describe(out).size() == 6);
}

TEST_CASE("PathLinker: the moves of a pass added as a range, and the bridge's interior points")
{
    PathLinker linker;
    // The bridge's ends repeat the passes' ends and are left out; its middle stays.
    struct Detour : link_method
    {
        // Accepts every pair, so the passes are joined whatever their distance.
        bool Link(const Point& from, const Point& to, CPolyline& path) override
        {
            path.AddPoint(from);
            // Between (6, 0, 0) and (8, 0, 0) this gives (7, 0, 1), the one point that must
            // survive in the bridge.
            path.AddPoint((from + to) / 2.0 + Point(0, 0, 1));
            path.AddPoint(to);
            return true;
        }
    };
    linker.AddLinker(std::make_shared<Detour>());
    const MoveList first = {
        std::make_shared<CMultiLinearMove>(Line({0, 0, 0}, {4, 0, 0})),
        std::make_shared<CArcMoveXY>(Pointf(5, 0, 0), Pointf(4, 0, 0), Pointf(6, 0, 0), true)};
    // For a range of ready moves the caller states the two ends. They must match the moves, since
    // the linker is given them separately: here the line starts at x = 0 and the arc ends at x =
    // 6.
    linker.AddPass(first.cbegin(), first.cend(), Point(0, 0, 0), Point(6, 0, 0));
    linker.AddPass(Line({8, 0, 0}, {9, 0, 0}));
    MoveList out;
    linker.Output(out);
    REQUIRE(Describe(out) == std::vector<std::string>{"rapid 0 0", "plunge 0", "linear 2", "arc", "linear 1",
                                                      "linear 2", "retract"});
    // Index 4 follows the rapid, the plunge and the two moves of the first pass.
    auto bridge = std::dynamic_pointer_cast<CMultiLinearMove>(out[4]);
    // The extra parentheses make doctest see a plain bool instead of taking the pointer comparison
    // apart to print it.
    REQUIRE((bridge != nullptr));
    CHECK(Point(bridge->Points()[0]) == Point(7, 0, 1));
    CHECK((out[3] == first[1])); // moves are shared, not copied
}

TEST_CASE("DirectLinker: XY distance and height difference, both sides of each limit")
{
    struct Case
    {
        double maxDistance, maxDZ;
        Point to;
        bool accepted;
    };
    // Distance counts in XY only and its limit is inclusive: (1, 0, 50) passes a limit of 1 when
    // the height test is off. Both -1 and 0 turn that test off, as the rise of 100 shows. With a
    // limit of 0.5, a rise of exactly 0.5 passes and 0.6 fails.
    const std::vector<Case> cases = {
        {1.0, -1.0, {1, 0, 50}, true},    {1.0, -1.0, {1.001, 0, 0}, false}, {1.0, 0.5, {0.5, 0, 0.6}, false},
        {1.0, 0.5, {0.5, 0, -0.4}, true}, {1.0, 0.5, {0.5, 0, 0.5}, true},   {1.0, 0.0, {0.5, 0, 100}, true},
    };
    for (const Case& c : cases) {
        CAPTURE(c.maxDZ);
        CAPTURE(c.to);
        DirectLinker direct(c.maxDistance, c.maxDZ);
        CPolyline path;
        CHECK(direct.Link(Point(0, 0, 0), c.to, path) == c.accepted);
        // A refusal must leave the path empty, because the linker hands the same path to the next
        // method.
        CHECK(path.Size() == (c.accepted ? 2u : 0u));
        CHECK(direct.GetParameter() == -1.0);
    }
    CPolyline path;
    // Refuses even two identical points, so it always keeps passes apart.
    CHECK_FALSE(NoLinker().Link(Point(0, 0, 0), Point(0, 0, 0), path));
}

namespace {

// Flat at 0, a ridge of 3 for 4 < x < 5, a hole (no contact) for 6 < x < 7 beyond y = 9, and a
// flagged stretch for 8 < x < 9 beyond y = 14.
double Ground(double x, double y)
{
    if (x > 4 && x < 5 && y < 9)
        return 3.0;
    // NaN marks a place where the cutter touches nothing. The bands are split by y so that a case
    // meets one feature at a time: the ridge cases run at y = 0, the hole at y = 10 and the
    // flagged stretch at y = 15.
    if (x > 6 && x < 7 && y > 9)
        return std::numeric_limits<double>::quiet_NaN();
    return 0.0;
}

link_context Context(const std::shared_ptr<const cam::DropCutterTarget>& target,
                     const MachineRegion::Polylines* region)
{
    link_context c;
    c.geometry = target;
    // The region is held by plain pointer, so the caller's region must outlive the context.
    c.region = region;
    c.floorZ = -1.0;
    // The box top that the cases below are built around: a level of 5 is still allowed, 5.5 is
    // not.
    c.topZ = 5.0;
    c.simplifyTolerance = 0.001;
    c.cutter = vx::drop_cutter(1, 1, 1, 10, 1, 0);
    c.refineTolerance = 0.05;
    c.step = 0.25;
    return c;
}

} // namespace

TEST_CASE(
    "ClearanceLinker: the level above the higher end, refused by the box top, the surface, holes, flags "
    "and the region")
{
    // The first function gives the height and the second tells where a sample lies on a flagged
    // object, so a flagged place can still have a valid height.
    auto target = std::make_shared<linkfix::FunctionTarget>(
        Ground, [](double x, double y) { return x > 8 && x < 9 && y > 14; });
    const MachineRegion::Polylines region = Square(-1, 21);
    const link_context context = Context(target, &region);
    struct Case
    {
        const char* name;
        Point from, to;
        double clearance;
        bool accepted;
    };
    // The level is the higher end plus the clearance. Starting at z 0 it is 1, below the ridge of
    // 3, and the link is refused; starting at z 2 it is 3, which just touches the ridge and is
    // accepted. The last case runs from y = -0.5 to y = -3 and crosses the region's edge at -1.
    const std::vector<Case> cases = {
        {"flat ground", {0, 0, 0}, {3, 0, 0}, 1.0, true},
        {"level above the box top, even over flat ground", {0, 1, 4.5}, {3, 1, 0}, 1.0, false},
        {"level exactly at the box top", {0, 1, 4}, {3, 1, 0}, 1.0, true},
        {"the ridge reaches above the level", {3, 0, 0}, {6, 0, 0}, 1.0, false},
        {"the level clears the ridge", {3, 0, 2}, {6, 0, 0}, 1.0, true},
        {"a sample without contact", {5.5, 10, 0}, {7.5, 10, 0}, 1.0, false},
        {"a sample on a flagged object", {7.5, 15, 0}, {9.5, 15, 0}, 1.0, false},
        {"leaving the region", {0, -0.5, 0}, {0, -3, 0}, 1.0, false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        ClearanceLinker clearance(&context, c.clearance);
        CPolyline path;
        REQUIRE(clearance.Link(c.from, c.to, path) == c.accepted);
        if (!c.accepted) {
            CHECK(path.Size() == 0);
            continue;
        }
        // An accepted path has both ends and at least one point between them at the level. Only
        // the interior points are tested for height, as the ends keep their own.
        REQUIRE(path.Size() >= 3);
        CHECK(path.Front().IsIdentical(c.from));
        CHECK(path.Back().IsIdentical(c.to));
        const double level = std::max(c.from.z, c.to.z) + c.clearance;
        for (std::size_t i = 1; i + 1 < path.Size(); ++i)
            CHECK(path[i].z == doctest::Approx(level));
    }
}

TEST_CASE("ParallelPathLinker: neighbour limits, heights kept between the lower end and the box top, and a "
          "link that leaves the region")
{
    // A valley at -2 for 10 < x < 11 and a peak at 9 for 20 < x < 21; flat 1 elsewhere.
    auto target = std::make_shared<linkfix::FunctionTarget>([](double x, double) {
        if (x > 10 && x < 11)
            return -2.0;
        if (x > 20 && x < 21)
            return 9.0;
        return 1.0;
    });
    MachineRegion::Polylines region = Square(-5, 40);
    // The island winds clockwise, opposite to the outer square, and blocks x from 30 to 31 around
    // y = 0.
    region.islands.push_back(CPolylinef({30, -1, 0}, {30, 1, 0}, {31, 1, 0}, {31, -1, 0}));
    const link_context context = Context(target, &region);
    // A step-over slightly above 0.5 keeps gaps of exactly 0.5 across and 2.5 along inside the
    // limits despite rounding, while 0.5001 and 2.5002 still fall outside.
    const double j = 0.5 + 2e-8;
    struct Case
    {
        const char* name;
        Point from, to;
        bool accepted;
    };
    // The valley at -2 lies below the lower end, so the path must stay at 1 there; the peak at 9
    // is above the box top, so the path is held to 5 and still accepted. The island case spans 2
    // along and 0 across, within both limits, so the region alone refuses it.
    const std::vector<Case> cases = {
        {"one step-over across", {0, 0, 1}, {0, 0.5, 1}, true},
        {"more than a step-over across", {0, 0, 1}, {0, 0.5001, 1}, false},
        {"five step-overs along", {0, 0, 1}, {2.5, 0.5, 1}, true},
        {"more than five along", {0, 0, 1}, {2.5002, 0.5, 1}, false},
        {"over the valley", {9.5, 0, 1}, {11.5, 0.5, 1.5}, true},
        {"over the peak", {19.5, 0, 1}, {21.5, 0.5, 1}, true},
        {"across an island", {29.5, 0, 1}, {31.5, 0, 1}, false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        ParallelPathLinker parallel(&context, 5 * j, j);
        CPolyline path;
        REQUIRE(parallel.Link(c.from, c.to, path) == c.accepted);
        if (!c.accepted) {
            CHECK(path.Size() == 0);
            continue;
        }
        REQUIRE(path.Size() >= 2);
        for (const Point& p : path.GetPoints()) {
            CHECK(p.z >= std::min(c.from.z, c.to.z) - 1e-6);
            CHECK(p.z <= context.topZ + 1e-6);
        }
    }

    // Refused across the island, the path reaches the direct method empty: its bridge has no
    // interior points.
    PathLinker linker;
    // The order matters: the parallel method is asked first, and the direct one, which looks at no
    // region, takes over after the refusal because the gap of 2 is under its limit of 5.
    linker.AddLinker(std::make_shared<ParallelPathLinker>(&context, 5 * j, j));
    linker.AddLinker(std::make_shared<DirectLinker>(5.0, -1.0));
    linker.AddPass(Line({28, 0, 1}, {29.5, 0, 1}));
    linker.AddPass(Line({31.5, 0, 1}, {33, 0, 1}));
    MoveList out;
    linker.Output(out);
    CHECK(Describe(out) ==
          std::vector<std::string>{"rapid 28 0", "plunge 1", "linear 2", "linear 0", "linear 2", "retract"});
}

TEST_CASE("PathLinker: the same moves as the plain loops on 10k random passes" * doctest::test_suite("slow"))
{
    auto rng = tsupport::MakeRng();
    // Starts and ends on a coarse lattice, so that equal distances are common.
    std::uniform_int_distribution<int> cell(0, 60);
    // Heights are 0, 0.5 or 1, so with a height limit of 0.6 a difference of 0.5 can be joined and
    // one of 1 cannot. The x and y lattice has 61 by 61 places for 10,000 starts, so many starts
    // coincide.
    std::uniform_int_distribution<int> level(0, 2);
    std::vector<PathLinker::pass_t> passes;
    PathLinker linker;
    const std::vector<std::shared_ptr<link_method>> methods = {std::make_shared<DirectLinker>(1.5, 0.6)};
    linker.AddLinker(methods[0]);
    for (int k = 0; k < 10000; ++k) {
        const Point a(cell(rng) * 0.5, cell(rng) * 0.5, level(rng) * 0.5);
        const Point b(cell(rng) * 0.5, cell(rng) * 0.5, level(rng) * 0.5);
        const CPolyline line = Line(a, b);
        PathLinker::pass_t pass;
        pass.start = a;
        pass.end = b;
        pass.moves.push_back(std::make_shared<CMultiLinearMove>(line));
        passes.push_back(pass);
        // The linker and the reference list receive the same move objects, which lets the
        // comparison below begin with pointers.
        linker.AddPass(pass.moves.cbegin(), pass.moves.cend(), a, b);
    }
    MoveList ours;
    linker.Output(ours);
    const MoveList want = linkref::Output(passes, methods);
    // Must hold before the loop, which indexes both lists by the length of the first.
    REQUIRE(ours.size() == want.size());
    std::size_t differences = 0;
    std::size_t bridges = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        // The cuts are shared objects and match here. What remains are moves that each side made
        // for itself: bridges, rapids, plunges and retracts, compared by content.
        if (ours[i] == want[i])
            continue;
        auto a = std::dynamic_pointer_cast<CMultiLinearMove>(ours[i]);
        auto b = std::dynamic_pointer_cast<CMultiLinearMove>(want[i]);
        auto ra = std::dynamic_pointer_cast<CXYRapidMove>(ours[i]);
        auto rb = std::dynamic_pointer_cast<CXYRapidMove>(want[i]);
        auto pa = std::dynamic_pointer_cast<CPlungeMove>(ours[i]);
        auto pb = std::dynamic_pointer_cast<CPlungeMove>(want[i]);
        bool same = false;
        if (a && b) {
            // Bridges are compared by their number of interior points, not by coordinates.
            same = a->Points().size() == b->Points().size();
            ++bridges;
        } else if (ra && rb) {
            same = ra->Target().IsIdentical(rb->Target());
        } else if (pa && pb) {
            same = pa->Z() == pb->Z();
        } else {
            // Moves of different kinds also end up here and count as a difference, since only two
            // retracts make this true.
            same = std::dynamic_pointer_cast<CRetractMove>(ours[i]) &&
                   std::dynamic_pointer_cast<CRetractMove>(want[i]);
        }
        if (!same)
            ++differences;
    }
    CHECK(differences == 0);
    // Guards against a run in which hardly anything was linked and the lists agreed without
    // testing the bridges.
    CHECK(bridges > 100); // many passes were joined
}

/*
 * Exercises the waterline operation from small steps up to whole toolpaths. The early cases call
 * level building, slope splitting, stack ordering and depth linking directly on hand-made data,
 * without a net. The slow cases run Calculate on a synthetic dome or pair of blocks, cut the
 * resulting move list into passes, and compare heights, order and position with known shapes or
 * with a contour reference computed in Python. Calculate has to succeed before GetMoves or Output
 * gives a toolpath to examine, and each run gets its own net while the geometry may be shared. The
 * last two cases check the crossing data that links the net to the operation.
 */
#include "base/serial/json_value.h"
#include "base/threads/progress.h"
#include "machining/MachineRegion.h"
#include "machining/Tool.h"
#include "machining/clNet.h"
#include "machining/cl_geometry.h"
#include "mops/PathLinker.h"
#include "mops/vxOpWaterline.h"
#include "recording_output.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <fmt/format.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kBall = 3.0; // ball radius
constexpr double kTolerance = 0.02;

// Facets on the plane z = 0 over -30 .. 30, with either a hemisphere of radius 20 about the
// origin or two 15 x 20 x 10 blocks at x -20 .. -5 and 5 .. 20.
class TestGeometry : public vx::cl_geometry
{
public:
    enum Kind
    {
        Dome,
        Blocks
    };

    // The dome is a grid of latitude rings, the blocks are boxes without a bottom, and both stand
    // on the same two ground triangles. The buckets are built last, once every facet has been
    // added.
    explicit TestGeometry(Kind kind) : vx::cl_geometry(120, 120, -30, -30, 30, 30, 1e-6)
    {
        if (kind == Dome) {
            // 160 segments round the circle and 40 rings over a quarter turn both give steps of
            // 2.25 degrees, so facets near the foot are about square.
            const int segments = 160, rings = segments / 4;
            std::vector<Point> v;
            for (int j = 0; j <= rings; ++j) {
                // Elevation angle: 0 on the ground ring, a quarter turn at the pole, where all 160
                // points of the last ring fall together at height 20.
                const double a = kPi / 2 * j / rings;
                for (int i = 0; i < segments; ++i) {
                    const double b = 2 * kPi * i / segments;
                    v.emplace_back(20 * std::cos(a) * std::cos(b), 20 * std::cos(a) * std::sin(b),
                                   20 * std::sin(a));
                }
            }
            for (int j = 0; j < rings; ++j)
                for (int i = 0; i < segments; ++i) {
                    // a and b lie on ring j, c and d above them on ring j + 1. The modulo closes
                    // the ring: segment 159 joins back to point 0.
                    const int a = j * segments + i, b = j * segments + (i + 1) % segments,
                              c = (j + 1) * segments + (i + 1) % segments, d = (j + 1) * segments + i;
                    AddTriangle(v[a], v[b], v[c], false);
                    // In the topmost band c and d are both the pole, so the second triangle would
                    // have no area and is left out.
                    if (j + 1 < rings)
                        AddTriangle(v[a], v[c], v[d], false);
                }
        } else {
            Block(-20, -10, -5, 10, 10);
            Block(5, -10, 20, 10, 10);
        }
        AddTriangle(Point(-30, -30, 0), Point(30, -30, 0), Point(30, 30, 0), false);
        AddTriangle(Point(-30, -30, 0), Point(30, 30, 0), Point(-30, 30, 0), false);
        BuildBuckets(std::make_shared<vx::progress>());
    }

private:
    // Two triangles form the top at height h, and each side is a vertical wall from h down to 0.
    // Vertical walls put the contour at the same XY place for every level below the top, which the
    // stack and depth-first cases depend on.
    void Block(double x0, double y0, double x1, double y1, double h)
    {
        const Point a(x0, y0, h), b(x1, y0, h), c(x1, y1, h), d(x0, y1, h);
        AddTriangle(a, b, c, false);
        AddTriangle(a, c, d, false);
        const Point corners[4] = {a, b, c, d};
        for (int k = 0; k < 4; ++k) {
            // The modulo makes the fourth wall run from corner 3 back to corner 0.
            const Point p = corners[k], q = corners[(k + 1) % 4];
            AddTriangle(p, q, Point(q.x, q.y, 0), false);
            AddTriangle(p, Point(q.x, q.y, 0), Point(p.x, p.y, 0), false);
        }
    }
};

std::shared_ptr<CTool> Ball()
{
    return CTool::MakeBallMM(1, 2, 2 * kBall, 20, 2 * kBall, 50);
}

// Gives the four corners counter-clockwise, without repeating the first one at the end.
CPolylinef Rect(float x0, float y0, float x1, float y1)
{
    return CPolylinef({x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0});
}

// Covers the same square as the ground facets, so it cuts nothing away. The region is static
// because callers keep a reference to it.
const MachineRegion::Polylines& Everywhere()
{
    static const MachineRegion::Polylines region({Rect(-30, -30, 30, 30)});
    return region;
}

// Every call makes a fresh operation in millimetres with tool, tolerance and step-down set; what a
// case does not set itself stays at the class defaults.
std::shared_ptr<vxOpWaterline> Waterline(double stepdown)
{
    auto op = std::make_shared<vxOpWaterline>();
    op->SetTool(Ball());
    op->SetTolerance(Dimension::FromMM(kTolerance));
    op->SetStepdown(Dimension::FromMM(stepdown));
    return op;
}

// The cut as passes: each rapid, plunge, linear moves and retract is one linked pass.
struct Pass
{
    std::vector<Point> points;
    // Counts move objects, not points: a single CMultiLinearMove carries a whole run of points.
    int linearMoves = 0;
};

// Walks the list as a small state machine: a rapid opens a pass, a plunge must follow, then come
// linear moves until a retract closes it. A move out of turn only clears the flag and the walk
// goes on, so the passes are still returned.
std::vector<Pass> Passes(const MoveList& moves, bool* wellFormed = nullptr)
{
    std::vector<Pass> passes;
    int state = 0; // 0 expecting rapid, 1 plunge, 2 linear moves or retract
    bool ok = true;
    for (const auto& m : moves) {
        if (std::dynamic_pointer_cast<CXYRapidMove>(m)) {
            ok = ok && state == 0;
            state = 1;
            passes.emplace_back();
        } else if (std::dynamic_pointer_cast<CPlungeMove>(m)) {
            ok = ok && state == 1;
            state = 2;
        } else if (auto linear = std::dynamic_pointer_cast<CMultiLinearMove>(m)) {
            // The state stays at 2 here, so a pass may hold several linear moves in a row.
            ok = ok && state == 2;
            for (const Pointf& p : linear->Points())
                passes.back().points.emplace_back(p);
            ++passes.back().linearMoves;
        } else if (std::dynamic_pointer_cast<CRetractMove>(m)) {
            ok = ok && state == 2;
            state = 0;
        } else {
            ok = false;
        }
    }
    // State 0 is required too, since a list that stops before its last retract is incomplete. An
    // empty list counts as well formed.
    if (wellFormed)
        *wellFormed = ok && state == 0;
    return passes;
}

vx::cl_point Crossing(double x, double y, double z, double slope)
{
    vx::cl_point p{Point(x, y, z)};
    p.value = unsigned(std::lround(slope * 100000));
    return p;
}

// Writes the point count of each piece, so two pieces of ten points read "10 | 10" and no pieces
// give an empty text.
std::string Text(const std::vector<CPolyline>& pieces)
{
    std::string out;
    for (const auto& piece : pieces) {
        out += out.empty() ? "" : " | ";
        out += std::to_string(piece.Size());
    }
    return out;
}

} // namespace

TEST_CASE("Waterline levels: top - k x step-down, truncated count, the top never a level")
{
    struct Row
    {
        double top, bottom, step;
        std::vector<double> depths; // below the top
    };
    // The count is the box height over the step, cut to a whole number: 10 / 2.54 = 3.94 gives
    // three levels, and (12 - 2) / 4 = 2.5 gives two. An exact fit such as 10 / 2.5 puts the last
    // level on the bottom itself. A zero or negative step gives none.
    const Row rows[] = {
        {10, 0, 2.54, {2.54, 5.08, 7.62}},
        {10, 0, 2.5, {2.5, 5.0, 7.5, 10.0}},
        {10, 0, 10.0, {10.0}},
        {10, 0, 10.01, {}},
        {10, 10, 1, {}},
        {12, 2, 4, {4, 8}},
        {10, 0, 0, {}},
        {10, 0, -1, {}},
    };
    for (const Row& row : rows) {
        CAPTURE(row.step);
        vxOpWaterline op;
        op.SetStepdown(Dimension::FromMM(row.step));
        // BuildLevels needs only the box and the step-down, so the link context can stay null
        // here.
        op.SetLinkContext(nullptr, vx::Bounds(Point(0, 0, row.bottom), Point(1, 1, row.top)));
        auto root = std::make_shared<vx::progress>();
        op.BuildLevels(root);
        const auto& levels = op.GetLevels();
        REQUIRE(levels.size() == row.depths.size());
        // Each level gets its own child under the progress node passed in, so the two counts must
        // agree.
        CHECK(root->GetChildCount() == row.depths.size());
        for (std::size_t i = 0; i < levels.size(); ++i) {
            CHECK(levels[i].z == doctest::Approx(row.top - row.depths[i]).epsilon(1e-12));
            CHECK(levels[i].slopeLimit == 90.0);
            CHECK(levels[i].z >= row.bottom - 1e-9);
        }
    }
    // A step 1e6 times finer than the box stops at 100000 levels.
    vxOpWaterline op;
    op.SetStepdown(Dimension::FromMM(1e-5));
    op.SetLinkContext(nullptr, vx::Bounds(Point(0, 0, 0), Point(1, 1, 10)));
    // Also covers a null progress node: the levels are built all the same.
    op.BuildLevels(nullptr);
    CHECK(op.GetLevels().size() == 100000);
}

TEST_CASE("Waterline JSON: keys, clamping of minAngle, the tool kept when absent, what counts")
{
    vxOpWaterline op;
    // The setter keeps 120 as given, whereas ReadJson limits the value to 0 .. 90, as the rows
    // further down show.
    op.SetMinAngle(120);
    CHECK(op.GetMinAngle() == 120);
    // Here the setter itself does the limiting, to 0 .. 3.
    op.SetAdaptiveStep(7);
    CHECK(op.GetAdaptiveStep() == 3);
    op.SetAdaptiveStep(-2);
    CHECK(op.GetAdaptiveStep() == 0);

    const vx::json_value written = op.WriteJson();
    for (const char* key : {"type", "tolerance", "stepdown", "feedrate", "plungerate", "rpm", "enabled",
                            "tool", "minAngle", "fullRetractsOnly", "adaptiveStep", "enableArcFit",
                            "arcFitTolerance", "uuid", "depthFirst", "helixAngle", "description"})
        CHECK_MESSAGE(written.HasMember(key), key);
    // Equal to the number of keys listed above, so a new key that is written but not listed fails
    // here.
    CHECK(written.MemberCount() == 17);
    std::string text;
    written.Get("description").GetString(text);
    CHECK(text == "Waterline Finishing");
    written.Get("type").GetString(text);
    CHECK(text == "waterline");
    double number = 0;
    written.Get("stepdown").GetDouble(number);
    CHECK(number == doctest::Approx(2.54));

    struct Row
    {
        double given, stored;
    };
    for (const Row& row : {Row{-10, 0}, Row{120, 90}, Row{45.5, 45.5}, Row{0, 0}, Row{90, 90}}) {
        CAPTURE(row.given);
        vx::json_value in = written;
        in["minAngle"].SetDouble(row.given);
        auto tool = CTool::MakeBallMM(7, 2, 4.0, 10, 4.0, 30);
        vxOpWaterline read;
        read.SetTool(tool);
        // With no "tool" key in the input, the tool set two lines earlier is the one that must
        // survive the read.
        in.RemoveMember("tool");
        CHECK(read.ReadJson(in));
        CHECK(read.GetMinAngle() == row.stored);
        CHECK(read.GetTool() == tool); // absent: kept
    }

    // A readable tool replaces the one there; reading does not mark for calculation.
    vxOpWaterline read;
    // Cleared first, so that a mark found after the read could only have come from ReadJson.
    read.ClearNeedsCalculation();
    CHECK(read.ReadJson(written));
    CHECK_FALSE(read.NeedsCalculation());
    // The id travels in the "uuid" key, so an operation read back is the same one, not a new one.
    CHECK(read.GetId() == op.GetId());
    CHECK(read.GetTool() != nullptr);
    CHECK(read.GetTool()->GetDiameterMM() == doctest::Approx(3.175));

    // Values that count, missing or of the wrong type: false, member unchanged. Those that do not
    // count: still true.
    for (const char* key : {"tolerance", "rpm", "minAngle", "enabled", "adaptiveStep", "arcFitTolerance"}) {
        CAPTURE(key);
        vx::json_value in = written;
        in.RemoveMember(key);
        vxOpWaterline other;
        CHECK_FALSE(other.ReadJson(in));
    }
    for (const char* key : {"depthFirst", "helixAngle", "description", "uuid", "tool"}) {
        CAPTURE(key);
        vx::json_value in = written;
        in.RemoveMember(key);
        vxOpWaterline other;
        CHECK(other.ReadJson(in));
    }
    vx::json_value wrong = written;
    // A member of the wrong type is treated like a missing one: the read fails and IsEnabled keeps
    // the value it had. The factory turns that failure into a null pointer instead of handing out
    // a half-read operation.
    wrong["enabled"].SetString("yes");
    vxOpWaterline other;
    CHECK_FALSE(other.ReadJson(wrong));
    CHECK(other.IsEnabled());
    CHECK(CMachineOp::CreateFromJson(wrong) == nullptr);
    auto made = CMachineOp::CreateFromJson(written);
    REQUIRE(made != nullptr);
    CHECK(std::string(made->GetTypeKey()) == "waterline");

    vxOpWaterline bare;
    bare.SetTool(nullptr);
    CHECK(bare.GetTool() != nullptr); // an empty pointer keeps the tool
}

TEST_CASE("Waterline with a box lower than a step, and Output switched off")
{
    auto geometry = std::make_shared<TestGeometry>(TestGeometry::Blocks);

    // An 11 mm step in a 10 mm box leaves no room for a level. That is a valid result: Calculate
    // returns true, the toolpath is empty and the mark is cleared.
    auto op = Waterline(11.0);
    op->SetAdaptiveStep(2);
    op->SetTolerance(Dimension(Dimension::Inch, 0.002));
    auto net = std::make_shared<vx::cl_net>(0.01);
    REQUIRE(op->Calculate(geometry, net, vx::Bounds(Point(-30, -30, 0), Point(30, 30, 10)), Everywhere(),
                          Point(0, 0, 0), nullptr));
    CHECK(op->GetMoves().empty());
    CHECK_FALSE(op->NeedsCalculation());
    // Calculate succeeds with the adaptive step back at 0, although 2 was set before it, and the
    // JSON written afterwards carries the 0 as well.
    CHECK(op->GetAdaptiveStep() == 0);
    // The arc fit tolerance reads as twice the tolerance and in the same unit: 0.002 inch gives
    // 0.004 inch.
    CHECK(op->GetArcFitTolerance().GetUnits() == Dimension::Inch);
    CHECK(op->GetArcFitTolerance().GetValue(Dimension::Inch) == doctest::Approx(0.004));
    // Starts at -1 so that a value which was never read cannot pass for the expected 0.
    std::int64_t step = -1;
    op->WriteJson().Get("adaptiveStep").GetInt64(step);
    CHECK(step == 0);

    RecordingOutput off;
    // Switched off, Output still reports success but sends nothing. Switched on with an empty
    // toolpath, it sends just its opening comment.
    op->SetOutputEnabled(false);
    CHECK(op->Output(off, nullptr));
    CHECK(off.calls.empty());
    op->SetOutputEnabled(true);
    RecordingOutput on;
    CHECK(op->Output(on, nullptr));
    REQUIRE(on.calls.size() == 1);
    CHECK(on.calls[0] == "Comment Waterline Finish");
}

TEST_CASE("Waterline slope split: minAngle 0 and 90, short flat runs bridged, the 0.75 share")
{
    // 3 * max radius = 9 mm: points 1 mm apart along X.
    auto chainOf = [](const std::vector<double>& slopes) {
        MatSideTracer::Chain chain;
        for (std::size_t i = 0; i < slopes.size(); ++i)
            chain.push_back(Crossing(double(i), 0, 5, slopes[i]));
        return chain;
    };
    struct Row
    {
        const char* what;
        double minAngle;
        std::vector<double> slopes;
        const char* pieces;
    };
    const std::vector<double> steep12(12, 0.1);
    // The lengths keep the two rules apart. Of the 30 points, 20 or 21 are steep, which is 0.67 or
    // 0.70 and below the 0.75 share, so only bridging decides those rows. In the chain of 60, 50
    // are steep, or 0.83, and it is kept whole although its flat run is too long to bridge.
    std::vector<double> longFlat(30, 0.1), shortFlat(30, 0.1), longFlatMostlySteep(60, 0.1);
    for (int i = 10; i < 20; ++i)
        longFlat[std::size_t(i)] = 1.0; // 10 points: 9 mm of run: not bridged
    for (int i = 10; i < 19; ++i)
        shortFlat[std::size_t(i)] = 1.0; // 9 points: 8 mm: bridged
    for (int i = 10; i < 20; ++i)
        longFlatMostlySteep[std::size_t(i)] = 1.0; // 50 of 60 kept: whole
    // In the row with walls and four near-walls, 8 of 12 points qualify, again below 0.75; the
    // four span 3 mm, less than the 9 mm limit, and are bridged. The rows for 0 and 90 degrees pin
    // the edges: 0 passes at 90 degrees, 0.00001 does not, and 1.0 fails even at 0 degrees.
    const Row rows[] = {
        {"all steep", 45, steep12, "12"},
        {"minAngle 90 keeps only walls",
         90,
         {0, 0, 0, 0.00001, 0.00001, 0.00001, 0.00001, 0, 0, 0, 0, 0},
         "12"},
        {"minAngle 90, long run of non-walls", 90, std::vector<double>(12, 0.00001), ""},
        {"minAngle 0 keeps all but level ground", 0, std::vector<double>(12, 0.99999), "12"},
        {"minAngle 0, level ground", 0, std::vector<double>(12, 1.0), ""},
        {"long flat run splits", 45, longFlat, "10 | 10"},
        {"short flat run bridged", 45, shortFlat, "30"},
        {"more than 3/4 kept: whole chain", 45, longFlatMostlySteep, "60"},
        {"fewer than 3 points", 45, {0.1, 0.1}, ""},
    };
    vxOpWaterline op;
    op.SetTool(Ball());
    for (const Row& row : rows) {
        CAPTURE(std::string(row.what));
        op.SetMinAngle(row.minAngle);
        auto chain = chainOf(row.slopes);
        std::vector<CPolyline> out;
        op.SplitBySlope(chain, out, kBall, 90.0);
        // The result may contain empty polylines, which are dropped before the counts are
        // compared.
        std::vector<CPolyline> nonEmpty;
        for (auto& p : out)
            if (p.Size() > 0)
                nonEmpty.push_back(p);
        CHECK(Text(nonEmpty) == row.pieces);
    }
}

TEST_CASE("Waterline closed chains start nearest the lower-left corner")
{
    // The chain is closed because its last point repeats its first. Its box has the lower-left
    // corner (0, 0), and (0, 0.1) is nearest to it. Rotation drops the repeated (2, 2), keeps the
    // direction and repeats the new start at the end, so there are still five points.
    MatSideTracer::Chain chain;
    for (const Point& p : {Point(2, 2, 1), Point(0, 2, 1), Point(0, 0.1, 1), Point(2, 0, 1), Point(2, 2, 1)})
        chain.push_back(vx::cl_point(p));
    vxOpWaterline::RotateClosedStart(chain);
    std::string order;
    for (const auto& p : chain)
        order += fmt::format("{},{} ", p.pos.x, p.pos.y);
    CHECK(order == "0,0.1 2,0 2,2 0,2 0,0.1 ");
    // Open (ends differ by a hair): unchanged.
    MatSideTracer::Chain open;
    // (0, 0) lies exactly on the corner of the box, so a chain wrongly taken as closed would start
    // there instead of at x = 2.
    for (const Point& p : {Point(2, 2, 1), Point(0, 0, 1), Point(2, 2.0001, 1)})
        open.push_back(vx::cl_point(p));
    vxOpWaterline::RotateClosedStart(open);
    CHECK(open.front().pos.x == 2);
}

TEST_CASE("Waterline stack order: higher, open, enclosed, smaller, then the lower-left corner")
{
    // The height argument overrides whatever z the points bring, so path and stack agree on z.
    auto stack = [](std::vector<Point> pts, double z) {
        auto s = std::make_shared<vxOpWaterline::stack_t>();
        for (Point p : pts) {
            p.z = z;
            s->path.AddPoint(p);
        }
        s->z = z;
        return s;
    };
    // Repeats the first corner at the end, which is what makes the path count as closed.
    auto square = [&](double x0, double y0, double size, double z) {
        return stack(
            {{x0, y0, 0}, {x0 + size, y0, 0}, {x0 + size, y0 + size, 0}, {x0, y0 + size, 0}, {x0, y0, 0}}, z);
    };
    // Areas are 100 for big, 36 for inner, 4 for apart and twin, and 900 for high. Inner lies
    // within big; the others stand clear of it.
    auto big = square(0, 0, 10, 5), inner = square(2, 2, 6, 5), apart = square(20, 0, 2, 5),
         twin = square(30, 0, 2, 5), high = square(50, 0, 30, 7);
    auto open = stack({{0, 0, 0}, {5, 0, 0}, {9, 9, 0}}, 5);
    std::vector<std::shared_ptr<vxOpWaterline::stack_t>> stacks = {big, twin, inner, open, apart, high};
    vx::progress node;
    REQUIRE(vxOpWaterline::OrderStacks(stacks, node));
    // High comes first in spite of its area because z is compared before anything else. Apart and
    // twin are equal in size, so the corner at x = 20 goes ahead of the one at x = 30. Big follows
    // inner, which it encloses.
    std::vector<std::shared_ptr<vxOpWaterline::stack_t>> expected = {high, open, apart, twin, inner, big};
    CHECK(stacks == expected);

    CHECK(vxOpWaterline::StackLess(inner, big, true));
    CHECK_FALSE(vxOpWaterline::StackLess(big, inner, true));
    // Without containment, only the areas count.
    CHECK(vxOpWaterline::StackLess(inner, big, false));
    CHECK(vxOpWaterline::StackLess(apart, twin, false));
    CHECK_FALSE(vxOpWaterline::StackLess(twin, apart, false));
    // A stack is never less than itself, as a sorting comparison requires.
    CHECK_FALSE(vxOpWaterline::StackLess(apart, apart, false));
    // Two equal open stacks: false both ways, stable order kept across the 300 repair passes.
    auto a = stack({{0, 0, 0}, {1, 0, 0}}, 1), b = stack({{0, 0, 0}, {1, 0, 0}}, 1);
    std::vector<std::shared_ptr<vxOpWaterline::stack_t>> pair = {a, b};
    REQUIRE(vxOpWaterline::OrderStacks(pair, node));
    CHECK(pair[0] == a); // 300 swaps: an even number, back where they started
    // A killed node makes the ordering give up and return false, which callers have to treat as
    // cancelled.
    node.Kill();
    CHECK_FALSE(vxOpWaterline::OrderStacks(pair, node));
}

TEST_CASE("Waterline depth linking: within the radius only, the smaller score wins")
{
    vxOpWaterline op;
    op.SetTool(Ball());
    // Makes a straight path along X with a point every millimetre, so the difference in y between
    // two profiles is their distance. The small slack keeps the end point when the sum of steps
    // rounds slightly above x1. The bounds are grown by the same radius that is handed to
    // LinkLevels.
    auto profile = [](double x0, double x1, double y, double z) {
        auto p = std::make_shared<vxOpWaterline::profile_t>();
        for (double x = x0; x <= x1 + 1e-9; x += 1.0)
            p->path.AddPoint(Point(x, y, z));
        p->simplified = p->path;
        p->bounds = p->path.GetBounds();
        p->bounds.InflateXY(kBall);
        return p;
    };
    vxOpWaterline::level_t upper, lower;
    auto top = profile(0, 10, 0, 5);
    upper.profiles = {top};
    auto far = profile(0, 10, 3.0, 3);     // at the radius: not linked
    auto near = profile(0, 10, 1.0, 3);    // score 10 x 1
    auto nearer = profile(0, 10, 0.5, 3);  // score 10 x 0.5
    auto shortOne = profile(0, 3, 0.8, 3); // length 3 of the pair's shorter: score 3 x 0.8 = 2.4
    lower.profiles = {far, near, nearer};
    op.LinkLevels(lower, upper, kBall);
    CHECK(top->next == nearer);
    // A linked profile is taken out of the lower level's list and is reached through next from
    // then on, so three profiles become two.
    CHECK(lower.profiles.size() == 2);

    // Linking changes both sides, so the link is cleared and the lower list refilled before the
    // next trial.
    top->next = nullptr;
    lower.profiles = {far, near, nearer, shortOne};
    op.LinkLevels(lower, upper, kBall);
    // The scores are 10 for near, 5 for nearer and 2.4 for the short one. The smallest wins,
    // although nearer is closer in distance.
    CHECK(top->next == shortOne);

    top->next = nullptr;
    lower.profiles = {far};
    op.LinkLevels(lower, upper, kBall);
    CHECK(top->next == nullptr);
    // A profile that is not linked stays in its level's list, where it can start a chain of its
    // own.
    CHECK(lower.profiles.size() == 1);
    // Just inside the radius: linked.
    lower.profiles = {profile(0, 10, 2.999, 3)};
    op.LinkLevels(lower, upper, kBall);
    CHECK(top->next != nullptr);
}

namespace {

struct Profile
{
    double z;
    std::vector<Point> points;
};

// One-sided distance of the profiles from the contours of the dilation reference at their levels,
// and how many segments have the higher reference on their right. Returns "worst bad segments".
std::string AgainstReference(TestGeometry::Kind kind, const std::vector<Profile>& profiles)
{
    // The text has one line with the shape and ball radius, then for each profile a line "P z
    // count" followed by that many lines of x and y. The script steps through it by these counts,
    // so both sides must change together.
    std::ostringstream in;
    in.precision(9);
    in << (kind == TestGeometry::Dome ? "dome" : "blocks") << ' ' << kBall << '\n';
    for (const Profile& p : profiles) {
        in << "P " << p.z << ' ' << p.points.size() << '\n';
        for (const Point& q : p.points)
            in << q.x << ' ' << q.y << '\n';
    }
    // The script samples the shape on a 601 x 601 grid at 0.1 mm and dilates it with the lower
    // half of the ball, which gives the tip height at each XY place. Contours of that map at the
    // profile's z are the reference. Distances run from profile points to contour vertices. For
    // the side test it samples 0.5 mm to either side of each segment's midpoint; (dy, -dx) points
    // to the right of the direction of travel, and a right side that is not higher counts as bad.
    // Segments of no more than 1e-6 mm are skipped.
    const auto result = tsupport::RunPython(R"(
import sys
import numpy as np
from scipy import ndimage
from scipy.spatial import cKDTree
from skimage import measure
lines = sys.stdin.read().split('\n')
kind, R = lines[0].split()[0], float(lines[0].split()[1])
h = 0.1
n = int(round(60 / h)) + 1
ax = -30 + h * np.arange(n)
X, Y = np.meshgrid(ax, ax)
if kind == 'dome':
    H = np.sqrt(np.maximum(0.0, 400 - X * X - Y * Y))
else:
    H = np.zeros_like(X)
    for x0, x1 in ((-20, -5), (5, 20)):
        H[(X >= x0) & (X <= x1) & (Y >= -10) & (Y <= 10)] = 10.0
k = int(np.ceil(R / h))
u = h * np.arange(-k, k + 1)
U, V = np.meshgrid(u, u)
inside = U * U + V * V <= R * R
S = np.where(inside, np.sqrt(np.maximum(0, R * R - U * U - V * V)) - R, -1e9)
T = ndimage.grey_dilation(H, footprint=inside, structure=S)
profiles = []
i = 1
while i < len(lines) and lines[i].startswith('P'):
    _, z, m = lines[i].split()
    pts = np.array([list(map(float, lines[i + 1 + j].split())) for j in range(int(m))])
    profiles.append((float(z), pts))
    i += 1 + int(m)
worst, bad, total = 0.0, 0, 0
trees = {}
for z, pts in profiles:
    if z not in trees:
        cs = measure.find_contours(T, z)
        allp = np.vstack([np.column_stack((-30 + h * c[:, 1], -30 + h * c[:, 0])) for c in cs])
        trees[z] = cKDTree(allp)
    d, _ = trees[z].query(pts)
    worst = max(worst, d.max())
    seg = pts[1:] - pts[:-1]
    L = np.hypot(seg[:, 0], seg[:, 1])
    ok = L > 1e-6
    mid = (pts[1:] + pts[:-1])[ok] / 2
    nrm = np.column_stack((seg[ok, 1], -seg[ok, 0])) / L[ok, None]
    def sample(p):
        return ndimage.map_coordinates(T, [(p[:, 1] + 30) / h, (p[:, 0] + 30) / h], order=1)
    right, left = sample(mid + 0.5 * nrm), sample(mid - 0.5 * nrm)
    bad += int(np.sum(right <= left))
    total += int(ok.sum())
print(worst, bad, total)
)",
                                            {}, in.str());
    // Puts the script's error text next to a failure, for example when a Python package cannot be
    // imported.
    INFO(result.err);
    REQUIRE(result.exitCode == 0);
    return result.out;
}

// Takes the height from the first point of each pass, so it suits toolpaths in which a pass stays
// on one level. Passes without points are skipped.
std::vector<Profile> ProfilesOf(const MoveList& moves)
{
    std::vector<Profile> out;
    for (const Pass& pass : Passes(moves))
        if (!pass.points.empty())
            out.push_back({pass.points.front().z, pass.points});
    return out;
}

} // namespace

TEST_CASE("Waterline on a hemisphere and on two blocks: profiles on the dilation reference's contours, "
          "material on the right" *
          doctest::test_suite("slow"))
{
    for (auto kind : {TestGeometry::Dome, TestGeometry::Blocks}) {
        CAPTURE(int(kind));
        auto geometry = std::make_shared<TestGeometry>(kind);
        auto op = Waterline(2.0);
        // Full retracts keep each contour in a pass of its own; a linked pass could mix several
        // levels, and ProfilesOf would give it a single height.
        op->SetFullRetractsOnly(true);
        const double top = kind == TestGeometry::Dome ? 20 : 10;
        REQUIRE(op->Calculate(geometry, std::make_shared<vx::cl_net>(0.01),
                              vx::Bounds(Point(-30, -30, 0), Point(30, 30, top)), Everywhere(),
                              Point(0, 0, 0), nullptr));
        bool wellFormed = false;
        const auto passes = Passes(op->GetMoves(), &wellFormed);
        CHECK(wellFormed);
        const auto profiles = ProfilesOf(op->GetMoves());
        REQUIRE(profiles.size() >= 3);
        std::size_t points = 0;
        for (const Profile& p : profiles) {
            points += p.points.size();
            for (const Point& q : p.points)
                CHECK(q.z == doctest::Approx(p.z).epsilon(1e-6));
            // Every contour here closes, and starts at its point nearest to its box's lower left.
            CHECK(p.points.front().Distance(p.points.back()) < 1e-6);
            vx::Bounds b;
            for (const Point& q : p.points)
                b.Include(q);
            // Compares squared distances over all points, with a small slack, so any of several
            // equally near points is accepted as the start.
            double nearest = 1e30;
            for (const Point& q : p.points)
                nearest = std::min(nearest, q.DistanceSquared2D(b.GetMin()));
            CHECK(p.points.front().DistanceSquared2D(b.GetMin()) <= nearest + 1e-9);
        }
        std::istringstream result(AgainstReference(kind, profiles));
        // The total starts at 0 and must exceed 100 below, so script output that cannot be read
        // fails the case.
        double worst = 1e9;
        int bad = -1, total = 0;
        result >> worst >> bad >> total;
        // The crossing spacing of the net: max(2 t, s / sqrt 2).
        const double s = Ball()->ToDropCutter(Dimension::MM, 0.0).StepoverForScallop(kTolerance);
        // A profile point may be off by the tolerance of the surface itself plus the spacing at
        // which the net finds crossings, so the two are added.
        const double bound = kTolerance + std::max(2 * kTolerance, s / std::sqrt(2.0));
        MESSAGE(
            fmt::format("{} profiles, {} points: worst {:.4f} mm (bound {:.4f}), {} of {} segments with the "
                        "material on the left",
                        profiles.size(), points, worst, bound, bad, total));
        CHECK(worst <= bound);
        CHECK(total > 100);
        CHECK(bad == 0);
    }
}

TEST_CASE("Waterline depth-first: each block's wall is one stack cut downwards; level by level without" *
          doctest::test_suite("slow"))
{
    auto geometry = std::make_shared<TestGeometry>(TestGeometry::Blocks);
    const vx::Bounds box(Point(-30, -30, 0), Point(30, 30, 10));
    // Runs one calculation and returns a letter and a height for each level reached, in cutting
    // order. A is the block at negative x, B the one at positive x.
    auto sides = [&](bool depthFirst, bool fullRetracts) {
        auto op = Waterline(2.0);
        op->SetDepthFirst(depthFirst);
        op->SetFullRetractsOnly(fullRetracts);
        REQUIRE(op->Calculate(geometry, std::make_shared<vx::cl_net>(0.01), box, Everywhere(), Point(0, 0, 0),
                              nullptr));
        bool wellFormed = false;
        const auto passes = Passes(op->GetMoves(), &wellFormed);
        CHECK(wellFormed);
        std::string order;
        std::vector<double> zs;
        for (const Pass& pass : passes) {
            // With links a linked pass holds several levels; each level's points give a letter.
            double lastZ = 1e9;
            for (const Point& p : pass.points)
                if (std::fabs(p.z - std::round(p.z)) < 1e-4 && std::fabs(p.z - lastZ) > 1e-4 &&
                    std::fmod(std::round(p.z), 2.0) == 0) {
                    // Only points within 1e-4 of an even whole height count, as the levels are 2
                    // mm apart, and only when the height differs from the last one recorded.
                    // Linking moves at other heights are thereby ignored. The last height is reset
                    // for each pass, so a new pass on the same level gives a new letter.
                    order += p.x < 0 ? 'A' : 'B';
                    zs.push_back(p.z);
                    lastZ = p.z;
                }
            if (fullRetracts)
                CHECK(pass.linearMoves == 1);
        }
        return std::make_pair(order, zs);
    };
    {
        const auto [order, zs] = sides(true, true);
        // A step of 2 from 10 also fits a level at 0, but there the ground is flat and no wall is
        // left to follow, so four passes are expected per block.
        CHECK(order == "AAAABBBB");
        CHECK(zs == std::vector<double>{8, 6, 4, 2, 8, 6, 4, 2});
    }
    {
        const auto [order, zs] = sides(false, true);
        REQUIRE(order.size() == 8);
        // Each pair of neighbours must name both blocks, whichever is cut first on that level.
        for (std::size_t i = 0; i < 8; i += 2)
            CHECK(order[i] != order[i + 1]);
        CHECK(zs == std::vector<double>{8, 8, 6, 6, 4, 4, 2, 2});
    }
    {
        // Linked by the clearance linker: fewer retracts, the same order.
        const auto [order, zs] = sides(true, false);
        CHECK(order == "AAAABBBB");
    }
}

TEST_CASE("Waterline: 1 and 8 threads give the same toolpath, and the G-code passes rs274" *
          doctest::test_suite("slow"))
{
    auto geometry = std::make_shared<TestGeometry>(TestGeometry::Dome);
    const vx::Bounds box(Point(-30, -30, 0), Point(30, 30, 20));
    std::vector<std::string> calls[2];
    std::shared_ptr<vxOpWaterline> ops[2];
    for (int k = 0; k < 2; ++k) {
        // Each run has its own operation and net, so only the geometry is shared and any
        // difference must come from the thread count.
        ops[k] = Waterline(1.0);
        ops[k]->SetThreadCount(k == 0 ? 1 : 8);
        REQUIRE(ops[k]->Calculate(geometry, std::make_shared<vx::cl_net>(0.01), box, Everywhere(),
                                  Point(0, 0, 0), nullptr));
        RecordingOutput out;
        REQUIRE(ops[k]->Output(out, nullptr));
        calls[k] = out.calls;
    }
    // Guards the comparison below: two empty recordings would be equal as well.
    REQUIRE(calls[0].size() > 20);
    CHECK(calls[0] == calls[1]);

    GcodeOutput gcode(25.0);
    // Output is called a second time on the same operation, so it must leave the toolpath as it
    // was.
    REQUIRE(ops[1]->Output(gcode, nullptr));
    tsupport::TempDir dir;
    tsupport::WriteBytes(dir.file("waterline.ngc"), gcode.Program());
    const auto result = tsupport::RunRs274({"-g", dir.file("waterline.ngc")});
    INFO(result.err);
    REQUIRE(result.exitCode == 0);
    int feeds = 0;
    std::istringstream in(result.out);
    for (std::string line; std::getline(in, line);)
        if (line.find("STRAIGHT_FEED(") != std::string::npos)
            ++feeds;
    CHECK(feeds > 100);
    CHECK(result.out.find("error") == std::string::npos);
    // Leaving out the first letter catches both "Error" and "error".
    CHECK(result.err.find("rror") == std::string::npos);
}

namespace {

// Kills the node at the chosen drop.
class KillingGeometry : public TestGeometry
{
public:
    KillingGeometry() : TestGeometry(TestGeometry::Blocks) {}
    // The count is raised before the comparison, so killAt = n kills the node just before the nth
    // drop, and that drop is still carried out. Since counting starts at 1, neither 0 nor -1 ever
    // matches.
    bool Drop(vx::cl_point& p, const vx::drop_cutter& cutter, bool skipFlagged) const override
    {
        if (++drops == killAt && node)
            node->Kill();
        return TestGeometry::Drop(p, cutter, skipFlagged);
    }
    // Mutable because Drop is const, atomic because the drops may come from several threads at
    // once.
    mutable std::atomic<long> drops{0};
    long killAt = -1;
    std::shared_ptr<vx::progress> node;
};

} // namespace

TEST_CASE("Waterline cancelled before, during the net and after it: false, no toolpath, still marked" *
          doctest::test_suite("slow"))
{
    auto geometry = std::make_shared<KillingGeometry>();
    const vx::Bounds box(Point(-30, -30, 0), Point(30, 30, 10));
    auto op = Waterline(2.0);
    REQUIRE(op->Calculate(geometry, std::make_shared<vx::cl_net>(0.01), box, Everywhere(), Point(0, 0, 0),
                          nullptr));
    // The undisturbed first run measures how many drops a full calculation takes. The later kill
    // points rest on a rerun with the same input reaching nearly that many; otherwise the kill
    // would not fire and Calculate would succeed.
    const long total = geometry->drops;
    REQUIRE_FALSE(op->GetMoves().empty());

    for (long killAt : {0L, total / 3, total - 2}) {
        CAPTURE(killAt);
        auto progress = std::make_shared<vx::progress>();
        // For 0 the node is killed up front, as the counter cannot do it.
        if (killAt == 0)
            progress->Kill();
        // The counter, the kill point and the node must all be set before Calculate starts, since
        // Drop reads them during the run.
        geometry->drops = 0;
        geometry->killAt = killAt;
        geometry->node = progress;
        CHECK_FALSE(op->Calculate(geometry, std::make_shared<vx::cl_net>(0.01), box, Everywhere(),
                                  Point(0, 0, 0), progress));
        // The first run left a toolpath behind, so this also shows that a cancelled run discards
        // the old result instead of keeping it.
        CHECK(op->GetMoves().empty());
        CHECK(op->NeedsCalculation());
        CHECK(op->GetLevels().empty());
    }
}

TEST_CASE("Waterline: the operation's own region is taken at the job's origin; the job region too" *
          doctest::test_suite("slow"))
{
    auto geometry = std::make_shared<TestGeometry>(TestGeometry::Blocks);
    const vx::Bounds box(Point(-30, -30, 0), Point(30, 30, 10));
    // Counts the points on either side of x = 0, which separates the left block's contours from
    // the right block's.
    auto sidesOf = [](const MoveList& moves) {
        int a = 0, b = 0;
        for (const Pass& pass : Passes(moves))
            for (const Point& p : pass.points)
                (p.x < 0 ? a : b)++;
        return std::make_pair(a, b);
    };
    auto op = Waterline(2.0);
    // Taken relative to the origin at x = 100, the rectangle becomes -25 .. 0 by -15 .. 15. The
    // left block's contour, 3 mm outside its walls, runs from -23 to -2 and from -13 to 13 and
    // fits; the right block's starts at x = 2 and is cut away.
    op->SetRegion(MachineRegion::Polylines({Rect(75, -15, 100, 15)}));
    REQUIRE(op->Calculate(geometry, std::make_shared<vx::cl_net>(0.01), box, Everywhere(), Point(100, 0, 0),
                          nullptr));
    auto [a, b] = sidesOf(op->GetMoves());
    CHECK(a > 50);
    CHECK(b == 0);

    // The operation's own region is removed first, so that only the job region limits the next
    // run.
    op->ClearRegion();
    // This rectangle is already in the geometry's coordinates. If it were shifted by the origin it
    // would end at x = -70, and no points would be left on the right.
    const MachineRegion::Polylines right({Rect(0, -30, 30, 30)});
    REQUIRE(
        op->Calculate(geometry, std::make_shared<vx::cl_net>(0.01), box, right, Point(100, 0, 0), nullptr));
    std::tie(a, b) = sidesOf(op->GetMoves());
    CHECK(a == 0);
    CHECK(b > 50);

    // A copy keeps the settings and the id, without the toolpath.
    op->SetMinAngle(30);
    auto copy = std::dynamic_pointer_cast<vxOpWaterline>(op->Clone());
    REQUIRE(copy);
    CHECK(copy->GetId() == op->GetId());
    CHECK(copy->GetMinAngle() == 30);
    CHECK(copy->GetMoves().empty());
    CHECK(copy->NeedsCalculation());
}

TEST_CASE("Net crossings carry the flags the waterline reads: bit 23, a side code, the slope min(1, m)")
{
    auto geometry = std::make_shared<TestGeometry>(TestGeometry::Dome);
    vx::cl_net net(0.01);
    const auto cutter = Ball()->ToDropCutter(Dimension::MM, 0.0);
    REQUIRE(net.Build(geometry, vx::Bounds(Point(-30, -30, 0), Point(30, 30, 20)), 1.0, 0.004, cutter, 0.0,
                      0.02, std::make_shared<vx::progress>()));
    std::vector<vx::cl_point> points;
    net.CollectZLevelPoints(points, 10.0);
    REQUIRE(points.size() > 50);
    // Indexed by side code 1 .. 4; entry 0 stays unused.
    int codes[5] = {0, 0, 0, 0, 0};
    for (const auto& p : points) {
        std::uint32_t word = 0;
        // Copies the 32 bits that directly follow the position in memory, so the test depends on
        // the actual layout and not on the accessors. Moving or reordering the members of cl_point
        // breaks it.
        std::memcpy(&word, reinterpret_cast<const char*>(&p) + sizeof(Pointf), sizeof(word));
        CHECK((word >> 23 & 1u) == 1u);      // crossing mark
        CHECK((word >> 27 & 1u) == 0u);      // not an undropped sample
        // Takes the six bits 21 .. 26 together; the value 4 means that bit 23 is the only one set.
        CHECK((word >> 21 & 0x3Fu) == 0x4u); // contact, pencil, net, exclusion bits clear
        // Bits 18 .. 20 hold the side code, between the slope below and the flags above.
        const unsigned code = word >> 18 & 7u;
        REQUIRE(code >= 1);
        REQUIRE(code <= 4);
        ++codes[code];
        // The dome rises towards the origin: the side code points there.
        if (code == 1)
            CHECK(p.pos.x < 0.5);
        if (code == 2)
            CHECK(p.pos.x > -0.5);
        // The lowest 18 bits hold the slope in units of 0.00001, the same scale that Crossing
        // writes.
        const double slope = double(word & 0x3FFFFu) / 100000.0;
        CHECK(slope <= 1.0);
        // Contact normal z on the dome at this tip height: (10 + 3) / 23, capped by the pair's
        // own slope.
        CHECK(slope <= 13.0 / 23.0 + 0.05);
    }
    // Every side has to turn up several times, as a contour round the dome meets rising ground
    // from all four directions.
    for (int c = 1; c <= 4; ++c)
        CHECK(codes[c] > 5);
}

TEST_CASE("Waterline level: crossings above the top of the box or outside the job region are dropped")
{
    // Rows 0.1 apart, each rising from z 0 at x = 0 to z 10 at x = 1 over a wall: the level z = 5
    // crosses each at x = 0.5.
    auto net = std::make_shared<vx::cl_net>(0.01);
    for (int j = 0; j <= 40; ++j) {
        vx::cl_point a{Point(0, 0.1 * j, 0)}, b{Point(1, 0.1 * j, 10)};
        // A zero word means slope 0, a vertical wall, with no flags set, so the slope limit
        // removes nothing.
        a.value = b.value = 0;
        net->rows.push_back({a, b});
    }
    auto geometry = std::make_shared<TestGeometry>(TestGeometry::Blocks);
    struct Row
    {
        double top;
        MachineRegion::Polylines region;
        bool profiles;
    };
    // The first two rows test the top of the box: level 5 counts when the top is 5 and is dropped
    // when it is 4.999. The other two move the region's left edge across the crossings at x = 0.5:
    // from 0.6 they are outside, from 0.4 inside.
    const Row rows[] = {
        {5.0, Everywhere(), true},
        {4.999, Everywhere(), false},
        {5.0, MachineRegion::Polylines({Rect(0.6f, -1, 2, 5)}), false},
        {5.0, MachineRegion::Polylines({Rect(0.4f, -1, 2, 5)}), true},
    };
    for (const Row& row : rows) {
        CAPTURE(row.top);
        // The context holds a plain pointer to the row's region, so the rows must outlive the
        // calculation.
        link_context context;
        context.geometry = geometry;
        context.region = &row.region;
        context.tolerance = kTolerance;
        context.cutter = Ball()->ToDropCutter(Dimension::MM, 0.0);
        vxOpWaterline op;
        op.SetTool(Ball());
        op.SetTolerance(Dimension::FromMM(kTolerance));
        op.SetLinkContext(&context, vx::Bounds(Point(-1, -1, 0), Point(2, 5, row.top)), net);
        vxOpWaterline::level_t level;
        // BuildLevels is not called here, so the level's link to its operation, its height and its
        // progress node are filled in by hand before CalculateLevel uses them.
        level.op = &op;
        level.z = 5;
        level.progress = std::make_shared<vx::progress>();
        op.CalculateLevel(level);
        CHECK(!level.profiles.empty() == row.profiles);
        // The level's progress must be finished even when no profile is found; otherwise the
        // overall progress would stop short.
        CHECK(level.progress->IsComplete());
        for (const auto& p : level.profiles)
            for (const Point& q : p->path.GetPoints())
                CHECK(q.x == doctest::Approx(0.5));
    }
}

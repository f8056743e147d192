/*
 * Checks V-carving from the depth a cutter reaches at a given clearance, through the centre lines
 * Calculate leaves in results, to the moves Output sends to the machine. Paths in results carry
 * the clearance as a positive Z, and Output turns it into negative heights limited by the cutter,
 * the current pass and the origin. The moves land in a recording output that keeps them in order,
 * so a test compares them by position. Two of the replay tests fill results by hand and so do not
 * depend on Calculate; the circle test runs both, one after the other.
 */
#include "medial_fixtures.h"

#include "base/threads/progress.h"
#include "machining/NullOutput.h"
#include "machining/Tool.h"
#include "operations/vcarve/VCarveOp.h"

#include <doctest/doctest.h>

#include <cmath>
#include <string>
#include <vector>

using medial_fixtures::Rectangle;
using medial_fixtures::RegularPolygon;

namespace {

struct Move
{
    char kind; // r rapid, p plunge, l linear, x retract
    Point p;
};

class Recorder : public CNullOutput
{
public:
    using COutput::Comment;
    // This override alone would hide the base's other overloads of the same name; the
    // using-declaration above keeps them callable.
    bool Comment(const char* text) override
    {
        comments.emplace_back(text);
        return true;
    }
    bool SetTool(std::shared_ptr<const CTool> t) override
    {
        tool = std::move(t);
        return true;
    }
    void SetSpindleSpeed(int value) override { rpm = value; }
    void SetPlungeRate(double value) override { plunge = value; }
    void SetFeedrate(double value) override { feed = value; }
    void Rapid(const Point& p) override { moves.push_back({'r', p}); }
    // Only the height is recorded: x and y of a 'p' entry are filler zeros, and an 'x' entry has
    // no meaningful point at all.
    void Plunge(double z) override { moves.push_back({'p', Point(0, 0, z)}); }
    void Linear(const Point& p) override { moves.push_back({'l', p}); }
    void Retract() override { moves.push_back({'x', Point()}); }

    std::vector<std::string> comments;
    std::shared_ptr<const CTool> tool;
    // -1 matches none of the expected rates, so a setter that was not called shows up in the
    // checks.
    int rpm = -1;
    double plunge = -1, feed = -1;
    std::vector<Move> moves;
};

// The taper is in degrees from the cutter's axis: 45 makes depth equal to clearance, and 30 makes
// it 1.73 times the clearance.
VCarveOp VCutter(double taper, double diameter)
{
    VCarveOp op;
    op.tool.taperAngle = taper;
    op.tool.diameter = diameter;
    return op;
}

} // namespace

TEST_CASE("VCarveOp names itself and starts from the base's defaults")
{
    VCarveOp op;
    CHECK(op.GetName() == L"V Carve Op");
    CHECK(std::string(op.GetTypeKey()) == "vcarve2d");
    CHECK(op.GetStepdown() == 3.0);
    CHECK(op.tolerance == 0.01);
    op.AddPolyline(Rectangle(0, 0, 1, 1));
    CHECK(op.GetInputCount() == 1);
    CHECK(op.GetInput(0).Size() == 5);
    op.results.push_back(CPolyline());
    op.Reset();
    CHECK(op.GetResults().empty());
    op.ClearInput();
    CHECK(op.GetInputCount() == 0);
}

TEST_CASE("Regions are grouped finer below 20000 input points")
{
    CHECK(VCarveOp::GroupingTolerance(19999) == 0.005);
    CHECK(VCarveOp::GroupingTolerance(20000) == 0.025);
}

TEST_CASE("Depth laws of the V cutter and the ball-nosed cutter")
{
    struct Case
    {
        const char* name;
        double taper, diameter, clearance, depth;
    };
    // The V cases follow min(clearance, radius) / tan(taper). The ball cases follow r - sqrt(r² -
    // c²), so radius 3 at clearance 1.5 gives 3 - sqrt(9 - 2.25), about 0.402, and r from the
    // radius outwards.
    const Case cases[] = {
        {"V 45° shaft 6, within reach", 45, 6, 2.0, 2.0},
        {"V 45° shaft 6, at the shaft radius", 45, 6, 3.0, 3.0},
        {"V 45° shaft 6, beyond", 45, 6, 4.0, 3.0},
        {"V 30° shaft 6", 30, 6, 1.0, 1.0 / std::tan(M_PI / 6)},
        {"V 30° shaft 6, held at the reach", 30, 6, 4.0, 3.0 / std::tan(M_PI / 6)},
        {"ball 6 at its radius", 0, 6, 3.0, 3.0},
        {"ball 6 at half its radius", 0, 6, 1.5, 3.0 - std::sqrt(6.75)},
        {"ball 6 beyond", 0, 6, 4.0, 3.0},
        {"negative taper is a ball", -5, 6, 1.5, 3.0 - std::sqrt(6.75)},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.name));
        CHECK(VCutter(c.taper, c.diameter).DepthForClearance(c.clearance) == doctest::Approx(c.depth));
    }
}

TEST_CASE("Passes step down to the greatest depth, each point no deeper than its own depth")
{
    // V 45° with a 20 mm shaft reaches 10 mm, so a clearance is its depth.
    VCarveOp op = VCutter(45, 20);
    CPolyline path;
    path.Add(0, 0, 0).Add(10, 0, 7).Add(20, 0, 2);
    op.results.push_back(path);
    op.results.push_back(CPolyline().Add(5, 5, 1)); // one point: skipped

    for (const Point& origin : {Point(0, 0, 0), Point(1, 2, 0.5), Point(-3, 0, -1)}) {
        CAPTURE(origin.z);
        Recorder out;
        auto node = std::make_shared<vx::progress>();
        CHECK(op.Output(origin, &out, node, 5.0));
        // The greatest depth is 7 and the stepdown 3, so the passes reach 3, 6 and 7. Each pass is
        // a rapid, a plunge, two linear moves and a retract.
        REQUIRE(out.moves.size() == 3 * 5);
        const double floors[] = {-3, -6, -7};
        for (int k = 0; k < 3; ++k) {
            CAPTURE(k);
            const Move* m = &out.moves[5 * k];
            CHECK(m[0].kind == 'r');
            CHECK(m[0].p.x == -origin.x);
            CHECK(m[0].p.y == -origin.y);
            // The rapid height stays 5.0 for all three origins; only path coordinates are shifted
            // by the origin.
            CHECK(m[0].p.z == 5.0);
            CHECK(m[1].kind == 'p');
            CHECK(m[1].p.z == doctest::Approx(0.0 - origin.z));
            CHECK(m[2].kind == 'l');
            CHECK(m[2].p.x == 10.0 - origin.x);
            CHECK(m[2].p.z == doctest::Approx(floors[k] - origin.z));
            CHECK(m[3].kind == 'l');
            // The last point is 2 deep, above all three floors, so it is cut at the same height in
            // each pass.
            CHECK(m[3].p.z == doctest::Approx(std::max(floors[k], -2.0) - origin.z));
            CHECK(m[4].kind == 'x');
        }
        CHECK(node->GetChildCount() == 3);
        CHECK(node->GetPercentComplete() == doctest::Approx(1.0));
    }
}

TEST_CASE("A stepdown that is not positive cuts in one pass")
{
    // NaN fails every ordered comparison, so a guard written as stepdown <= 0 would let it
    // through.
    for (double stepdown : {0.0, -1.0, std::nan("")}) {
        CAPTURE(stepdown);
        VCarveOp op = VCutter(45, 20);
        op.SetStepdown(stepdown);
        op.results.push_back(CPolyline().Add(0, 0, 0).Add(10, 0, 7));
        Recorder out;
        CHECK(op.Output(Point(), &out, nullptr, 5.0));
        REQUIRE(out.moves.size() == 4);
        CHECK(out.moves[2].p.z == doctest::Approx(-7.0));
    }
}

TEST_CASE("The replay announces its tool and rates; nothing to cut writes no move")
{
    VCarveOp op = VCutter(60, 6.35);
    op.name = L"Carve";
    op.feeds.feedrate = 1200;
    op.feeds.plungerate = 300;
    Recorder out;
    CHECK(op.Output(Point(), &out, nullptr, 5.0));
    REQUIRE(out.comments.size() == 1);
    CHECK(out.comments[0] == "Carve");
    REQUIRE(out.tool);
    CHECK(out.tool->GetShaftDiameter() == doctest::Approx(6.35));
    CHECK(out.tool->GetDiameter() == doctest::Approx(0.025));
    CHECK(out.rpm == 1);
    CHECK(out.plunge == 300);
    CHECK(out.feed == 1200);
    CHECK(out.moves.empty());
}

TEST_CASE("A circle carves one plunge in place; other shapes their centre lines")
{
    VCarveOp op = VCutter(45, 20);
    op.AddPolyline(RegularPolygon(64, 4.0, 30.0, 10.0));
    op.AddPolyline(Rectangle(0, 0, 10, 10));
    CHECK(op.Calculate(std::make_shared<vx::progress>()));
    std::size_t plunges = 0;
    double deepest = 0.0;
    for (const CPolyline& p : op.results) {
        // A plunge in place is stored as a path of two identical points.
        if (p.Size() == 2 && p[0].IsIdentical(p[1])) {
            ++plunges;
            CHECK(p[0].x == doctest::Approx(30.0).epsilon(1e-3));
            // The flats of the 64-gon lie 4·cos(π/64), about 3.995, from its centre. Approx allows
            // 0.001·(1 + 4) = 0.005, just enough for that gap.
            CHECK(p[0].z == doctest::Approx(4.0).epsilon(1e-3));
        } else {
            for (const Point& q : p.GetPoints())
                deepest = std::max(deepest, q.z);
        }
    }
    CHECK(plunges == 1);
    CHECK(deepest == doctest::Approx(5.0));

    // Replayed: rapid, plunge, one linear move at the centre for the circle.
    VCarveOp circle = VCutter(45, 20);
    circle.AddPolyline(RegularPolygon(64, 4.0, 30.0, 10.0));
    REQUIRE(circle.Calculate(nullptr));
    Recorder out;
    circle.Output(Point(), &out, nullptr, 5.0);
    std::string kinds;
    for (const Move& m : out.moves)
        kinds += m.kind;
    // The default stepdown of 3 splits the depth of about 4 into two passes, so the four moves
    // occur twice, and entries 2 and 6 are the linear ones.
    CHECK(kinds == "rplxrplx");
    CHECK(out.moves[2].p.z == doctest::Approx(-3.0));
    CHECK(out.moves[6].p.z == doctest::Approx(-4.0).epsilon(1e-3));
}

TEST_CASE("VCarveOp without regions, or killed, ends with no results and answers true")
{
    VCarveOp op;
    CHECK(op.Calculate(std::make_shared<vx::progress>()));
    CHECK(op.results.empty());
    op.AddPolyline(Rectangle(0, 0, 10, 10));
    auto node = std::make_shared<vx::progress>();
    node->Kill();
    // True does not mean that anything was carved; a caller has to look at results.
    CHECK(op.Calculate(node));
    CHECK(op.results.empty());
}

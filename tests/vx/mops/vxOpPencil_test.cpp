/*
 * Checks an operation that runs a ball cutter along the creases of a model, using small analytic
 * surfaces whose correct line can be worked out by hand. The helpers build tool, operation and
 * model; Calc passes them to Calculate, and the tests read the resulting moves back as point lists
 * through Passes. Other cases feed hand-made chains straight to the static ProcessChain, without a
 * net, or follow the operation through JSON, cloning and G-code. Moves are read or output after a
 * calculation, and NeedsCalculation tells whether one is still due.
 */
#include "base/serial/json_value.h"
#include "base/threads/progress.h"
#include "machining/Tool.h"
#include "machining/clNet.h"
#include "mops/vxOpPencil.h"
#include "pencil_fixture.h"
#include "recording_output.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using pencil_fixture::Model;
using pencil_fixture::Passes;
using pencil_fixture::RegionOf;

namespace {

constexpr double kBall = 3.0; // ball radius
constexpr double kTolerance = 0.01;

// The factory takes diameters, so the radius is doubled: radius 3 gives a 6 mm ball, which the
// JSON test reads back through GetDiameterMM.
std::shared_ptr<CTool> Ball(double radius = kBall)
{
    return CTool::MakeBallMM(1, 2, 2 * radius, 20, 2 * radius, 50);
}

std::shared_ptr<vxOpPencil> Pencil(double radius = kBall, double tolerance = kTolerance)
{
    auto op = std::make_shared<vxOpPencil>();
    op->SetTool(Ball(radius));
    op->SetTolerance(Dimension::FromMM(tolerance));
    return op;
}

vx::Bounds Box(double half, double z0, double z1)
{
    return vx::Bounds(Point(-half, -half, z0), Point(half, half, z1));
}

// Builds a new net on each call, so nothing carries over from an earlier calculation. Tests that
// want to reuse a net, or to cut with a region smaller than the box, call Calculate themselves.
bool Calc(vxOpPencil& op, const std::shared_ptr<Model>& model, const vx::Bounds& box,
          std::shared_ptr<vx::progress> progress = nullptr)
{
    return op.Calculate(model, std::make_shared<vx::cl_net>(kTolerance), box, RegionOf(box), Point(0, 0, 0),
                        std::move(progress));
}

// A 90 degree V-groove along Y: z = |x| over [-10, 10]^2.
std::shared_ptr<Model> Groove()
{
    auto m = std::make_shared<Model>(-10, -10, 10, 10);
    m->Quad(Point(-10, -10, 10), Point(0, -10, 0), Point(0, 10, 0), Point(-10, 10, 10));
    m->Quad(Point(0, -10, 0), Point(10, -10, 10), Point(10, 10, 10), Point(0, 10, 0));
    m->Done();
    return m;
}

// A floor at z = 0 and a block of height 5 beyond x = 5.
std::shared_ptr<Model> FloorAndWall()
{
    auto m = std::make_shared<Model>(-10, -10, 10, 10);
    m->Quad(Point(-10, -10, 0), Point(5, -10, 0), Point(5, 10, 0), Point(-10, 10, 0));
    m->Block(5, -10, 10, 10, 0, 5);
    m->Done();
    return m;
}

// A plateau of height 5 over [-4, 4]^2 and nothing around it.
std::shared_ptr<Model> Plateau()
{
    auto m = std::make_shared<Model>(-10, -10, 10, 10);
    m->Block(-4, -4, 4, 4, 0, 5);
    m->Done();
    return m;
}

// The plane lies at z = 1, so its test passes a box from 1 to 2 with the plane on the box floor,
// and the hand-made chains that are probed against it also run at z = 1.
std::shared_ptr<Model> Flat()
{
    auto m = std::make_shared<Model>(-10, -10, 10, 10);
    m->Quad(Point(-10, -10, 1), Point(10, -10, 1), Point(10, 10, 1), Point(-10, 10, 1));
    m->Done();
    return m;
}

// Turns plain points into the chain type ProcessChain takes, keeping their order, which matters
// because the direction of travel decides whether a line gets turned.
MatSideTracer::Chain ChainOf(const std::vector<Point>& points)
{
    MatSideTracer::Chain chain;
    for (const Point& p : points)
        chain.push_back(vx::cl_point(p));
    return chain;
}

// Largest |x| or |y| of a pass. For a ring around a square centred on the origin this is its half
// width, so nested rings can be told apart by one number: a ring 1 outside a block reaching to 3
// gives 4.
double Extent(const std::vector<Point>& pass)
{
    double e = 0.0;
    for (const Point& p : pass)
        e = std::max({e, std::fabs(p.x), std::fabs(p.y)});
    return e;
}

} // namespace

TEST_CASE("Pencil on a 90 degree V-groove: one line along the groove, r / sin 45 - r above it")
{
    auto op = Pencil();
    REQUIRE(Calc(*op, Groove(), Box(10, 0, 10)));
    CHECK_FALSE(op->NeedsCalculation());
    const auto passes = Passes(op->GetMoves());
    REQUIRE(!passes.empty());
    // A ball resting on both 45 degree flanks has its centre r / sin 45 above the bottom of the
    // groove, and its tip lies r below the centre. With r = 3 that is 4.243 - 3 = 1.243.
    const double expected = kBall / std::sin(M_PI / 4) - kBall;
    double lowY = 1e9, highY = -1e9;
    for (const auto& pass : passes)
        for (const Point& p : pass) {
            INFO(fmt::format("{} {} {}", p.x, p.y, p.z));
            CHECK(std::fabs(p.x) <= kTolerance);
            CHECK(std::fabs(p.z - expected) <= kTolerance);
            lowY = std::min(lowY, p.y);
            highY = std::max(highY, p.y);
        }
    // The groove is 20 long. The spread of y over all passes must exceed 18, which shows that the
    // line covers nearly the whole groove even if it comes in several pieces.
    CHECK(highY - lowY > 18.0);
    // After a calculation the arc-fit tolerance is twice the tolerance, and the JSON says so.
    CHECK(op->GetArcFitTolerance().GetMM() == doctest::Approx(2 * kTolerance));
    double written = 0.0;
    REQUIRE(op->WriteJson().Get("arcFitTolerance").GetDouble(written, false));
    CHECK(written == doctest::Approx(2 * kTolerance));

    // Again on the same net, which the build keeps: the same line.
    auto net = std::make_shared<vx::cl_net>(kTolerance);
    const vx::Bounds box = Box(10, 0, 10);
    auto model = Groove();
    REQUIRE(op->Calculate(model, net, box, RegionOf(box), Point(), nullptr));
    // The count from the first run on this net is the reference. The second run gets the same
    // model, box and region, so a different count would mean that reusing the net changes the
    // result.
    const auto first = op->GetMoves().size();
    REQUIRE(op->Calculate(model, net, box, RegionOf(box), Point(), nullptr));
    CHECK(op->GetMoves().size() == first);
    CHECK(first > 0);

    // Cut-out lines only: the groove has none.
    op->SetCutoutOnly(true);
    REQUIRE(Calc(*op, Groove(), Box(10, 0, 10)));
    CHECK(op->GetMoves().empty());
}

TEST_CASE("Pencil in a floor-and-wall corner: the line runs at r from the wall, on the floor, as a crease")
{
    auto op = Pencil();
    REQUIRE(Calc(*op, FloorAndWall(), Box(10, 0, 5)));
    const auto passes = Passes(op->GetMoves());
    REQUIRE(!passes.empty());
    std::size_t points = 0;
    for (const auto& pass : passes)
        for (const Point& p : pass) {
            INFO(fmt::format("{} {} {}", p.x, p.y, p.z));
            ++points;
            // The ball touches the wall at x = 5 with its side, so its axis stands one radius
            // away, at x = 5 - 3 = 2, while its tip rests on the floor at z = 0.
            CHECK(std::fabs(p.x - (5 - kBall)) <= kTolerance);
            CHECK(std::fabs(p.z) <= kTolerance);
        }
    // Counts the points the loops looked at, so that empty passes cannot let the checks inside
    // them succeed without testing anything.
    CHECK(points >= 2);
    // The floor lies on the bottom of the box, and the side probe still finds it: no cut-out line.
    op->SetCutoutOnly(true);
    REQUIRE(Calc(*op, FloorAndWall(), Box(10, 0, 5)));
    CHECK(op->GetMoves().empty());
}

TEST_CASE("Pencil around a plateau over empty floor: one closed cut-out line, higher side on the right")
{
    auto op = Pencil();
    op->SetCutoutOnly(true);
    REQUIRE(Calc(*op, Plateau(), Box(10, 0, 5)));
    const auto passes = Passes(op->GetMoves());
    REQUIRE(passes.size() == 1);
    const auto& ring = passes.front();
    REQUIRE(ring.size() > 8);
    // A closed line repeats its first point at the end. The area loop below relies on this: it
    // stops one short of the end, and the repeated point supplies the closing edge.
    CHECK(ring.front().Distance(ring.back()) < 1e-3);
    // Shoelace sum, twice the signed area of the ring. Its sign gives the direction of travel:
    // positive for counter-clockwise, negative for clockwise.
    double area = 0.0;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        const Point& p = ring[i];
        // At r from the plateau's outline, round its corners.
        const double dx = std::max(std::fabs(p.x) - 4, 0.0), dy = std::max(std::fabs(p.y) - 4, 0.0);
        CHECK(std::hypot(dx, dy) == doctest::Approx(kBall).epsilon(0.01));
        area += p.x * ring[i + 1].y - ring[i + 1].x * p.y;
    }
    // The plateau inside, on the right of the travel: clockwise.
    CHECK(area < 0.0);
}

TEST_CASE("Pencil in a nest of closed cut-out lines cuts the innermost first")
{
    auto m = std::make_shared<Model>(-25, -25, 25, 25, 200);
    m->Block(-3, -3, 3, 3, 0, 4);
    m->Frame(9, 12, 0, 4);
    m->Frame(18, 21, 0, 4);
    m->Done();
    auto op = Pencil(1.0, 0.02);
    op->SetCutoutOnly(true);
    const vx::Bounds box = Box(25, 0, 4);
    REQUIRE(
        op->Calculate(m, std::make_shared<vx::cl_net>(0.02), box, RegionOf(box), Point(0, 0, 0), nullptr));
    const auto passes = Passes(op->GetMoves());
    REQUIRE(passes.size() == 5);
    // With a ball of radius 1 the lines run 1 outside an outer edge and 1 inside an inner one: 3 +
    // 1 = 4 for the block, 9 - 1 = 8 and 12 + 1 = 13 for the first frame, 18 - 1 = 17 and 21 + 1 =
    // 22 for the second. The array is in the expected cutting order, so a wrong order fails as
    // well as a wrong size.
    const double expected[] = {4, 8, 13, 17, 22};
    for (std::size_t i = 0; i < passes.size(); ++i) {
        CAPTURE(i);
        CHECK(Extent(passes[i]) == doctest::Approx(expected[i]).epsilon(0.02));
    }
}

TEST_CASE("Pencil edge cases: no geometry, no creases, short lines, cancel after the net")
{
    SUBCASE("without a drop target the moves stay and the operation stays marked")
    {
        auto op = Pencil();
        REQUIRE(Calc(*op, Groove(), Box(10, 0, 10)));
        // The earlier successful run gives the operation moves and clears its mark, so the checks
        // after the failed call can show that the moves survive and that the mark comes back.
        const auto before = op->GetMoves().size();
        CHECK_FALSE(
            op->Calculate(nullptr, nullptr, Box(10, 0, 10), RegionOf(Box(10, 0, 10)), Point(), nullptr));
        CHECK(op->NeedsCalculation());
        CHECK(op->GetMoves().size() == before);
    }
    SUBCASE("a flat plane has no creases")
    {
        auto op = Pencil();
        CHECK(Calc(*op, Flat(), Box(10, 1, 2)));
        CHECK(op->GetMoves().empty());
        CHECK_FALSE(op->NeedsCalculation());
    }
    SUBCASE("a groove shorter than the cutter radius gives no pass, one longer does")
    {
        // The limit is the cutter radius, 3. A half width of 1.2 leaves a line of at most 2.4 and
        // so no pass; 2.0 leaves almost 4 and gives one. The check below switches at 1.5, half the
        // radius.
        for (double half : {1.2, 2.0}) {
            CAPTURE(half);
            auto op = Pencil();
            // The region keeps the corners of |y| < half only: a line of length 2 half - a step.
            const vx::Bounds box = Box(10, 0, 10);
            // In x the rectangle reaches beyond the model's 10, so the region shortens the groove
            // line in y alone.
            const MachineRegion::Polylines region({pencil_fixture::Rect(-11, -half, 11, half)});
            REQUIRE(op->Calculate(Groove(), std::make_shared<vx::cl_net>(kTolerance), box, region, Point(),
                                  nullptr));
            CHECK(op->GetMoves().empty() == (half < 1.5));
        }
    }
    SUBCASE("a cancel at the first side probe ends with false, no moves and the mark kept")
    {
        auto model = Groove();
        auto progress = std::make_shared<vx::progress>();
        // The model gets the same progress object that is passed to Calculate, so killing it from
        // inside a probe reaches the running calculation.
        model->killOnProbe = progress;
        auto op = Pencil();
        CHECK_FALSE(Calc(*op, model, Box(10, 0, 10), progress));
        // At least one probe shows that the calculation got past the net and was stopped in the
        // later stage this case is about.
        CHECK(model->probes >= 1);
        CHECK(op->GetMoves().empty());
        CHECK(op->NeedsCalculation());
    }
}

TEST_CASE("Pencil lines: closing above 5 points, the cut-out share, turning the higher side right")
{
    auto floor = Flat();
    const vx::drop_cutter cutter = Ball()->ToDropCutter(Dimension::MM, 0.0);
    const double closing = 0.5;
    // Points on a circle of radius 5 whose ends lie 0.3 apart.
    auto arc = [](int n) {
        std::vector<Point> pts;
        // Half the angle left open. The ends sit at y = +0.15 and y = -0.15, since 5 * sin(gap) =
        // 5 * 0.03, which makes the 0.3 between them. That is below the closing distance of 0.5,
        // so the number of points alone decides between 5 and 6.
        const double gap = std::asin(0.3 / 10.0);
        for (int i = 0; i < n; ++i) {
            const double a = gap + (2 * M_PI - 2 * gap) * i / (n - 1);
            pts.emplace_back(5 * std::cos(a), 5 * std::sin(a), 1.0);
        }
        return pts;
    };
    for (int n : {5, 6}) {
        CAPTURE(n);
        auto line = vxOpPencil::ProcessChain(ChainOf(arc(n)), 0.0, kTolerance, 0.0, closing, *floor, cutter);
        REQUIRE((line != nullptr));
        CHECK(line->closed == (n == 6));
        CHECK_FALSE(line->cutout);
    }
    // Ends too far apart or identical stay open.
    auto far = arc(8);
    // The chain starts near (5, 0.15), so an end at (5, -2) is about 2.15 away, well beyond the
    // closing distance of 0.5, although 8 points would be enough.
    far.back() = Point(5, -2, 1);
    CHECK_FALSE(
        vxOpPencil::ProcessChain(ChainOf(far), 0.0, kTolerance, 0.0, closing, *floor, cutter)->closed);
    auto same = arc(8);
    // Repeats the first point exactly. A gap of zero is not closed, in contrast to the small but
    // real gap of the arcs above.
    same.push_back(same.front());
    CHECK_FALSE(
        vxOpPencil::ProcessChain(ChainOf(same), 0.0, kTolerance, 0.0, closing, *floor, cutter)->closed);
    // Shorter than the minimum length: nothing.
    CHECK((vxOpPencil::ProcessChain(ChainOf({Point(0, 0, 1), Point(1, 0, 1)}), 0.0, kTolerance, 1.5, closing,
                                    *floor, cutter) == nullptr));

    // The floor covers x < -3.2 only: at x = 0 both probes (x = +-0.75) miss it, at x = -8 both find
    // it. Of four segments 4 or 3 start at x = 0: 3 of 4 misses is not above 0.75, 4 of 4 is.
    auto half = std::make_shared<Model>(-10, -10, 10, 10);
    half->Quad(Point(-10, -10, 1), Point(-3.2, -10, 1), Point(-3.2, 10, 1), Point(-10, 10, 1));
    half->Done();
    // The heights alternate by 0.1, ten times kTolerance, so the points do not lie on one straight
    // line within the tolerance even though x is constant.
    const std::vector<Point> allOut{Point(0, -4, 1), Point(0, -2, 1.1), Point(0, 0, 1), Point(0, 2, 1.1),
                                    Point(0, 4, 1)};
    const std::vector<Point> oneIn{Point(0, -4, 1), Point(0, -2, 1.1), Point(0, 0, 1), Point(-8, 2, 1.1),
                                   Point(-8, 4, 1)};
    auto all = vxOpPencil::ProcessChain(ChainOf(allOut), 0.0, kTolerance, 0.0, closing, *half, cutter);
    REQUIRE((all != nullptr));
    CHECK(all->cutout);
    auto three = vxOpPencil::ProcessChain(ChainOf(oneIn), 0.0, kTolerance, 0.0, closing, *half, cutter);
    REQUIRE((three != nullptr));
    CHECK_FALSE(three->cutout);
    // At x = -0.5 the probe at x = -1.25 finds the floor's edge and the one at x = 0.25 misses: the
    // higher side is -x. Travelling +y it lies on the left, so the line is turned; travelling -y it
    // stays.
    for (double direction : {1.0, -1.0}) {
        CAPTURE(direction);
        const std::vector<Point> along{Point(-0.5, -4 * direction, 1), Point(-0.5, 0, 1.1),
                                       Point(-0.5, 4 * direction, 1)};
        auto line = vxOpPencil::ProcessChain(ChainOf(along), 0.0, kTolerance, 0.0, closing, *half, cutter);
        REQUIRE((line != nullptr));
        // One check serves both directions: whichever way the chain was given, the finished line
        // must run from y = 4 down to y = -4, with the higher side at -x on its right.
        CHECK(line->points.Front().y > line->points.Back().y);
    }
}

TEST_CASE("Pencil JSON, clone and output")
{
    auto op = Pencil();
    op->SetFullRetractsOnly(true);
    op->SetEnableArcFit(true);
    op->SetArcFitTolerance(Dimension::FromMM(0.05));
    op->SetDescription(L"corners");
    const vx::json_value json = op->WriteJson();
    std::vector<std::string> keys;
    for (const char* k :
         {"type", "enabled", "tolerance", "plungerate", "feedrate", "rpm", "tool", "fullRetractsOnly",
          "enableArcFit", "cutoutOnly", "arcFitTolerance", "uuid", "description"})
        keys.emplace_back(k);
    // The core's JSON object keeps its keys sorted, so only their presence is checked.
    for (const std::string& k : keys)
        CHECK_MESSAGE(json.HasMember(k), k);
    // Together with the presence checks above, an equal count rules out extra keys: the list holds
    // no duplicates, so any further member would make the count differ.
    CHECK(json.MemberCount() == keys.size());

    auto back = CMachineOp::CreateFromJson(json);
    REQUIRE((back != nullptr));
    auto* pencil = dynamic_cast<vxOpPencil*>(back.get());
    REQUIRE(pencil);
    CHECK(pencil->GetFullRetractsOnly());
    CHECK(pencil->GetEnableArcFit());
    CHECK(pencil->GetArcFitTolerance().GetMM() == doctest::Approx(0.05));
    // Writing and reading keeps the identity of the operation, whereas Clone further down has to
    // give a new id.
    CHECK(pencil->GetId() == op->GetId());
    CHECK(pencil->GetTool()->GetDiameterMM() == doctest::Approx(2 * kBall));

    struct Case
    {
        const char* what;
        bool ok;
    };
    // The arc-fit tolerance must be present and written as a double: the integer 1 is refused just
    // like a string. The enabled flag is required too, but a number is accepted for it.
    for (const Case& c :
         {Case{"double", true}, Case{"string", false}, Case{"integer", false}, Case{"missing", false},
          Case{"enabled missing", false}, Case{"enabled as number", true}}) {
        CAPTURE(c.what);
        // Starts from an unmodified copy for each case, so that one damaged member does not affect
        // the next case.
        vx::json_value in = json;
        const std::string what = c.what;
        if (what == "string")
            in["arcFitTolerance"].SetString("0.05");
        else if (what == "integer")
            in["arcFitTolerance"].SetInt(1);
        else if (what == "missing")
            in.RemoveMember("arcFitTolerance");
        else if (what == "enabled missing")
            in.RemoveMember("enabled");
        else if (what == "enabled as number")
            in["enabled"].SetInt(0);
        vxOpPencil read;
        CHECK(read.ReadJson(in) == c.ok);
        CHECK(bool(CMachineOp::CreateFromJson(in)) == c.ok);
    }

    // Clone right after a calculation: fresh id, same move objects, no region, marked.
    op->SetRegion(RegionOf(Box(10, 0, 10)));
    REQUIRE(Calc(*op, Groove(), Box(10, 0, 10)));
    auto copy = std::dynamic_pointer_cast<vxOpPencil>(op->Clone());
    REQUIRE((copy != nullptr));
    CHECK(copy->GetId() != op->GetId());
    REQUIRE(copy->GetMoves().size() == op->GetMoves().size());
    // Compares the pointers, not the contents: the clone has its own list, but the moves in it are
    // shared with the original.
    CHECK((copy->GetMoves().front() == op->GetMoves().front()));
    CHECK_FALSE(copy->GetRegion().HasOuter());
    // The clone needs a calculation even though it already carries moves, while the original was
    // calculated just before.
    CHECK(copy->NeedsCalculation());
    CHECK((copy->GetTool() == op->GetTool()));

    RecordingOutput out;
    CHECK(op->Output(out, nullptr));
    REQUIRE(!out.calls.empty());
    CHECK(out.calls.front() == "Comment Pencil Finish");
    RecordingOutput none;
    op->SetOutputEnabled(false);
    // A disabled operation counts as success and simply writes nothing, so a false result stays
    // reserved for real failures.
    CHECK(op->Output(none, nullptr));
    CHECK(none.calls.empty());
}

TEST_CASE("Pencil G-code of the plateau and the groove passes LinuxCNC's interpreter")
{
    for (int model : {0, 1}) {
        CAPTURE(model);
        auto op = Pencil();
        REQUIRE(Calc(*op, model == 0 ? Plateau() : Groove(), Box(10, 0, model == 0 ? 5 : 10)));
        GcodeOutput out(12.0);
        REQUIRE(op->Output(out, nullptr));
        tsupport::TempDir dir;
        tsupport::WriteBytes(dir.file("pencil.ngc"), out.Program());
        const auto result = tsupport::RunRs274({"-g", dir.file("pencil.ngc")});
        INFO(result.err);
        CHECK(result.exitCode == 0);
        // An exit code of 0 alone would also fit a program without any cutting, so the
        // interpreter's output must contain at least one feed move.
        CHECK(result.out.find("STRAIGHT_FEED") != std::string::npos);
    }
}

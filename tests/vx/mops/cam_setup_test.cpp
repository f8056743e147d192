#include "mops/cam_setup.h"

#include "base/serial/json_value.h"
#include "base/threads/progress.h"
#include "geom/polyline/Polyline.h"
#include "job_fixture.h"
#include "machining/Tool.h"
#include "mops/Stock.h"
#include "mops/vxOpDrilling.h"
#include "mops/vxOpFinish.h"
#include "mops/vxOpPencil.h"
#include "mops/vxOpRough.h"
#include "mops/vxOpWaterline.h"
#include "poly/clipper_poly2.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using job_fixture::FakeOp;
using job_fixture::RecordingGrid;

namespace {

// Only the diameter and the shaft vary between tools, because those are the two widths the sizing
// cases turn on; the other arguments are fixed.
std::shared_ptr<CTool> Ball(double diameter, double shaft)
{
    return CTool::MakeBallMM(1, 2, diameter, 20, shaft, 50);
}

// Repeats the first corner at the end, so the result has five points and is explicitly closed,
// unlike the outline of cam_setup::StockOutline, which has four points for a box without margin.
// With x0 < x1 and y0 < y1 it runs counter-clockwise.
CPolyline Rect(double x0, double y0, double x1, double y1)
{
    CPolyline p;
    p.AddPoint(x0, y0, 0);
    p.AddPoint(x1, y0, 0);
    p.AddPoint(x1, y1, 0);
    p.AddPoint(x0, y1, 0);
    p.AddPoint(x0, y0, 0);
    return p;
}

// clipper_poly2 works in whole thousandths of a millimetre, so its areas are in millionths of a
// square millimetre and the factor 1e-6 brings them back. Contours are simply summed: overlapping
// ones would count twice and holes are not subtracted, so callers pass outer contours and check
// islands apart.
double AreaOf(const std::vector<CPolylinef>& polylines)
{
    double sum = 0.0;
    for (const CPolylinef& p : polylines)
        sum += clipper_poly2(CPolyline(p)).Area() * 1e-6;
    return sum;
}

} // namespace

TEST_CASE("Machine job: empty, disabled and tool-less jobs")
{
    auto grid = std::make_shared<RecordingGrid>();
    // Starts at -1, which is none of the expected codes, so a status that passes a check was
    // really written by Calculate.
    int status = -1;

    SUBCASE("no operations: status 2, false, progress complete; the JSON still lists none")
    {
        cam_setup job(L"empty");
        auto progress = std::make_shared<vx::progress>();
        CHECK_FALSE(job.Calculate(grid, progress, status));
        CHECK(status == cam_setup::kNoOperations);
        CHECK(progress->IsComplete());
        const vx::json_value json = job.WriteJson();
        CHECK(json.Get("toolpaths").IsArray());
        CHECK(json.Get("toolpaths").Size() == 0);
        CHECK(grid->record->builds == 0);
    }
    // The return value and the status answer different questions: with nothing to do, Calculate
    // succeeds and yet stops at kStarted, the same code that the failure cases further down see
    // together with false.
    SUBCASE("every operation disabled: true, status 3, no geometry")
    {
        cam_setup job;
        auto op = std::make_shared<FakeOp>(Ball(6, 6));
        op->enabled = false;
        job.AddOperation(op);
        auto progress = std::make_shared<vx::progress>();
        CHECK(job.Calculate(grid, progress, status));
        CHECK(status == cam_setup::kStarted);
        CHECK(progress->IsComplete());
        CHECK(grid->record->builds == 0);
        CHECK(op->calculations == 0);
    }
    SUBCASE("a tool-less operation is calculated only when another tool sized the geometry")
    {
        cam_setup job;
        auto toolless = std::make_shared<FakeOp>();
        job.AddOperation(toolless);
        // With no tool in the job there is no width to size a geometry by, so the operation is
        // passed over. That is not a failure: the call still returns true, and the operation keeps
        // waiting.
        CHECK(job.Calculate(grid, nullptr, status));
        CHECK(status == cam_setup::kStarted);
        CHECK(toolless->calculations == 0);
        // The job goes on from the first call. One operation with a tool is now enough to size the
        // geometry, and the tool-less one, still marked, is calculated on it as well, which gives
        // one calculation for both.
        auto sized = std::make_shared<FakeOp>(Ball(6, 6));
        job.AddOperation(sized);
        auto progress = std::make_shared<vx::progress>();
        CHECK(job.Calculate(grid, progress, status));
        // The number of stages is required, not just checked, because the lines below index into
        // them. The third stage holds one child per operation, here two.
        REQUIRE(progress->GetChildCount() == 3);
        CHECK(progress->GetChild(0)->GetMessage() == L"Analyzing Geometry");
        CHECK(progress->GetChild(1)->GetMessage() == L"Calculating Boundary");
        CHECK(progress->GetChild(2)->GetMessage() == L"Toolpath Operations");
        CHECK(progress->GetChild(2)->GetChildCount() == 2);
        CHECK(progress->IsComplete());
        CHECK(status == cam_setup::kCalculated);
        CHECK(toolless->calculations == 1);
        CHECK(toolless->hadGeometry);
        CHECK(sized->calculations == 1);
    }
}

TEST_CASE("Machine job: the geometry is sized by the largest and the finest tool")
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<double, double>> tools; // diameter, shaft
        std::vector<double> tolerances;
        // The largest width among the tools, tip or shaft: tips 6 and 3 with shafts 8 and 3 give
        // 8.
        double sizeHint;
        // The smallest tip diameter, whatever its place in the list; the first two rows differ
        // only in order and expect the same plan.
        double cutterDiameter;
        // The finest tolerance of the list, held between 0.0025 and 0.25: from 0.01 and 0.001 the
        // finest is 0.001, which is raised to 0.0025, while a lone 0.3 is lowered to 0.25.
        double clTolerance;
    };
    const Case cases[] = {
        {"6 then 3 mm", {{6, 6}, {3, 3}}, {0.01, 0.01}, 6, 3, 0.01},
        {"3 then 6 mm", {{3, 3}, {6, 6}}, {0.01, 0.01}, 6, 3, 0.01},
        {"shaft wider than the largest tip", {{6, 8}, {3, 3}}, {0.01, 0.01}, 8, 3, 0.01},
        {"tolerances 0.01 and 0.001: the floor 0.0025", {{6, 6}, {6, 6}}, {0.01, 0.001}, 6, 6, 0.0025},
        {"tolerance just above the floor", {{6, 6}}, {0.003}, 6, 6, 0.003},
        {"no tolerance below 0.25", {{6, 6}}, {0.3}, 6, 6, 0.25},
        {"equal diameters: the first is the smallest", {{4, 4}, {4, 4}}, {0.01, 0.01}, 4, 4, 0.01},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        cam_setup job;
        std::vector<std::shared_ptr<CTool>> tools;
        for (std::size_t i = 0; i < c.tools.size(); ++i) {
            tools.push_back(Ball(c.tools[i].first, c.tools[i].second));
            job.AddOperation(std::make_shared<FakeOp>(tools.back(), c.tolerances[i]));
        }
        // The plan is taken separately first, so the values Calculate passes to the grid can be
        // compared with it below.
        const cam_setup::geometry_plan plan = cam_setup::Plan(job.GetOperations());
        CHECK(plan.sizeHint == doctest::Approx(c.sizeHint));
        CHECK(plan.smallest->GetDiameterMM() == doctest::Approx(c.cutterDiameter));
        CHECK(plan.cutter == plan.smallest->ToDropCutter(Dimension::MM, 0.0));
        CHECK(plan.clTolerance == doctest::Approx(c.clTolerance));
        // The stepover follows from the limited tolerance, not from the one the operation asked
        // for: in the row with 0.001 it is the stepover for a scallop of 0.0025.
        CHECK(plan.stepover == doctest::Approx(plan.cutter.StepoverForScallop(c.clTolerance)));
        // Tools of equal diameter cannot be told apart by their measurements, so the pointers are
        // compared: a later tool replaces the smallest one only if it is really smaller.
        if (c.tools.size() == 2 && c.tools[0].first == c.tools[1].first)
            CHECK(plan.smallest.get() == tools[0].get());

        auto grid = std::make_shared<RecordingGrid>();
        int status = -1;
        CHECK(job.Calculate(grid, nullptr, status));
        // Two tools still lead to one build, since a single geometry serves the whole job. The
        // grid's smallest cell is a third of the planned stepover, and it takes the radius of the
        // smallest tool, half its diameter.
        CHECK(grid->record->builds == 1);
        CHECK(grid->record->sizeHint == doctest::Approx(c.sizeHint));
        CHECK(grid->record->minimumSize == doctest::Approx(plan.stepover / 3));
        CHECK(grid->record->tolerance == doctest::Approx(c.clTolerance));
        CHECK(grid->record->smallestRadius == doctest::Approx(c.cutterDiameter / 2));
    }
}

TEST_CASE("Machine job: stock outline and region from stock, margin and boundaries")
{
    const vx::Bounds stock(Point(0, 0, 0), Point(60, 40, 20));
    SUBCASE("margin 0: the four corners")
    {
        const CPolyline outline = cam_setup::StockOutline(stock, 0.0);
        REQUIRE(outline.Size() == 4);
        CHECK(outline.GetPoints()[0] == Point(0, 0, 0));
        CHECK(outline.GetPoints()[2] == Point(60, 40, 0));
        // A negative margin does not shrink the stock; it gives four points, as margin 0 does.
        CHECK(cam_setup::StockOutline(stock, -1.0).Size() == 4);
    }
    SUBCASE("margin 2: 104 points, rounded corners")
    {
        const CPolyline outline = cam_setup::StockOutline(stock, 2.0);
        // Each corner has 26 points, both ends of its arc included, and 4 x 26 = 104. Points 0 to
        // 25 turn from (-2, 0) to (0, -2) in 25 steps of 3.6 degrees; point 26 opens the next
        // corner at (60, -2), and the straight sides need no points of their own.
        REQUIRE(outline.Size() == 104);
        CHECK(outline.GetPoints()[0] == Point(-2, 0, 0));
        CHECK(outline.GetPoints()[25] == Point(0, -2, 0));
        CHECK(outline.GetPoints()[26] == Point(60, -2, 0));
        CHECK(outline.GetPoints()[103] == Point(-2, 40, 0));
        for (const Point& p : outline.GetPoints()) {
            // dx and dy are how far the point lies outside the stock along each axis, 0 within its
            // span, so their hypotenuse is the distance to the rectangle. For (60, -2) that is 0
            // and 2, hence 2, the margin.
            const double dx = std::max({0.0 - p.x, p.x - 60.0, 0.0});
            const double dy = std::max({0.0 - p.y, p.y - 40.0, 0.0});
            CHECK(std::hypot(dx, dy) == doctest::Approx(2.0));
        }
    }

    // doctest runs the test case anew for each subcase, so the grid, operation and job below start
    // fresh every time and settings do not leak from one subcase to the next.
    auto grid = std::make_shared<RecordingGrid>();
    auto op = std::make_shared<FakeOp>(Ball(3, 3));
    cam_setup job;
    job.AddOperation(op);
    job.SetStock(CRectStock::Make(Point(0, 0, 0), Point(60, 40, 20)));
    int status = -1;

    SUBCASE("the whole stock, no boundaries: one outer contour, no island, the box handed on")
    {
        job.SetMachineMargin(2.0);
        job.SetMaxDepth(12.0);
        REQUIRE(job.Calculate(grid, nullptr, status));
        REQUIRE(op->region.outer.size() == 1);
        CHECK(op->region.islands.empty());
        // 60 x 40 grown by 2 with rounded corners.
        CHECK(AreaOf(op->region.outer) == doctest::Approx(64 * 44 - (4 - M_PI) * 4).epsilon(1e-4));
        // In x and y the box is the stock grown by the margin; in z it goes from the stock top
        // down by the maximum depth, 20 - 12 = 8, and the margin does not raise the top.
        CHECK(op->box.GetMin() == Point(-2, -2, 8));
        CHECK(op->box.GetMax() == Point(62, 42, 20));
        CHECK(op->hadNet);
    }
    SUBCASE("boundaries: their union clipped by the stock; AddBoundaries twice keeps both")
    {
        job.AddBoundaries({Rect(-10, -10, 20, 20)});
        job.AddBoundaries({Rect(40, 10, 80, 30)});
        CHECK(job.GetBoundaries().size() == 2);
        CHECK(job.GetExclusions().empty());
        REQUIRE(job.Calculate(grid, nullptr, status));
        // The first rectangle is cut to [0, 20] x [0, 20] and the second to [40, 60] x [10, 30],
        // 400 each. They stay apart, so there are two contours: (30, 10) lies in the gap, and (65,
        // 20) is inside the second rectangle but off the stock.
        CHECK(op->region.outer.size() == 2);
        CHECK(AreaOf(op->region.outer) == doctest::Approx(20 * 20 + 20 * 20));
        CHECK(op->region.Contains(Point(10, 10, 0)));
        CHECK_FALSE(op->region.Contains(Point(30, 10, 0)));
        CHECK(op->region.Contains(Point(50, 20, 0)));
        CHECK_FALSE(op->region.Contains(Point(65, 20, 0)));

        // SetBoundaries replaces both lists, while AddBoundaries appends to the boundaries and
        // drops the exclusions: one boundary plus one gives two, and the exclusion is gone. To
        // keep exclusions with a further boundary, both have to be passed to SetBoundaries.
        job.SetBoundaries({Rect(0, 0, 10, 10)}, {Rect(2, 2, 4, 4)});
        CHECK(job.GetBoundaries().size() == 1);
        CHECK(job.GetExclusions().size() == 1);
        job.AddBoundaries({Rect(20, 0, 30, 10)});
        CHECK(job.GetBoundaries().size() == 2);
        CHECK(job.GetExclusions().empty());
    }
    SUBCASE("the job origin moves boundaries, stock box and geometry alike")
    {
        vx::Transform3d frame;
        frame.SetOrigin(Point(10, 5, 0));
        job.SetTransform(frame);
        job.AddBoundaries({Rect(10, 5, 30, 25)});
        REQUIRE(job.Calculate(grid, nullptr, status));
        CHECK(op->origin == Point(10, 5, 0));
        // Everything is shifted by minus the origin: the stock corner (0, 0) becomes (-10, -5),
        // and the boundary from (10, 5) to (30, 25) becomes [0, 20] x [0, 20], so (-1, 1) falls
        // just outside it.
        CHECK(op->box.GetMin() == Point(-10, -5, 0));
        CHECK(AreaOf(op->region.outer) == doctest::Approx(400));
        CHECK(op->region.Contains(Point(1, 1, 0)));
        CHECK_FALSE(op->region.Contains(Point(-1, 1, 0)));
        // The record is shared by the caller's grid and the copies made from it, so it shows what
        // happened to the copy; the origin member belongs to one grid alone.
        CHECK(grid->record->origin == Point(-10, -5, 0)); // the copy was moved
        CHECK(grid->origin == Point(0, 0, 0));            // the caller's grid was not
    }
    SUBCASE("the part outline as region, with an exclusion")
    {
        // A 10 mm high block on [5, 15]^2 of the grid.
        for (long r = 5; r <= 15; ++r)
            for (long c = 5; c <= 15; ++c)
                grid->SetHeight(c, r, 10.0f);
        job.SetStock(CRectStock::Make(Point(0, 0, 0), Point(20, 20, 20)));
        job.SetMachineEntireStock(false);
        job.SetMachineMargin(1.0);
        job.SetMaxDepth(15.0); // the outline is taken at z 5
        REQUIRE(job.Calculate(grid, nullptr, status));
        CHECK_FALSE(op->region.outer.empty());
        // The outline at z 5 cuts the 10 mm block and is grown by the margin of 1, so its left
        // edge moves from 5 to 4: 4.5 is inside, 2 is not, although both lie on the stock.
        CHECK(op->region.Contains(Point(10, 10, 0)));
        CHECK(op->region.Contains(Point(4.5, 10, 0)));
        CHECK_FALSE(op->region.Contains(Point(2, 10, 0)));

        // An exclusion also works without any boundary: it is taken out of the part outline, so
        // the middle of the block drops out while (6, 6) remains.
        job.SetBoundaries({}, {Rect(8, 8, 12, 12)});
        REQUIRE(job.Calculate(grid, nullptr, status));
        CHECK_FALSE(op->region.Contains(Point(10, 10, 0)));
        CHECK(op->region.Contains(Point(6, 6, 0)));

        // An operation that takes no region leaves the stock as region.
        op->usesRegion = false;
        // The flag was set directly on the fake, which marks nothing. Without this call the
        // operation would be skipped as up to date and still hold the earlier region.
        job.MarkAllForCalculation();
        REQUIRE(job.Calculate(grid, nullptr, status));
        CHECK(op->region.Contains(Point(2, 10, 0)));
    }
}

TEST_CASE("Machine job: the operation list")
{
    cam_setup job;
    std::vector<std::shared_ptr<FakeOp>> ops;
    for (int i = 0; i < 3; ++i) {
        ops.push_back(std::make_shared<FakeOp>());
        REQUIRE(job.AddOperation(ops.back()));
    }
    // Spells the list as letters by comparing pointers with the order of creation, so the
    // untouched list reads "abc".
    const auto order = [&job, &ops] {
        std::string s;
        for (const auto& op : job.GetOperations())
            for (std::size_t i = 0; i < ops.size(); ++i)
                if (op == ops[i])
                    s += char('a' + i);
        return s;
    };
    SUBCASE("moves")
    {
        struct Move
        {
            int from, to;
            bool moved;
            const char* order;
        };
        // The target is a gap counted before the operation is taken out, from 0 to the list size.
        // From 0 to 2 puts a in front of c and gives "bac"; from 0 to 3 puts it at the end. A
        // target equal to the source or one past it would change nothing and returns false, as do
        // indices out of range.
        const Move moves[] = {{0, 1, false, "abc"}, {0, 0, false, "abc"}, {-1, 1, false, "abc"},
                              {3, 0, false, "abc"}, {0, 4, false, "abc"}, {0, 2, true, "bac"},
                              {2, 0, true, "cab"},  {0, 3, true, "bca"},  {1, 0, true, "bac"},
                              {2, 1, true, "acb"},  {1, 3, true, "acb"}};
        for (const Move& m : moves) {
            CAPTURE(m.from);
            CAPTURE(m.to);
            // Each row works on its own copy, so it starts from "abc" again. The copy has its own
            // list, which is why the original order still holds after the loop.
            cam_setup copy(job); // shares the operation objects
            CHECK(copy.MoveOperation(m.from, m.to) == m.moved);
            std::string s;
            for (const auto& op : copy.GetOperations())
                for (std::size_t i = 0; i < ops.size(); ++i)
                    if (op == ops[i])
                        s += char('a' + i);
            CHECK(s == m.order);
        }
        CHECK(order() == "abc");
    }
    SUBCASE("the same object twice, and another object under a listed id")
    {
        CHECK_FALSE(job.AddOperation(ops[0]));
        // The mark is cleared first, so finding it set afterwards proves that it came from the
        // clone. The clone counts as the listed operation: the call returns false and the list
        // keeps its length, but the description and mark are taken over, while the tolerance of
        // 0.5 is not.
        ops[0]->ClearNeedsCalculation();
        auto clone = std::static_pointer_cast<FakeOp>(ops[0]->Clone());
        clone->SetDescription(L"Renamed");
        clone->MarkForCalculation();
        clone->tolerance = Dimension::FromMM(0.5);
        CHECK_FALSE(job.AddOperation(clone));
        CHECK(job.GetOperationCount() == 3);
        CHECK(ops[0]->GetDescription() == L"Renamed");
        CHECK(ops[0]->NeedsCalculation());
        CHECK(ops[0]->GetTolerance().GetMM() == doctest::Approx(0.01)); // parameters stay
        auto defaultText = std::static_pointer_cast<FakeOp>(ops[0]->Clone());
        defaultText->SetDescription(L"");
        CHECK_FALSE(job.AddOperation(defaultText));
        CHECK(ops[0]->GetDescription() == L"Fake Operation");
    }
    SUBCASE("lookup, removal and clearing")
    {
        CHECK(job.GetOperation(1).get() == ops[1].get());
        CHECK(job.GetOperation(3).get() == nullptr);
        CHECK(job.GetOperation(-1).get() == nullptr);
        CHECK(job.GetConstOperations().size() == 3);
        CHECK(job.RemoveOperation(ops[1]));
        CHECK_FALSE(job.RemoveOperation(ops[1]));
        CHECK(order() == "ac");
        // A move is put in by hand, as nothing has been calculated and ClearToolpaths would
        // otherwise have nothing to remove.
        ops[0]->moves.push_back(std::make_shared<CRetractMove>());
        job.ClearToolpaths();
        CHECK(ops[0]->moves.empty());
        job.ClearOperations();
        CHECK(job.GetOperationCount() == 0);
    }
    SUBCASE("which settings mark the operations")
    {
        const auto clearAll = [&ops] {
            for (const auto& op : ops)
                op->ClearNeedsCalculation();
        };
        // Setting a value that is already there marks nothing, and neither do the description and
        // the setup option. Stock sizes are compared with a tolerance, so a height of 20.000001
        // counts as the default 20.
        clearAll();
        job.SetMaxDepth(job.GetMaxDepth());
        job.SetMachineMargin(0.0);
        job.SetMachineEntireStock(true);
        job.SetStock(CRectStock::Make(Point(0, 0, 0), Point(20, 20, 20.000001)));
        job.SetDescription(L"renamed");
        job.SetSetupOption(4);
        CHECK_FALSE(job.NeedsCalculation());
        CHECK(job.GetMaxDepth() == 20.0); // the default block's height
        // These run in order on one job and their effects add up: ClearBoundaries removes what the
        // entry before it added. SetTransform marks even when given a default frame.
        const std::function<void()> changes[] = {
            [&job] { job.SetMaxDepth(5.0); },
            [&job] { job.SetMachineMargin(1.0); },
            [&job] { job.SetMachineEntireStock(false); },
            [&job] { job.SetStock(CRectStock::Make(Point(0, 0, 0), Point(20, 20, 21))); },
            [&job] { job.SetTransform(vx::Transform3d()); },
            [&job] { job.AddBoundaries({Rect(0, 0, 5, 5)}); },
            [&job] { job.ClearBoundaries(); },
            [&job] { job.SetTolerance(0.02); },
            [&job] { job.MarkAllForCalculation(); },
        };
        for (const auto& change : changes) {
            // Marks are cleared before each change, so the ones found afterwards are due to that
            // change alone.
            clearAll();
            change();
            for (const auto& op : ops)
                CHECK(op->NeedsCalculation());
        }
        CHECK(ops[2]->GetTolerance().GetMM() == doctest::Approx(0.02));
    }
}

TEST_CASE("Machine job: failures stop the calculation and leave later operations marked")
{
    auto grid = std::make_shared<RecordingGrid>();
    struct Case
    {
        const char* name;
        FakeOp::Fail fail;
        int status;
    };
    // A false result and a vx::Exception both end in kStarted; only running out of memory has a
    // status of its own. The exception does not leave Calculate but becomes a return of false.
    const Case cases[] = {
        {"returns false", FakeOp::Fail::False, cam_setup::kStarted},
        {"throws vx::Exception", FakeOp::Fail::Throw, cam_setup::kStarted},
        {"runs out of memory", FakeOp::Fail::OutOfMemory, cam_setup::kOutOfMemory},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        cam_setup job;
        auto first = std::make_shared<FakeOp>(Ball(6, 6));
        auto failing = std::make_shared<FakeOp>(Ball(6, 6));
        auto last = std::make_shared<FakeOp>(Ball(6, 6));
        failing->fail = c.fail;
        job.AddOperation(first);
        job.AddOperation(failing);
        job.AddOperation(last);
        int status = -1;
        CHECK_FALSE(job.Calculate(grid, nullptr, status));
        CHECK(status == c.status);
        // What was finished before the failure stays finished. The failing operation and the one
        // after it keep their marks, so a later Calculate can take up from there.
        CHECK_FALSE(first->NeedsCalculation());
        CHECK(failing->NeedsCalculation());
        CHECK(last->calculations == 0);
        CHECK(last->NeedsCalculation());
    }
    SUBCASE("a cancel during an operation ends the loop with false")
    {
        cam_setup job;
        auto first = std::make_shared<FakeOp>(Ball(6, 6));
        auto last = std::make_shared<FakeOp>(Ball(6, 6));
        auto progress = std::make_shared<vx::progress>();
        // The operation holds the job's own progress and kills it while being calculated, so the
        // cancel arrives in the middle of the loop and must be noticed before the next operation
        // starts.
        first->killOnCalculate = progress;
        job.AddOperation(first);
        job.AddOperation(last);
        int status = -1;
        CHECK_FALSE(job.Calculate(grid, progress, status));
        CHECK(status == cam_setup::kStarted);
        CHECK(last->calculations == 0);
        CHECK(last->NeedsCalculation());
    }
    SUBCASE("no geometry, a flat stock or a frame the grid cannot take")
    {
        cam_setup job;
        auto op = std::make_shared<FakeOp>(Ball(6, 6));
        job.AddOperation(op);
        int status = -1;
        CHECK_FALSE(job.Calculate(nullptr, nullptr, status));
        CHECK(status == cam_setup::kStarted);
        vx::Transform3d turned;
        turned.Rotate(Point(0, 0, 1), 0.5);
        job.SetTransform(turned);
        CHECK_FALSE(job.Calculate(grid, nullptr, status));
        CHECK(status == cam_setup::kStarted);
        // The frame is put back first, so the failure that follows can only come from the stock of
        // zero height.
        job.SetTransform(vx::Transform3d());
        job.SetStock(CRectStock::Make(Point(0, 0, 0), Point(20, 20, 0)));
        CHECK_FALSE(job.Calculate(grid, nullptr, status));
        CHECK(op->calculations == 0);
    }
}

TEST_CASE("Machine job: drilling alone is calculated without a geometry")
{
    cam_setup job;
    auto drill = std::make_shared<vxOpDrilling>();
    drill->AddLocation(5, 5, -3);
    drill->AddLocation(15, 5, -3);
    drill->AddLocation(50, 5, -3); // outside the stock
    job.AddOperation(drill);
    auto waiting = std::make_shared<FakeOp>(); // drops, but has no tool to size a geometry
    job.AddOperation(waiting);
    auto grid = std::make_shared<RecordingGrid>();
    int status = -1;
    CHECK(job.Calculate(grid, nullptr, status));
    CHECK(status == cam_setup::kCalculated);
    CHECK(grid->record->builds == 0);
    CHECK(grid->record->clones == 0);
    // The third location lies outside the default 20 x 20 stock and is left out, so two holes with
    // three moves each make 6.
    CHECK(drill->GetMoveCount() == 2 * 3);
    CHECK_FALSE(drill->NeedsCalculation());
    CHECK(waiting->calculations == 0);
    CHECK(waiting->NeedsCalculation());

    // The drilling is marked again so that there is work to do. A null geometry is accepted here,
    // though it fails a job whose ball tool calls for one, and the operation still waiting without
    // a tool does not change that.
    drill->MarkForCalculation();
    CHECK(job.Calculate(nullptr, nullptr, status)); // no geometry needed at all
    CHECK(status == cam_setup::kCalculated);
}

TEST_CASE("Machine job: the operation list in JSON")
{
    const auto parse = [](const char* text) {
        vx::json_value v;
        REQUIRE(v.Parse(std::string(text)));
        return v;
    };
    SUBCASE("every kind reads back with its parameters; an element without type is skipped")
    {
        vxOpPencil pencil;
        pencil.SetTolerance(Dimension::FromMM(0.05));
        vxOpDrilling drilling;
        drilling.SetPlungeRate(Dimension::FromMM(300));
        vx::json_value list = vx::json_value::MakeArray();
        list.Append(pencil.WriteJson());
        list.Append(parse(R"({"tolerance": 1})"));
        list.Append(drilling.WriteJson());
        list.Append(vxOpFinish().WriteJson());
        std::vector<std::shared_ptr<CMachineOp>> ops;
        CHECK(cam_json::ReadOperations(list, ops));
        // Four elements go in and three come out: the one without a type is passed over without
        // turning the result to false, and the order of the others is kept.
        REQUIRE(ops.size() == 3);
        CHECK(std::string(ops[0]->GetTypeKey()) == "pencil");
        CHECK(ops[0]->GetTolerance().GetMM() == doctest::Approx(0.05));
        CHECK(std::string(ops[1]->GetTypeKey()) == "drilling");
        CHECK(ops[1]->GetPlungeRate().GetMM() == doctest::Approx(300));
        CHECK(std::string(ops[2]->GetTypeKey()) == "compositefinish");
    }
    SUBCASE("an unknown kind ends the reading; what came before stays")
    {
        std::vector<std::shared_ptr<CMachineOp>> ops;
        vx::json_value list = vx::json_value::MakeArray();
        list.Append(vxOpWaterline().WriteJson());
        list.Append(parse(R"({"type": "lathe"})"));
        list.Append(vxOpPencil().WriteJson());
        // Reading stops at the unknown kind, so the valid pencil behind it is not read either and
        // only the waterline is in the list.
        CHECK_FALSE(cam_json::ReadOperations(list, ops));
        CHECK(ops.size() == 1);
        CHECK(cam_json::ReadOperations(parse("[]"), ops));
        CHECK_FALSE(cam_json::ReadOperations(parse("{}"), ops));
    }
    SUBCASE("a job whose list fails keeps its operations")
    {
        cam_setup job;
        job.AddOperation(std::make_shared<vxOpRough>());
        // The other keys are all valid, so the failure comes from the unknown kind in the list
        // alone.
        CHECK_FALSE(job.ReadJson(parse(R"({"maxDepth": 4, "machineMargin": 1, "machineEntireStock": false,
                                            "description": "x", "toolpaths": [{"type": "lathe"}]})")));
        CHECK(job.GetOperationCount() == 1);
    }
    SUBCASE("polylines: point objects only; a failure empties the result")
    {
        CPolyline p;
        CHECK(cam_json::ReadPolyline(parse(R"([{"x": 1, "y": 2, "z": 3}, {"x": 4, "y": 5, "z": 6}])"), p));
        CHECK(p.Size() == 2);
        // A successful read replaces the old content instead of adding to it: the two points from
        // before are gone after an empty array.
        CHECK(cam_json::ReadPolyline(parse("[]"), p));
        CHECK(p.Size() == 0);
        // The first point is valid, yet it does not stay behind when the second fails, so a caller
        // never sees half a polyline.
        CHECK_FALSE(cam_json::ReadPolyline(parse(R"([{"x": 1, "y": 2, "z": 3}, [4, 5, 6]])"), p));
        CHECK(p.Size() == 0);
        CHECK_FALSE(cam_json::ReadPolyline(parse(R"([{"x": 1, "y": 2}])"), p));

        std::vector<CPolyline> list{Rect(0, 0, 1, 1), Rect(2, 2, 3, 4)};
        std::vector<CPolyline> back;
        CHECK(cam_json::ReadPolylines(cam_json::WritePolylines(list), back));
        REQUIRE(back.size() == 2);
        CHECK(back[1].GetPoints() == list[1].GetPoints());
        // The result still holds two polylines from the read above; the failure in the second
        // element removes those as well as the one just read.
        CHECK_FALSE(cam_json::ReadPolylines(parse(R"([[{"x": 1, "y": 2, "z": 3}], [1]])"), back));
        CHECK(back.empty());
    }
}

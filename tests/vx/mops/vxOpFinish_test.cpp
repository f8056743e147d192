/*
 * Tests the composite finish operation, which runs a waterline, a parallel raster and a pencil
 * pass as one operation. Most cases replace the real waterline with a fake that records the
 * settings it is given and cuts a single line, so a test can see what the composite hands on and
 * whether it ran its parts. The usual path is to build an operation, calculate it on a small
 * V-groove, write it to a recording output and count the feed moves under each comment. Two cases
 * also write G-code and run it through LinuxCNC's interpreter.
 */
#include "base/serial/json_value.h"
#include "base/threads/progress.h"
#include "machining/Tool.h"
#include "machining/clNet.h"
#include "mops/vxOpFinish.h"
#include "mops/vxOpParallelFinish.h"
#include "mops/vxOpPencil.h"
#include "mops/vxOpWaterline.h"
#include "pencil_fixture.h"
#include "recording_output.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using pencil_fixture::Model;
using pencil_fixture::RegionOf;

namespace {

// A stand-in waterline: one straight pass at the top of the box, and the settings it was given.
class FakeWaterline : public CMachineOp3D
{
public:
    bool Output(COutput& out, std::shared_ptr<vx::progress> progress) override
    {
        // The narrow string is written as the comment that Sections later returns as this part's
        // name, so the name checks below depend on it.
        return OutputMoves(out, std::move(progress), moves, "Waterline Finish", L"Waterline");
    }
    std::wstring GetDefaultDescription() const override { return L"Waterline Finish"; }
    void ClearToolpath() override { moves.clear(); }
    std::shared_ptr<CTool> GetTool() const override { return tool; }
    void SetTool(std::shared_ptr<CTool> t) override { tool = std::move(t); }
    long GetSpindleSpeed() const override { return rpm; }
    void SetSpindleSpeed(long r) override { rpm = r; }
    std::shared_ptr<CMachineOp> Clone() const override { return std::make_shared<FakeWaterline>(*this); }
    Dimension GetFeedrate() const override { return feed; }
    void SetFeedrate(const Dimension& d) override { feed = d; }
    Dimension GetPlungeRate() const override { return plunge; }
    void SetPlungeRate(const Dimension& d) override { plunge = d; }
    Dimension GetTolerance() const override { return tolerance; }
    void SetTolerance(const Dimension& d) override { tolerance = d; }
    bool IsEnabled() const override { return enabled; }
    void SetEnabled(bool on) override { enabled = on; }
    void SetOutputEnabled(bool on) override { outputEnabled = on; }
    bool IsOutputEnabled() const override { return outputEnabled; }
    bool IsFinishing() const override { return true; }
    const char* GetDefaultsKey() const override { return "fake"; }
    vx::json_value WriteJson() const override { return vx::json_value::MakeObject(); }
    bool ReadJson(const vx::json_value&) override { return true; }
    const char* GetTypeKey() const override { return "fakewaterline"; }
    bool UsesRegion() const override { return true; }
    // Ignores geometry, net and region and cuts one line along the low-Y edge of the box at its
    // top: for kBox, from (-10, -10, 10) to (10, -10, 10). The counter rises before the failure
    // check, so a refused call still counts. A refused call leaves the old moves and the
    // needs-calculation mark as they were.
    bool Calculate(std::shared_ptr<vx::cl_geometry>, std::shared_ptr<vx::cl_net>, vx::Bounds box,
                   const MachineRegion::Polylines&, Point, std::shared_ptr<vx::progress> progress) override
    {
        ++calculations;
        if (fail)
            return false;
        moves.clear();
        const Point a(box.GetMin().x, box.GetMin().y, box.GetMax().z), b(box.GetMax().x, box.GetMin().y, a.z);
        // The line must start at the point where the rapid and the plunge leave the tool; the
        // retract then closes the pass.
        moves.push_back(std::make_shared<CXYRapidMove>(Pointf(a)));
        moves.push_back(std::make_shared<CPlungeMove>(a.z));
        auto line = std::make_shared<CMultiLinearMove>(Pointf(a));
        line->AddPoint(Pointf(b));
        moves.push_back(line);
        moves.push_back(std::make_shared<CRetractMove>());
        if (progress)
            progress->SetComplete();
        ClearNeedsCalculation();
        return true;
    }
    bool SetRegion(const MachineRegion::Polylines&) override { return true; }
    void ClearRegion() override {}

    MoveList moves;
    std::shared_ptr<CTool> tool;
    long rpm = 0;
    Dimension feed, plunge, tolerance, stepdown;
    // The start values of enabled, depthFirst, arcFit and minAngle differ from what the composite
    // has to pass on, so a setter that is not called shows up in the construction test.
    bool enabled = false, outputEnabled = true, depthFirst = false, arcFit = true, fail = false;
    double minAngle = -1.0;
    int calculations = 0;
};

// Wraps the fake in the interface through which the composite holds its waterline. Op serves the
// calls common to 3D operations, and the four setters write straight into the fake's fields, where
// a test can read them.
class FakePart : public waterline_part
{
public:
    FakePart() : op(std::make_shared<FakeWaterline>()) {}
    explicit FakePart(std::shared_ptr<FakeWaterline> o) : op(std::move(o)) {}
    CMachineOp3D& Op() override { return *op; }
    void SetStepdown(const Dimension& d) override { op->stepdown = d; }
    void SetMinAngle(double a) override { op->minAngle = a; }
    void SetDepthFirst(bool on) override { op->depthFirst = on; }
    void SetEnableArcFit(bool on) override { op->arcFit = on; }
    // Copies the waterline itself and not just the pointer: with a shared one, calculating a clone
    // would overwrite the moves and settings of the original. The tool is a shared pointer, so
    // both copies go on using the same tool object.
    std::unique_ptr<waterline_part> Copy() const override
    {
        return std::make_unique<FakePart>(std::make_shared<FakeWaterline>(*op));
    }

    std::shared_ptr<FakeWaterline> op;
};

// The cast is unchecked, so this may only be used on a composite built with a FakePart. A default
// composite holds a real waterline and has to go through Op and a dynamic_cast instead.
FakeWaterline& Fake(const vxOpFinish& finish)
{
    return *static_cast<FakePart*>(finish.GetWaterline())->op;
}

std::unique_ptr<vxOpFinish> Finish()
{
    auto op = std::make_unique<vxOpFinish>(std::make_unique<FakePart>());
    op->SetTool(CTool::MakeBallMM(1, 2, 6, 20, 6, 50));
    op->SetTolerance(Dimension::FromMM(0.02));
    op->SetStepover(Dimension::FromMM(1.0));
    return op;
}

// A 90 degree V-groove along Y over [-10, 10]^2.
std::shared_ptr<Model> Groove()
{
    // The walls follow z = |x| and meet in the line x = 0, z = 0. A ball of radius 3 resting on
    // both walls has its centre at 3 * sqrt(2) = 4.243 and its tip at about 1.243, so it touches
    // two surfaces at once there, which is the corner a pencil pass looks for.
    auto m = std::make_shared<Model>(-10, -10, 10, 10);
    m->Quad(Point(-10, -10, 10), Point(0, -10, 0), Point(0, 10, 0), Point(-10, 10, 10));
    m->Quad(Point(0, -10, 0), Point(10, -10, 10), Point(10, 10, 10), Point(0, 10, 0));
    m->Done();
    return m;
}

const vx::Bounds kBox(Point(-10, -10, 0), Point(10, 10, 10));

bool Calc(vxOpFinish& op, std::shared_ptr<vx::progress> progress = nullptr)
{
    // Geometry and net are new on each call, so anything that survives from one calculation to the
    // next is held by the operation itself. The net's 0.02 matches the tolerance set in Finish.
    return op.Calculate(Groove(), std::make_shared<vx::cl_net>(0.02), kBox, RegionOf(kBox), Point(0, 0, 0),
                        std::move(progress));
}

// The comments written and the feed moves after each.
std::vector<std::pair<std::string, int>> Sections(const RecordingOutput& out)
{
    std::vector<std::pair<std::string, int>> sections;
    // The test rfind(text, 0) == 0 asks whether the call starts with the text. For example
    // "Comment A", "Linear ...", "Linear ..." gives one entry, ("A", 2). A feed move before the
    // first comment has no entry to go to and is not counted.
    for (const std::string& call : out.calls) {
        if (call.rfind("Comment ", 0) == 0)
            sections.emplace_back(call.substr(8), 0);
        else if (call.rfind("Linear", 0) == 0 && !sections.empty())
            ++sections.back().second;
    }
    return sections;
}

} // namespace

TEST_CASE("Composite finish: waterline, parallel and pencil in that order; a 2D finish writes no raster")
{
    auto op = Finish();
    REQUIRE(Calc(*op));
    CHECK_FALSE(op->NeedsCalculation());
    RecordingOutput out;
    REQUIRE(op->Output(out, nullptr));
    auto sections = Sections(out);
    // Four entries are the composite's own heading plus one for each part.
    REQUIRE(sections.size() == 4);
    CHECK(sections[0].first == "Finish Operation");
    CHECK(sections[1].first == "Waterline Finish");
    CHECK(sections[2].first == "Parallel Finish");
    CHECK(sections[3].first == "Pencil Finish");
    CHECK(sections[1].second > 0);
    CHECK(sections[2].second > 0);
    CHECK(sections[3].second > 0);

    // Type 1 after type 0: the raster of the first calculation is not written again.
    op->SetFinishType(1);
    auto progress = std::make_shared<vx::progress>();
    REQUIRE(Calc(*op, progress));
    // This child has to report completion although type 1 cuts no raster; otherwise the progress
    // of the whole would stop short of its end.
    CHECK(progress->GetChild(int64_t(1))->GetPercentComplete() == doctest::Approx(1.0));
    RecordingOutput again;
    REQUIRE(op->Output(again, nullptr));
    sections = Sections(again);
    REQUIRE(sections.size() == 4);
    CHECK(sections[2].first == "Parallel Finish");
    // The comment of the raster is still written, but no feed move may follow it. A non-zero count
    // would mean that moves from the type 0 calculation were left in the parallel part.
    CHECK(sections[2].second == 0);
    CHECK(sections[3].second > 0);

    // The G-code of a whole composite passes LinuxCNC's interpreter.
    op->SetFinishType(0);
    // A new calculation is needed after the change of type, so that the program holds the raster
    // again along with the other two parts.
    REQUIRE(Calc(*op));
    GcodeOutput gcode(12.0);
    REQUIRE(op->Output(gcode, nullptr));
    tsupport::TempDir dir;
    tsupport::WriteBytes(dir.file("finish.ngc"), gcode.Program());
    const auto result = tsupport::RunRs274({"-g", dir.file("finish.ngc")});
    INFO(result.err);
    CHECK(result.exitCode == 0);
}

TEST_CASE("A default composite holds a real waterline: values reach it and its clone, G-code passes")
{
    vxOpFinish op;
    REQUIRE(op.GetWaterline());
    // Op returns a reference to the base class, so the cast both proves the concrete type and
    // gives access to getters that the base does not offer.
    auto* waterline = dynamic_cast<vxOpWaterline*>(&op.GetWaterline()->Op());
    REQUIRE(waterline);
    op.SetTool(CTool::MakeBallMM(1, 2, 6, 20, 6, 50));
    op.SetTolerance(Dimension::FromMM(0.02));
    op.SetStepover(Dimension::FromMM(1.0));
    op.SetStepdown(Dimension::FromMM(2.0));
    CHECK(waterline->GetStepdown().GetMM() == doctest::Approx(2.0));
    // The test sets neither of these two; the composite does so when it builds its waterline.
    CHECK(waterline->GetDepthFirst());
    CHECK_FALSE(waterline->GetEnableArcFit());

    REQUIRE(Calc(op));
    RecordingOutput out;
    REQUIRE(op.Output(out, nullptr));
    const auto sections = Sections(out);
    REQUIRE(sections.size() == 4);
    CHECK(sections[1].first == "Waterline Finish");

    // A clone carries its own waterline with the same values.
    auto copy = std::dynamic_pointer_cast<vxOpFinish>(op.Clone());
    REQUIRE(copy.get() != nullptr);
    auto* copied = dynamic_cast<vxOpWaterline*>(&copy->GetWaterline()->Op());
    REQUIRE(copied);
    // Different addresses with equal values show a true copy; equal values alone would also hold
    // for a shared waterline.
    CHECK(copied != waterline);
    CHECK(copied->GetStepdown().GetMM() == doctest::Approx(2.0));

    GcodeOutput gcode(12.0);
    REQUIRE(op.Output(gcode, nullptr));
    tsupport::TempDir dir;
    tsupport::WriteBytes(dir.file("finish.ngc"), gcode.Program());
    const auto result = tsupport::RunRs274({"-g", dir.file("finish.ngc")});
    INFO(result.err);
    CHECK(result.exitCode == 0);
}

TEST_CASE("Composite finish edge cases: disabled, failing part, types, maxAngle and direction from JSON")
{
    SUBCASE("a disabled composite reports complete progress at once and writes nothing")
    {
        auto op = Finish();
        op->SetEnabled(false);
        auto progress = std::make_shared<vx::progress>();
        // Being disabled is not a failure: the call returns true and completes the progress, so a
        // caller that waits for it can go on. No part is run, and the operation stays marked as
        // needing calculation.
        CHECK(Calc(*op, progress));
        CHECK(progress->GetPercentComplete() == doctest::Approx(1.0));
        CHECK(Fake(*op).calculations == 0);
        CHECK(op->NeedsCalculation());
        // Disabling the composite does not reach its parts, which keep their own enabled state.
        CHECK(op->GetParallel().IsEnabled());
        CHECK(op->GetPencil().IsEnabled());
        CHECK(Fake(*op).IsEnabled());
        RecordingOutput out;
        CHECK(op->Output(out, nullptr));
        // Not even the heading comment is written.
        CHECK(out.calls.empty());
    }
    SUBCASE("a failing waterline ends with false before the others run")
    {
        auto op = Finish();
        Fake(*op).fail = true;
        CHECK_FALSE(Calc(*op));
        // The waterline runs first, so its failure must end the calculation before the raster and
        // pencil parts have made moves.
        CHECK(op->GetParallel().GetMoves().empty());
        CHECK(op->GetPencil().GetMoves().empty());
        CHECK(op->NeedsCalculation());
    }
    SUBCASE("without a waterline the composite does not calculate")
    {
        vxOpFinish op(nullptr);
        CHECK_FALSE(op.Calculate(Groove(), nullptr, kBox, RegionOf(kBox), Point(), nullptr));
    }
    SUBCASE("descriptions by type")
    {
        vxOpFinish op(std::make_unique<FakePart>());
        // Type 5 stands for values outside 0 to 2, which get the 2D description.
        const std::pair<int, const wchar_t*> cases[] = {{0, L"3D Finish Operation"},
                                                        {1, L"2D Finish Operation"},
                                                        {2, L"2.5D Finish Operation"},
                                                        {5, L"2D Finish Operation"}};
        for (const auto& c : cases) {
            op.SetFinishType(c.first);
            CHECK(op.GetDefaultDescription() == c.second);
        }
    }
    SUBCASE("construction passes the values on")
    {
        vxOpFinish op(std::make_unique<FakePart>());
        const FakeWaterline& w = Fake(op);
        // These values come from the constructor alone, since no setter has been called. The
        // lengths are round in inches: 2.54 mm is 0.1, 254 mm is 10 and 0.0254 mm is 0.001.
        CHECK(w.depthFirst);
        CHECK_FALSE(w.arcFit);
        CHECK(w.minAngle == 45.0);
        CHECK(w.enabled);
        CHECK(w.stepdown.GetMM() == doctest::Approx(2.54));
        CHECK(w.feed.GetMM() == doctest::Approx(254.0));
        CHECK(op.GetParallel().GetMaxAngle() == 45.0);
        CHECK(op.GetParallel().GetStepover().GetMM() == doctest::Approx(2.54));
        CHECK_FALSE(op.GetPencil().GetCutoutOnly());
        CHECK(op.GetPencil().GetTolerance().GetMM() == doctest::Approx(0.0254));
    }
    SUBCASE("JSON: maxAngle 100 and -5 clamp, direction 2 rasters both ways, the rest reads back")
    {
        auto op = Finish();
        op->SetDirection(1);
        op->SetFinishType(2);
        op->SetStepdown(Dimension::FromMM(0.7));
        const vx::json_value json = op->WriteJson();
        for (const char* k :
             {"type", "tolerance", "stepover", "stepdown", "feedrate", "plungerate", "finishType", "maxAngle",
              "enabled", "rpm", "dontMachineTop", "uuid", "description", "tool", "direction"})
            CHECK_MESSAGE(json.HasMember(k), k);
        // Reading through the registry shows that the type key written to the JSON leads back to
        // this class.
        auto back = CMachineOp::CreateFromJson(json);
        REQUIRE((back != nullptr));
        auto* read = dynamic_cast<vxOpFinish*>(back.get());
        REQUIRE(read);
        CHECK(read->GetFinishType() == 2);
        CHECK(read->GetDirection() == 1);
        CHECK(read->GetStepdown().GetMM() == doctest::Approx(0.7));
        CHECK(read->GetId() == op->GetId());

        struct Case
        {
            double angle;
            int direction;
            double expectedAngle;
            int expectedDirection;
        };
        // The angle is held to 0 to 90, so 100 becomes 90 and -5 becomes 0; an unknown direction
        // such as 7 becomes 0. The one angle is both the waterline's minimum and the raster's
        // maximum, so the two parts must receive the same number.
        for (const Case& c : {Case{100, 2, 90, 2}, Case{-5, 7, 0, 0}, Case{30, 1, 30, 1}}) {
            CAPTURE(c.angle);
            vx::json_value in = json;
            in["maxAngle"].SetDouble(c.angle);
            in["direction"].SetInt(c.direction);
            // Built on the fake, because Fake(f) below relies on it, and new for each case so that
            // no earlier value can hide a missed one.
            vxOpFinish f(std::make_unique<FakePart>());
            CHECK(f.ReadJson(in));
            CHECK(f.GetMaxAngle() == c.expectedAngle);
            CHECK(Fake(f).minAngle == c.expectedAngle);
            CHECK(f.GetParallel().GetMaxAngle() == c.expectedAngle);
            CHECK(f.GetDirection() == c.expectedDirection);
            CHECK(f.GetParallel().GetDirection() == c.expectedDirection);
            CHECK(f.GetParallel().GetTool()->GetDiameterMM() == doctest::Approx(6.0));
        }
    }
}

TEST_CASE("Composite finish clone: deep copies, toolpaths cleared, both destroyed cleanly")
{
    auto op = Finish();
    op->SetRegion(RegionOf(kBox));
    REQUIRE(Calc(*op));
    std::shared_ptr<CMachineOp> copy = op->Clone();
    // A plain pointer into the object that copy owns; it is valid until copy is reset at the end.
    auto* finish = dynamic_cast<vxOpFinish*>(copy.get());
    REQUIRE(finish);
    CHECK(finish->GetWaterline() != op->GetWaterline());
    CHECK(&finish->GetParallel() != &op->GetParallel());
    CHECK(&finish->GetPencil() != &op->GetPencil());
    CHECK(finish->GetId() == op->GetId());
    CHECK(finish->GetRegion().HasOuter());
    CHECK(finish->GetPencil().GetMoves().empty());
    CHECK(finish->GetParallel().GetMoves().empty());
    CHECK_FALSE(op->GetPencil().GetMoves().empty());
    // The tool is the exception to the deep copy: both operations point at the same one.
    CHECK((finish->GetTool() == op->GetTool()));
    // The copy calculates on its own, and the original is destroyed first.
    op.reset();
    // With the original gone, this succeeds only if the clone borrowed nothing from its parts. The
    // net may be null here.
    REQUIRE(finish->Calculate(Groove(), nullptr, kBox, RegionOf(kBox), Point(), nullptr));
    CHECK_FALSE(finish->GetPencil().GetMoves().empty());
    copy.reset();
}

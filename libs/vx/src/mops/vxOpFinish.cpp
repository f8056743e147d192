/*
 * Runs a waterline, a parallel raster and a pencil finish as one operation. The composite keeps
 * its own value of each shared setting, and its setters also hand that value to the parts that use
 * it, so the two stay in step only when changes go through them. PassOn spreads the settings
 * common to all parts, while stepover, stepdown, angle and direction go just to the parts
 * concerned. Calculate has each part build its own toolpath, and Output then writes the parts in
 * the same order.
 */
#include "mops/vxOpFinish.h"

#include "base/serial/json_value.h"
#include "base/threads/progress.h"
#include "machining/Output.h"
#include "machining/Tool.h"
#include "mops/vxOpParallelFinish.h"
#include "mops/vxOpPencil.h"
#include "mops/vxOpWaterline.h"

#include <algorithm>
#include <cmath>

namespace {

// Initialised for its side effect: the type key is tied to Create during static initialisation.
const bool registeredFinish = [] {
    CMachineOp::Register(vxOpFinish::TypeKey(), &vxOpFinish::Create);
    return true;
}();

// Adapter that forwards the composite's narrow waterline interface to a real vxOpWaterline. Its
// methods use m_op without a null test, so it must be built with a live operation.
class WaterlineOp : public waterline_part
{
public:
    explicit WaterlineOp(std::shared_ptr<vxOpWaterline> op) : m_op(std::move(op)) {}
    CMachineOp3D& Op() override { return *m_op; }
    void SetStepdown(const Dimension& stepdown) override { m_op->SetStepdown(stepdown); }
    void SetMinAngle(double degrees) override { m_op->SetMinAngle(degrees); }
    void SetDepthFirst(bool on) override { m_op->SetDepthFirst(on); }
    void SetEnableArcFit(bool on) override { m_op->SetEnableArcFit(on); }
    std::unique_ptr<waterline_part> Copy() const override
    {
        // The static cast does no check at run time; it relies on vxOpWaterline::Clone returning a
        // vxOpWaterline.
        return std::make_unique<WaterlineOp>(std::static_pointer_cast<vxOpWaterline>(m_op->Clone()));
    }

private:
    std::shared_ptr<vxOpWaterline> m_op;
};

std::unique_ptr<waterline_part> MakeWaterline()
{
    return std::make_unique<WaterlineOp>(std::make_shared<vxOpWaterline>());
}

} // namespace

waterline_part::~waterline_part() = default;

vxOpFinish::vxOpFinish() : vxOpFinish(MakeWaterline()) {}

// Brings freshly made parts into line with the composite's defaults. The parts are created in the
// initialiser list because the setters called in the body pass values straight on to them. An
// empty waterline is accepted and skipped throughout, which Clone depends on.
vxOpFinish::vxOpFinish(std::unique_ptr<waterline_part> waterline)
    : CMachineOp3D(CTool::MakeDefault102(), {Dimension::Inch, 10.0}, {Dimension::Inch, 10.0}),
      m_waterline(std::move(waterline)), m_parallel(std::make_shared<vxOpParallelFinish>()),
      m_pencil(std::make_shared<vxOpPencil>())
{
    if (m_waterline)
        m_waterline->SetStepdown(m_stepdown);
    MarkForCalculation();
    m_parallel->SetStepover(m_stepover);
    MarkForCalculation();
    SetFeedrate(m_feedrate);
    SetPlungeRate(m_plungeRate);
    SetSpindleSpeed(m_spindleSpeed);
    if (m_waterline) {
        m_waterline->SetDepthFirst(true);
        m_waterline->SetEnableArcFit(false);
    }
    m_finishType = 0;
    // The same angle is the waterline's minimum and the raster's maximum, so at the default of 45
    // degrees one takes over where the other ends.
    if (m_waterline)
        m_waterline->SetMinAngle(m_maxAngle);
    m_parallel->SetMaxAngle(m_maxAngle);
    m_pencil->SetCutoutOnly(false);
    m_pencil->SetEnableArcFit(false);
    SetTolerance(m_tolerance);
    m_parallel->SetDirection(m_direction);
    m_pencil->SetEnabled(true);
    m_parallel->SetEnabled(true);
    if (m_waterline)
        m_waterline->Op().SetEnabled(true);
}

// Fixes the release order as parallel, waterline, pencil; left to the members it would be the
// reverse of their declaration: pencil, parallel, waterline.
vxOpFinish::~vxOpFinish()
{
    m_parallel.reset();
    m_waterline.reset();
    m_pencil.reset();
}

std::shared_ptr<CMachineOp> vxOpFinish::Create()
{
    return std::make_shared<vxOpFinish>();
}

// Calls f on each part through the common base type, in the order waterline, parallel, pencil, and
// leaves out a missing waterline. Settings found only on a particular part cannot go this way.
template <class F> void vxOpFinish::PassOn(F f)
{
    if (m_waterline)
        f(m_waterline->Op());
    f(static_cast<CMachineOp3D&>(*m_parallel));
    f(static_cast<CMachineOp3D&>(*m_pencil));
}

bool vxOpFinish::Output(COutput& out, std::shared_ptr<vx::progress> progress)
{
    if (!progress)
        progress = std::make_shared<vx::progress>();
    // A disabled composite, or one with output turned off, writes nothing and still reports
    // success with completed progress.
    if (m_outputEnabled && m_enabled) {
        progress->SetChildCount(3);
        out.Comment("Finish Operation");
        if (m_waterline && !m_waterline->Op().Output(out, progress->GetChild(int64_t(0))))
            return false;
        // The kill test comes first, so a cancelled job does not start the next part. The finish
        // type is not consulted here: type 1 has no raster because Calculate cleared that part's
        // toolpath.
        if (progress->IsKilled() || !m_parallel->Output(out, progress->GetChild(int64_t(1))))
            return false;
        if (progress->IsKilled() || !m_pencil->Output(out, progress->GetChild(int64_t(2))))
            return false;
        if (progress->IsKilled())
            return false;
    }
    progress->SetComplete();
    return true;
}

std::wstring vxOpFinish::GetDefaultDescription() const
{
    switch (m_finishType) {
    case 0:
        return L"3D Finish Operation";
    case 2:
        return L"2.5D Finish Operation";
    default:
        return L"2D Finish Operation";
    }
}

// The toolpaths belong to the parts, so clearing the composite means clearing each of them.
void vxOpFinish::ClearToolpath()
{
    PassOn([](CMachineOp3D& op) { op.ClearToolpath(); });
}

void vxOpFinish::SetTool(std::shared_ptr<CTool> tool)
{
    // An empty pointer is ignored, so the composite and its parts keep the tool they have.
    if (!tool)
        return;
    m_tool = tool;
    PassOn([&](CMachineOp3D& op) { op.SetTool(tool); });
    MarkForCalculation();
}

// Does not mark the composite for calculation itself, and neither do SetFeedrate and
// SetPlungeRate; the setters for tolerance and cut layout do.
void vxOpFinish::SetSpindleSpeed(long rpm)
{
    m_spindleSpeed = rpm;
    PassOn([&](CMachineOp3D& op) { op.SetSpindleSpeed(rpm); });
}

void vxOpFinish::SetFeedrate(const Dimension& rate)
{
    m_feedrate = rate;
    PassOn([&](CMachineOp3D& op) { op.SetFeedrate(rate); });
}

void vxOpFinish::SetPlungeRate(const Dimension& rate)
{
    m_plungeRate = rate;
    PassOn([&](CMachineOp3D& op) { op.SetPlungeRate(rate); });
}

void vxOpFinish::SetTolerance(const Dimension& tolerance)
{
    // Clamped once, then the stored result is passed on, so the parts receive the value the
    // composite reports and not the raw argument.
    m_tolerance = ClampTolerance(tolerance);
    PassOn([&](CMachineOp3D& op) { op.SetTolerance(m_tolerance); });
    MarkForCalculation();
}

void vxOpFinish::SetOutputEnabled(bool on)
{
    m_outputEnabled = on;
    PassOn([&](CMachineOp3D& op) { op.SetOutputEnabled(on); });
}

std::shared_ptr<CMachineOp> vxOpFinish::Clone() const
{
    // The waterline's copy joins after construction, which would reset it to the defaults.
    auto copy = std::make_shared<vxOpFinish>(nullptr);
    copy->m_waterline = m_waterline ? m_waterline->Copy() : nullptr;
    copy->m_id = m_id;
    copy->m_description = m_description;
    copy->m_needsCalculation = m_needsCalculation;
    // Each part's own copy; the parallel finish keeps its id, the pencil's copy takes a fresh one.
    copy->m_parallel = std::static_pointer_cast<vxOpParallelFinish>(m_parallel->Clone());
    copy->m_pencil = std::static_pointer_cast<vxOpPencil>(m_pencil->Clone());
    // Plain assignments, since the parts' copies already carry their settings and the setters
    // would push values into them again. The copy constructor is deleted, so a new member has to
    // be added to this list by hand or the copy keeps its default.
    copy->m_feedrate = m_feedrate;
    copy->m_plungeRate = m_plungeRate;
    copy->m_tolerance = m_tolerance;
    copy->m_stepover = m_stepover;
    copy->m_stepdown = m_stepdown;
    copy->m_spindleSpeed = m_spindleSpeed;
    copy->m_direction = m_direction;
    copy->m_finishType = m_finishType;
    copy->m_enabled = m_enabled;
    copy->m_outputEnabled = m_outputEnabled;
    copy->m_maxAngle = m_maxAngle;
    copy->m_dontMachineTop = m_dontMachineTop;
    // The pointer is copied, not the tool: original and copy refer to the same CTool.
    copy->m_tool = m_tool;
    copy->m_region.outer = m_region.outer;
    copy->m_region.islands = m_region.islands;
    // Has to come after the parts have been replaced, because it clears whichever parts the copy
    // holds at that moment.
    copy->ClearToolpath();
    return copy;
}

// Reaches the waterline alone; the raster spacing is set by SetStepover, which goes only to the
// parallel finish.
void vxOpFinish::SetStepdown(const Dimension& stepdown)
{
    m_stepdown = stepdown;
    if (m_waterline)
        m_waterline->SetStepdown(stepdown);
    MarkForCalculation();
}

void vxOpFinish::SetStepover(const Dimension& stepover)
{
    m_stepover = stepover;
    m_parallel->SetStepover(stepover);
    MarkForCalculation();
}

// Both parts must get the same limit: changing just one would leave a band of slopes uncut or cut
// it twice.
void vxOpFinish::SetMaxAngle(double degrees)
{
    m_maxAngle = degrees;
    if (m_waterline)
        m_waterline->SetMinAngle(degrees);
    m_parallel->SetMaxAngle(degrees);
    MarkForCalculation();
}

void vxOpFinish::SetDirection(int direction)
{
    m_direction = direction;
    m_parallel->SetDirection(direction);
    MarkForCalculation();
}

void vxOpFinish::SetDontMachineTop(bool on)
{
    m_dontMachineTop = on;
    m_parallel->SetDontMachineTop(on);
    MarkForCalculation();
}

vx::json_value vxOpFinish::WriteJson() const
{
    vx::json_value out = vx::json_value::MakeObject();
    WriteCommonJson(out);
    // Lengths are written in millimetres whatever unit they were set in: the default stepover of
    // 0.1 inch becomes 2.54.
    out["stepover"].SetDouble(m_stepover.GetMM());
    out["stepdown"].SetDouble(m_stepdown.GetMM());
    out["finishType"].SetInt(m_finishType);
    out["maxAngle"].SetDouble(m_maxAngle);
    out["dontMachineTop"].SetBool(m_dontMachineTop);
    // SetDirection stores any number, but values other than 1 and 2 are written as 0, so a
    // direction of 5 comes back as 0.
    out["direction"].SetInt64(m_direction == 1 || m_direction == 2 ? m_direction : 0);
    return out;
}

bool vxOpFinish::ReadJson(const vx::json_value& in)
{
    double number = 0.0;
    if (in.Get("tolerance").GetDouble(number, true))
        SetTolerance(Dimension::FromMM(number));
    if (in.Get("stepover").GetDouble(number, true)) {
        m_stepover = Dimension::FromMM(number);
        m_parallel->SetStepover(m_stepover);
        MarkForCalculation();
    }
    if (in.Get("stepdown").GetDouble(number, true)) {
        m_stepdown = Dimension::FromMM(number);
        if (m_waterline)
            m_waterline->SetStepdown(m_stepdown);
        MarkForCalculation();
    }
    if (in.Get("feedrate").GetDouble(number, true))
        SetFeedrate(Dimension::FromMM(number));
    if (in.Get("plungerate").GetDouble(number, true))
        SetPlungeRate(Dimension::FromMM(number));
    // NaN is refused first because its comparisons are false and it would pass through both min
    // and max unchanged. Otherwise -5 becomes 0 and 120 becomes 90.
    if (in.Get("maxAngle").GetDouble(number, true) && !std::isnan(number))
        SetMaxAngle(std::min(std::max(number, 0.0), 90.0));
    bool flag = false;
    if (in.Get("enabled").GetBool(flag, true))
        SetEnabled(flag);
    if (in.Get("dontMachineTop").GetBool(flag, true))
        SetDontMachineTop(flag);
    ReadIdentityJson(in);
    // A missing or unreadable tool keeps the one the composite has.
    if (auto tool = ReadToolJson(in))
        SetTool(tool);
    std::int64_t integer = 0;
    if (in.Get("rpm").GetInt64(integer, true))
        m_spindleSpeed = long(integer);
    // Unknown numbers fall back to 0, matching what WriteJson writes.
    if (in.Get("direction").GetInt64(integer, true))
        SetDirection(integer == 2 ? 2 : integer == 1 ? 1 : 0);
    int type = 0;
    if (in.Get("finishType").GetInt(type, true))
        m_finishType = type;
    return true;
}

bool vxOpFinish::Calculate(std::shared_ptr<vx::cl_geometry> geometry, std::shared_ptr<vx::cl_net> net,
                           vx::Bounds box, const MachineRegion::Polylines& region, Point origin,
                           std::shared_ptr<vx::progress> progress)
{
    if (!progress)
        progress = std::make_shared<vx::progress>();
    // Returns before anything is marked or cleared, so a disabled composite keeps its earlier
    // toolpaths and its calculation flag.
    if (!m_enabled) {
        progress->SetComplete();
        return true;
    }
    // Marked before any part runs, so each early return below leaves the composite needing
    // calculation.
    MarkForCalculation();
    if (!m_waterline)
        return false;
    progress->SetChildCount(3);
    // The kill flag is tested as well as the result, so a part that returns true after a cancel
    // still ends the run.
    if (!m_waterline->Op().Calculate(geometry, net, box, region, origin, progress->GetChild(int64_t(0))) ||
        progress->IsKilled())
        return false;
    if (m_finishType != 1) {
        if (!m_parallel->Calculate(geometry, net, box, region, origin, progress->GetChild(int64_t(1))) ||
            progress->IsKilled())
            return false;
    } else {
        // No raster in this type: an earlier raster must not be written with the new cut.
        m_parallel->ClearToolpath();
    }
    // Needed in type 1, where no raster ran and its share of the progress would otherwise stay
    // open.
    progress->GetChild(int64_t(1))->SetComplete();
    if (!m_pencil->Calculate(geometry, net, box, region, origin, progress->GetChild(int64_t(2))) ||
        progress->IsKilled())
        return false;
    progress->MarkComplete();
    // Reached only when no step failed or was cancelled, so a cleared flag stands for a complete
    // set of toolpaths.
    ClearNeedsCalculation();
    return true;
}

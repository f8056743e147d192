/*
 * Turns the box and the cutter location net into roughing moves, level by level from the top down.
 * Calculate builds the net, spaces the levels and calls CalculateLevel for each; that intersects
 * the area open to the cutter with the machining region and fills every pocket with paths, which
 * AppendPath shapes and wraps in approach, entry, cut and retract. The results gather in m_moves
 * in cutting order. The net and geometry members are set only between the net build and the end of
 * the levels, so the level and entry code depends on being called from Calculate.
 */
#include "mops/vxOpRough.h"

#include "base/Exception.h"
#include "base/serial/json_value.h"
#include "base/threads/progress.h"
#include "geom/polyline/Polyline.h"
#include "geom/polyline/Polyline2d.h"
#include "machining/Tool.h"
#include "machining/TuningValues.h"
#include "machining/clNet.h"
#include "machining/cl_geometry.h"
#include "operations/RampEntry.h"
#include "operations/RoughLevel.h"
#include "operations/pocket/ParallelPocket.h"
#include "operations/pocket/PocketClearing.h"
#include "operations/pocket/pocketsort.h"
#include "poly/areamodel.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace {

// The value is unused; initialising it runs the registration before any operation is created by
// its type key.
const bool registeredRough = [] {
    CMachineOp::Register(vxOpRough::GetStaticTypeKey(), &vxOpRough::CreateInstance);
    return true;
}();

// Probe circle of a ramped entry: radius 0.45 D, 100 points this many radians apart.
constexpr double kProbeRadius = 0.45;
constexpr int kProbeSteps = 100;
// 100 steps of this size make 6.28318, a hair under a full turn, so the probes go round once
// without testing the first direction twice.
constexpr double kProbeAngleStep = 0.0628318;
// A boundary nearer than this many diameters leaves no room for a helix.
constexpr double kHelixClearance = 0.95;
constexpr double kHelixDiameter = 0.9;
constexpr double kContourSimplify = 1e-8;

// Single-point moves take float coordinates. Near 1000 mm a float still resolves about 0.00006 mm.
Pointf ToFloat(const Point& p)
{
    return Pointf(float(p.x), float(p.y), float(p.z));
}

// The region is stored in single precision while the pocket trees take double polylines. Ring
// order is kept, and an empty ring stays as an empty entry.
std::vector<CPolyline> Widen(const std::vector<CPolylinef>& rings)
{
    std::vector<CPolyline> out;
    out.reserve(rings.size());
    for (const auto& r : rings)
        out.emplace_back(r);
    return out;
}

} // namespace

vxOpRough::vxOpRough() : CMachineOp3D(CTool::MakeDefault102()) {}

vxOpRough::~vxOpRough() = default;

std::shared_ptr<CMachineOp> vxOpRough::CreateInstance()
{
    return std::make_shared<vxOpRough>();
}

bool vxOpRough::Output(COutput& out, std::shared_ptr<vx::progress> progress)
{
    return OutputMoves(out, std::move(progress), m_moves, "Parallel Rough", L"Roughing Pass");
}

// Only the moves go; settings, tool and region stay, so the operation can be calculated again as
// it stands.
void vxOpRough::ClearToolpath()
{
    m_moves.clear();
    MarkForCalculation();
}

// Uses new because the copy constructor is protected and make_shared could not reach it. The copy
// first holds the same moves, then empties its own list, which leaves this operation's toolpath
// untouched.
std::shared_ptr<CMachineOp> vxOpRough::Clone() const
{
    std::shared_ptr<vxOpRough> copy(new vxOpRough(*this));
    copy->ClearToolpath();
    return copy;
}

void vxOpRough::SetEntryAngle(double degrees)
{
    // 120 becomes 89 and -5 becomes 1. The limits keep the tangent of the angle away from zero,
    // which would need an endless ramp, and from infinity.
    const double angle = std::max(std::min(degrees, 89.0), 1.0);
    if (angle != m_entryAngle) {
        m_entryAngle = angle;
        MarkForCalculation();
    }
}

void vxOpRough::SetEnableRamping(bool on)
{
    // Setting the value it already has must not mark a finished calculation as outdated.
    if (on != m_enableRamping) {
        m_enableRamping = on;
        MarkForCalculation();
    }
}

vx::json_value vxOpRough::WriteJson() const
{
    vx::json_value out = vx::json_value::MakeObject();
    WriteCommonJson(out);
    // Lengths are written in millimetres whatever unit they were entered in; ReadJson takes them
    // back as millimetres.
    out["stepover"].SetDouble(m_stepover.GetMM());
    out["stockToLeave"].SetDouble(m_stockToLeave.GetMM());
    out["stepdown"].SetDouble(m_stepdown.GetMM());
    out["entryAngle"].SetDouble(m_entryAngle);
    out["enableRamping"].SetBool(m_enableRamping);
    out["conformal"].SetBool(m_conformal);
    out["contourPath"].SetBool(m_contourPath);
    out["millType"].SetInt64(m_millType != 0 ? 1 : 0);
    return out;
}

bool vxOpRough::ReadJson(const vx::json_value& in)
{
    // Reading goes on after a failure: a bad key leaves its own field alone, turns the result
    // false and does not stop the later keys.
    bool ok = true;
    auto length = [&](const char* key, Dimension& into) {
        double mm = 0.0;
        if (in.Get(key).GetDouble(mm, true))
            into = Dimension::FromMM(mm);
        else
            ok = false;
    };
    length("tolerance", m_tolerance);
    length("stepover", m_stepover);
    length("feedrate", m_feedrate);
    length("plungerate", m_plungeRate);
    length("stockToLeave", m_stockToLeave);
    length("stepdown", m_stepdown);
    // These two keys do not count for the result. The fields are reset first, so the operation's
    // earlier values do not survive a file that lacks them.
    m_entryAngle = 3.0;
    m_enableRamping = false;
    in.Get("entryAngle").GetDouble(m_entryAngle, true);
    in.Get("enableRamping").GetBool(m_enableRamping, true);
    // The read stands left of the && so that it runs even when ok is already false; the other way
    // round, one bad key would skip all the flags after it.
    ok = in.Get("enabled").GetBool(m_enabled) && ok;
    ok = in.Get("conformal").GetBool(m_conformal) && ok;
    ok = in.Get("contourPath").GetBool(m_contourPath) && ok;
    std::int64_t rpm = 0;
    if (in.Get("rpm").GetInt64(rpm, true))
        m_spindleSpeed = long(rpm);
    else
        ok = false;
    ReadIdentityJson(in);
    // Read into a new tool, since copies of this operation may share the old object. It is
    // assigned directly because the public setter keeps a tool once one is set.
    auto tool = std::make_shared<CTool>();
    tool->ReadJson(in.Get("tool"));
    m_tool = tool;
    std::int64_t millType = 0;
    if (!in.Get("millType").GetInt64(millType, true))
        ok = false;
    m_millType = millType != 0 ? 1 : 0;
    return ok;
}

bool vxOpRough::Calculate(std::shared_ptr<vx::cl_geometry> geometry, std::shared_ptr<vx::cl_net> net,
                          vx::Bounds box, const MachineRegion::Polylines& region, Point,
                          std::shared_ptr<vx::progress> progress)
{
    // Marked before anything can fail, so that every early return and both exceptions leave the
    // operation marked.
    MarkForCalculation();
    if (!progress)
        progress = std::make_shared<vx::progress>();
    vx::ResetKeepingKill(*progress, 1);
    progress->SetChildCount(2);
    const auto offsetting = progress->GetChild(std::size_t(0), L"Offsetting Surface");
    const auto roughing = progress->GetChild(std::size_t(1), L"Roughing Toolpath");

    const double t = m_tolerance.GetMM();
    m_toleranceMM = t;
    // A caller may pass back what GetCalcRegion returned; the copy is then skipped.
    if (&region != &m_calcRegion)
        m_calcRegion = region;
    m_bounds = box;
    if (!m_tool)
        throw vx::Exception("CParallelFinish3::Calculate() - Invalid tool");
    if (!geometry)
        throw vx::Exception("vxOpRough::Calculate() - No geometry to machine");

    const double stock = m_stockToLeave.GetMM();
    // The stock is added to the cutter, not to the part: dropping the thickened cutter leaves that
    // much material everywhere.
    m_dropCutter = m_tool->ToDropCutter(Dimension::MM, stock);
    const double divisor = vx::GetResolutionDivisor();
    // Dividing by the square root of 2 makes the diagonal of a square net cell equal to the
    // scallop stepover. With t = 0.01, divisor 1 and a stepover of 0.5 the spacing is 0.354; the
    // floor of 2 t, here 0.02, stops a cutter with a tiny stepover from asking for an excessively
    // dense net.
    m_netSpacing = std::max(2.0 * t / divisor, m_dropCutter.StepoverForScallop(t) / std::sqrt(2.0));

    if (!net)
        net = std::make_shared<vx::cl_net>(0.001);
    // The net is built before the old moves are cleared, so a cancel here leaves the earlier
    // toolpath in place, though marked.
    if (!net->Build(geometry, box, m_netSpacing, t / divisor, m_dropCutter, box.GetMin().z, t, offsetting))
        return false;
    // Only after the net is built: the sections use the cutter with plain stock, while path
    // lifting and entry probes use one thicker by 3 t. With t = 0.01 and 0.254 stock that is
    // 0.284.
    if (m_conformal)
        m_dropCutter = m_tool->ToDropCutter(Dimension::MM, 3.0 * t + stock);

    m_net = net;
    m_geometry = geometry;
    m_moves.clear();

    // The level plan. Without net points in the box the floor of the box is the lowest level.
    double lowest = box.GetMin().z, highest = box.GetMax().z;
    double low = box.GetMin().z;
    if (net->ZRange(&lowest, &highest, false, box))
        low = std::max(lowest, box.GetMin().z);
    const double high = box.GetMax().z;
    // A section taken exactly at the lowest point would count the whole net as blocked, so the
    // last level stays t above it.
    low += t;
    const double stepdown = m_stepdown.GetMM();
    // The step-down is an upper limit. From 20 down to 0.01 with a step-down of 3 the quotient is
    // 6.66, so 7 levels are cut, each 2.856 deep, and the last lands on the low limit.
    const double levels = stepdown > 0.0 ? std::ceil((high - low) / stepdown) : 0.0;
    // Infinite or NaN counts must not reach the conversion to long, which is undefined for them. A
    // box thinner than t gives no levels, and the calculation still ends as done, with no moves.
    const long n = std::isfinite(levels) && levels > 0.0 ? long(levels) : 0;
    if (n > 0) {
        const double step = (high - low) / double(n);
        // The approach offset reaches 10 t above the top of the band, that is, above the floor
        // left by the level before.
        const double w = 10.0 * t + step;
        roughing->SetChildCount(n);
        for (long i = 0; i < n; ++i) {
            // The first level lies one step below the top. The max catches rounding that would put
            // the last one below the low limit.
            const double z = std::max(low, high - double(i + 1) * step);
            const auto level = roughing->GetChild(int64_t(i));
            // The result is not needed: a cancel is read from the roughing node below, and the
            // level's node is completed even after an early return.
            CalculateLevel(z, step, w, t, level);
            level->SetComplete();
            if (roughing->IsKilled())
                break;
        }
    }

    // From here CalculateLevel returns false, and the operation no longer keeps the net or the
    // geometry alive.
    m_net.reset();
    m_geometry.reset();
    // A cancelled calculation leaves part of the levels: the job must not take it as done.
    if (roughing->IsKilled() || progress->IsKilled())
        return false;
    progress->SetComplete();
    ClearNeedsCalculation();
    return true;
}

bool vxOpRough::CalculateLevel(double z, double step, double w, double t, std::shared_ptr<vx::progress> L)
{
    if (!L)
        L = std::make_shared<vx::progress>();
    // The net and the geometry are held only while Calculate runs.
    if (vx::ResetKeepingKill(*L, 1) || !m_net || !m_geometry)
        return false;

    // The net's spans mark where the dropped cutter stands at or above the section height; their
    // complement is where it may go, traced as clockwise outer loops and counter-clockwise holes.
    vx::area_model model;
    // In conformal mode a path may rise by up to one step onto the part, so all ground below the
    // top of the band is open to it; flat paths need the section at their own height.
    m_net->VisitRows(model, m_conformal ? z + step : z);
    model.Finish();
    std::vector<CPolyline> holes, outers;
    model.ExtractBoundaries(holes, outers);
    // Simplified, and kept 3 t clear of what the net's lines did not see.
    cam::KeepClearOfSampling(outers, holes, t);

    L->SetChildCount(4);
    // section holds where the cutter can go, wanted the machining region, and pockets what both
    // have in common.
    pocket_sort::pocket_tree section, wanted, pockets;
    pocket_sort::BuildPocketTree(section, outers, holes, L->GetChild(int64_t(0)));
    if (L->IsKilled())
        return false;
    std::vector<CPolyline> regionOuter = Widen(m_calcRegion.outer),
                           regionIslands = Widen(m_calcRegion.islands);
    pocket_sort::BuildPocketTree(wanted, regionOuter, regionIslands, L->GetChild(int64_t(1)));
    if (L->IsKilled())
        return false;
    pocket_sort::CombineTrees(wanted, section, pockets, L->GetChild(int64_t(2)));
    if (L->IsKilled())
        return false;

    // Written only once the cancel checks are past. A level without pockets still gets its
    // comment.
    m_moves.push_back(std::make_shared<CCommentMove>(fmt::format("Roughing Level Depth: {:.3f}", z)));

    const auto perPocket = L->GetChild(int64_t(3));
    perPocket->SetChildCount(int64_t(pockets.size()));
    const double stepover = m_stepover.GetMM();
    // Cancelling is not looked at inside this loop: the level finishes its pockets and Calculate
    // stops after it.
    for (std::size_t k = 0; k < pockets.size(); ++k) {
        const auto node = perPocket->GetChild(int64_t(k));
        const pocket_sort::pocket_node& pocket = *pockets[k];
        if (pocket.contour.Size() == 0) {
            node->SetComplete();
            continue;
        }
        // Filled in both path modes, because the choice of entry measures the distance from a
        // path's start to these rings.
        std::vector<CPolyline> boundaries;
        cam::ParallelPocket raster;
        // A copy, so the tree's outline stays as it was. The tiny tolerance removes little more
        // than points lying on a straight line.
        CPolyline contour = pocket.contour;
        contour.Simplify(kContourSimplify);
        boundaries.push_back(contour);
        if (!m_contourPath)
            raster.AddContour(contour);
        for (const CPolyline& island : pocket.islands) {
            if (island.Size() == 0)
                continue;
            CPolyline ring = island;
            ring.Simplify(kContourSimplify);
            boundaries.push_back(ring);
            if (!m_contourPath)
                raster.AddIsland(ring);
        }

        std::vector<CPolyline> paths;
        if (m_contourPath) {
            std::vector<CPolyline2d> rings;
            for (const CPolyline& b : boundaries)
                rings.emplace_back(b);
            cam::PocketClearing clearing(rings);
            // The section already bounds the cutter's centre, so the first ring runs on the
            // boundary itself, without another radius of offset.
            clearing.first_offset = 0.0;
            clearing.stepover = stepover;
            clearing.tolerance = t;
            clearing.Calculate();
            for (const auto& group : clearing.results)
                for (const CPolyline2d& ring : group)
                    if (ring.Size() > 0)
                        paths.emplace_back(ring);
        } else {
            raster.Calculate(true, nullptr, true, stepover);
            for (std::size_t i = 0; i < raster.GetPathCount(); ++i)
                paths.push_back(raster.GetPath(i));
        }

        // The pocket's node completes when its paths are cut (and dropped, in conformal mode).
        for (CPolyline& path : paths)
            if (path.Size() > 0)
                AppendPath(path, z, step, w, t, boundaries);
        node->SetComplete();
    }
    L->SetComplete();
    return true;
}

// Appends one whole cut: rapid in XY, approach, entry, path, retract. The rapid relies on the
// retract that ended the previous path. The path is changed in place.
void vxOpRough::AppendPath(CPolyline& path, double z, double step, double w, double t,
                           const std::vector<CPolyline>& boundaries)
{
    // The rings carry the height they were traced at, so the level's height is set before the
    // surface is followed or the points are thinned.
    path.SetZ(z);
    if (m_conformal)
        cam::FollowSurfaceBand(path, *m_geometry, m_dropCutter, z, step, t, m_netSpacing);
    else
        path.Simplify(t);
    if (path.Size() == 0)
        return;

    // Taken after the shaping, which can move, lift or drop the first point.
    const Point first = path.Front();
    m_moves.push_back(std::make_shared<CXYRapidMove>(ToFloat(first)));
    double entryTop = z + step;
    // With z = 5, a step of 2 and t = 0.01, w is 2.1 and the approach stops at 7.1. Without an
    // approach offset the entry starts at the top of the band.
    if (w > 0.0) {
        const float approach = float(z + w);
        m_moves.push_back(
            std::make_shared<CMultiLinearMove>(Pointf(float(first.x), float(first.y), approach)));
        // Takes the value rounded to float, so the entry begins exactly where the approach ended.
        entryTop = approach;
    }
    if (m_enableRamping)
        AppendEntry(path, entryTop, boundaries);
    else
        m_moves.push_back(std::make_shared<CPlungeMove>(first.z));
    m_moves.push_back(std::make_shared<CMultiLinearMove>(path));
    m_moves.push_back(std::make_shared<CRetractMove>());
}

// A helix is chosen only when every test passes; the first obstacle found settles for a ramp. The
// probe circle has the helix's own radius: for D = 10 the probes stand 4.5 out, the helix is 9
// across, and a boundary closer than 9.5 rules it out.
vxOpRough::Entry vxOpRough::ChooseEntry(const vx::cl_geometry& geometry, const vx::drop_cutter& cutter,
                                        const Point& start, const std::vector<CPolyline>& boundaries,
                                        double t) const
{
    // A shaft wider than the cutter needs room in the hole as well, so the larger diameter counts.
    const double D = std::max(m_tool->GetDiameterMM(), m_tool->GetShaftDiameterMM());
    const double r = kProbeRadius * D;
    for (int k = 0; k < kProbeSteps; ++k) {
        const double a = k * kProbeAngleStep;
        vx::cl_point probe(Point(start.x + r * std::cos(a), start.y + r * std::sin(a), start.z));
        geometry.Drop(probe, cutter, false);
        if (double(probe.pos.z) - start.z > t)
            return Entry::Ramp;
    }
    // In the plane: the boundaries keep the height they were traced at, which is not the level's.
    for (const CPolyline& b : boundaries) {
        Point nearest;
        double distance = 0.0;
        // A negative result means no nearest point was found; such a boundary does not stand in
        // the way.
        if (b.NearestPoint2D(start, nearest, distance) >= 0.0 && distance < kHelixClearance * D)
            return Entry::Ramp;
    }
    return Entry::Helix;
}

void vxOpRough::AppendEntry(const CPolyline& path, double entryTop, const std::vector<CPolyline>& boundaries)
{
    const Point first = path.Front();
    CPolyline entry;
    if (ChooseEntry(*m_geometry, m_dropCutter, first, boundaries, m_toleranceMM) == Entry::Ramp) {
        // The ramp descends along the path's own points. At 3 degrees a drop of 2.1 mm takes about
        // 40 mm of travel, and going back and forth lets that fit on a shorter path.
        cam::RampEntry ramp(path.GetPoints());
        ramp.angle = m_entryAngle;
        ramp.zigzag = true;
        ramp.Calculate(entryTop, first.z);
        entry = ramp.ramp;
    } else {
        const double D = std::max(m_tool->GetDiameterMM(), m_tool->GetShaftDiameterMM());
        cam::HelixEntry(entry, first, m_millType == 0, entryTop, kHelixDiameter * D, m_entryAngle);
    }
    // A ramp at 90 degrees, or an entry top not above the start, has no points: plunge instead.
    if (entry.Size() == 0) {
        m_moves.push_back(std::make_shared<CPlungeMove>(first.z));
        return;
    }
    // The entry runs at the plunge rate. The feedrate has to be restored after it, or the path
    // that follows would be cut at the plunge rate too.
    m_moves.push_back(std::make_shared<CSetFeedrate>(m_plungeRate.GetMM()));
    m_moves.push_back(std::make_shared<CMultiLinearMove>(entry));
    m_moves.push_back(std::make_shared<CSetFeedrate>(m_feedrate.GetMM()));
}

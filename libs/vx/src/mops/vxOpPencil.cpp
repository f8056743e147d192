/*
 * Plans a path along the corners found in a net of cutter positions. Calculate builds the net,
 * keeps the corner points inside the regions, traces them into chains and lets ProcessChain turn
 * each chain into a simplified, oriented line, either a crease or a cutout. Creases are output
 * first, then the closed cutouts from the inside out together with the open ones they enclose, and
 * last the open ones that no ring holds. Lines pass through the fitter into the linker, whose
 * output collects in m_moves.
 */
#include "mops/vxOpPencil.h"

#include "base/serial/json_value.h"
#include "base/threads/progress.h"
#include "machining/Tool.h"
#include "machining/TuningValues.h"
#include "machining/clNet.h"
#include "machining/cl_geometry.h"
#include "mops/ArcFitter.h"
#include "mops/MopsTuning.h"
#include "mops/PathLinker.h"
#include "operations/pocket/pocketsort.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

const bool registeredPencil = [] {
    CMachineOp::Register(vxOpPencil::GetTypeName(), &vxOpPencil::Create);
    return true;
}();

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Ends that differ by less than this are the same point.
constexpr double kSameEnd = 1e-5;
// Side probes start this far under the floor of the box, so that a floor lying on the box's
// bottom still counts as found.
constexpr double kProbeDepth = 1.0;

// Twice the signed area in XY; its size orders nested rings from the outside in.
double AreaXY(const CPolyline& ring)
{
    double sum = 0.0;
    const std::size_t n = ring.Size();
    for (std::size_t i = 0; i < n; ++i) {
        const Point& a = ring[i];
        // The modulo closes the ring. A ring that repeats its first point at the end, as
        // ProcessChain leaves closed lines, gives the same result, because the extra pair adds
        // zero. A rectangle of 10 by 5 gives 100.
        const Point& b = ring[(i + 1) % n];
        sum += a.x * b.y - b.x * a.y;
    }
    return std::fabs(sum);
}

} // namespace

vxOpPencil::vxOpPencil()
    : CMachineOp3D(CTool::MakeDefault102(), {Dimension::Inch, 5.0}, {Dimension::Inch, 2.0})
{}

vxOpPencil::~vxOpPencil() = default;

std::shared_ptr<CMachineOp> vxOpPencil::Create()
{
    return std::make_shared<vxOpPencil>();
}

bool vxOpPencil::Output(COutput& out, std::shared_ptr<vx::progress> progress)
{
    return OutputMoves(out, std::move(progress), m_moves, "Pencil Finish", L"Pencil Toolpath");
}

std::shared_ptr<CMachineOp> vxOpPencil::Clone() const
{
    // The copy starts as a fresh operation and takes over the members listed here, finished moves
    // included. A setting added to the class reaches a clone only through a line of its own.
    auto copy = std::make_shared<vxOpPencil>();
    copy->m_feedrate = m_feedrate;
    copy->m_plungeRate = m_plungeRate;
    copy->m_tolerance = m_tolerance;
    copy->m_spindleSpeed = m_spindleSpeed;
    copy->m_tool = m_tool;
    copy->m_enabled = m_enabled;
    copy->m_moves = m_moves;
    copy->m_arcFitTolerance = m_arcFitTolerance;
    copy->m_enableArcFit = m_enableArcFit;
    copy->m_fullRetractsOnly = m_fullRetractsOnly;
    copy->m_cutoutOnly = m_cutoutOnly;
    return copy;
}

vx::json_value vxOpPencil::WriteJson() const
{
    vx::json_value out = vx::json_value::MakeObject();
    WriteCommonJson(out);
    out["fullRetractsOnly"].SetBool(m_fullRetractsOnly);
    out["enableArcFit"].SetBool(m_enableArcFit);
    out["cutoutOnly"].SetBool(m_cutoutOnly);
    out["arcFitTolerance"].SetDouble(m_arcFitTolerance.GetMM());
    return out;
}

bool vxOpPencil::ReadJson(const vx::json_value& in)
{
    // A missing key turns the result to false but doesn't stop the reading, so other members may
    // have changed even when the result is false. The identity and the tool don't influence it.
    bool ok = true;
    bool flag = false;
    double number = 0.0;
    if (in.Get("enabled").GetBool(flag, true))
        m_enabled = flag;
    else
        ok = false;
    // A tolerance of 0 would refine the net without end.
    if (in.Get("tolerance").GetDouble(number, true))
        m_tolerance = ClampTolerance(Dimension::FromMM(number));
    else
        ok = false;
    if (in.Get("plungerate").GetDouble(number, true))
        m_plungeRate = Dimension::FromMM(number);
    else
        ok = false;
    if (in.Get("feedrate").GetDouble(number, true))
        m_feedrate = Dimension::FromMM(number);
    else
        ok = false;
    std::int64_t rpm = 0;
    if (in.Get("rpm").GetInt64(rpm, true))
        m_spindleSpeed = long(rpm);
    else
        ok = false;
    ReadIdentityJson(in);
    // A missing or unreadable tool keeps the one the operation has: a default record has no size
    // to cut with.
    if (auto tool = ReadToolJson(in))
        m_tool = tool;
    if (in.Get("fullRetractsOnly").GetBool(flag, true))
        m_fullRetractsOnly = flag;
    else
        ok = false;
    if (in.Get("enableArcFit").GetBool(flag, true))
        m_enableArcFit = flag;
    else
        ok = false;
    if (in.Get("cutoutOnly").GetBool(flag, true))
        m_cutoutOnly = flag;
    else
        ok = false;
    if (in.Get("arcFitTolerance").GetDouble(number, false))
        m_arcFitTolerance = Dimension::FromMM(number);
    else
        ok = false;
    return ok;
}

std::shared_ptr<processed_points> vxOpPencil::ProcessChain(const MatSideTracer::Chain& chain, double floorZ,
                                                           double tolerance, double minLength, double closing,
                                                           const cam::DropCutterTarget& target,
                                                           const vx::drop_cutter& cutter, std::size_t* probes)
{
    // Closing comes before simplification and the length test, so the added segment is simplified
    // and measured too. A line that is then too short gives null, and the caller skips it. What
    // remains is probed on both sides to fix the direction of travel and to tell a crease from a
    // cutout.
    auto line = std::make_shared<processed_points>();
    CPolyline& points = line->points;
    points.Reserve(chain.size() + 1);
    for (const vx::cl_point& p : chain)
        points.AddPoint(p.Position());
    // Six points are the least that can close. With closing = 1.1, a chain whose ends lie 0.9
    // apart gets its start point appended and counts as closed.
    if (points.Size() > 5) {
        const double gap = points.Front().Distance(points.Back());
        if (gap < closing && gap > kSameEnd) {
            points.AddPoint(points.Front());
            line->closed = true;
        }
    }
    points.Simplify(vx::GetPathSimplifyFactor() * tolerance);
    if (points.Length() < minLength)
        return nullptr;

    const double offset = kSideProbeFactor * cutter.Radius();
    const double startZ = floorZ - kProbeDepth;
    std::size_t counted = 0, rightHigher = 0, leftHigher = 0, misses = 0;
    // Drops the cutter at the XY of the given point. Without a contact the floor height stands in,
    // so the two sides can still be compared, while found tells a real floor from a missing one.
    auto probe = [&](const Point& at, bool& found) {
        vx::cl_point p(Point(at.x, at.y, startZ));
        found = target.Drop(p, cutter, true);
        if (probes)
            ++*probes;
        return found ? double(p.pos.z) : floorZ;
    };
    for (std::size_t i = 0; i + 1 < points.Size(); ++i) {
        const Point& p = points[i];
        Point u = points[i + 1] - p;
        if (!u.Normalize())
            continue;
        // Points to the right of travel: for u = (1, 0, 0) the product is (0, -1, 0). A vertical
        // segment gives a zero vector, has no sides and is skipped without being counted.
        Point n = u.Cross(Point(0.0, 0.0, 1.0));
        if (!n.Normalize())
            continue;
        bool rightFound = false, leftFound = false;
        const double right = probe(p + n * offset, rightFound);
        const double left = probe(p - n * offset, leftFound);
        ++counted;
        if (right > left)
            ++rightHigher;
        else if (right < left)
            ++leftHigher;
        if (!rightFound || !leftFound)
            ++misses;
    }
    // The majority of segments decides, so that the higher side ends up on the right of travel.
    // Equal heights vote for neither side, and a tie keeps the traced direction.
    if (leftHigher > rightHigher)
        points.Reverse();
    // A segment is one miss whether one side or both find no surface. If no segment could be
    // probed, both counts are 0 and the strict comparison leaves the line a crease.
    if (double(misses) > kCutoutShare * double(counted))
        line->cutout = true;
    return line;
}

// Places the line as deep in the nest as it fits. All its points must lie in this contour; then
// the children are tried, and the line stays here only if none of them takes it. False means that
// nothing was attached, so the caller can try the next root.
bool vxOpPencil::AttachInside(pocket_sort::pocket_node& node, const CPolyline& line)
{
    for (const Point& p : line.GetPoints())
        if (node.contour.ContainsPoint2D(p) == 0)
            return false;
    for (const auto& child : node.children)
        if (AttachInside(*child, line))
            return true;
    node.paths.push_back(line);
    return true;
}

// For a ring within a ring, the inner one is output first, then the lines attached to the outer
// one, then the outer contour. Each group is output and cleared from the linker before the next is
// added, which fixes this order in m_moves.
void vxOpPencil::OutputNode(const pocket_sort::pocket_node& node, ArcFitter& fitter, PathLinker& linker)
{
    for (const auto& child : node.children)
        OutputNode(*child, fitter, linker);
    linker.Output(m_moves);
    linker.Clear();
    for (const CPolyline& line : node.paths)
        fitter.AddPath(line);
    linker.Output(m_moves);
    linker.Clear();
    fitter.AddPath(node.contour);
    linker.Output(m_moves);
    linker.Clear();
}

bool vxOpPencil::Calculate(std::shared_ptr<vx::cl_geometry> geometry, std::shared_ptr<vx::cl_net> net,
                           vx::Bounds box, const MachineRegion::Polylines& area, Point origin,
                           std::shared_ptr<vx::progress> progress)
{
    MarkForCalculation();
    if (!m_tool || !geometry)
        return false;
    if (!progress)
        progress = std::make_shared<vx::progress>();
    m_timings = timings();
    ClearToolpath();
    m_arcFitTolerance = m_tolerance * 2.0;

    vx::ResetKeepingKill(*progress, 1);
    const auto offsetting = progress->AddChild(L"Offsetting Surface");

    const double t = m_tolerance.GetMM();
    const double a = m_arcFitTolerance.GetMM();
    const vx::drop_cutter cutter = m_tool->ToDropCutter(Dimension::MM, 0.0);
    const double R = cutter.MaxRadius();
    const double s = cutter.StepoverForScallop(t);
    // A square of side g has the diagonal s: with s = 1, g is about 0.707. The closing distance
    // used for tracing, 1.1 times s, therefore leaves some slack over the diagonal of such a cell.
    const double g = s / std::sqrt(2.0);
    const double z0 = box.GetMin().z;
    const double topZ = box.GetMax().z;

    if (!net)
        net = std::make_shared<vx::cl_net>(t);
    auto started = Clock::now();
    const bool built =
        net->Build(geometry, box, g, t / vx::GetResolutionDivisor(), cutter, z0, t, offsetting);
    m_timings.net = SecondsSince(started);
    progress->MarkComplete();
    if (!built || progress->IsKilled())
        return false;

    started = Clock::now();
    // A net kept from an earlier calculation still carries the corner marks of that one.
    for (auto* lines : {&net->rows, &net->columns})
        for (auto& line : *lines)
            for (auto& p : line)
                p.corner = 0;
    std::vector<vx::cl_point> corners;
    net->CollectCornerPoints(corners, vx::GetPencilCornerThreshold());
    MatSideTracer::Pool pool;
    // A point has to pass both regions and lie no higher than the top of the box. m_region is
    // offset by origin from area, hence the addition. Without an outer contour of its own, the
    // operation is limited by area alone.
    for (const vx::cl_point& p : corners) {
        const Point at = p.Position();
        if (!area.Contains(at) || at.z > topZ)
            continue;
        if (m_region.HasOuter() && !m_region.Contains(at + origin))
            continue;
        pool.push_back(p);
    }
    m_timings.points = pool.size();
    m_timings.corners = SecondsSince(started);

    started = Clock::now();
    const double closing = 1.1 * s + 1e-8;
    std::vector<MatSideTracer::Chain> chains;
    {
        MatSideTracer tracer;
        tracer.TraceChains(pool, chains, closing);
    }
    m_timings.chains = chains.size();
    m_timings.trace = SecondsSince(started);
    if (progress->IsKilled())
        return false;

    link_context context;
    context.geometry = geometry;
    context.region = &area;
    context.origin = origin;
    context.tolerance = 0.01;
    context.floorZ = z0;
    context.topZ = topZ;
    context.simplifyTolerance = vx::GetPathSimplifyFactor() * t;
    context.cutter = cutter;
    context.refineTolerance = t;
    context.step = g;
    PathLinker linker;
    linker.AddLinker(std::make_shared<DirectLinker>(s, -1.0));
    if (!m_fullRetractsOnly)
        linker.AddLinker(std::make_shared<ClearanceLinker>(&context, mops_tuning::kLinkClearanceMM));
    ArcFitter fitter(&linker, t, a, 1e-8, R);
    fitter.SetEnabled(false);

    started = Clock::now();
    std::vector<CPolyline> creases, openCutouts, closedCutouts;
    const double minLength = vx::GetPencilMinLengthFactor() * R;
    for (const auto& chain : chains) {
        // A cancel after the net build still stops the calculation here.
        if (progress->IsKilled())
            return false;
        auto line = ProcessChain(chain, z0, t, minLength, closing, *geometry, cutter, &m_timings.probes);
        if (!line)
            continue;
        if (!line->cutout) {
            if (!m_cutoutOnly)
                creases.push_back(std::move(line->points));
        } else if (line->closed) {
            closedCutouts.push_back(std::move(line->points));
        } else {
            openCutouts.push_back(std::move(line->points));
        }
    }
    chains.clear();
    m_timings.probe = SecondsSince(started);
    if (progress->IsKilled())
        return false;

    started = Clock::now();
    for (const CPolyline& line : creases)
        fitter.AddPath(line);
    linker.Output(m_moves);
    linker.Clear();

    // The nest is built from the outside in, so every ring finds the rings around it.
    std::stable_sort(closedCutouts.begin(), closedCutouts.end(),
                     [](const CPolyline& x, const CPolyline& y) { return AreaXY(x) > AreaXY(y); });
    pocket_sort::pocket_tree forest;
    pocket_sort::BuildNestedTree(forest, closedCutouts);
    // Holds pointers into openCutouts, so that vector must not change before the last loop has
    // passed the lines on.
    std::vector<const CPolyline*> loose;
    for (const CPolyline& line : openCutouts) {
        bool attached = false;
        for (const auto& root : forest)
            if (AttachInside(*root, line)) {
                attached = true;
                break;
            }
        if (!attached)
            loose.push_back(&line);
    }
    for (const auto& root : forest) {
        // By now the creases and perhaps some nests are in m_moves, so a kill has to empty it. The
        // earlier exits need no such step, as nothing has been output there yet.
        if (progress->IsKilled()) {
            m_moves.clear();
            return false;
        }
        OutputNode(*root, fitter, linker);
    }
    for (const CPolyline* line : loose)
        fitter.AddPath(*line);
    linker.Calculate();
    linker.Output(m_moves);
    linker.Clear();
    m_timings.link = SecondsSince(started);

    ClearNeedsCalculation();
    return true;
}

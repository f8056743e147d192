/*
 * Cuts the part along its contours at evenly spaced heights. Calculate lists the levels and builds
 * the cutter location net; worker threads then trace each level's net crossings into chains and
 * keep the steep stretches as profiles. DepthLink hangs profiles under matching ones a level
 * higher, and BuildStacks joins each such column into one stack of moves and orders the stacks.
 * The steps share m_levels, m_clNet and m_linkContext and must run in this order, because each
 * consumes what the one before left in the levels.
 */
#include "mops/vxOpWaterline.h"

#include "base/serial/json_value.h"
#include "base/threads/ThreadPool.h"
#include "base/threads/progress.h"
#include "machining/Tool.h"
#include "machining/TuningValues.h"
#include "machining/clNet.h"
#include "machining/cl_geometry.h"
#include "mops/PathLinker.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <list>
#include <thread>

namespace {

const bool registeredWaterline = [] {
    CMachineOp::Register(vxOpWaterline::GetTypeName(), &vxOpWaterline::Create);
    return true;
}();

constexpr double kPi = 3.14159265358979323846;
// The arc-fit tolerance a calculation stores, as a multiple of the tolerance.
constexpr double kArcFitFactor = 2.0;
// A level's crossings are linked within this multiple of the crossing spacing f.
constexpr double kTraceRadiusFactor = 1.1;
// A flat run shorter than this multiple of the cutter's largest radius is cut through.
constexpr double kBridgeFactor = 3.0;
// More than this share of retained points keeps the whole chain as one profile.
constexpr double kKeepShare = 0.75;
// Depth linking compares copies simplified this much more coarsely than a pass.
constexpr double kLinkSimplifyFactor = 5.0;
// Passes of one stack are joined at this multiple of the step-down above the higher end.
constexpr double kClearanceFactor = 1.5;
// Bounds the reordering in OrderStacks, which is not certain to settle by itself.
constexpr int kRepairPasses = 300;
constexpr std::size_t kMaxLevels = 100000;
// Slope values are fractions in units of 1e-5.
constexpr double kSlopeUnit = 100000.0;
// Allowance of the slope limit for the rounding of the slope values.
constexpr double kSlopeMargin = 1e-8;
// A stack is closed when its ends lie this close.
constexpr double kClosedGap = 1e-5;

// Atomic because the workers read it in OrientChain while another thread may set it. Relaxed
// access is enough, as no other data depends on it.
std::atomic<double> sideProbeFactor{5.0};

double Seconds(std::chrono::steady_clock::time_point since)
{
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - since)
            .count();
    return double(micros) / 1e6;
}

void PrintTiming(const char* what, std::chrono::steady_clock::time_point since)
{
    std::printf("%s: %.4f seconds\n", what, Seconds(since));
    // Flushed at once so the timings show up during a long calculation even when the output is
    // buffered.
    std::fflush(stdout);
}

vx::Bounds BoxOf(const CPolyline& path)
{
    vx::Bounds b;
    for (const Point& p : path.GetPoints())
        b.Include(p);
    return b;
}

// How far the points of a stray from b: each point's distance is the smaller of its 3D distance
// to b's first point and its XY distance to b's segments; the scan ends with the limit itself at
// the first point farther than it. -1 when either is empty.
double StrayFrom(const CPolyline& a, const CPolyline& b, double limit)
{
    if (a.Size() == 0 || b.Size() == 0)
        return -1.0;
    double worst = 0.0;
    for (const Point& p : a.GetPoints()) {
        // The distance to the first point also covers a path of one point, which has no segments
        // to measure against.
        double d = p.Distance(b.Front());
        if (b.Size() > 1)
            d = std::min(d, b.DistanceTo2D(p));
        // Returning the limit itself makes the caller's test for less than the limit fail, and
        // spares the remaining points.
        if (limit > 0.0 && d > limit)
            return limit;
        worst = std::max(worst, d);
    }
    return worst;
}

} // namespace

bool vxOpWaterline::stack_t::IsClosed() const
{
    // Two coinciding points enclose nothing, so at least three are needed.
    return path.Size() >= 3 && path.Front().Distance(path.Back()) <= kClosedGap;
}

vxOpWaterline::vxOpWaterline() : CMachineOp3D(CTool::MakeDefault102()) {}

vxOpWaterline::~vxOpWaterline() = default;

std::shared_ptr<CMachineOp> vxOpWaterline::Create()
{
    return std::make_shared<vxOpWaterline>();
}

double vxOpWaterline::GetSideProbeFactor()
{
    return sideProbeFactor.load(std::memory_order_relaxed);
}

void vxOpWaterline::SetSideProbeFactor(double factor)
{
    sideProbeFactor.store(factor, std::memory_order_relaxed);
}

bool vxOpWaterline::Output(COutput& out, std::shared_ptr<vx::progress> progress)
{
    return OutputMoves(out, std::move(progress), m_moves, "Waterline Finish", L"Waterline Pass");
}

// Also drops the link context and the net, so Calculate has to call this before it sets them, not
// after.
void vxOpWaterline::ClearToolpath()
{
    m_moves.clear();
    m_levels.clear();
    m_linkContext = nullptr;
    m_clNet.reset();
    MarkForCalculation();
}

std::shared_ptr<CMachineOp> vxOpWaterline::Clone() const
{
    // The assignment copies working state too, such as levels that point back to this operation.
    // Clearing the copy removes those along with the moves.
    auto copy = std::make_shared<vxOpWaterline>();
    *copy = *this;
    copy->ClearToolpath();
    return copy;
}

void vxOpWaterline::SetAdaptiveStep(long step)
{
    m_adaptiveStep = std::clamp(step, 0L, 3L);
    MarkForCalculation();
}

// Supplies what CalculateLevel needs when a level is run without Calculate. Only the pointer to
// the context is kept, so the caller has to keep the context alive for as long as levels are
// calculated.
void vxOpWaterline::SetLinkContext(const link_context* context, const vx::Bounds& box,
                                   std::shared_ptr<vx::cl_net> net)
{
    m_linkContext = context;
    m_bounds = box;
    m_clNet = std::move(net);
}

vx::json_value vxOpWaterline::WriteJson() const
{
    vx::json_value out = vx::json_value::MakeObject();
    WriteCommonJson(out);
    out["stepdown"].SetDouble(m_stepdown.GetMM());
    out["minAngle"].SetDouble(m_minAngle);
    out["fullRetractsOnly"].SetBool(m_fullRetractsOnly);
    out["adaptiveStep"].SetInt64(m_adaptiveStep);
    out["enableArcFit"].SetBool(m_enableArcFit);
    out["arcFitTolerance"].SetDouble(m_arcFitTolerance.GetMM());
    out["depthFirst"].SetBool(m_depthFirst);
    out["helixAngle"].SetDouble(m_helixAngle);
    return out;
}

bool vxOpWaterline::ReadJson(const vx::json_value& in)
{
    bool ok = true;
    double number = 0.0;
    // A failed key leaves its field as it was and turns the result false, but reading goes on. The
    // last argument tells whether a value of another type may be converted to a number.
    auto length = [&](const char* key, Dimension& into, bool convert) {
        if (in.Get(key).GetDouble(number, convert))
            into = Dimension::FromMM(number);
        else
            ok = false;
    };
    // A tolerance of 0 would refine the net without end: the floor of SetTolerance holds here too.
    length("tolerance", m_tolerance, true);
    m_tolerance = ClampTolerance(m_tolerance);
    length("stepdown", m_stepdown, true);
    length("feedrate", m_feedrate, true);
    length("plungerate", m_plungeRate, true);
    std::int64_t integer = 0;
    if (in.Get("rpm").GetInt64(integer, true))
        m_spindleSpeed = long(integer);
    else
        ok = false;
    ReadIdentityJson(in);
    // A missing or unreadable tool keeps the one the operation has.
    if (auto tool = ReadToolJson(in))
        m_tool = tool;
    // NaN is refused explicitly because clamp would let it through, and every slope comparison
    // would then fail.
    if (in.Get("minAngle").GetDouble(number, true) && !std::isnan(number))
        m_minAngle = std::clamp(number, 0.0, 90.0);
    else
        ok = false;
    bool flag = false;
    // Reads into a local flag first, so the setting changes only on success.
    auto boolean = [&](const char* key, bool& into) {
        if (in.Get(key).GetBool(flag))
            into = flag;
        else
            ok = false;
    };
    boolean("enabled", m_enabled);
    boolean("fullRetractsOnly", m_fullRetractsOnly);
    boolean("enableArcFit", m_enableArcFit);
    if (in.Get("adaptiveStep").GetInt64(integer, true))
        m_adaptiveStep = long(integer);
    else
        ok = false;
    length("arcFitTolerance", m_arcFitTolerance, false);
    // The last two keys are optional: when absent, the current values stay and the result is not
    // affected.
    if (in.Get("depthFirst").GetBool(flag))
        m_depthFirst = flag;
    if (in.Get("helixAngle").GetDouble(number))
        m_helixAngle = number;
    return ok;
}

// On false the toolpath is empty and the operation stays marked, whichever step failed.
bool vxOpWaterline::Calculate(std::shared_ptr<vx::cl_geometry> geometry, std::shared_ptr<vx::cl_net> net,
                              vx::Bounds box, const MachineRegion::Polylines& area, Point origin,
                              std::shared_ptr<vx::progress> progress)
{
    if (!progress)
        progress = std::make_shared<vx::progress>();
    MarkForCalculation();
    // Replaces the stored arc-fit tolerance on every calculation, in the tolerance's own unit:
    // 0.001 inch gives 0.002 inch.
    m_arcFitTolerance =
        Dimension(m_tolerance.GetUnits(), kArcFitFactor * m_tolerance.GetValue(m_tolerance.GetUnits()));
    ClearToolpath();

    vx::ResetKeepingKill(*progress, 1);
    progress->SetMessage(L"Waterline Toolpath");
    const auto offsetting = progress->AddChild(L"Offsetting Surface");
    const auto linking = progress->AddChild(L"Linking by Depth");
    const auto reordering = progress->AddChild(L"Reordering Toolpath");

    m_adaptiveStep = std::clamp(m_adaptiveStep, 0L, 3L);
    m_adaptiveStep = 0;
    if (!m_tool || !geometry || !box.IsValid())
        return false;

    const double t = m_tolerance.GetMM();
    // A net handed in is reused. The parameter may be moved from here, so the code below goes
    // through the member.
    m_clNet = net ? std::move(net) : std::make_shared<vx::cl_net>(t);
    m_bounds = box;

    // Lives on this stack frame while m_linkContext points to it, which is why every return below
    // resets that pointer.
    link_context context;
    context.geometry = geometry;
    context.region = &area;
    context.origin = origin;
    context.tolerance = t;
    context.floorZ = box.GetMin().z;
    context.topZ = box.GetMax().z;
    context.simplifyTolerance = vx::GetPathSimplifyFactor() * t;
    // No stock is added: a finishing pass runs on the surface itself.
    context.cutter = m_tool->ToDropCutter(Dimension::MM, 0.0);
    context.refineTolerance = t;
    const double s = context.cutter.StepoverForScallop(t);
    // The diagonal of a net cell then equals the scallop stepover: a stepover of 0.4 gives 0.283.
    // The floor of 2 t limits the density for cutters with a very small stepover.
    context.step = std::max(2.0 * t, s / std::sqrt(2.0));
    m_linkContext = &context;

    // Done before the net build, so the progress tree has a node for every level from the start.
    BuildLevels(progress);

    if (!m_clNet->Build(geometry, box, context.step, t / vx::GetResolutionDivisor(), context.cutter,
                        box.GetMin().z, t, offsetting)) {
        ClearToolpath();
        return false;
    }

    vx::ThreadPool pool(m_threads > 0 ? m_threads
                                      : vx::ThreadPool::WorkerCountFor(std::thread::hardware_concurrency()));
    // Each call writes only to its own level, while the net and the context are read by all
    // workers. Neither those nor the size of m_levels may change before this returns.
    vx::parallel_for(
        pool, int(m_levels.size()),
        [&](int begin, int end) {
            for (int i = begin; i < end; ++i)
                CalculateLevel(m_levels[std::size_t(i)]);
        },
        -1);

    // Needs the profiles of every level, so it cannot begin while workers are still running.
    if (!DepthLink(linking)) {
        ClearToolpath();
        return false;
    }
    std::vector<std::shared_ptr<stack_t>> stacks;
    if (!BuildStacks(reordering, stacks) || reordering->IsKilled()) {
        ClearToolpath();
        return false;
    }
    reordering->SetComplete();
    // The stacks arrive sorted from the highest starting level down, and their moves are strung
    // together in that order.
    for (const auto& stack : stacks)
        m_moves.insert(m_moves.end(), stack->moves.begin(), stack->moves.end());
    // Catches a cancel that no single step reported. A level given up halfway would otherwise pass
    // as finished.
    if (progress->IsKilled()) {
        ClearToolpath();
        return false;
    }
    m_linkContext = nullptr;
    m_levels.clear();
    m_clNet.reset();
    progress->SetComplete();
    ClearNeedsCalculation();
    return true;
}

// The first level lies one step below the top. From 10 down to 0 with a step of 3 the count is 3
// and the levels stand at 7, 4 and 1.
void vxOpWaterline::BuildLevels(const std::shared_ptr<vx::progress>& root)
{
    m_levels.clear();
    const double top = m_bounds.GetMax().z, bottom = m_bounds.GetMin().z;
    const double step = m_stepdown.GetMM();
    // Truncated: the band under the lowest level, thinner than a step, gets no level of its own.
    // A step of 0 would ask for endless levels, a step far below the box's size for levels by the
    // billion: neither is a toolpath.
    const double count = step > 0.0 ? std::trunc((top - bottom) / step) : 0.0;
    // Written as a negation so that NaN ends here too.
    if (!(count > 0.0))
        return;
    // The cap is applied before the conversion, because a huge or infinite count does not fit an
    // integer.
    const std::size_t n = std::size_t(std::min(count, double(kMaxLevels)));
    m_levels.reserve(n);
    double z = top;
    for (std::size_t i = 0; i < n; ++i) {
        z -= step;
        level_t level;
        level.op = this;
        level.z = z;
        // 90 degrees sets no upper limit on steepness: vertical walls are kept.
        level.slopeLimit = 90.0;
        // Without a parent the level still gets a node, since CalculateLevel dereferences it
        // unchecked.
        level.progress = root ? root->AddChild() : std::make_shared<vx::progress>();
        m_levels.push_back(std::move(level));
    }
}

// Runs on a worker thread: gathers the net's crossings at the level's height, filters them, links
// them into chains and splits those into profiles. A cancelled level keeps the profiles it has so
// far.
void vxOpWaterline::CalculateLevel(level_t& level)
{
    vx::progress& node = *level.progress;
    if (node.IsKilled() || !m_linkContext || !m_clNet)
        return;
    const link_context& c = *m_linkContext;
    const double s = c.cutter.StepoverForScallop(c.tolerance);
    const double maxRadius = c.cutter.MaxRadius();

    std::vector<vx::cl_point> crossings;
    m_clNet->CollectZLevelPoints(crossings, level.z);
    vx::ResetKeepingKill(node, 4);

    // A crossing has to pass the region of the job and the operation's own one. The first is
    // tested at the point itself, the second with the origin added, as it is held in other
    // coordinates.
    const double top = m_bounds.GetMax().z;
    const bool ownRegion = m_region.HasOuter();
    std::list<vx::cl_point> points;
    for (const vx::cl_point& p : crossings) {
        const Point q = p.Position();
        if (c.region && !c.region->Contains(q))
            continue;
        if (q.z > top)
            continue;
        if (ownRegion && !m_region.Contains(q + c.origin))
            continue;
        points.push_back(p);
    }
    // Swapping with an empty vector gives the memory back now; clear would keep it for the rest of
    // the level, on every worker at once.
    std::vector<vx::cl_point>().swap(crossings);
    if (!node.Step())
        return;

    // The crossing spacing: the net's step s / sqrt(2) taken back to s, plus a hair.
    const double f = s / std::sqrt(2.0) * std::sqrt(2.0) + 1e-8;
    std::vector<MatSideTracer::Chain> chains;
    {
        MatSideTracer tracer;
        tracer.TraceChains(points, chains, kTraceRadiusFactor * f);
    }
    if (!node.Step())
        return;

    // Ends less than one crossing spacing apart belong to a loop, which is closed by repeating the
    // first point. A distance of 0 means it is closed already. Later steps recognise a loop by its
    // identical ends.
    for (auto& chain : chains) {
        if (node.IsKilled())
            return;
        if (chain.size() < 3)
            continue;
        const double d = chain.front().Position().Distance(chain.back().Position());
        if (d > 0.0 && d < f)
            chain.push_back(chain.front());
    }
    node.Step();

    for (auto& chain : chains) {
        if (node.IsKilled())
            return;
        std::vector<CPolyline> pieces;
        SplitBySlope(chain, pieces, maxRadius, level.slopeLimit);
        // Every steep stretch becomes a profile of its own. The size test is needed because a
        // chain that ends on a flat run yields an empty last piece.
        for (auto& piece : pieces)
            if (piece.Size() > 0) {
                auto profile = std::make_shared<profile_t>();
                profile->path = std::move(piece);
                level.profiles.push_back(std::move(profile));
            }
    }
    node.Step();
    node.SetComplete();
}

// Drops the flat stretches of a chain in three passes: mark flat points, take back short flat
// runs, then output the chain whole or in pieces. Changes the chain's direction, its start and the
// points' marks.
void vxOpWaterline::SplitBySlope(MatSideTracer::Chain& chain, std::vector<CPolyline>& out, double maxRadius,
                                 double slopeLimit) const
{
    if (chain.size() < 3)
        return;
    const double cosMin = std::cos(m_minAngle * kPi / 180.0);
    const double cosLimit = std::cos(slopeLimit * kPi / 180.0);
    // Both come before the marking, as they settle where the chain begins. A flat run across the
    // start of a loop is seen as two runs, one at each end.
    OrientChain(chain);
    RotateClosedStart(chain);

    std::size_t kept = 0;
    for (auto& p : chain) {
        // The value is compared with cosines. With a minimum angle of 30 degrees the bound is
        // 0.866: a value of 50000 gives 0.5, about 60 degrees, and is kept; 95000 gives 0.95,
        // about 18 degrees, and is flat.
        const double v = double(p.value) / kSlopeUnit;
        // The cosine of 90 degrees comes out as a tiny positive number, so without the margin a
        // vertical wall with value 0 would be thrown out.
        if (cosMin > v && v >= cosLimit - kSlopeMargin)
            ++kept;
        else
            p.extra = 1;
    }

    // Short flat runs between steep stretches are cut through, so a wall is not broken up by
    // every small ledge.
    for (auto it = chain.begin(); it != chain.end();) {
        while (it != chain.end() && !it->extra)
            ++it;
        if (it == chain.end())
            break;
        // The run's length is measured in XY between its first and last flat point. A lone flat
        // point has length 0 and is therefore taken back with any real cutter.
        auto runEnd = it;
        double length = 0.0;
        std::size_t count = 0;
        auto last = it;
        while (runEnd != chain.end() && runEnd->extra) {
            if (runEnd != it)
                length += last->Position().Distance2D(runEnd->Position());
            last = runEnd;
            ++runEnd;
            ++count;
        }
        // With a largest radius of 3 mm, flat runs under 9 mm are cut through, those at either end
        // of the chain included. The points count as kept from then on and raise the share tested
        // below.
        if (kBridgeFactor * maxRadius > length) {
            for (auto k = it; k != runEnd; ++k)
                k->extra = 0;
            kept += count;
        }
        if (runEnd == chain.end())
            break;
        it = runEnd;
    }

    // 80 kept points out of 100 output the chain whole, its remaining flat points included;
    // exactly 75 still split it.
    const double ratio = double(kept) / double(chain.size());
    if (ratio > kKeepShare) {
        CPolyline whole;
        whole.Reserve(chain.size());
        for (const auto& p : chain)
            whole.AddPoint(p.Position());
        out.push_back(std::move(whole));
        return;
    }
    // Each turn skips one flat run and collects the steep points up to the next.
    auto it = chain.begin();
    while (it != chain.end()) {
        while (it != chain.end() && it->extra)
            ++it;
        CPolyline piece;
        for (; it != chain.end() && !it->extra; ++it)
            piece.AddPoint(it->Position());
        out.push_back(std::move(piece));
    }
}

// Turns the chain so that the higher side lies on its right. Every inner point votes by dropping
// the cutter a little to either side, and the majority decides, so single misleading spots do not
// matter. Without a context or with fewer than three points the direction stays.
void vxOpWaterline::OrientChain(MatSideTracer::Chain& chain) const
{
    if (!m_linkContext || !m_linkContext->geometry)
        return;
    const link_context& c = *m_linkContext;
    // With the default factor of 5 and a tolerance of 0.01 the probes stand 0.05 off the line.
    const double probe = GetSideProbeFactor() * c.tolerance;
    long rightHigher = 0, leftHigher = 0;
    auto it = chain.begin();
    if (chain.size() < 3)
        return;
    Point a = it->Position();
    Point b = (++it)->Position();
    for (++it; it != chain.end(); ++it) {
        const Point next = it->Position();
        Point d1 = b - a, d2 = next - b;
        // Repeated points have no direction and an exact reversal has no mean direction; such
        // points cast no vote.
        const bool fine = d1.Normalize() && d2.Normalize();
        Point v = d1 + d2;
        if (fine && v.Normalize()) {
            // A quarter turn clockwise: travel along +x puts the right probe at -y.
            const Point offset(v.y * probe, -v.x * probe, 0.0);
            vx::cl_point right{b + offset}, left{b - offset};
            c.geometry->Drop(right, c.cutter, false);
            c.geometry->Drop(left, c.cutter, false);
            // Equal heights count for the left side.
            if (right.pos.z > left.pos.z)
                ++rightHigher;
            else
                ++leftHigher;
        }
        a = b;
        b = next;
    }
    // A tied vote leaves the chain as it was traced.
    if (leftHigher > rightHigher && chain.size() > 1)
        chain.reverse();
}

// Starts a loop at its point nearest the lower left corner of its box, so that similar loops on
// neighbouring levels begin close to each other. Open chains are left alone, since their ends are
// real.
void vxOpWaterline::RotateClosedStart(MatSideTracer::Chain& chain)
{
    if (chain.size() < 2 || !chain.front().pos.IsIdentical(chain.back().pos))
        return;
    vx::Bounds box;
    for (const auto& p : chain)
        box.Include(p.Position());
    const Point corner = box.GetMin();
    auto best = chain.begin();
    double bestDistance = best->Position().DistanceSquared2D(corner);
    for (auto it = chain.begin(); it != chain.end(); ++it) {
        const double d = it->Position().DistanceSquared2D(corner);
        // Strictly less, so the closing point, a copy of the first, can never win; pop_back below
        // would invalidate its iterator.
        if (d < bestDistance) {
            bestDistance = d;
            best = it;
        }
    }
    if (best == chain.begin())
        return;
    // The doubled end goes first and is made anew last. For A B C D A with C nearest: A B C D,
    // then C D A B, then C D A B C.
    chain.pop_back();
    chain.splice(chain.end(), chain, chain.begin(), best);
    chain.push_back(chain.front());
}

// Hangs each level's profiles under matching ones a level higher. Afterwards the levels hold only
// the heads of columns. Without depth-first order nothing is linked and every profile stays a
// head.
bool vxOpWaterline::DepthLink(const std::shared_ptr<vx::progress>& node)
{
    const double radius = m_tool->GetDiameterMM() / 2.0;
    const std::size_t n = m_levels.size();
    vx::ResetKeepingKill(*node, std::max<int64_t>(1, int64_t(n) - 1));
    const auto started = std::chrono::steady_clock::now();
    if (m_depthFirst) {
        const double simplify = kLinkSimplifyFactor * (vx::GetPathSimplifyFactor() * m_tolerance.GetMM());
        for (auto& level : m_levels)
            for (auto& profile : level.profiles) {
                // Boxes grown by the cutter radius serve as a cheap first test; without the
                // margin, pairs lying slightly apart would be dismissed before their distance is
                // measured.
                profile->bounds = BoxOf(profile->path);
                profile->bounds.InflateXY(radius);
                // The comparison uses a coarser copy because it is quadratic in the points; the
                // path to be cut keeps its detail.
                profile->simplified = profile->path;
                profile->simplified.Simplify(simplify);
            }
        // Works from the bottom up, with three levels 2 under 1 and then 1 under 0, so a profile
        // brings its finished column along. Downwards, the profiles of level 1 would be gone
        // before level 2 looked for them.
        for (std::size_t k = n >= 2 ? n - 1 : 0; k-- > 0;) {
            node->Step();
            if (node->IsKilled())
                return false;
            LinkLevels(m_levels[k + 1], m_levels[k], radius);
        }
    }
    PrintTiming("Waterline Depth Link", started);
    node->SetComplete();
    return true;
}

// Gives each upper profile at most one lower profile. Earlier upper profiles choose first, and
// what is taken is no longer on offer.
void vxOpWaterline::LinkLevels(level_t& lower, level_t& upper, double radius) const
{
    const auto started = std::chrono::steady_clock::now();
    for (auto& p : upper.profiles) {
        if (p->next)
            continue;
        const double lengthP = p->path.Length2D();
        auto best = lower.profiles.end();
        double bestScore = -1.0, bestDistance = 10.0 * radius;
        for (auto q = lower.profiles.begin(); q != lower.profiles.end(); ++q) {
            if (!(*q)->bounds.Intersects(p->bounds))
                continue;
            // Measured from the lower path to the upper one only, so a short piece under part of a
            // long contour still matches.
            const double d = StrayFrom((*q)->simplified, p->simplified, radius);
            if (!(d < radius))
                continue;
            // The smallest product of shorter length and stray wins. For an upper length of 100, a
            // candidate 80 long straying 0.5 scores 40 and one 20 long straying 1 scores 20, so
            // the second is taken.
            const double score = std::min(lengthP, (*q)->path.Length2D()) * d;
            if (bestScore < 0.0 || bestScore > score) {
                best = q;
                bestScore = score;
                bestDistance = d;
            }
        }
        if (best != lower.profiles.end() && bestDistance < radius) {
            // The link takes ownership before the entry is erased, which keeps the profile and
            // everything below it alive.
            p->next = *best;
            lower.profiles.erase(best);
        }
    }
    PrintTiming("Depth Link Layer", started);
}

// Feeds a column to the linker from the top down. Paths of fewer than two points are no pass and
// are left out, but the walk goes on below them.
void vxOpWaterline::AddProfileChain(const std::shared_ptr<profile_t>& profile, PathLinker& linker) const
{
    const double t = m_tolerance.GetMM();
    for (profile_t* p = profile.get(); p; p = p->next.get()) {
        p->path.Simplify(vx::GetPathSimplifyFactor() * t);
        if (p->path.Size() >= 2)
            linker.AddPass(p->path);
        // Thinned again once the pass is handed over; BuildStacks takes the head's path in this
        // form to compare outlines.
        p->path.Simplify(t);
    }
}

// Orders stacks by height from the top, then open before closed, then by nesting if asked, then by
// smaller area, and last by the box's lower left corner.
bool vxOpWaterline::StackLess(const std::shared_ptr<stack_t>& a, const std::shared_ptr<stack_t>& b,
                              bool containment)
{
    if (a->z > b->z)
        return true;
    if (a->z < b->z)
        return false;
    const bool aClosed = a->IsClosed(), bClosed = b->IsClosed();
    if (!aClosed && bClosed)
        return true;
    if (aClosed && !bClosed)
        return false;
    if (containment && aClosed && bClosed && a->bounds.Intersects(b->bounds)) {
        // An enclosed stack is cut before the one around it.
        if (clipper_poly2::Contains(a->area, b->area))
            return clipper_poly2::Contains(b->area, a->area);
        // Loops that do not enclose one another count as in order, so the repair passes leave them
        // where the area sort put them.
        return true;
    }
    // The sign of an area depends on the direction of the path, so sizes are compared without it.
    const double areaA = std::fabs(a->area.Area()), areaB = std::fabs(b->area.Area());
    if (areaA != areaB)
        return areaA < areaB;
    const Point minA = a->bounds.GetMin(), minB = b->bounds.GetMin();
    if (minA.x != minB.x)
        return minA.x < minB.x;
    return minA.y < minB.y;
}

// Sorts in two stages. Nesting relates only some of the pairs and is no ordering a standard sort
// may be given, so the sort runs without it and the passes after it move enclosed loops forward.
bool vxOpWaterline::OrderStacks(std::vector<std::shared_ptr<stack_t>>& stacks, vx::progress& node)
{
    for (auto& stack : stacks) {
        stack->area = clipper_poly2(stack->path);
        stack->bounds = BoxOf(stack->path);
    }
    // Stable, so that stacks that compare equal keep the order they were found in.
    std::stable_sort(stacks.begin(), stacks.end(),
                     [](const auto& a, const auto& b) { return StackLess(a, b, false); });
    const std::size_t count = stacks.size();
    // Ends when a pass moves nothing. The limit is needed because two stacks that compare false
    // both ways would change places in every pass.
    for (int pass = 0; pass < kRepairPasses; ++pass) {
        bool moved = false;
        for (std::size_t i = 0; i < count; ++i) {
            for (std::size_t j = i + 1; j < count; ++j)
                if (!StackLess(stacks[i], stacks[j], true)) {
                    // The stack found is put directly before the one it has to precede, and those
                    // between shift by one. Position j then holds a stack already tested, so the
                    // inner loop misses none.
                    auto taken = stacks[j];
                    stacks.erase(stacks.begin() + std::ptrdiff_t(j));
                    stacks.insert(stacks.begin() + std::ptrdiff_t(i), std::move(taken));
                    moved = true;
                }
            if (node.IsKilled())
                return false;
        }
        if (!moved)
            break;
    }
    return true;
}

// Makes one stack from each head left in the levels, with the moves of its whole column. On a
// cancel the list may be part-filled, and the caller discards it.
bool vxOpWaterline::BuildStacks(const std::shared_ptr<vx::progress>& node,
                                std::vector<std::shared_ptr<stack_t>>& out)
{
    vx::ResetKeepingKill(*node, std::max<int64_t>(1, int64_t(m_levels.size())));
    PathLinker linker;
    // With full retracts no two passes are joined. Otherwise a step-down of 2 mm lets the tool
    // pass between them 3 mm above the higher end.
    if (m_fullRetractsOnly)
        linker.AddLinker(std::make_shared<NoLinker>());
    else
        linker.AddLinker(
            std::make_shared<ClearanceLinker>(m_linkContext, kClearanceFactor * m_stepdown.GetMM()));
    for (std::size_t s = 0; s < m_levels.size(); ++s) {
        std::vector<std::shared_ptr<stack_t>> stacks;
        for (const auto& head : m_levels[s].profiles) {
            // One linker serves all stacks, so the passes of the previous one have to go first.
            linker.Clear();
            auto stack = std::make_shared<stack_t>();
            AddProfileChain(head, linker);
            linker.Calculate();
            linker.Output(stack->moves);
            // Read after AddProfileChain, which has simplified it. Only the head's outline and
            // height stand for the stack in the ordering; an empty head falls back to the level's
            // height.
            stack->path = head->path;
            stack->z = head->path.Size() > 0 ? head->path.Front().z : m_levels[s].z;
            stack->level = long(s);
            stacks.push_back(std::move(stack));
        }
        // Sorted within one starting level only, so a stack that begins lower always follows those
        // that begin higher.
        if (!OrderStacks(stacks, *node))
            return false;
        node->Step();
        if (node->IsKilled())
            return false;
        out.insert(out.end(), stacks.begin(), stacks.end());
    }
    return true;
}

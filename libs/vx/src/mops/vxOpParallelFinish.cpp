/*
 * Plans a raster finishing path and keeps its settings as JSON. Calculate empties the moves once,
 * then runs CalculateRaster for one direction or for both, and each raster adds to the same
 * m_moves and counters. Inside a raster the pocket paths are sampled into points, which are
 * dropped onto the geometry, refined, marked through their extra field by the top and steepness
 * tests, cut into runs of unmarked points and handed to the linker as simplified passes. The marks
 * need the refined lists and the split reads the marks, so these stages can't change places.
 */
#include "mops/vxOpParallelFinish.h"

#include "base/ArenaAllocator.h"
#include "base/serial/json_value.h"
#include "base/threads/ThreadPool.h"
#include "base/threads/progress.h"
#include "geom/polyline/Polylinef.h"
#include "machining/Tool.h"
#include "machining/TuningValues.h"
#include "machining/cl_geometry.h"
#include "mops/CombineRegions.h"
#include "mops/PathLinker.h"
#include "operations/pocket/ParallelPocket.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

const bool registeredParallelFinish = [] {
    CMachineOp::Register(vxOpParallelFinish::TypeKey(), &vxOpParallelFinish::Create);
    return true;
}();

constexpr std::size_t kArenaBlock = 16u << 20;
// Points this close under the top of the box count as lying on it.
constexpr double kTopMargin = 1e-6;
constexpr double kPi = 3.14159265358979323846;

// Any nonzero extra counts as marked. Nothing here resets the field, so the marks of the top test
// and the steepness test add up, and a point marked by either one ends a run.
bool Excluded(const vx::cl_point& p)
{
    return p.extra != 0;
}

void Exclude(vx::cl_point& p)
{
    p.extra = 1;
}

// No contact found, or the highest contact on a flagged object.
bool Uncertain(const vx::cl_point& p)
{
    return p.undropped || p.sample;
}

// The stored value is scaled by 100000: 50000 reads as 0.5. MarkSteepPoints holds the result
// against the cosine of the limit, so a smaller figure means a steeper surface, and 0.5 stands for
// 60 degrees.
double Slope(const vx::cl_point& p)
{
    return double(p.value) / 100000.0;
}

using Lists = std::vector<std::unique_ptr<vx::cl_point_list>>;

// Needed after the drop and once more after refinement, because refinement can insert points that
// stand above the top again.
void ClampToTop(vx::cl_point_list& list, double topZ)
{
    for (auto* n = list.begin(); n != list.end(); n = n->next)
        if (double(n->value->pos.z) > topZ)
            n->value->pos.z = float(topZ);
}

// Raster paths sampled at most s apart in XY; every point fresh.
Lists Sample(const cam::ParallelPocket& pocket, double s, ArenaAllocator& arena)
{
    Lists lists;
    for (std::size_t k = 0; k < pocket.GetPathCount(); ++k) {
        const auto& pts = pocket.GetPath(k).GetPoints();
        if (pts.size() < 2)
            continue;
        auto list = std::make_unique<vx::cl_point_list>();
        list->push_back(vx::AllocatePoint(arena, vx::cl_point(pts[0])));
        for (std::size_t i = 1; i < pts.size(); ++i) {
            const Point& q = pts[i - 1];
            const Point& p = pts[i];
            const double d = q.Distance2D(p);
            if (d > s) {
                // k2 inner points split the segment into k2 + 1 equal parts, so the spacing stays
                // below s. With d = 2.5 and s = 1, k2 is 2 and the points fall at 1/3 and 2/3,
                // about 0.83 apart. The end point is added after the loop.
                const long k2 = long(std::floor(d / s));
                for (long j = 0; j < k2; ++j)
                    list->push_back(
                        vx::AllocatePoint(arena, vx::cl_point(q + (p - q) * (double(j + 1) / (k2 + 1)))));
            }
            list->push_back(vx::AllocatePoint(arena, vx::cl_point(p)));
        }
        lists.push_back(std::move(list));
    }
    return lists;
}

} // namespace

vxOpParallelFinish::vxOpParallelFinish() : CMachineOp3D(CTool::MakeDefault102()) {}

vxOpParallelFinish::~vxOpParallelFinish() = default;

std::shared_ptr<CMachineOp> vxOpParallelFinish::Create()
{
    return std::make_shared<vxOpParallelFinish>();
}

bool vxOpParallelFinish::Output(COutput& out, std::shared_ptr<vx::progress> progress)
{
    return OutputMoves(out, std::move(progress), m_moves, "Parallel Finish", L"Finish Pass");
}

std::shared_ptr<CMachineOp> vxOpParallelFinish::Clone() const
{
    // The copy constructor is private, which rules out make_shared here. It copies the calculated
    // results as well, so the toolpath is cleared afterwards.
    std::shared_ptr<vxOpParallelFinish> copy(new vxOpParallelFinish(*this));
    copy->ClearToolpath();
    return copy;
}

vx::json_value vxOpParallelFinish::WriteJson() const
{
    vx::json_value out = vx::json_value::MakeObject();
    WriteCommonJson(out);
    out["stepover"].SetDouble(m_stepover.GetMM());
    out["maxAngle"].SetDouble(m_maxAngle);
    out["dontMachineTop"].SetBool(m_dontMachineTop);
    out["limitSurfaceAngle"].SetBool(m_limitSurfaceAngle);
    out["direction"].SetInt64(m_direction == 1 || m_direction == 2 ? m_direction : 0);
    return out;
}

bool vxOpParallelFinish::ReadJson(const vx::json_value& in)
{
    double number = 0.0;
    // A tolerance of 0 would refine without end.
    if (in.Get("tolerance").GetDouble(number, true))
        m_tolerance = ClampTolerance(Dimension::FromMM(number));
    if (in.Get("stepover").GetDouble(number, true))
        m_stepover = Dimension::FromMM(number);
    if (in.Get("feedrate").GetDouble(number, true))
        m_feedrate = Dimension::FromMM(number);
    if (in.Get("plungerate").GetDouble(number, true))
        m_plungeRate = Dimension::FromMM(number);
    std::int64_t rpm = 0;
    if (in.Get("rpm").GetInt64(rpm, true))
        m_spindleSpeed = long(rpm);
    // A negative angle is the "no limit" the operation starts with; read as 0 it would keep only
    // level ground.
    if (in.Get("maxAngle").GetDouble(number, true) && !std::isnan(number))
        m_maxAngle = number < 0.0 ? -1.0 : std::min(number, 90.0);
    bool flag = false;
    if (in.Get("enabled").GetBool(flag))
        m_enabled = flag;
    if (in.Get("dontMachineTop").GetBool(flag))
        m_dontMachineTop = flag;
    if (in.Get("limitSurfaceAngle").GetBool(flag))
        m_limitSurfaceAngle = flag;
    ReadIdentityJson(in);
    // A missing or unreadable tool keeps the one the operation has.
    if (auto tool = ReadToolJson(in))
        m_tool = tool;
    std::int64_t direction = 0;
    if (in.Get("direction").GetInt64(direction, true))
        m_direction = direction == 1 || direction == 2 ? int(direction) : 0;
    return true;
}

bool vxOpParallelFinish::Calculate(std::shared_ptr<vx::cl_geometry> geometry, std::shared_ptr<vx::cl_net>,
                                   vx::Bounds box, const MachineRegion::Polylines& region, Point origin,
                                   std::shared_ptr<vx::progress> progress)
{
    const auto started = std::chrono::steady_clock::now();
    if (!progress)
        progress = std::make_shared<vx::progress>();
    // The mark is set before any work and cleared only after a run that was not killed, so an
    // interrupted calculation still counts as due.
    MarkForCalculation();
    m_moves.clear();
    m_bounds = box;
    m_rasterPaths = m_rasterPoints = 0;

    bool walls = false;
    if (m_limitSurfaceAngle && m_tool && geometry) {
        geometry->AddVerticalWalls(std::make_shared<vx::progress>(), 0.1 * m_tool->GetDiameterMM());
        walls = true;
    }
    if (m_direction == 0 || m_direction == 1) {
        CalculateRaster(geometry, box, region, origin, m_direction == 0, progress);
    } else {
        progress->SetChildCount(2);
        CalculateRaster(geometry, box, region, origin, true, progress->GetChild(int64_t(0)));
        if (!progress->IsKilled())
            CalculateRaster(geometry, box, region, origin, false, progress->GetChild(int64_t(1)));
    }
    const bool result = !progress->IsKilled();

    // Without walls the geometry is as it was: no rebuild of its cells.
    if (walls)
        geometry->Finalize();
    if (result)
        ClearNeedsCalculation();
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started)
            .count();
    std::printf("%s: %.4f seconds\n", "Parallel Finish", double(micros) / 1e6);
    return result;
}

bool vxOpParallelFinish::CalculateRaster(const std::shared_ptr<vx::cl_geometry>& geometry,
                                         const vx::Bounds& box, const MachineRegion::Polylines& jobRegion,
                                         const Point& origin, bool alongX,
                                         const std::shared_ptr<vx::progress>& progress)
{
    if (!m_tool || !geometry)
        return false;
    const double t = m_tolerance.GetMM();
    const double w = m_stepover.GetMM();
    // Holds the points of this raster. The runs keep plain pointers to them even after the lists
    // are cleared, so no such pointer may leave this method.
    ArenaAllocator arena(kArenaBlock);
    const double floorZ = box.GetMin().z;
    const double topZ = box.GetMax().z;
    const vx::drop_cutter cutter = m_tool->ToDropCutter(Dimension::MM, 0.0);
    const double s = cutter.StepoverForScallop(t);
    // The refinement leaves no XY gap above a fifth of the sample step.
    const double refineGap = s / vx::GetResolutionDivisor();

    progress->SetChildCount(4);
    const auto regionNode = progress->GetChild(std::size_t(0), L"Calculating Region");
    const auto projecting = progress->GetChild(std::size_t(1), L"Projecting Toolpaths");
    const auto refining = progress->GetChild(std::size_t(2), L"Refining Toolpaths");
    const auto linking = progress->GetChild(std::size_t(3), L"Linking Toolpaths");

    // m_region is offset by origin from jobRegion, so a copy is shifted back: with an origin at X
    // 100, a point at X 110 becomes X 10. m_region stays untouched, and a second raster can shift
    // it afresh.
    MachineRegion::Polylines own = m_region;
    own.Translate(Point(-origin.x, -origin.y, -origin.z));
    std::vector<CPolyline> outer, holes;
    CombineRegions(jobRegion, own, outer, holes, regionNode);

    cam::ParallelPocket pocket;
    std::vector<CPolylinef> linkOuter, linkHoles;
    // Fewer than three points enclose no area. Such contours are left out of the pocket and the
    // link region alike, so both work with the same boundary.
    for (const CPolyline& o : outer)
        if (o.Size() > 2) {
            pocket.AddPath(o, false);
            linkOuter.emplace_back(o);
        }
    for (const CPolyline& h : holes)
        if (h.Size() > 2) {
            pocket.AddPath(h, true);
            linkHoles.emplace_back(h);
        }
    pocket.Calculate(alongX, nullptr, false, w);
    Lists lists = Sample(pocket, s, arena);
    regionNode->SetComplete();

    // One pool for the whole raster. With many paths each worker takes whole paths; with few (the
    // raster of one region is a single path) the paths go one by one and each spreads over the
    // pool. The points are the same either way.
    vx::ThreadPool pool(m_threads > 0 ? m_threads
                                      : vx::ThreadPool::WorkerCountFor(std::thread::hardware_concurrency()));
    const int n = int(lists.size());
    auto forEachList = [&](const std::function<void(int)>& body) {
        // With 8 workers, 32 paths are shared out and 31 are walked one by one. Either way the
        // kill is looked at before each path, so a stage can end with some lists untouched; hence
        // the test for a kill after each stage.
        if (n >= 4 * pool.GetWorkerCount()) {
            vx::parallel_for(
                pool, n,
                [&](int begin, int end) {
                    for (int i = begin; i < end && !progress->IsKilled(); ++i)
                        body(i);
                },
                1);
        } else {
            for (int i = 0; i < n && !progress->IsKilled(); ++i)
                body(i);
        }
    };
    projecting->SetChildCount(n);
    forEachList([&](int i) {
        geometry->DropPath(*lists[i], cutter, floorZ, projecting->GetChild(int64_t(i)), &pool);
        ClampToTop(*lists[i], topZ);
    });
    if (progress->IsKilled())
        return false;

    const double topMark = topZ - kTopMargin;
    refining->SetChildCount(n);
    forEachList([&](int i) {
        vx::cl_point_list& list = *lists[i];
        // Refinement can add points, so the clamp and both marking tests come after it and see the
        // complete list. The top test relies on the clamp, which has already brought higher points
        // down.
        geometry->RefinePath(arena, list, refineGap, cutter, floorZ, refining->GetChild(int64_t(i)), &pool);
        ClampToTop(list, topZ);
        if (m_dontMachineTop)
            for (auto* p = list.begin(); p != list.end(); p = p->next)
                if (double(p->value->pos.z) >= topMark)
                    Exclude(*p->value);
        MarkSteepPoints(list);
    });
    if (progress->IsKilled())
        return false;

    std::vector<std::vector<vx::cl_point*>> runs;
    m_rasterPaths += lists.size();
    for (const auto& list : lists) {
        m_rasterPoints += list->size();
        SplitIntoRuns(runs, *list, s);
    }
    lists.clear();

    const MachineRegion::Polylines combined(linkOuter, linkHoles);
    link_context context;
    context.geometry = geometry;
    context.region = &combined;
    context.origin = origin;
    context.tolerance = 0.01;
    context.floorZ = floorZ;
    context.topZ = topZ;
    context.simplifyTolerance = vx::GetPathSimplifyFactor() * t;
    context.cutter = cutter;
    context.refineTolerance = refineGap;
    context.step = s;
    context.pool = &pool;
    PathLinker linker;
    // The two distances swap with the raster direction: the first is five times the second for
    // lines along X, and the reverse for lines along Y. With w = 2 that is about 10 and 2. The
    // tiny surplus puts j just above one step-over.
    const double j = w + 2e-8;
    linker.AddLinker(alongX ? std::make_shared<ParallelPathLinker>(&context, 5 * j, j)
                            : std::make_shared<ParallelPathLinker>(&context, j, 5 * j));
    linker.AddLinker(std::make_shared<ClearanceLinker>(&context, w));

    vx::ResetKeepingKill(*linking, int64_t(3 * runs.size()));
    for (auto& run : runs) {
        CPolyline pass;
        pass.Reserve(run.size());
        for (const vx::cl_point* p : run)
            pass.AddPoint(p->Position());
        std::vector<vx::cl_point*>().swap(run);
        linking->Step();
        pass.Simplify(vx::GetPathSimplifyFactor() * t);
        linking->Step();
        linker.AddPass(pass);
        if (!linking->Step())
            return false;
    }
    linking->SetComplete();
    if (progress->IsKilled())
        return false;
    // Nothing of this raster reaches m_moves before this point, so a kill further up leaves only
    // the moves of an earlier raster.
    linker.Calculate();
    linker.Output(m_moves);
    return true;
}

// Two tests work together: the slope stored with the contact catches steep surfaces, and the
// direction of travel catches steep climbs between neighbouring points. The range test is phrased
// so that a NaN angle also means no limit.
void vxOpParallelFinish::MarkSteepPoints(vx::cl_point_list& list) const
{
    if (!m_limitSurfaceAngle || !(m_maxAngle >= 0.0 && m_maxAngle < 90.0) || list.empty())
        return;
    // The slope is compared with the cosine, the climb with the sine. At 30 degrees cosA is 0.866
    // and sinA 0.5: a point with slope 0.8 is marked, and so is one reached by rising 0.6 over a
    // distance of 1.
    const double a = m_maxAngle * kPi / 180.0;
    const double sinA = std::sin(a), cosA = std::cos(a);
    auto* first = list.begin();
    if (Uncertain(*first->value) || cosA > Slope(*first->value))
        Exclude(*first->value);
    for (auto* n = first->next; n != list.end(); n = n->next) {
        vx::cl_point& p = *n->value;
        if (Uncertain(p) || cosA > Slope(p)) {
            Exclude(p);
            continue;
        }
        // The climb is measured from the previous point in the list, marked or not, and a fall
        // counts like a rise. Points closer than 1e-8 give no usable direction, so the slope alone
        // decides there.
        const Point d = p.Position() - n->prev->value->Position();
        const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (length > 1e-8 && std::fabs(d.z) / length > sinA)
            Exclude(p);
    }
    // The first point has no predecessor and takes its climb from the segment to the second. h /
    // length is the cosine of that climb: h = 3 and dz = 4 give 0.6, which is marked under a limit
    // of 45 degrees (0.707).
    if (list.size() >= 2) {
        const Point p0 = first->value->Position(), p1 = first->next->value->Position();
        const double h = p0.Distance2D(p1), dz = std::fabs(p1.z - p0.z);
        const double length = std::sqrt(h * h + dz * dz);
        if (length > 0.0 && cosA > h / length)
            Exclude(*first->value);
    }
}

// Walks the list once, in turn skipping marked points and collecting unmarked ones.
// CalculateRaster passes the same runs for all its lists, so a list that begins with marked points
// can continue the last run of an earlier list, while the first run of a list that begins unmarked
// cannot.
void vxOpParallelFinish::SplitIntoRuns(std::vector<std::vector<vx::cl_point*>>& runs,
                                       const vx::cl_point_list& list, double s)
{
    auto* n = list.begin();
    while (true) {
        bool afterMark = false;
        while (n != list.end() && Excluded(*n->value)) {
            afterMark = true;
            n = n->next;
        }
        if (n == list.end())
            return;
        std::vector<vx::cl_point*> run;
        for (; n != list.end() && !Excluded(*n->value); n = n->next)
            run.push_back(n->value);
        const bool joins = afterMark && run.size() >= 4 && !runs.empty() &&
                           runs.back().back()->Position().Distance2D(run.front()->Position()) < s;
        double length = 0.0;
        for (std::size_t i = 1; i < run.size(); ++i)
            length += run[i - 1]->Position().Distance(run[i]->Position());
        // Short pieces are dropped even when they would join. With s = 1, five points over a
        // length of 3 are kept, and extend the last run if the gap after a mark is 0.8; over a
        // length of 2 they are dropped.
        if (run.size() >= 3 && length > 2 * s) {
            if (joins)
                runs.back().insert(runs.back().end(), run.begin(), run.end());
            else
                runs.push_back(std::move(run));
        }
        if (n == list.end())
            return;
    }
}

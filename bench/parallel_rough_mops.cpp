// The framework's parallel rough (vxOpRough) with a 6 mm end mill, tolerance 0.05, step-over 2.5,
// step-down 2, flat levels, on the radius-20 hemisphere mesh of the drop-cutter benchmark (top 20)
// and on the 1000 x 1000-cell relief of rough3d.cpp (0.1 mm nodes, vertices only, top 10).
// BM_NetMops: the net the operation builds, its points and drops per second on the pool (8
// threads here). BM_RoughMops: the whole calculation. BM_LevelsMops: the same with the net kept
// from a first run, i.e. the levels alone (divide by the level count for one level). BM_CombineMops: the
// pocket combination of one level of the relief. BM_Rough3DBaseline: cam::ParallelRough3D on the same relief
// (its own drop target over the same heights), in the same run.
#include "base/dimension.h"
#include "base/threads/progress.h"
#include "geom/IndexedPolygonObject.h"
#include "machining/MachineRegion.h"
#include "machining/Tool.h"
#include "machining/TuningValues.h"
#include "machining/clNet.h"
#include "machining/cl_geometry.h"
#include "machining/polygon_geometry.h"
#include "mops/heightmap_geometry.h"
#include "mops/vxOpRough.h"
#include "operations/ParallelRough3D.h"
#include "operations/RoughLevel.h"
#include "operations/pocket/pocketsort.h"
#include "poly/areamodel.h"
#include "relief/ArtDropCutterTarget.h"

#include "support/hemisphere_mesh.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <memory>

namespace {

constexpr int kCells = 1000;
constexpr double kCell = 0.1;
constexpr double kTolerance = 0.05;
constexpr double kStepdown = 2.0, kStepover = 2.5;

double ReliefHeight(long x, long y)
{
    return 5.0 + 2.5 * std::sin(x * kCell / 9.0) * std::cos(y * kCell / 7.0) +
           0.5 * std::sin(x * kCell / 2.3 + y * kCell / 3.1);
}

std::shared_ptr<CTool> EndMill()
{
    return CTool::MakeFlatMM(1, 2, 6.0, 25.0, 6.0, 50.0);
}

// The box bounds the space handed to the calculation, and the region is the outline to be
// machined. They are separate because the box can reach past the region, as it does for the
// relief.
struct Surface
{
    std::shared_ptr<vx::cl_geometry> geometry;
    vx::Bounds box;
    MachineRegion::Polylines region;
};

MachineRegion::Polylines Square(double lo, double hi)
{
    const float a = float(lo), b = float(hi);
    return MachineRegion::Polylines({CPolylinef({a, a, 0}, {b, a, 0}, {b, b, 0}, {a, b, 0})});
}

const Surface& Dome()
{
    static const Surface s = [] {
        std::vector<Point> v;
        std::vector<CFace> faces;
        benchsupport::AddHemisphere(v, faces);
        polygon_geometry g;
        g.AddMesh(
            std::shared_ptr<vxIndexedPolygonObject>(vxIndexedPolygonObject::FromTriangles(faces, false)));
        Surface out;
        out.geometry = g.BuildCLGeometry(std::make_shared<vx::progress>(), 6.0, 0.1, 0.0025);
        // The radius of 20 plus the cutter's diameter of 6 gives 26, so there is room for the tool
        // all round the foot. Here the region fills the whole box in x and y.
        out.box = vx::Bounds(Point(-26, -26, 0), Point(26, 26, 20));
        out.region = Square(-26, 26);
        return out;
    }();
    return s;
}

const Surface& Relief()
{
    static const Surface s = [] {
        // 1000 cells need 1001 nodes a side, which makes the relief span exactly 100 mm.
        constexpr long n = kCells + 1;
        heightmap_geometry grid(n, n, Point(0, 0, 0), kCell, kCell);
        for (long r = 0; r < n; ++r)
            for (long c = 0; c < n; ++c)
                grid.SetHeight(c, r, float(ReliefHeight(c, r)));
        grid.SetSmallestCutterRadius(3.0);
        Surface out;
        out.geometry = grid.BuildCLGeometry(std::make_shared<vx::progress>(), 6.0, 0.1, 1e-6);
        // The box of rough3d.cpp: the square widened by the cutter's diameter, 0 to the top 10.
        out.box = vx::Bounds(Point(-6, -6, 0), Point(kCells * kCell + 6, kCells * kCell + 6, 10));
        // The region stays at 0 to 100 although the box runs from -6 to 106.
        out.region = Square(0, kCells * kCell);
        return out;
    }();
    return s;
}

const Surface& Pick(int which)
{
    return which == 0 ? Dome() : Relief();
}

// Returns a newly configured operation on every call, so no iteration inherits moves from an
// earlier one.
std::shared_ptr<vxOpRough> Rough()
{
    auto op = std::make_shared<vxOpRough>();
    op->SetTool(EndMill());
    op->SetTolerance(Dimension::FromMM(kTolerance));
    op->SetStepdown(Dimension::FromMM(kStepdown));
    op->SetStepover(Dimension::FromMM(kStepover));
    op->SetStockToLeave(Dimension::FromMM(0.0));
    op->SetConformal(false);
    return op;
}

// Wraps another drop target and counts the calls, passing the point, the cutter and the result
// through unchanged. That lets the net be built on the real geometry while the number of drops is
// observed.
class CountingTarget : public cam::DropCutterTarget
{
public:
    explicit CountingTarget(std::shared_ptr<cam::DropCutterTarget> inner) : m_inner(std::move(inner)) {}
    bool Drop(vx::cl_point& p, const vx::drop_cutter& cutter, bool skipMarked) const override
    {
        // Drop is const and can be called from several threads at once, hence the mutable atomic.
        // Relaxed order is enough, since the counter guards no other data and is read after the
        // build has returned.
        m_drops.fetch_add(1, std::memory_order_relaxed);
        return m_inner->Drop(p, cutter, skipMarked);
    }
    mutable std::atomic<long long> m_drops{0};

private:
    std::shared_ptr<cam::DropCutterTarget> m_inner;
};

// The net exactly as the operation builds it.
std::shared_ptr<vx::cl_net> BuildNet(std::shared_ptr<cam::DropCutterTarget> target, const vx::Bounds& box)
{
    const double t = kTolerance, divisor = vx::GetResolutionDivisor();
    const vx::drop_cutter cutter = EndMill()->ToDropCutter(Dimension::MM, 0.0);
    // Dividing the scallop step-over by the square root of 2 makes the diagonal of a square net
    // cell equal to that step-over, so the widest gap in a cell still meets it. The lower limit
    // keeps the spacing at no less than twice the finer distance passed next: with t at 0.05 these
    // are 0.1 and 0.05, each over the divisor.
    const double spacing = std::max(2.0 * t / divisor, cutter.StepoverForScallop(t) / std::sqrt(2.0));
    auto net = std::make_shared<vx::cl_net>(0.001);
    net->Build(std::move(target), box, spacing, t / divisor, cutter, box.GetMin().z, t,
               std::make_shared<vx::progress>());
    return net;
}

void BM_NetMops(benchmark::State& state)
{
    const Surface& s = Pick(int(state.range(0)));
    const auto counting = std::make_shared<CountingTarget>(s.geometry);
    long long drops = 0, points = 0;
    for (auto _ : state) {
        // Zeroed for each build, then added to the running total. The drops are summed because
        // they are reported as a rate, while the points describe the last net.
        counting->m_drops = 0;
        const auto net = BuildNet(counting, s.box);
        drops += counting->m_drops;
        points = 0;
        // Rows and columns are stored separately, so the total covers the points of both
        // directions.
        for (const auto& line : net->rows)
            points += (long long)line.size();
        for (const auto& line : net->columns)
            points += (long long)line.size();
    }
    state.counters["net_points"] = double(points);
    state.counters["drops_per_s"] = benchmark::Counter(double(drops), benchmark::Counter::kIsRate);
}

void BM_RoughMops(benchmark::State& state)
{
    const Surface& s = Pick(int(state.range(0)));
    std::size_t moves = 0;
    for (auto _ : state) {
        // Creating the operation is inside the timing. The null second argument means no kept net
        // is supplied, in contrast to BM_LevelsMops.
        auto op = Rough();
        benchmark::DoNotOptimize(op->Calculate(s.geometry, nullptr, s.box, s.region, Point(), nullptr));
        moves = op->GetMoves().size();
    }
    state.counters["moves"] = double(moves);
}

void BM_LevelsMops(benchmark::State& state)
{
    const Surface& s = Pick(int(state.range(0)));
    auto net = std::make_shared<vx::cl_net>(0.001);
    // This untimed run fills the net that the loop then passes in again. It has to use the same
    // geometry, box and settings as the timed runs, and without it the first timed run would
    // include building the net.
    Rough()->Calculate(s.geometry, net, s.box, s.region, Point(), nullptr);
    std::size_t levels = 0;
    for (auto _ : state) {
        auto op = Rough();
        // The progress object is supplied here so that the level count can be read from it
        // afterwards: the count is the number of children under its child 1. A change in how the
        // operation divides its progress would therefore alter this counter.
        auto progress = std::make_shared<vx::progress>();
        benchmark::DoNotOptimize(op->Calculate(s.geometry, net, s.box, s.region, Point(), progress));
        levels = progress->GetChild(int64_t(1))->GetChildCount();
    }
    state.counters["levels"] = double(levels);
    // The inverted rate is time / (value * iterations). With the value at levels / 1000 the result
    // is milliseconds per level: 5 levels in 0.4 s give 0.4 / 0.005 = 80.
    state.counters["ms_per_level"] = benchmark::Counter(
        double(levels) * 1e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Everything up to the loop prepares the two pocket trees once, so the timing covers the
// combination alone.
void BM_CombineMops(benchmark::State& state)
{
    const Surface& s = Relief();
    static const auto net = BuildNet(s.geometry, s.box);
    // Lies inside the relief's height range of 2 to 8, so the level cuts through the hills and
    // leaves real outlines to combine.
    const double z = 6.0;
    vx::area_model model;
    net->VisitRows(model, z);
    model.Finish();
    std::vector<CPolyline> holes, outers;
    // Holes come first here, but outers come first in the two calls that follow. Both lists have
    // the same type, so swapping them would compile without complaint.
    model.ExtractBoundaries(holes, outers);
    cam::KeepClearOfSampling(outers, holes, kTolerance);
    pocket_sort::pocket_tree allowed, wanted;
    pocket_sort::BuildPocketTree(allowed, outers, holes, std::make_shared<vx::progress>());
    // The region is a single square, so its first outer line is the whole of it, and the list of
    // holes is empty.
    std::vector<CPolyline> regionOuter{CPolyline(s.region.outer[0])}, none;
    pocket_sort::BuildPocketTree(wanted, regionOuter, none, std::make_shared<vx::progress>());
    std::int64_t pockets = 0;
    for (auto _ : state) {
        // A fresh result tree per iteration keeps one combination from adding to another, while
        // both input trees are reused.
        pocket_sort::pocket_tree combined;
        pockets = pocket_sort::CombineTrees(wanted, allowed, combined, std::make_shared<vx::progress>());
    }
    state.counters["pockets"] = double(pockets);
}

void BM_Rough3DBaseline(benchmark::State& state)
{
    // Built once and before the timed loop, so filling the relief is not measured.
    static const auto target = [] {
        auto g = std::make_shared<art::relief>();
        // Holds 1000 values a side, where Relief() sets 1001 nodes, so the loops here end at index
        // 999.
        g->allocate(kCells, kCells);
        for (std::int64_t y = 0; y < kCells; ++y)
            for (std::int64_t x = 0; x < kCells; ++x)
                g->Setf(x, y, float(ReliefHeight(long(x), long(y))));
        return std::make_shared<art::ArtDropCutterTarget>(g, kCell, 0.0, 0.0);
    }();
    const double side = kCells * kCell;
    CPolyline2d square;
    // The fifth point repeats the first to close the outline.
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {side, 0.0}, {side, side}, {0.0, side}, {0.0, 0.0}})
        square.AddPoint(Point2d(x, y));
    std::size_t paths = 0;
    for (auto _ : state) {
        // The limits 0 and 10 match the bottom and top of the box in Relief(). Construction and
        // setup are repeated in each iteration and are part of the time.
        auto rough = std::make_shared<cam::ParallelRough3D>(std::vector<CPolyline2d>{square}, 0.0, 10.0);
        rough->stepover = kStepover;
        rough->tolerance = kTolerance;
        rough->stepdown = kStepdown;
        rough->tool = EndMill();
        benchmark::DoNotOptimize(rough->Calculate(target));
        paths = rough->paths.size();
    }
    state.counters["paths"] = double(paths);
}

} // namespace

// Argument 0 is the hemisphere and 1 the relief. Wall time is used because work on pool threads
// would not appear in the calling thread's CPU time.
BENCHMARK(BM_NetMops)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_RoughMops)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_LevelsMops)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
// Takes no argument, since the combination is measured on the relief alone.
BENCHMARK(BM_CombineMops)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Rough3DBaseline)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The waterline finish (vxOpWaterline) with a 6 mm ball and a 0.01 mm tolerance on the radius-20
// hemisphere mesh of the drop-cutter benchmark:
// - BM_WaterlineLevel: one level (z = 5) at 1k, 10k and 50k crossings. The net there is sparse: each
//   row and column holds only the cutter locations, dropped on the mesh, on either side of the
//   level's contour, spaced so that the level has that many crossings; a full net that fine would
//   hold up to 300 million points.
// - BM_Tracer: the level's crossings traced by MatSideTracer and, in the same run, by the plain
//   transcription that scans the whole pool per step (ratio and whether the chains are the same).
// - BM_StackOrder: one level's stack ordering with 10, 100 and 500 stacks.
// - BM_NetBuild: the waterline's own net over the hemisphere: dropped points per second on the
//   machine's threads.
#include "base/threads/progress.h"
#include "geom/IndexedPolygonObject.h"
#include "machining/DropCutterTarget.h"
#include "machining/MachineRegion.h"
#include "machining/Tool.h"
#include "machining/clNet.h"
#include "machining/cl_geometry.h"
#include "machining/polygon_geometry.h"
#include "mat_side_tracer_reference.h"
#include "mops/PathLinker.h"
#include "mops/vxOpWaterline.h"

#include "support/hemisphere_mesh.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <ctime>
#include <list>
#include <map>
#include <memory>
#include <random>
#include <thread>

namespace {

constexpr double kTolerance = 0.01;
constexpr double kLevel = 5.0;

const std::shared_ptr<vx::cl_geometry>& Dome()
{
    static const std::shared_ptr<vx::cl_geometry> geometry = [] {
        std::vector<Point> v;
        std::vector<CFace> faces;
        benchsupport::AddHemisphere(v, faces);
        polygon_geometry g;
        g.AddMesh(
            std::shared_ptr<vxIndexedPolygonObject>(vxIndexedPolygonObject::FromTriangles(faces, false)));
        const vx::drop_cutter ball(3, 3, 3, 20, 3, 0);
        return g.BuildCLGeometry(std::make_shared<vx::progress>(), 6.0, ball.StepoverForScallop(0.0025) / 3,
                                 0.0025);
    }();
    return geometry;
}

std::shared_ptr<CTool> Ball()
{
    return CTool::MakeBallMM(1, 2, 6.0, 20, 6.0, 50);
}

vx::drop_cutter Cutter()
{
    return Ball()->ToDropCutter(Dimension::MM, 0.0);
}

const vx::Bounds& Box()
{
    static const vx::Bounds box(Point(-30, -30, 0), Point(30, 30, 20));
    return box;
}

const MachineRegion::Polylines& Square()
{
    static const MachineRegion::Polylines region(
        {CPolylinef({-30.f, -30.f, 0.f}, {30.f, -30.f, 0.f}, {30.f, 30.f, 0.f}, {-30.f, 30.f, 0.f})});
    return region;
}

// A net holding, per row and column, the drops on either side of the contour at kLevel, so that
// the level has about `crossings` of them.
std::shared_ptr<vx::cl_net> SparseNet(int crossings)
{
    static std::map<int, std::shared_ptr<vx::cl_net>> made;
    auto& net = made[crossings];
    if (net)
        return net;
    net = std::make_shared<vx::cl_net>(kTolerance);
    // The ball's centre stays 23 from the sphere's: the tip is at kLevel on this radius.
    const double rc = std::sqrt(23.0 * 23.0 - (kLevel + 3.0) * (kLevel + 3.0));
    const double h = 8.0 * rc / crossings;
    const vx::drop_cutter cutter = Cutter();
    const auto& geometry = Dome();
    auto line = [&](double across, bool isRow) {
        std::vector<vx::cl_point> points;
        const double c = std::sqrt(std::max(0.0, rc * rc - across * across));
        for (double along : {-c - h / 2, -c + h / 2, c - h / 2, c + h / 2}) {
            vx::cl_point p{isRow ? Point(along, across, 0.0) : Point(across, along, 0.0)};
            geometry->Drop(p, cutter, false);
            p.inNet = 1;
            points.push_back(p);
        }
        return points;
    };
    for (double y = -rc + h / 2; y < rc; y += h) {
        net->rows.push_back(line(y, true));
        net->columns.push_back(line(y, false));
    }
    return net;
}

struct LevelSetup
{
    link_context context;
    vxOpWaterline op;
};

std::unique_ptr<LevelSetup> Setup(int crossings)
{
    auto s = std::make_unique<LevelSetup>();
    s->op.SetTool(Ball());
    s->op.SetTolerance(Dimension::FromMM(kTolerance));
    s->context.geometry = Dome();
    s->context.region = &Square();
    s->context.tolerance = kTolerance;
    s->context.floorZ = 0;
    s->context.topZ = 20;
    s->context.cutter = Cutter();
    s->op.SetLinkContext(&s->context, Box(), SparseNet(crossings));
    return s;
}

// args: crossings.
void BM_WaterlineLevel(benchmark::State& state)
{
    auto setup = Setup(int(state.range(0)));
    std::vector<vx::cl_point> crossings;
    SparseNet(int(state.range(0)))->CollectZLevelPoints(crossings, kLevel);
    vxOpWaterline::level_t level;
    for (auto _ : state) {
        level = vxOpWaterline::level_t();
        level.op = &setup->op;
        level.z = kLevel;
        level.progress = std::make_shared<vx::progress>();
        setup->op.CalculateLevel(level);
    }
    std::size_t points = 0;
    for (const auto& p : level.profiles)
        points += p->path.Size();
    state.counters["crossings"] = double(crossings.size());
    state.counters["profiles"] = double(level.profiles.size());
    state.counters["profile_points"] = double(points);
}
BENCHMARK(BM_WaterlineLevel)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);

// args: crossings. Both tracers run three times on the same pool in the same process; on a shared
// machine the ratio is of the fastest runs in thread CPU time, which other processes do not
// stretch.
void BM_Tracer(benchmark::State& state)
{
    std::vector<vx::cl_point> crossings;
    SparseNet(int(state.range(0)))->CollectZLevelPoints(crossings, kLevel);
    const std::list<vx::cl_point> pool(crossings.begin(), crossings.end());
    const double s = Cutter().StepoverForScallop(kTolerance);
    const double radius = 1.1 * (s + 1e-8);
    std::vector<MatSideTracer::Chain> chains, plainChains;
    double indexed = 1e30, scan = 1e30;
    auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    };
    for (auto _ : state) {
        for (int k = 0; k < 3; ++k) {
            std::list<vx::cl_point> copy = pool;
            chains.clear();
            double start = now();
            MatSideTracer tracer;
            tracer.TraceChains(copy, chains, radius);
            indexed = std::min(indexed, now() - start);

            copy = pool;
            plainChains.clear();
            start = now();
            reference::MatSideTracer plain;
            plain.TraceChains(copy, plainChains, radius);
            scan = std::min(scan, now() - start);
        }
    }
    bool same = chains.size() == plainChains.size();
    for (std::size_t i = 0; same && i < chains.size(); ++i)
        same =
            chains[i].size() == plainChains[i].size() &&
            std::equal(chains[i].begin(), chains[i].end(), plainChains[i].begin(),
                       [](const vx::cl_point& a, const vx::cl_point& b) { return a.pos.IsIdentical(b.pos); });
    state.counters["crossings"] = double(crossings.size());
    state.counters["chains"] = double(chains.size());
    state.counters["indexed_ms"] = indexed * 1e3;
    state.counters["plain_ms"] = scan * 1e3;
    state.counters["ratio"] = scan / indexed;
    state.counters["same_as_plain"] = same ? 1 : 0;
}
BENCHMARK(BM_Tracer)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);

// args: stacks. Closed squares scattered over 200 x 200 mm, every fifth inside the one before.
void BM_StackOrder(benchmark::State& state)
{
    const int n = int(state.range(0));
    std::mt19937_64 rng(99 + n);
    std::uniform_real_distribution<double> where(0, 200), size(2, 10);
    std::vector<std::shared_ptr<vxOpWaterline::stack_t>> made;
    double x = 0, y = 0, a = 0;
    for (int i = 0; i < n; ++i) {
        if (i % 5 == 4) {
            x += a / 4;
            y += a / 4;
            a /= 2;
        } else {
            x = where(rng);
            y = where(rng);
            a = size(rng);
        }
        auto s = std::make_shared<vxOpWaterline::stack_t>();
        for (const Point& p :
             {Point(x, y, 5), Point(x + a, y, 5), Point(x + a, y + a, 5), Point(x, y + a, 5), Point(x, y, 5)})
            s->path.AddPoint(p);
        s->z = 5;
        made.push_back(s);
    }
    vx::progress node;
    for (auto _ : state) {
        auto stacks = made;
        vxOpWaterline::OrderStacks(stacks, node);
        benchmark::DoNotOptimize(stacks.data());
    }
}
BENCHMARK(BM_StackOrder)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

// Counts the single drops the net's rows, columns and refinement make on the mesh.
class CountingTarget : public cam::DropCutterTarget
{
public:
    bool Drop(vx::cl_point& p, const vx::drop_cutter& cutter, bool skipMarked) const override
    {
        drops.fetch_add(1, std::memory_order_relaxed);
        return Dome()->Drop(p, cutter, skipMarked);
    }
    mutable std::atomic<long> drops{0};
};

// The waterline's own net over the hemisphere's box: step max(2 t, s / sqrt 2), refined to t / 5.
// Rated both by the points the net keeps and by the single drops made to find them.
void BM_NetBuild(benchmark::State& state)
{
    const vx::drop_cutter cutter = Cutter();
    const double s = cutter.StepoverForScallop(kTolerance);
    const double step = std::max(2 * kTolerance, s / std::sqrt(2.0));
    const vx::Bounds box(Point(-20, -20, 0), Point(20, 20, 20));
    auto target = std::make_shared<CountingTarget>();
    std::size_t kept = 0;
    for (auto _ : state) {
        vx::cl_net net(kTolerance);
        net.Build(target, box, step, kTolerance / 5, cutter, 0.0, kTolerance,
                  std::make_shared<vx::progress>());
        // Columns start as copies of the rows' samples; only what their refinement added is new.
        std::size_t rows = 0, columns = 0;
        for (const auto& r : net.rows)
            rows += r.size();
        for (const auto& c : net.columns)
            columns += c.size();
        kept += rows + columns - net.columns.size() * net.rows.size();
    }
    state.counters["net_points/s"] = benchmark::Counter(double(kept), benchmark::Counter::kIsRate);
    state.counters["drops/s"] = benchmark::Counter(double(target->drops), benchmark::Counter::kIsRate);
    state.counters["threads"] = double(std::thread::hardware_concurrency());
}
BENCHMARK(BM_NetBuild)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// The pencil finish (vxOpPencil) with a 2 mm ball, tolerance 0.01, on two parts:
// - a 100 x 100 mm relief of sharp valleys, 3 + 1.5 (|sin(x / 0.8)| + |sin(y / 0.8)|) on 0.1 mm nodes
//   (vertices only), box z 0 .. 7, some 50k pencil points;
// - the radius-20 hemisphere mesh of the drop-cutter benchmark standing on the plane z = 0, box
//   -26 .. 26, top 20: one crease ring at its foot.
// BM_PencilNet: the net the pencil builds, drops per second on the pool (8 threads here).
// BM_Pencil: the whole calculation with its parts in counters: net, corner collection, tracer and
// side-probe (chain processing) seconds, pencil points, chains and side drops.
// BM_PencilKeptNet: the same with the net kept from a first run, i.e. all but the net.
// BM_Waterline: the waterline finish on the same part, for the ratio.
// BM_Tracer: the tracer alone on the relief's pencil points.
// With QUARVEL_PENCIL_POINTS=<file> BM_Pencil writes the relief's cut points there (x y z a line);
// bench/pencil_reference.py checks them against scipy's grey_dilation of the same relief.
#include "base/dimension.h"
#include "base/threads/progress.h"
#include "geom/IndexedPolygonObject.h"
#include "machining/MachineRegion.h"
#include "machining/Tool.h"
#include "machining/TuningValues.h"
#include "machining/clNet.h"
#include "machining/cl_geometry.h"
#include "machining/polygon_geometry.h"
#include "mops/MatSideTracer.h"
#include "mops/heightmap_geometry.h"
#include "mops/vxOpPencil.h"
#include "mops/vxOpWaterline.h"

#include "support/hemisphere_mesh.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kCells = 1000;
constexpr double kCell = 0.1;
constexpr double kTolerance = 0.01;
constexpr double kBallRadius = 1.0;

double ReliefHeight(long x, long y)
{
    return 3.0 + 1.5 * (std::fabs(std::sin(x * kCell / 0.8)) + std::fabs(std::sin(y * kCell / 0.8)));
}

std::shared_ptr<CTool> Ball()
{
    return CTool::MakeBallMM(1, 2, 2 * kBallRadius, 20.0, 2 * kBallRadius, 50.0);
}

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
        const int p = int(v.size());
        for (const auto& [x, y] : {std::pair{-30.0, -30.0}, {30.0, -30.0}, {30.0, 30.0}, {-30.0, 30.0}})
            v.emplace_back(x, y, 0.0);
        faces.emplace_back(p, p + 1, p + 2, v);
        faces.emplace_back(p, p + 2, p + 3, v);
        polygon_geometry g;
        g.AddMesh(
            std::shared_ptr<vxIndexedPolygonObject>(vxIndexedPolygonObject::FromTriangles(faces, false)));
        Surface out;
        out.geometry = g.BuildCLGeometry(std::make_shared<vx::progress>(), 2.0, 0.1, 0.0025);
        out.box = vx::Bounds(Point(-26, -26, 0), Point(26, 26, 20));
        out.region = Square(-26, 26);
        return out;
    }();
    return s;
}

const Surface& Relief()
{
    static const Surface s = [] {
        constexpr long n = kCells + 1;
        heightmap_geometry grid(n, n, Point(0, 0, 0), kCell, kCell);
        for (long r = 0; r < n; ++r)
            for (long c = 0; c < n; ++c)
                grid.SetHeight(c, r, float(ReliefHeight(c, r)));
        grid.SetSmallestCutterRadius(kBallRadius);
        Surface out;
        out.geometry = grid.BuildCLGeometry(std::make_shared<vx::progress>(), 2.0, 0.1, 1e-6);
        out.box = vx::Bounds(Point(0, 0, 0), Point(kCells * kCell, kCells * kCell, 7));
        out.region = Square(0, kCells * kCell);
        return out;
    }();
    return s;
}

const Surface& Pick(int which)
{
    return which == 0 ? Relief() : Dome();
}

std::shared_ptr<vxOpPencil> Pencil()
{
    auto op = std::make_shared<vxOpPencil>();
    op->SetTool(Ball());
    op->SetTolerance(Dimension::FromMM(kTolerance));
    return op;
}

class CountingTarget : public cam::DropCutterTarget
{
public:
    explicit CountingTarget(std::shared_ptr<cam::DropCutterTarget> inner) : m_inner(std::move(inner)) {}
    bool Drop(vx::cl_point& p, const vx::drop_cutter& cutter, bool skipMarked) const override
    {
        m_drops.fetch_add(1, std::memory_order_relaxed);
        return m_inner->Drop(p, cutter, skipMarked);
    }
    mutable std::atomic<long long> m_drops{0};

private:
    std::shared_ptr<cam::DropCutterTarget> m_inner;
};

void BM_PencilNet(benchmark::State& state)
{
    const Surface& s = Pick(int(state.range(0)));
    const auto counting = std::make_shared<CountingTarget>(s.geometry);
    const vx::drop_cutter cutter = Ball()->ToDropCutter(Dimension::MM, 0.0);
    const double g = cutter.StepoverForScallop(kTolerance) / std::sqrt(2.0);
    long long drops = 0, points = 0;
    for (auto _ : state) {
        counting->m_drops = 0;
        vx::cl_net net(kTolerance);
        net.Build(counting, s.box, g, kTolerance / vx::GetResolutionDivisor(), cutter, s.box.GetMin().z,
                  kTolerance, std::make_shared<vx::progress>());
        drops += counting->m_drops;
        points = 0;
        for (const auto& line : net.rows)
            points += (long long)line.size();
        for (const auto& line : net.columns)
            points += (long long)line.size();
    }
    state.counters["net_points"] = double(points);
    state.counters["drops_per_s"] = benchmark::Counter(double(drops), benchmark::Counter::kIsRate);
}

void Report(benchmark::State& state, const vxOpPencil& op)
{
    const auto& t = op.GetTimings();
    state.counters["net_s"] = t.net;
    state.counters["corners_s"] = t.corners;
    state.counters["trace_s"] = t.trace;
    state.counters["probe_s"] = t.probe;
    state.counters["link_s"] = t.link;
    state.counters["points"] = double(t.points);
    state.counters["chains"] = double(t.chains);
    state.counters["probes"] = double(t.probes);
    state.counters["moves"] = double(op.GetMoves().size());
}

void WritePoints(const vxOpPencil& op)
{
    const char* path = std::getenv("QUARVEL_PENCIL_POINTS");
    if (!path)
        return;
    FILE* f = std::fopen(path, "w");
    if (!f)
        return;
    for (const auto& m : op.GetMoves())
        if (auto linear = std::dynamic_pointer_cast<CMultiLinearMove>(m))
            for (const Pointf& p : linear->Points())
                std::fprintf(f, "%.6f %.6f %.6f\n", double(p.x), double(p.y), double(p.z));
    std::fclose(f);
}

void BM_Pencil(benchmark::State& state)
{
    const Surface& s = Pick(int(state.range(0)));
    for (auto _ : state) {
        auto op = Pencil();
        benchmark::DoNotOptimize(op->Calculate(s.geometry, std::make_shared<vx::cl_net>(kTolerance), s.box,
                                               s.region, Point(), nullptr));
        Report(state, *op);
        if (state.range(0) == 0)
            WritePoints(*op);
    }
}

void BM_PencilKeptNet(benchmark::State& state)
{
    const Surface& s = Pick(int(state.range(0)));
    auto net = std::make_shared<vx::cl_net>(kTolerance);
    Pencil()->Calculate(s.geometry, net, s.box, s.region, Point(), nullptr);
    for (auto _ : state) {
        auto op = Pencil();
        benchmark::DoNotOptimize(op->Calculate(s.geometry, net, s.box, s.region, Point(), nullptr));
        Report(state, *op);
    }
}

void BM_Tracer(benchmark::State& state)
{
    const Surface& s = Relief();
    auto net = std::make_shared<vx::cl_net>(kTolerance);
    Pencil()->Calculate(s.geometry, net, s.box, s.region, Point(), nullptr);
    // The corner marks of the first run stay on the net: clear them to collect again.
    auto collect = [&] {
        for (auto* lines : {&net->rows, &net->columns})
            for (auto& line : *lines)
                for (auto& p : line)
                    p.corner = 0;
        std::vector<vx::cl_point> corners;
        net->CollectCornerPoints(corners, vx::GetPencilCornerThreshold());
        return MatSideTracer::Pool(corners.begin(), corners.end());
    };
    const double radius =
        1.1 * Ball()->ToDropCutter(Dimension::MM, 0.0).StepoverForScallop(kTolerance) + 1e-8;
    std::size_t points = 0, chains = 0;
    for (auto _ : state) {
        state.PauseTiming();
        MatSideTracer::Pool pool = collect();
        points = pool.size();
        state.ResumeTiming();
        std::vector<MatSideTracer::Chain> out;
        MatSideTracer tracer;
        tracer.TraceChains(pool, out, radius);
        chains = out.size();
    }
    state.counters["points"] = double(points);
    state.counters["chains"] = double(chains);
}

// The waterline finish with the same tool and tolerance on the same part, levels 0.25 mm apart on
// the relief and 1 mm on the hemisphere: the pencil's time is read against it.
void BM_Waterline(benchmark::State& state)
{
    const Surface& s = Pick(int(state.range(0)));
    for (auto _ : state) {
        vxOpWaterline op;
        op.SetTool(Ball());
        op.SetTolerance(Dimension::FromMM(kTolerance));
        // The ball stands above z 4.57 everywhere on the relief: close levels reach its walls.
        op.SetStepdown(Dimension::FromMM(state.range(0) == 0 ? 0.25 : 1.0));
        const bool ok = op.Calculate(s.geometry, std::make_shared<vx::cl_net>(kTolerance), s.box, s.region,
                                     Point(), nullptr);
        if (!ok)
            state.SkipWithError("the waterline failed");
        state.counters["moves"] = double(op.GetMoves().size());
    }
}

} // namespace

BENCHMARK(BM_PencilNet)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_Pencil)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PencilKeptNet)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_Waterline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Tracer)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// 3D roughing over a 1000 x 1000-cell relief (0.1 mm cells, 100 x 100 mm, heights 2 to 8) from
// top 10 at step-down 2 with a 6 mm end mill, tolerance 0.05. BM_NetBuild: the cutter-location
// net's build time, memory and drops per CPU second; BM_RawDrop: the same cutter
// dropped on the same relief one point at a time on one thread, the drop-rate baseline (the
// net counts its drops per CPU second of all its threads).
// BM_Level: one level's calculation on the built net; BM_LevelCombine: the CombineTrees step of
// that level alone, for its share of the level. BM_Rough3D: the whole calculation.
// BM_VeeNetMemory: a net of a 90 degree vee bit over a 5 x 5 mm patch, scaled by area to what a
// net over 300 x 200 mm would need.
#include "base/dimension.h"
#include "base/threads/ThreadPool.h"
#include "base/threads/progress.h"
#include "machining/Tool.h"
#include "machining/clNet.h"
#include "operations/ParallelRough3D.h"
#include "operations/pocket/pocketsort.h"
#include "poly/areamodel.h"
#include "relief/ArtDropCutterTarget.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kCells = 1000;
constexpr double kCell = 0.1;
constexpr double kTolerance = 0.05;
constexpr double kTop = 10.0, kStepdown = 2.0;

std::shared_ptr<art::relief> Relief()
{
    static const std::shared_ptr<art::relief> grid = [] {
        auto g = std::make_shared<art::relief>();
        g->allocate(kCells, kCells);
        for (std::int64_t y = 0; y < kCells; ++y)
            for (std::int64_t x = 0; x < kCells; ++x)
                g->Setf(x, y,
                        static_cast<float>(5.0 + 2.5 * std::sin(x * kCell / 9.0) * std::cos(y * kCell / 7.0) +
                                           0.5 * std::sin(x * kCell / 2.3 + y * kCell / 3.1)));
        return g;
    }();
    return grid;
}

// Counts the drops the net makes, forwarding them to the relief.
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

std::shared_ptr<cam::DropCutterTarget> ReliefTarget()
{
    static const auto target = std::make_shared<art::ArtDropCutterTarget>(Relief(), kCell, 0.0, 0.0);
    return target;
}

std::shared_ptr<CTool> EndMill()
{
    return CTool::MakeFlatMM(1, 2, 6.0, 25.0, 6.0, 50.0);
}

// The box and spacing the roughing builds its net with over the whole relief.
vx::Bounds NetBox(double diameter, double sx, double sy)
{
    vx::Bounds box(Point(0, 0, 0), Point(sx, sy, kTop));
    box.InflateXY(diameter);
    box.SetMinZ(0.0);
    box.SetMaxZ(kTop);
    return box;
}

std::shared_ptr<vx::cl_net> BuildNet(std::shared_ptr<cam::DropCutterTarget> target,
                                     const vx::drop_cutter& cutter, const vx::Bounds& box)
{
    auto net = std::make_shared<vx::cl_net>(0.001);
    const double spacing = cutter.StepoverForScallop(kTolerance) / std::sqrt(2.0);
    net->Build(std::move(target), box, spacing, kTolerance, cutter, 0.0, kTolerance,
               std::make_shared<vx::progress>());
    return net;
}

const vx::drop_cutter& Cutter()
{
    static const vx::drop_cutter cutter = EndMill()->ToDropCutter(Dimension::MM, 0.0);
    return cutter;
}

const vx::cl_net& SharedNet()
{
    static const auto net = BuildNet(ReliefTarget(), Cutter(), NetBox(6.0, kCells * kCell, kCells * kCell));
    return *net;
}

MachineRegion::Polylines Region()
{
    const double s = kCells * kCell;
    const float f = static_cast<float>(s);
    MachineRegion::Polylines region;
    region.outer.emplace_back(Pointf(0, 0, 0), Pointf(f, 0, 0), Pointf(f, f, 0), Pointf(0, f, 0),
                              Pointf(0, 0, 0));
    return region;
}

// The level heights the roughing takes: from just above the net's lowest point up to the top.
std::vector<double> Levels()
{
    double low = 0.0, high = 0.0;
    SharedNet().ZRange(&low, &high, false, SharedNet().requestBounds);
    const double lowest = std::max(0.0, low) + kTolerance, span = kTop - lowest;
    const int n = static_cast<int>(std::ceil(span / kStepdown));
    std::vector<double> z;
    for (int i = 1; i <= n; ++i)
        z.push_back(std::max(lowest, kTop - i * span / n));
    return z;
}

cam::Rough3DSettings Settings()
{
    cam::Rough3DSettings s;
    s.stepover = 2.5;
    s.tolerance = kTolerance;
    s.stepdown = kStepdown;
    s.tool = EndMill();
    return s;
}

// CPU time of all the process's threads: the machine may be shared, so the net's drop rate is
// counted per CPU second, comparable with one thread's raw drops.
double ProcessSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void BM_NetBuild(benchmark::State& state)
{
    const auto counting = std::make_shared<CountingTarget>(ReliefTarget());
    const vx::ThreadPool sizing;
    double seconds = 0.0, megabytes = 0.0;
    long long drops = 0;
    for (auto _ : state) {
        counting->m_drops = 0;
        const double t0 = ProcessSeconds();
        const auto net = BuildNet(counting, Cutter(), NetBox(6.0, kCells * kCell, kCells * kCell));
        seconds += ProcessSeconds() - t0;
        drops += counting->m_drops;
        megabytes = static_cast<double>(net->MemoryBytes()) / 1048576.0;
    }
    state.counters["MB"] = megabytes;
    state.counters["drops"] = static_cast<double>(drops) / static_cast<double>(state.iterations());
    state.counters["threads"] = sizing.GetWorkerCount();
    state.counters["drops_per_cpu_s"] = static_cast<double>(drops) / seconds;
}

void BM_RawDrop(benchmark::State& state)
{
    const auto target = ReliefTarget();
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-6.0, kCells * kCell + 6.0);
    std::vector<vx::cl_point> points;
    for (int i = 0; i < 4096; ++i)
        points.emplace_back(Point(u(rng), u(rng), 0.0));
    std::size_t k = 0;
    for (auto _ : state) {
        vx::cl_point p = points[k++ & 4095];
        benchmark::DoNotOptimize(target->Drop(p, Cutter(), false));
    }
    state.SetItemsProcessed(state.iterations());
}

// The height of the level the benchmark's argument names; false (and the run skipped) past the last.
bool LevelOf(benchmark::State& state, double& z)
{
    const auto levels = Levels();
    const auto index = static_cast<std::size_t>(state.range(0));
    if (index >= levels.size()) {
        state.SkipWithError("no such level");
        return false;
    }
    z = levels[index];
    return true;
}

void BM_Level(benchmark::State& state)
{
    double z = 0.0;
    if (!LevelOf(state, z))
        return;
    const vx::drop_cutter levelCutter = EndMill()->ToDropCutter(Dimension::MM, 3.0 * kTolerance);
    std::size_t paths = 0;
    for (auto _ : state) {
        cam::ParallelRough3DLayer layer(Settings(), Region(), std::make_shared<vx::progress>(), z, 0.0, 0.0);
        layer.Calculate(*ReliefTarget(), levelCutter, SharedNet());
        paths = layer.paths.size();
    }
    state.counters["z"] = z;
    state.counters["paths"] = static_cast<double>(paths);
}

void BM_LevelCombine(benchmark::State& state)
{
    double z = 0.0;
    if (!LevelOf(state, z))
        return;
    vx::area_model model;
    SharedNet().VisitRows(model, z);
    model.Finish();
    std::vector<CPolyline> holes, outers;
    model.ExtractBoundaries(holes, outers);
    pocket_sort::pocket_tree allowed, wanted;
    pocket_sort::BuildPocketTree(allowed, outers, holes, std::make_shared<vx::progress>());
    std::vector<CPolyline> regionOuter{CPolyline(Region().outer[0])}, none;
    pocket_sort::BuildPocketTree(wanted, regionOuter, none, std::make_shared<vx::progress>());
    std::int64_t pockets = 0;
    for (auto _ : state) {
        pocket_sort::pocket_tree combined;
        pockets = pocket_sort::CombineTrees(wanted, allowed, combined, std::make_shared<vx::progress>());
    }
    state.counters["z"] = z;
    state.counters["pockets"] = static_cast<double>(pockets);
}

void BM_Rough3D(benchmark::State& state)
{
    const double s = kCells * kCell;
    CPolyline2d square;
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {s, 0.0}, {s, s}, {0.0, s}, {0.0, 0.0}})
        square.AddPoint(Point2d(x, y));
    std::size_t paths = 0;
    for (auto _ : state) {
        auto rough = std::make_shared<cam::ParallelRough3D>(std::vector<CPolyline2d>{square}, 0.0, kTop);
        static_cast<cam::Rough3DSettings&>(*rough) = Settings();
        benchmark::DoNotOptimize(rough->Calculate(ReliefTarget()));
        paths = rough->paths.size();
    }
    state.counters["paths"] = static_cast<double>(paths);
}

void BM_VeeNetMemory(benchmark::State& state)
{
    const vx::drop_cutter cutter(3.175, 0, 0, 3.175, 3.175, 0); // 90 degrees, 6.35 mm
    const double patch = 5.0;
    double megabytes = 0.0, points = 0.0;
    for (auto _ : state) {
        const auto net = BuildNet(ReliefTarget(), cutter,
                                  vx::Bounds(Point(40, 40, 0), Point(40 + patch, 40 + patch, kTop)));
        megabytes = static_cast<double>(net->MemoryBytes()) / 1048576.0;
        points = 0.0;
        for (const auto* lines : {&net->rows, &net->columns})
            for (const auto& line : *lines)
                points += static_cast<double>(line.size());
        state.counters["spacing_mm"] = net->spacing;
    }
    // A net's size follows its area; the roughing grows the box by the bit's diameter on every side.
    const double full = (300.0 + 2 * 6.35) * (200.0 + 2 * 6.35);
    state.counters["patch_MB"] = megabytes;
    state.counters["patch_points"] = points;
    state.counters["full_300x200_MB"] = megabytes * full / (patch * patch);
}

} // namespace

BENCHMARK(BM_NetBuild)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_RawDrop);
BENCHMARK(BM_Level)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_LevelCombine)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Rough3D)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_VeeNetMemory)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Drops of flat, ball, bull-nose and vee cutters on a 100 x 100 mm wavy height grid at 0.2 mm
// cells (the test fixture's brute-force target): drops per second per thread from 1 to 8 threads,
// each thread dropping its own share of the rows, and DropPath on a pool that lives across calls
// against the temporary pool it makes when given none. BM_PointsOnlyGrid drops the flat cutter on
// every grid vertex of the points-only target; bench/drop_cutter_reference.py times scipy's
// grey_dilation computing the same heights.
// The cutter-location grid: BM_HemisphereGrid drops a 6 mm ball on a 0.1 mm grid of points over a
// hemisphere mesh of radius 20 mm and about 100k triangles, on 1 to 8 threads; BM_HemisphereBuild
// times building that grid and reports its bytes; BM_HeightGrid1000 drops the flat cutter on every
// node of a 1000 x 1000 vertices-only height grid, which the reference script times against
// grey_dilation on the same heights.
#include "base/threads/ThreadPool.h"
#include "base/threads/progress.h"
#include "droptarget_fixture.h"
#include "geom/IndexedPolygonObject.h"
#include "geom/Plane.h"
#include "machining/cl_geometry.h"
#include "machining/polygon_geometry.h"
#include "mops/heightmap_geometry.h"

#include "support/hemisphere_mesh.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <thread>

namespace {

constexpr int kCells = 501; // 100 mm at 0.2 mm
constexpr double kCell = 0.2;

double Wave(double x, double y)
{
    return 2.0 * std::sin(x * 0.21) * std::cos(y * 0.17) + 0.05 * x;
}

const testfix::GridTarget& Grid(bool pointsOnly)
{
    static const auto make = [](bool points) {
        testfix::GridTarget t(kCells, kCells, kCell, 0, 0, points);
        t.Fill(Wave);
        return t;
    };
    static const testfix::GridTarget full = make(false), points = make(true);
    return pointsOnly ? points : full;
}

// Radius 3 mm; the bull-nose corner 1 mm; the vee 90 degrees.
vx::drop_cutter Cutter(int kind)
{
    switch (kind) {
    case 0:
        return vx::drop_cutter(3, 3, 0, 10, 3, 0);
    case 1:
        return vx::drop_cutter(3, 3, 3, 10, 3, 0);
    case 2:
        return vx::drop_cutter(3, 3, 1, 10, 3, 0);
    default:
        return vx::drop_cutter(3, 0, 0, 3, 3, 0);
    }
}

const char* const kNames[] = {"flat", "ball", "bull", "vee"};

// Points along rows 1 mm apart, 0.2 mm along each row, clear of the grid's edge.
std::vector<vx::cl_point> Rows(int count)
{
    std::vector<vx::cl_point> pts;
    pts.reserve(std::size_t(count));
    for (int k = 0; int(pts.size()) < count; ++k) {
        const double y = 5 + (k % 90);
        for (int i = 0; i < 450 && int(pts.size()) < count; ++i)
            pts.emplace_back(Point(5 + i * kCell, y, -100));
    }
    return pts;
}

// args: cutter kind, threads. Each thread drops 200 points of its own per iteration.
void BM_DropsPerThread(benchmark::State& state)
{
    const auto& target = Grid(false);
    const vx::drop_cutter cutter = Cutter(int(state.range(0)));
    const int threads = int(state.range(1));
    constexpr int kPerThread = 200;
    const std::vector<vx::cl_point> base = Rows(kPerThread * threads);
    for (auto _ : state) {
        std::vector<vx::cl_point> pts = base;
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                vx::progress progress;
                target.DropStretch(pts, std::size_t(t) * kPerThread, std::size_t(t + 1) * kPerThread, cutter,
                                   -100, progress);
            });
        for (auto& w : workers)
            w.join();
        benchmark::DoNotOptimize(pts.data());
    }
    state.SetLabel(kNames[state.range(0)]);
    state.counters["drops/s/thread"] =
        benchmark::Counter(double(kPerThread) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DropsPerThread)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 2, 4, 8}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// args: points per call, persistent pool (1) or none (0).
void BM_DropPathPool(benchmark::State& state)
{
    const auto& target = Grid(false);
    const vx::drop_cutter cutter = Cutter(1);
    const std::vector<vx::cl_point> base = Rows(int(state.range(0)));
    vx::ThreadPool pool;
    auto progress = std::make_shared<vx::progress>();
    for (auto _ : state) {
        std::vector<vx::cl_point> pts = base;
        target.DropPath(pts, cutter, -100, progress, state.range(1) ? &pool : nullptr);
        benchmark::DoNotOptimize(pts.data());
    }
    state.SetLabel(state.range(1) ? "persistent pool" : "temporary pool");
    state.counters["drops/s"] =
        benchmark::Counter(double(state.range(0)) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DropPathPool)->ArgsProduct({{20, 2000}, {1, 0}})->UseRealTime()->Unit(benchmark::kMillisecond);

// The flat cutter on every vertex of the points-only grid, on one thread.
void BM_PointsOnlyGrid(benchmark::State& state)
{
    const auto& target = Grid(true);
    const vx::drop_cutter cutter = Cutter(0);
    for (auto _ : state) {
        double sum = 0;
        for (int j = 0; j < kCells; ++j)
            for (int i = 0; i < kCells; ++i) {
                vx::cl_point p(Point(target.X(i), target.Y(j), -1e9));
                target.Drop(p, cutter, false);
                sum += p.pos.z;
            }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["drops/s"] =
        benchmark::Counter(double(kCells) * kCells * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PointsOnlyGrid)->Unit(benchmark::kMillisecond)->Iterations(1);

polygon_geometry Hemisphere()
{
    std::vector<Point> v;
    std::vector<CFace> faces;
    benchsupport::AddHemisphere(v, faces);
    polygon_geometry g;
    g.AddMesh(std::shared_ptr<vxIndexedPolygonObject>(vxIndexedPolygonObject::FromTriangles(faces, false)));
    return g;
}

// The 6 mm ball and the sizes a job would pass for it: hint its diameter, minimum size a third of
// the stepover for a 0.0025 mm scallop.
const vx::drop_cutter kBall6(3, 3, 3, 20, 3, 0);

std::shared_ptr<vx::cl_geometry> BuildDome(const polygon_geometry& dome)
{
    return dome.BuildCLGeometry(std::make_shared<vx::progress>(), 6.0, kBall6.StepoverForScallop(0.0025) / 3,
                                0.0025);
}

const std::shared_ptr<vx::cl_geometry>& DomeGrid()
{
    static const std::shared_ptr<vx::cl_geometry> grid = BuildDome(Hemisphere());
    return grid;
}

void BM_HemisphereBuild(benchmark::State& state)
{
    const polygon_geometry dome = Hemisphere();
    long bytes = 0;
    for (auto _ : state) {
        auto g = BuildDome(dome);
        bytes = g->MemorySize();
        benchmark::DoNotOptimize(g.get());
    }
    state.counters["triangles"] = double(dome.GetTriangleCount());
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_HemisphereBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

// args: threads. Rows of the 0.1 mm grid over the dome's square, 8000 points per iteration, each
// iteration a fresh block of rows so that the whole dome is visited.
void BM_HemisphereGrid(benchmark::State& state)
{
    const auto& grid = DomeGrid();
    vx::ThreadPool pool(int(state.range(0)));
    auto progress = std::make_shared<vx::progress>();
    constexpr int kRow = 401;           // -20 .. 20 mm at 0.1 mm
    constexpr int kPerIteration = 8020; // 20 rows
    int row = 0;
    long long points = 0;
    for (auto _ : state) {
        std::vector<vx::cl_point> pts;
        pts.reserve(kPerIteration);
        for (int k = 0; k < kPerIteration; ++k) {
            const int j = (row + k / kRow) % kRow, i = k % kRow;
            pts.emplace_back(Point(-20 + 0.1 * i, -20 + 0.1 * j, -100));
        }
        row = (row + kPerIteration / kRow) % kRow;
        grid->DropPath(pts, kBall6, -100, progress, &pool);
        points += kPerIteration;
        benchmark::DoNotOptimize(pts.data());
    }
    state.counters["points/s"] = benchmark::Counter(double(points), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HemisphereGrid)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

// The flat 3 mm cutter on every node of a 1000 x 1000 grid at 0.1 mm, vertices only, one thread.
void BM_HeightGrid1000(benchmark::State& state)
{
    constexpr long n = 1000;
    heightmap_geometry hm(n, n, Point(0, 0, 0), 0.1, 0.1);
    for (long r = 0; r < n; ++r)
        for (long c = 0; c < n; ++c)
            hm.SetHeight(c, r, float(Wave(c * 0.1, r * 0.1)));
    hm.SetSmallestCutterRadius(3.0);
    const auto grid = hm.BuildCLGeometry(std::make_shared<vx::progress>(), 6.0, 0, 0.0025);
    const vx::drop_cutter flat = Cutter(0);
    for (auto _ : state) {
        double sum = 0;
        for (long r = 0; r < n; ++r)
            for (long c = 0; c < n; ++c) {
                vx::cl_point p(Point(c * 0.1, r * 0.1, -1e9));
                grid->Drop(p, flat, false);
                sum += p.pos.z;
            }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["drops/s"] =
        benchmark::Counter(double(n) * n * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HeightGrid1000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

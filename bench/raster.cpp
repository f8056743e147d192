// Height maps are rasterised from whole meshes, and 3D roughing dilates one area model per Z level.
#include "poly/areamodel.h"
#include "poly/heightrasterizer.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

struct Triangle
{
    Point a, b, c;
};

// Mesh-like triangles: a few cells across, spread over the whole map.
std::vector<Triangle> Triangles(double cellSize, double size, double extent)
{
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> where(0.0, extent), offset(-size, size), z(0.0, 40.0);
    std::vector<Triangle> out(65536);
    for (Triangle& t : out) {
        const double x = where(rng), y = where(rng);
        t.a = Point(x + offset(rng) * cellSize, y + offset(rng) * cellSize, z(rng));
        t.b = Point(x + offset(rng) * cellSize, y + offset(rng) * cellSize, z(rng));
        t.c = Point(x + offset(rng) * cellSize, y + offset(rng) * cellSize, z(rng));
    }
    return out;
}

void BM_RasterizeTriangles(benchmark::State& state)
{
    const double cellSize = 0.1;
    vx::dimensioned_data_map<float> map(1000, 1000, 0.0, 0.0, cellSize, -1.0f);
    const std::vector<Triangle> triangles = Triangles(cellSize, static_cast<double>(state.range(0)), 100.0);
    vx::height_rasterizer raster(map);
    std::size_t i = 0;
    for (auto _ : state) {
        const Triangle& t = triangles[i];
        raster.RasterizeTriangle(t.a, t.b, t.c);
        i = (i + 1) & (triangles.size() - 1);
    }
    benchmark::DoNotOptimize(map.grid.cells.data());
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("triangles; items/s = triangles/s");
}
// Half-sizes in cells: small facets of a fine mesh, and large ones of a coarse one.
BENCHMARK(BM_RasterizeTriangles)->Arg(2)->Arg(10)->Arg(50);

// A 1500 x 1500 net at 0.1 with islands cut out of it, as one roughing level would leave.
vx::area_model RoughingLevel()
{
    vx::area_model m;
    m.InitGrid(1500, 1500, 0.0, 0.0, 0.1);
    std::mt19937_64 rng(777);
    std::uniform_real_distribution<double> where(0.0, 150.0), radius(1.0, 12.0);
    for (int k = 0; k < 40; ++k)
        m.AddDisc(where(rng), where(rng), radius(rng));
    m.Finish();
    return m;
}

void BM_InflateNet(benchmark::State& state)
{
    const vx::area_model level = RoughingLevel();
    const double r = static_cast<double>(state.range(0)) * 0.1;
    for (auto _ : state) {
        state.PauseTiming();
        vx::area_model m = level;
        state.ResumeTiming();
        m.Inflate(r);
        benchmark::DoNotOptimize(m.rows.data());
    }
}
// Radii of 1, 5 and 20 lattice steps.
BENCHMARK(BM_InflateNet)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_ExtractBoundaries(benchmark::State& state)
{
    vx::area_model level = RoughingLevel();
    for (auto _ : state) {
        std::vector<CPolyline> ccw, cw;
        level.ExtractBoundaries(ccw, cw);
        benchmark::DoNotOptimize(cw.data());
    }
}
BENCHMARK(BM_ExtractBoundaries)->Unit(benchmark::kMillisecond);

} // namespace

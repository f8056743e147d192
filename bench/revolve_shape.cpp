// Revolved bodies: building the triangle arrays of a spun profile of 50 and 500 points, and
// drawing them into composites of 4 and 20 million cells. The same triangles drawn through
// vx::height_rasterizer into a grid of the same size give the baseline of the draw.
#include "poly/heightrasterizer.h"
#include "relief/qvArtDoc.h"
#include "relief/shapes/RevolveShape.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr double kCell = 0.1;

// Columns and rows of 4 M and 20 M cells.
void GridSize(int millions, std::int32_t& w, std::int32_t& h)
{
    w = millions == 4 ? 2000 : 5000;
    h = millions == 4 ? 2000 : 4000;
}

// A vase-like profile reaching 90 % of the way from the grid's centre to its nearer side.
CPolyline2d Profile(int n, double cx, double cy, double reach)
{
    CPolyline2d p;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / double(n - 1);
        p.Add(cx + reach * t, cy + 20.0 * std::sin(3.0 * t) * (1.0 - t) + 5.0 * t);
    }
    return p;
}

struct Scene
{
    std::shared_ptr<qvArtDoc> model;
    std::shared_ptr<RevolveShape> shape;
    std::int32_t w = 0, h = 0;
};

Scene MakeScene(int points, int millions)
{
    Scene s;
    GridSize(millions, s.w, s.h);
    s.model.reset(qvArtDoc::create(nullptr, nullptr));
    s.model->reliefDoc()->setGrid(art::GridFrame{kCell, 1.0, 0.0, 0.0, s.w, s.h});
    s.shape = std::make_shared<RevolveShape>();
    const double cx = s.w * kCell / 2, cy = s.h * kCell / 2;
    auto st = s.shape->settings();
    st.profile = Profile(points, cx, cy, 0.9 * std::min(cx, cy));
    s.shape->setProfile(st);
    s.shape->renderRelief(*s.model, nullptr);
    return s;
}

void BM_RevolveBuild(benchmark::State& state)
{
    const int points = int(state.range(0));
    Scene s = MakeScene(points, 4);
    for (auto _ : state) {
        auto shape = std::make_shared<RevolveShape>();
        shape->setProfile(s.shape->settings());
        benchmark::DoNotOptimize(shape->renderRelief(*s.model, nullptr));
    }
    state.counters["triangles"] = double(s.shape->triangles().size() / 3);
    state.counters["triangles/s"] = benchmark::Counter(double(s.shape->triangles().size() / 3),
                                                       benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RevolveMerge(benchmark::State& state)
{
    Scene s = MakeScene(int(state.range(0)), int(state.range(1)));
    auto composite = std::make_shared<art::relief>();
    composite->allocate(s.w, s.h);
    // Both sides are timed warm: the first merge also sets up the shape's drawing window.
    composite->fillEmpty();
    s.shape->doMerge(composite, kCell);
    for (auto _ : state) {
        composite->fillEmpty();
        s.shape->doMerge(composite, kCell);
        benchmark::ClobberMemory();
    }
    state.counters["triangles/s"] = benchmark::Counter(double(s.shape->triangles().size() / 3),
                                                       benchmark::Counter::kIsIterationInvariantRate);
}

// The same triangles, in millimetres, into a map of the same size and cell.
void BM_HeightRasterizer(benchmark::State& state)
{
    Scene s = MakeScene(int(state.range(0)), int(state.range(1)));
    vx::dimensioned_data_map<float> map(s.w, s.h, 0.0, 0.0, kCell, art::kEmptyCell);
    const auto& pts = s.shape->points();
    const auto& tris = s.shape->triangles();
    const auto at = [&](std::int32_t i) { return Point(pts[3 * i], pts[3 * i + 1], pts[3 * i + 2]); };
    vx::height_rasterizer raster(map);
    for (auto _ : state) {
        std::fill(map.grid.cells.begin(), map.grid.cells.end(), art::kEmptyCell);
        for (std::size_t t = 0; t + 2 < tris.size(); t += 3)
            raster.RasterizeTriangle(at(tris[t]), at(tris[t + 1]), at(tris[t + 2]));
        benchmark::ClobberMemory();
    }
    state.counters["triangles/s"] =
        benchmark::Counter(double(tris.size() / 3), benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(BM_RevolveBuild)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RevolveMerge)
    ->Args({50, 4})
    ->Args({500, 4})
    ->Args({50, 20})
    ->Args({500, 20})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeightRasterizer)
    ->Args({50, 4})
    ->Args({500, 4})
    ->Args({50, 20})
    ->Args({500, 20})
    ->Unit(benchmark::kMillisecond);

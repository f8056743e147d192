// Meshing the composite for the 3D view: terrain, text-like relief and a flat written grid at the
// cell counts of the resolution presets. Reported in milliseconds with the triangle count.
#include "relief/RenderMesh.h"
#include "relief/relief2.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <utility>

namespace {

enum Kind
{
    Terrain = 0,
    TextRelief = 1,
    Flat = 2,
};

// Grids are kept between runs: filling 50 million cells costs more than meshing them.
std::shared_ptr<art::relief> Grid(int kind, std::int64_t millions)
{
    static std::map<std::pair<int, std::int64_t>, std::shared_ptr<art::relief>> cache;
    auto& grid = cache[{kind, millions}];
    if (grid)
        return grid;
    cache.clear();
    const auto w = static_cast<std::int64_t>(std::ceil(std::sqrt(millions * 1e6 * 4.0 / 3.0)));
    const std::int64_t h = millions * 1000000 / w;
    grid = std::make_shared<art::relief>();
    grid->allocate(w, h);
    for (std::int64_t y = 0; y < h; ++y) {
        for (std::int64_t x = 0; x < w; ++x) {
            const double u = static_cast<double>(x) / static_cast<double>(w);
            const double v = static_cast<double>(y) / static_cast<double>(h);
            float z = 3.0f;
            if (kind == Terrain) {
                z = static_cast<float>(4.0 + 2.0 * std::sin(u * 17.0) * std::cos(v * 13.0) +
                                       0.5 * std::sin(u * 71.0 + v * 53.0));
            } else if (kind == TextRelief) {
                // Strokes of letters: raised bars on an empty background, in a 12 × 4 layout.
                const double cu = std::fmod(u * 12.0, 1.0), cv = std::fmod(v * 4.0, 1.0);
                const bool stroke = (cu > 0.2 && cu < 0.32) ||
                                    (cv > 0.45 && cv < 0.55 && cu > 0.2 && cu < 0.8) ||
                                    (cu > 0.68 && cu < 0.8);
                z = stroke && cv > 0.1 && cv < 0.9 ? 2.0f : art::kEmptyCell;
            }
            grid->Setf(x, y, z);
        }
    }
    return grid;
}

void BM_RenderMesh(benchmark::State& state)
{
    const auto grid = Grid(static_cast<int>(state.range(0)), state.range(1));
    std::size_t triangles = 0;
    for (auto _ : state) {
        std::vector<tri> mesh;
        buildRenderMesh(*grid, 0.1, mesh);
        triangles = mesh.size();
        benchmark::DoNotOptimize(mesh.data());
    }
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["Mcells"] = static_cast<double>(grid->cellCount()) / 1e6;
}

BENCHMARK(BM_RenderMesh)
    ->ArgsProduct({{Terrain, TextRelief, Flat}, {1, 4, 20, 50}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

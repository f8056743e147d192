// Drops on the relief target, one thread: drops per second for ball, flat and V cutters on 0.1 and
// 0.2 mm cells over a wavy 60 × 60 mm relief. bench/relief_drop_reference.py times scipy's
// grey_dilation of the same grid with the cutter's profile as structure, the cell-points-only
// answer for every cell.
#include "relief/ArtDropCutterTarget.h"

#include "machining/DropCutter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

vx::drop_cutter Cutter(int kind)
{
    switch (kind) {
    case 0:
        return vx::drop_cutter(1.5875, 1.5875, 1.5875, 10, 1.5875, 0); // ball 3.175
    case 1:
        return vx::drop_cutter(3.175, 3.175, 3.175, 10, 3.175, 0); // ball 6.35
    case 2:
        return vx::drop_cutter(3.175, 3.175, 0, 10, 3.175, 0); // flat 6.35
    case 3:
        return vx::drop_cutter(3.175, 0, 0, 3.175 / std::tan(30 * kPi / 180), 3.175, 0); // V 60°
    default:
        return vx::drop_cutter(3.175, 0, 0, 3.175, 3.175, 0); // V 90°
    }
}

void BM_Drop(benchmark::State& state)
{
    const double cell = state.range(1) / 10.0;
    const auto n = static_cast<std::int64_t>(std::lround(60.0 / cell));
    auto grid = std::make_shared<art::relief>();
    grid->allocate(n, n);
    for (std::int64_t y = 0; y < n; ++y)
        for (std::int64_t x = 0; x < n; ++x)
            grid->Setf(x, y,
                       static_cast<float>(3.0 + 2.0 * std::sin(x * cell / 7.0) * std::cos(y * cell / 5.0)));
    const art::ArtDropCutterTarget target(grid, cell, 0.0, 0.0);
    const vx::drop_cutter cutter = Cutter(static_cast<int>(state.range(0)));
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(5.0, 55.0);
    std::vector<vx::cl_point> points;
    for (int i = 0; i < 4096; ++i)
        points.emplace_back(Point(u(rng), u(rng), -1.0));
    std::size_t k = 0;
    for (auto _ : state) {
        vx::cl_point p = points[k++ & 4095];
        benchmark::DoNotOptimize(target.Drop(p, cutter, false));
    }
    state.counters["fine"] = target.fineMode(cutter) ? 1 : 0;
    state.SetItemsProcessed(state.iterations());
}

} // namespace

// Arguments: cutter (0 ball 3.175, 1 ball 6.35, 2 flat 6.35, 3 V 60°, 4 V 90°), cell in tenths of mm.
BENCHMARK(BM_Drop)->ArgsProduct({{0, 1, 2, 3, 4}, {1, 2}});

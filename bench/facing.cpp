// Facing a 1200 x 600 mm sheet with 200 round islands, at stepover 6 and 1: the whole facing
// (grouping into regions, then the raster), the raster alone, and the floor: one ClipperLib
// open-path intersection of the same scan lines with the region, through the adapter. The
// raster aims at no more than twice the floor.

#include "operations/Facing.h"
#include "operations/pocket/ParallelPocket2.h"
#include "poly/ClipperAdapter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kWidth = 1200;
constexpr double kHeight = 600;

CPolyline2d Circle(double cx, double cy, double r, int n)
{
    CPolyline2d c;
    for (int i = 0; i <= n; ++i) {
        const double a = 2 * M_PI * (i % n) / n;
        c.Add(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return c;
}

// The sheet, then 200 islands of radius 15 on a 60 mm grid.
std::vector<CPolyline2d> Sheet()
{
    std::vector<CPolyline2d> rings;
    CPolyline2d sheet;
    sheet.Add(0, 0);
    sheet.Add(kWidth, 0);
    sheet.Add(kWidth, kHeight);
    sheet.Add(0, kHeight);
    sheet.Add(0, 0);
    rings.push_back(sheet);
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 10; ++j)
            rings.push_back(Circle(30 + 60 * i, 30 + 60 * j, 15, 64));
    return rings;
}

void FacingSheet(benchmark::State& state)
{
    const std::vector<CPolyline2d> rings = Sheet();
    const double stepover = static_cast<double>(state.range(0));
    std::size_t paths = 0;
    for (auto _ : state) {
        cam::Facing facing(rings);
        facing.stepover = stepover;
        facing.Calculate();
        paths = facing.results.size();
        benchmark::DoNotOptimize(paths);
    }
    state.counters["paths"] = static_cast<double>(paths);
}

void RasterSheet(benchmark::State& state)
{
    const std::vector<CPolyline2d> rings = Sheet();
    const double stepover = static_cast<double>(state.range(0));
    for (auto _ : state) {
        cam::ParallelPocket2 raster;
        for (std::size_t i = 0; i < rings.size(); ++i) {
            CPolyline ring(rings[i]);
            if (i == 0)
                raster.AddContour(ring);
            else
                raster.AddIsland(ring);
        }
        benchmark::DoNotOptimize(raster.Calculate(false, nullptr, stepover, 0.0));
    }
}

void ClipperFloor(benchmark::State& state)
{
    const std::vector<CPolyline2d> rings = Sheet();
    const double stepover = static_cast<double>(state.range(0));
    vx::clip::Paths region;
    for (const CPolyline2d& ring : rings)
        region.push_back(vx::clip::ToPath(ring));
    // The raster's own lines: the grown box, centred.
    const double extent = kHeight + 2;
    const double first = cam::CentredRasterStart(extent, stepover);
    vx::clip::Paths lines;
    for (double t = first; t < extent; t += stepover) {
        const std::int64_t y = vx::clip::ToUnits(t - 1);
        lines.push_back({{vx::clip::ToUnits(-1), y, 0}, {vx::clip::ToUnits(kWidth + 1), y, 0}});
    }
    for (auto _ : state) {
        vx::clip::Paths pieces = vx::clip::ClipOpenPaths(vx::clip::ClipType::Intersection, lines, region);
        benchmark::DoNotOptimize(pieces.data());
    }
}

} // namespace

BENCHMARK(FacingSheet)->Arg(6)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(RasterSheet)->Arg(6)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ClipperFloor)->Arg(6)->Arg(1)->Unit(benchmark::kMillisecond);

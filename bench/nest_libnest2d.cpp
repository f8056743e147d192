// libnest2d's nest (first-fit selection, no-fit-polygon placer, its default configuration with
// the same turns and 6 mm between parts) on the jobs of bench/support/nest_jobs.h: the baseline of
// the nesting run benchmark, linked into bench_nest_run as well. Coordinates are micrometres:
// libnest2d's own mm() scale of 10^6 per millimetre brings the products of a 2440 mm sheet near
// the 64-bit limit.

#include "support/nest_jobs.h"

#include <benchmark/benchmark.h>
#include <libnest2d/libnest2d.hpp>

#include <chrono>
#include <cmath>

namespace {

namespace ln = libnest2d;
constexpr double kUnit = 1000.0; // integer units per millimetre

ClipperLib::Path toPath(bench::Ring ring, bool clockwise)
{
    bench::Orient(ring, !clockwise);
    ClipperLib::Path out;
    for (const auto& [x, y] : ring)
        out.push_back({ClipperLib::cInt(std::llround(x * kUnit)), ClipperLib::cInt(std::llround(y * kUnit))});
    out.push_back(out.front()); // closed, as the backend expects
    return out;
}

bench::Ring toRing(const ClipperLib::Path& path)
{
    bench::Ring out;
    for (const auto& p : path)
        out.emplace_back(double(p.X) / kUnit, double(p.Y) / kUnit);
    if (out.size() > 1 && out.front() == out.back())
        out.pop_back();
    return out;
}

void BM_Libnest2dNest(benchmark::State& state)
{
    const bench::NestJob& job = bench::JobAt(int(state.range(0)));
    state.SetLabel(job.name);
    std::size_t bins = 0;
    double utilisation = 0, seconds = 0;
    std::vector<bench::NestShape> shapes;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<ln::Item> items;
        for (const bench::NestShape& s : job.shapes) {
            ClipperLib::Polygon poly;
            poly.Contour = toPath(s.outline, true);
            for (const bench::Ring& h : s.holes)
                poly.Holes.push_back(toPath(h, false));
            items.emplace_back(poly);
        }
        const ln::Box sheet({0, 0}, {ClipperLib::cInt(bench::kSheetWidth * kUnit),
                                     ClipperLib::cInt(bench::kSheetHeight * kUnit)});
        ln::NestConfig<ln::NfpPlacer, ln::FirstFitSelection> config;
        config.placer_config.rotations.clear();
        for (int k = 0; k < job.rotations; ++k)
            config.placer_config.rotations.push_back(ln::Radians(2 * M_PI * k / job.rotations));
        bins = ln::nest(items, sheet, ln::Coord(bench::kNestSpacing * kUnit), config);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        shapes.clear();
        for (const ln::Item& item : items) {
            if (item.binId() != 0)
                continue;
            const ClipperLib::Polygon placed = item.transformedShape();
            bench::NestShape s{toRing(placed.Contour), {}};
            for (const auto& h : placed.Holes)
                s.holes.push_back(toRing(h));
            shapes.push_back(std::move(s));
        }
        utilisation = bench::ShapesUtilisation(shapes);
    }
    bench::ExportShapes("libnest2d_" + job.name, shapes);
    state.counters["placed"] = double(shapes.size());
    state.counters["parts"] = double(job.shapes.size());
    state.counters["bins"] = double(bins);
    state.counters["utilisation_pct"] = 100 * utilisation;
    state.counters["run_s"] = seconds;
}

} // namespace

BENCHMARK(BM_Libnest2dNest)
    ->DenseRange(0, bench::kJobCount - 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// libnest2d's nest (first-fit selection, no-fit-polygon placer, its default configuration with
// the same turns and 6 mm between parts) on the jobs of bench/support/nest_jobs.h: the baseline of
// the nesting run benchmark, linked into bench_nest_run as well. Coordinates are micrometres:
// libnest2d's own mm() scale of 10^6 per millimetre brings the products of a 2440 mm sheet near
// the 64-bit limit.

#include "support/nest_libnest2d.h"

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
    bench::Libnest2dOutcome outcome;
    for (auto _ : state)
        outcome = bench::RunLibnest2d(job);
    bench::ExportShapes("libnest2d_" + job.name, outcome.placed);
    state.counters["placed"] = double(outcome.placed.size());
    state.counters["parts"] = double(job.shapes.size());
    state.counters["bins"] = double(outcome.bins);
    state.counters["utilisation_pct"] = 100 * bench::ShapesUtilisation(outcome.placed);
    state.counters["run_s"] = outcome.seconds;
}

} // namespace

// Opened by name, this file compiles alone in the benchmarks' check build, where the function
// has one definition for both benchmarks that call it.
namespace bench {

Libnest2dOutcome RunLibnest2d(const NestJob& job)
{
    Libnest2dOutcome outcome;
    const auto start = std::chrono::steady_clock::now();
    // Convex hulls of the outlines: with this backend libnest2d sums every pair of shapes as if
    // both were convex, so concave parts fed whole end up overlapping. Holes are left out too (it
    // places nothing in them, and its offset of a shape with holes keeps the old holes beside the
    // shrunk ones, so the spaced shapes cross themselves). Each part's outline and holes are put
    // back below with the turn and move found for its hull.
    std::vector<ln::Item> items;
    for (const NestShape& s : job.shapes) {
        ClipperLib::Polygon outline;
        outline.Contour = toPath(s.outline, true);
        items.emplace_back(ln::shapelike::convexHull(outline));
    }
    const ln::Box sheet({0, 0},
                        {ClipperLib::cInt(kSheetWidth * kUnit), ClipperLib::cInt(kSheetHeight * kUnit)});
    ln::NestConfig<ln::NfpPlacer, ln::FirstFitSelection> config;
    config.placer_config.rotations.clear();
    for (int k = 0; k < job.rotations; ++k)
        config.placer_config.rotations.push_back(ln::Radians(2 * M_PI * k / job.rotations));
    outcome.bins = ln::nest(items, sheet, ln::Coord(kNestSpacing * kUnit), config);
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ln::Item& item = items[i];
        if (item.binId() != 0)
            continue;
        const auto placed = [&item](const Ring& ring) {
            ln::Item moved(toPath(ring, true));
            moved.rotation(item.rotation());
            moved.translation(item.translation());
            return toRing(moved.transformedShape().Contour);
        };
        NestShape s{placed(job.shapes[i].outline), {}};
        for (const Ring& h : job.shapes[i].holes)
            s.holes.push_back(placed(h));
        outcome.placed.push_back(std::move(s));
    }
    return outcome;
}

} // namespace bench

BENCHMARK(BM_Libnest2dNest)
    ->DenseRange(0, bench::kJobCount - 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

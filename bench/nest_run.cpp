// A whole nesting run, prepare and 10 iterations, on the sheet of bench/support/nest_sheet.h, on 2
// and 8 workers and on the default count; the same job by libnest2d's nest runs in the same
// executable (nest_libnest2d.cpp). Counters: placed parts, utilisation (net area over the box of
// the placed parts), cache hit rate, and the seconds of one run.
//   QUARVEL_NEST_EXPORT=/tmp/nest bench_nest_run && python3 bench/nest_run_check.py /tmp/nest

#include "nesting/Nester.h"
#include "nesting/Placement.h"

#include "support/nest_sheet.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

using namespace micronest;

CPolyline2d rectangle(double x, double y, double w, double h)
{
    CPolyline2d out;
    out.AddPoint({x, y});
    out.AddPoint({x + w, y});
    out.AddPoint({x + w, y + h});
    out.AddPoint({x, y + h});
    return out;
}

void BM_NestRun(benchmark::State& state)
{
    const int workers = int(state.range(0));
    std::int32_t placed = 0;
    double utilisation = 0, hitRate = 0, seconds = 0;
    std::vector<bench::PlacedOutline> outlines;
    std::vector<double> areas;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Nester nester;
        // Drawn in a row beside the sheet: none fits where it lies.
        double x = bench::kSheetWidth + 100;
        for (const bench::NestRect& r : bench::NestRects()) {
            NestPart part;
            part.outline = rectangle(x, 0, r.w, r.h);
            nester.addPart(std::move(part));
            x += r.w + 10;
        }
        nester.setBin(rectangle(0, 0, bench::kSheetWidth, bench::kSheetHeight));
        NestSettings settings;
        settings.spacing = bench::kNestSpacing;
        settings.rotations = bench::kNestRotations;
        settings.populationSize = 20; // as the Nest command runs it
        nester.setSettings(settings);
        nester.setSeed(20261214u);
        nester.setWorkerCount(workers);
        nester.prepare(nullptr);
        for (int i = 0; i < 10; ++i)
            nester.iterate(nullptr);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        placed = nester.bestPlacedCount();
        const auto [lookups, computed] = nester.cache().lookupCounts();
        hitRate = lookups > 0 ? 1.0 - double(computed) / double(lookups) : 0.0;
        outlines.clear();
        areas.clear();
        for (const NestPart& p : nester.bestPlacement()) {
            if (!p.placed)
                continue;
            bench::PlacedOutline o;
            const CPolyline2d moved = transformPolyline(p.outline, p.transform);
            for (const Point2d& q : moved.GetPoints())
                o.points.emplace_back(q.x, q.y);
            outlines.push_back(std::move(o));
            areas.push_back(netArea(p));
        }
        utilisation = bench::PlacedUtilisation(outlines, areas);
    }
    bench::ExportPlacement("quarvel_" + std::to_string(workers), outlines);
    state.counters["placed"] = placed;
    state.counters["utilisation_pct"] = 100 * utilisation;
    state.counters["cache_hit_pct"] = 100 * hitRate;
    state.counters["run_s"] = seconds;
}

} // namespace

// 0: the default worker count (the hardware threads, at most the population of 20).
BENCHMARK(BM_NestRun)->Arg(2)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

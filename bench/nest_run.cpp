// A whole nesting run, prepare and 10 iterations at the Nest command's settings (population 20,
// 6 mm apart, holes allowed), on each job of bench/support/nest_jobs.h: the sheet of rectangles,
// parts with arcs and holes, the letters of a sign, and 200 tiny parts; and 10,000 tiny parts under
// the command's time limit. The first four jobs by
// libnest2d's nest run in the same executable (nest_libnest2d.cpp). Counters: placed parts,
// utilisation (net area over the box of the placed parts), cache hit rate, and the seconds of one
// run, of prepare (the first generation) and the generations run.
//   QUARVEL_NEST_EXPORT=/tmp/nest bench_nest_run && python3 bench/nest_run_check.py /tmp/nest

#include "nesting/Nester.h"
#include "nesting/Placement.h"

#include "support/nest_jobs.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

using namespace micronest;

constexpr double kCommandTimeLimit = 90.0; // CmdNest::kTimeLimit

CPolyline2d toPolyline(const bench::Ring& ring, double dx)
{
    CPolyline2d out;
    for (const auto& [x, y] : ring)
        out.AddPoint({x + dx, y});
    return out;
}

bench::Ring toRing(const CPolyline2d& polyline)
{
    bench::Ring out;
    for (const Point2d& p : polyline.GetPoints())
        out.emplace_back(p.x, p.y);
    return out;
}

void RunJob(benchmark::State& state, const bench::NestJob& job, double timeLimit, int workers = 0)
{
    state.SetLabel(job.name);
    std::int32_t placed = 0, iterations = 0;
    double utilisation = 0, hitRate = 0, seconds = 0, firstSeconds = 0;
    std::vector<bench::NestShape> shapes;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Nester nester;
        // Drawn in a row beside the sheet: none fits where it lies.
        double x = bench::kSheetWidth + 100;
        for (const bench::NestShape& s : job.shapes) {
            NestPart part;
            part.outline = toPolyline(s.outline, x);
            for (const bench::Ring& h : s.holes)
                part.holes.push_back(toPolyline(h, x));
            nester.addPart(std::move(part));
            x += 400;
        }
        CPolyline2d sheet;
        sheet.AddPoint({0, 0});
        sheet.AddPoint({bench::kSheetWidth, 0});
        sheet.AddPoint({bench::kSheetWidth, bench::kSheetHeight});
        sheet.AddPoint({0, bench::kSheetHeight});
        nester.setBin(sheet);
        NestSettings settings;
        settings.spacing = bench::kNestSpacing;
        settings.tolerance = 0.1; // the Nest command's for 6 mm
        settings.rotations = job.rotations;
        settings.populationSize = 20;
        settings.allowHoles = true;
        nester.setSettings(settings);
        nester.setSeed(20261214u);
        nester.setTimeLimit(timeLimit);
        nester.setWorkerCount(workers);
        nester.prepare(nullptr);
        firstSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (int i = 0; i < 10 && !nester.outOfTime(); ++i)
            nester.iterate(nullptr);
        iterations = nester.iterationCount();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        placed = nester.bestPlacedCount();
        const auto [lookups, computed] = nester.cache().lookupCounts();
        hitRate = lookups > 0 ? 1.0 - double(computed) / double(lookups) : 0.0;
        shapes.clear();
        for (const NestPart& p : nester.bestPlacement()) {
            if (!p.placed)
                continue;
            bench::NestShape s{toRing(transformPolyline(p.outline, p.transform)), {}};
            for (const CPolyline2d& h : p.holes)
                s.holes.push_back(toRing(transformPolyline(h, p.transform)));
            shapes.push_back(std::move(s));
        }
        utilisation = bench::ShapesUtilisation(shapes);
    }
    bench::ExportShapes("quarvel_" + job.name, shapes);
    state.counters["placed"] = placed;
    state.counters["parts"] = double(job.shapes.size());
    state.counters["utilisation_pct"] = 100 * utilisation;
    state.counters["cache_hit_pct"] = 100 * hitRate;
    state.counters["run_s"] = seconds;
    state.counters["prepare_s"] = firstSeconds;
    state.counters["iterations"] = iterations;
}

void BM_NestRun(benchmark::State& state)
{
    RunJob(state, bench::JobAt(int(state.range(0))), 0.0);
}

// Ten thousand tiny parts under the Nest command's time limit: the run keeps the best placement
// found when the time is up, so run_s stays near the limit and placed says how far it got.
// Arguments: the evaluation threads (0: the hardware's, as the command runs) and the limit in
// seconds (0: the command's); a limit of one second times the first placement alone.
void BM_NestRunMany(benchmark::State& state)
{
    static const bench::NestJob job = bench::TinyJob(10000);
    RunJob(state, job, state.range(1) > 0 ? double(state.range(1)) : kCommandTimeLimit, int(state.range(0)));
}

// Ten thousand tiny parts of about five thousand shapes (squares, and triangles with their apex
// at random), as a traced drawing gives them, under the command's limit: the same arguments.
void BM_NestRunDistinct(benchmark::State& state)
{
    static const bench::NestJob job = bench::TinyDistinctJob(10000);
    RunJob(state, job, state.range(1) > 0 ? double(state.range(1)) : kCommandTimeLimit, int(state.range(0)));
}

} // namespace

BENCHMARK(BM_NestRun)
    ->DenseRange(0, bench::kJobCount - 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_NestRunMany)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_NestRunDistinct)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

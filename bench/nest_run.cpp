// A whole nesting run, prepare and 10 iterations at the Nest command's settings (population 20,
// 6 mm apart, holes allowed, 8 turns), on the eight sets of bench/support/nest_jobs.h: the sheet
// of rectangles, parts with arcs and holes, the letters of a sign, 200 tiny parts, and four
// standard sets of the literature; and 10,000 tiny parts, of one shape each or of about 5,000
// shapes, under the command's time limit. libnest2d's nest runs on the eight sets in the same
// executable (nest_libnest2d.cpp): BM_NestVsLibnest2d gives both engines' times and utilisations
// and their ratios. Counters: placed parts, distinct shapes, utilisation (net area over the box of
// the placed parts), cache hit rate, and the seconds of one run, of prepare (the first generation)
// and of the engine's end.
//   QUARVEL_NEST_EXPORT=/tmp/nest bench_nest_run && python3 bench/nest_run_check.py /tmp/nest

#include "nesting/Nester.h"
#include "nesting/Placement.h"

#include "support/nest_jobs.h"
#include "support/nest_libnest2d.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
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

struct Outcome
{
    std::vector<bench::NestShape> placed; // outlines and holes where the best placement puts them
    std::int32_t iterations = 0;
    std::int32_t shapes = 0; // distinct outlines the fit polygons were made for
    double utilisation = 0, hitRate = 0;
    std::int64_t computed = 0; // fit polygons the cache made
    double seconds = 0, firstSeconds = 0, teardownSeconds = 0;
};

// One run at the Nest command's settings: prepare, then up to 10 iterations within the limit.
Outcome RunQuarvel(const bench::NestJob& job, double timeLimit, int workers, int population = 20)
{
    Outcome out;
    const auto start = std::chrono::steady_clock::now();
    auto engine = std::make_unique<Nester>();
    Nester& nester = *engine;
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
    settings.populationSize = population;
    settings.allowHoles = true;
    nester.setSettings(settings);
    nester.setSeed(20261214u);
    nester.setTimeLimit(timeLimit);
    nester.setWorkerCount(workers);
    nester.prepare(nullptr);
    out.firstSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (int i = 0; i < 10 && !nester.outOfTime(); ++i)
        nester.iterate(nullptr);
    out.iterations = nester.iterationCount();
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (std::size_t i = 0; i < nester.partCentres().size(); ++i)
        out.shapes += nester.cache().shape(std::int32_t(i)) == std::int32_t(i) ? 1 : 0;
    const auto [lookups, computed] = nester.cache().lookupCounts();
    out.hitRate = lookups > 0 ? 1.0 - double(computed) / double(lookups) : 0.0;
    out.computed = computed;
    for (const NestPart& p : nester.bestPlacement()) {
        if (!p.placed)
            continue;
        bench::NestShape s{toRing(transformPolyline(p.outline, p.transform)), {}};
        for (const CPolyline2d& h : p.holes)
            s.holes.push_back(toRing(transformPolyline(h, p.transform)));
        out.placed.push_back(std::move(s));
    }
    out.utilisation = bench::ShapesUtilisation(out.placed);
    const auto done = std::chrono::steady_clock::now();
    engine.reset();
    out.teardownSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - done).count();
    return out;
}

void RunJob(benchmark::State& state, const bench::NestJob& job, double timeLimit, int workers = 0,
            int population = 20)
{
    state.SetLabel(job.name);
    Outcome out;
    for (auto _ : state)
        out = RunQuarvel(job, timeLimit, workers, population);
    bench::ExportShapes("quarvel_" + job.name, out.placed);
    state.counters["placed"] = double(out.placed.size());
    state.counters["parts"] = double(job.shapes.size());
    state.counters["shapes"] = out.shapes;
    state.counters["utilisation_pct"] = 100 * out.utilisation;
    state.counters["cache_hit_pct"] = 100 * out.hitRate;
    state.counters["computed"] = double(out.computed);
    state.counters["run_s"] = out.seconds;
    state.counters["teardown_s"] = out.teardownSeconds; // the engine's end, the cache freed
    state.counters["prepare_s"] = out.firstSeconds;
    state.counters["iterations"] = out.iterations;
}

// Both engines on one of the eight sets, alternating over three rounds (8 evaluation threads for
// ours): the median times, their ratio (ours over libnest2d's) and the ratio of the utilisations.
void BM_NestVsLibnest2d(benchmark::State& state)
{
    const bench::NestJob& job = bench::JobAt(int(state.range(0)));
    state.SetLabel(job.name);
    std::vector<double> ours, theirs;
    double ourUtilisation = 0, theirUtilisation = 0;
    std::size_t ourPlaced = 0, theirPlaced = 0;
    for (auto _ : state)
        for (int round = 0; round < 3; ++round) {
            const Outcome o = RunQuarvel(job, 0.0, 8);
            ours.push_back(o.seconds);
            ourUtilisation = o.utilisation;
            ourPlaced = o.placed.size();
            const bench::Libnest2dOutcome l = bench::RunLibnest2d(job);
            theirs.push_back(l.seconds);
            theirUtilisation = bench::ShapesUtilisation(l.placed);
            theirPlaced = l.placed.size();
        }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["parts"] = double(job.shapes.size());
    state.counters["placed"] = double(ourPlaced);
    state.counters["placed_libnest2d"] = double(theirPlaced);
    state.counters["run_s"] = median(ours);
    state.counters["run_s_libnest2d"] = median(theirs);
    state.counters["time_ratio"] = median(theirs) > 0 ? median(ours) / median(theirs) : 0.0;
    state.counters["utilisation_pct"] = 100 * ourUtilisation;
    state.counters["utilisation_pct_libnest2d"] = 100 * theirUtilisation;
    state.counters["utilisation_ratio"] = theirUtilisation > 0 ? ourUtilisation / theirUtilisation : 0.0;
}

void BM_NestRun(benchmark::State& state)
{
    RunJob(state, bench::JobAt(int(state.range(0))), 0.0);
}

// Arguments of the runs of ten thousand parts: the evaluation threads (0: the hardware's, as the
// command runs), the limit in seconds (0: the command's) and the population (0: the command's 20;
// 1 times the first placement alone).
void RunMany(benchmark::State& state, const bench::NestJob& job)
{
    RunJob(state, job, state.range(1) > 0 ? double(state.range(1)) : kCommandTimeLimit, int(state.range(0)),
           state.range(2) > 0 ? int(state.range(2)) : 20);
}

// Ten thousand tiny parts under the Nest command's time limit: the run keeps the best placement
// found when the time is up, so run_s stays near the limit and placed says how far it got.
void BM_NestRunMany(benchmark::State& state)
{
    static const bench::NestJob job = bench::TinyJob(10000);
    RunMany(state, job);
}

// Ten thousand tiny parts of about five thousand shapes (squares, and triangles with their apex
// at random), as a traced drawing gives them.
void BM_NestRunDistinct(benchmark::State& state)
{
    static const bench::NestJob job = bench::TinyDistinctJob(10000);
    RunMany(state, job);
}

} // namespace

BENCHMARK(BM_NestRun)
    ->DenseRange(0, bench::kJobCount - 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_NestRunMany)
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Args({1, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_NestRunDistinct)
    ->Args({0, 0, 0})
    ->Args({8, 0, 0})
    ->Args({1, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_NestVsLibnest2d)
    ->DenseRange(0, bench::kJobCount - 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// Curve path flattening: every imported or drawn shape is flattened once when it is built, so a
// large import pays toPolyline and toPainterPath for each element. 20,000 paths of 10 to 1,000
// nodes (log-uniform, mixed lines and cubics, half of them closed) against Qt's own flattening,
// QPainterPath::toSubpathPolygons, of the same painter paths.
#include "cad2d/path.h"
#include "support/random_paths.h"

#include <benchmark/benchmark.h>

#include <QPainterPath>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kElements = 20000;

// Generated once from a fixed seed, so all three benchmarks work on the same shapes and generation
// stays outside their loops.
const std::vector<path>& Imported()
{
    static const std::vector<path> paths = bench::RandomPaths(kElements, 7, true);
    return paths;
}

// Converted from Imported() in the same order, which gives Qt the same shapes. The conversion
// happens before the timed loop, so Qt is charged for flattening alone.
const std::vector<QPainterPath>& ImportedPainterPaths()
{
    static const std::vector<QPainterPath> paths = [] {
        std::vector<QPainterPath> out;
        out.reserve(kElements);
        for (const path& p : Imported())
            out.push_back(p.toPainterPath());
        return out;
    }();
    return paths;
}

// Expects the total over all iterations, because the plain rate divides it by the whole time. The
// per-geometry figure scales with the iterations itself: 3 iterations taking 1.2 s give 1.2 / (3 *
// 0.02) = 20 microseconds.
void Report(benchmark::State& state, double points)
{
    state.counters["us_per_geometry"] =
        benchmark::Counter(double(kElements) * 1e-6,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["points_per_s"] = benchmark::Counter(points, benchmark::Counter::kIsRate);
}

void BM_ToPolyline(benchmark::State& state)
{
    const std::vector<path>& paths = Imported();
    double points = 0;
    for (auto _ : state)
        for (const path& p : paths) {
            // The polyline is built and destroyed inside the loop, so both costs are counted.
            // Using its size afterwards keeps the work from being dropped.
            const CPolyline2d pl = p.toPolyline(0.001);
            points += double(pl.Size());
            benchmark::DoNotOptimize(pl.Size());
        }
    Report(state, points);
}

void BM_ToPainterPath(benchmark::State& state)
{
    const std::vector<path>& paths = Imported();
    double elements = 0;
    for (auto _ : state)
        for (const path& p : paths) {
            const QPainterPath pp = p.toPainterPath();
            // Counts painter path elements, where a cubic takes three and a line one. The
            // resulting points_per_s is therefore not the same measure as in the two flattening
            // benchmarks.
            elements += pp.elementCount();
            benchmark::DoNotOptimize(pp.elementCount());
        }
    Report(state, elements);
}

void BM_QtToSubpathPolygons(benchmark::State& state)
{
    const std::vector<QPainterPath>& paths = ImportedPainterPaths();
    double points = 0;
    for (auto _ : state)
        for (const QPainterPath& p : paths) {
            // Qt's call takes no tolerance, so its number of points can differ from the 0.001
            // outline. Compare the time per geometry with the point rate in mind.
            const QList<QPolygonF> polygons = p.toSubpathPolygons();
            for (const QPolygonF& polygon : polygons)
                points += polygon.size();
            benchmark::DoNotOptimize(polygons.size());
        }
    Report(state, points);
}

} // namespace

// Each iteration goes through all 20,000 paths, so three make 60,000 conversions per benchmark.
BENCHMARK(BM_ToPolyline)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ToPainterPath)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QtToSubpathPolygons)->Unit(benchmark::kMillisecond)->Iterations(3);

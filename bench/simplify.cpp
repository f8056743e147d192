// Throughput of polyline simplification (points per second) on two inputs of a million points: a
// noisy circle (an imported scan or trace) and a zig-zag raster pass over a relief (a 3D finishing
// toolpath). The baseline is a plain recursive Douglas–Peucker without the near-point pass.
#include "geom/polyline/Polyline.h"
#include "geom/polyline/Polylinef.h"

#include "polyline_cases.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

constexpr double kTolerance = 0.01;

const CPolyline& Circle()
{
    // Generated once with a fixed seed, so the double, float and reference runs start from the
    // same points.
    static const CPolyline circle = [] {
        std::mt19937_64 rng(42);
        return NoisyCircle(1000000, rng, 0.01);
    }();
    return circle;
}

// 1000 rows of 1000 points, 0.1 apart along X and 0.5 between rows, the tool following a smooth
// relief in Z.
const CPolyline& ZigZag()
{
    static const CPolyline raster = [] {
        CPolyline p;
        p.Reserve(1000000);
        for (int row = 0; row < 1000; ++row) {
            const double y = row * 0.5;
            for (int i = 0; i < 1000; ++i) {
                // Odd rows run backwards, so each starts at the X where the row before ended: row
                // 0 ends at 99.9 and row 1 starts at (999 - 0) * 0.1 = 99.9.
                const double x = (row % 2 ? 999 - i : i) * 0.1;
                p.AddPoint(x, y, 2 * std::sin(x / 10) * std::cos(y / 7));
            }
        }
        return p;
    }();
    return raster;
}

const CPolyline& Input(int which)
{
    return which == 0 ? Circle() : ZigZag();
}

// Marks in keep the points strictly between a and b that must stay, splitting at the farthest one
// and recursing into both sides. The caller marks the two ends and passes a <= b, since b - a is
// unsigned.
void Reference(const std::vector<Point>& p, size_t a, size_t b, double tolerance, std::vector<bool>& keep)
{
    if (b - a < 2)
        return;
    const Point d = p[b] - p[a];
    const double dd = d.x * d.x + d.y * d.y + d.z * d.z;
    // Starting at the tolerance with a strict comparison means a point exactly at that distance is
    // dropped.
    double best = tolerance;
    size_t k = 0;
    for (size_t i = a + 1; i < b; ++i) {
        const Point v = p[i] - p[a];
        // Clamping measures to the segment, not its endless line: from (0, 0) to (10, 0), the
        // point (12, 1) gives t = 1.2, cut to 1, and distance 2.24 instead of 1. Coinciding ends
        // give dd = 0, and the distance is then taken from p[a].
        const double t = dd > 0 ? std::clamp((v.x * d.x + v.y * d.y + v.z * d.z) / dd, 0.0, 1.0) : 0.0;
        const double u = p[i].Distance(p[a] + d * t);
        if (u > best) {
            best = u;
            k = i;
        }
    }
    // Zero can stand for no point found because i starts at a + 1, so an interior index is at
    // least 1.
    if (k == 0)
        return;
    keep[k] = true;
    Reference(p, a, k, tolerance, keep);
    Reference(p, k, b, tolerance, keep);
}

void BM_Simplify(benchmark::State& state, int which)
{
    const CPolyline& input = Input(which);
    size_t kept = 0;
    for (auto _ : state) {
        // Simplify works in place, so each iteration needs a fresh full copy, made off the clock.
        state.PauseTiming();
        CPolyline p = input;
        state.ResumeTiming();
        p.Simplify(kTolerance);
        kept = p.Size();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(input.Size()));
    state.counters["kept"] = double(kept);
}
BENCHMARK_CAPTURE(BM_Simplify, circle, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Simplify, zigzag, 1)->Unit(benchmark::kMillisecond);

void BM_SimplifyFloat(benchmark::State& state, int which)
{
    const CPolylinef input(Input(which));
    size_t kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CPolylinef p = input;
        state.ResumeTiming();
        p.Simplify(kTolerance);
        kept = p.Size();
    }
    // Counts input points, so the rate does not depend on how many are kept.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(input.Size()));
    state.counters["kept"] = double(kept);
}
BENCHMARK_CAPTURE(BM_SimplifyFloat, circle, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SimplifyFloat, zigzag, 1)->Unit(benchmark::kMillisecond);

void BM_SimplifyReferenceRecursive(benchmark::State& state, int which)
{
    const CPolyline& input = Input(which);
    const std::vector<Point>& p = input.GetPoints();
    size_t kept = 0;
    for (auto _ : state) {
        std::vector<bool> keep(p.size(), false);
        // Reference marks interior points only, so the ends are set here; front and back need a
        // non-empty input.
        keep.front() = keep.back() = true;
        Reference(p, 0, p.size() - 1, kTolerance, keep);
        kept = size_t(std::count(keep.begin(), keep.end(), true));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(p.size()));
    state.counters["kept"] = double(kept);
}
BENCHMARK_CAPTURE(BM_SimplifyReferenceRecursive, circle, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SimplifyReferenceRecursive, zigzag, 1)->Unit(benchmark::kMillisecond);

} // namespace

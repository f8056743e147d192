// 2D curve tools. Simplify of a 2D contour is the program's point reduction, run before every
// offset and pocket: it is measured on a million-point noisy circle against a plain recursive
// Douglas-Peucker with the same measure (the baseline; it can exhaust the stack on long inputs).
// Delaunay triangulation, the closed-contour offset and the Bezier nearest point are measured on
// their own.
#include "geom/Bezier.h"
#include "geom/polyline/Polyline2d.h"
#include "geom/triangulate.h"
#include "poly/ClosedContourOffset.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Times four curve tools on inputs prepared before each timed loop. The two simplification
// benchmarks share one circle, built on first use, and each iteration works on a fresh copy, so
// the cost of copying counts on both sides. The recursive baseline only flags points while it
// descends through Measure() and Recursive(), then compacts the survivors in a single pass.
constexpr double kTolerance = 0.01;

const CPolyline2d& NoisyCircle2d()
{
    static const CPolyline2d circle = [] {
        // The fixed seed repeats the same noise from run to run. Neighbouring points are only
        // about 0.0006 apart along the circle, so the noise of 0.01 dominates the local shape.
        std::mt19937_64 rng(42);
        std::normal_distribution<double> noise(0.0, 0.01);
        const int n = 1000000;
        CPolyline2d c;
        c.Reserve(n);
        for (int i = 0; i < n; ++i) {
            const double a = 2 * M_PI * i / n;
            c.AddPoint(100 * std::cos(a) + noise(rng), 100 * std::sin(a) + noise(rng));
        }
        return c;
    }();
    return circle;
}

// The baseline: recursion, flags, one compaction at the end.
double Measure(const Point2d& a, const Point2d& b, const Point2d& p)
{
    if (a == b)
        return p.Distance(a);
    const Point2d d = b - a;
    const double dd = d.x * d.x + d.y * d.y;
    // Squaring a tiny difference can underflow to zero even when the points differ, and the
    // division below needs a nonzero length.
    if (dd == 0.0)
        return p.Distance(a);
    // Clamping measures to the segment, not the endless line: for a (0,0), b (10,0) and p (13,4),
    // t drops from 1.3 to 1 and the distance is 5, not 4.
    const double t = std::clamp(((p.x - a.x) * d.x + (p.y - a.y) * d.y) / dd, 0.0, 1.0);
    return p.Distance(a + d * t);
}

void Recursive(const std::vector<Point2d>& p, size_t a, size_t b, double tolerance, std::vector<bool>& remove)
{
    // Needs a <= b, as the unsigned difference would wrap otherwise. Adjacent indices have no
    // point between them to judge.
    if (b - a < 2)
        return;
    double best = 0.0;
    // Since the scan starts at a + 1, a split still equal to a means that no point exceeded the
    // tolerance.
    size_t split = a;
    for (size_t i = a + 1; i < b; ++i) {
        const double m = Measure(p[a], p[b], p[i]);
        if (m > best && m > tolerance) {
            best = m;
            split = i;
        }
    }
    if (split == a) {
        for (size_t i = a + 1; i < b; ++i)
            remove[i] = true;
        return;
    }
    // The split point ends one half and starts the other. Only interior points are ever flagged,
    // so it survives, as do the first and last points of the whole input.
    Recursive(p, a, split, tolerance, remove);
    Recursive(p, split, b, tolerance, remove);
}

void BM_Simplify2d(benchmark::State& state)
{
    const CPolyline2d& input = NoisyCircle2d();
    for (auto _ : state) {
        CPolyline2d p = input;
        benchmark::DoNotOptimize(p.Simplify(kTolerance));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(input.Size()));
}
BENCHMARK(BM_Simplify2d)->Unit(benchmark::kMillisecond);

void BM_Simplify2dRecursiveBaseline(benchmark::State& state)
{
    const CPolyline2d& input = NoisyCircle2d();
    for (auto _ : state) {
        std::vector<Point2d> p = input.GetPoints();
        std::vector<bool> remove(p.size(), false);
        Recursive(p, 0, p.size() - 1, kTolerance, remove);
        // Compacting in place works because out never passes i, so no point is overwritten before
        // it is read.
        size_t out = 0;
        for (size_t i = 0; i < p.size(); ++i)
            if (!remove[i])
                p[out++] = p[i];
        p.resize(out);
        benchmark::DoNotOptimize(p.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(input.Size()));
}
BENCHMARK(BM_Simplify2dRecursiveBaseline)->Unit(benchmark::kMillisecond);

void BM_Triangulate(benchmark::State& state)
{
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> c(0.0, 100.0);
    std::vector<Point> points;
    for (int64_t i = 0; i < state.range(0); ++i)
        points.emplace_back(c(rng), c(rng), 0.0);
    for (auto _ : state) {
        // Each iteration starts from its own copy of the points, an empty triangle list and a zero
        // count, so nothing carries over from the previous one.
        std::vector<Point> p = points;
        std::vector<delaunay_triangle> triangles;
        std::int64_t count = 0;
        benchmark::DoNotOptimize(Triangulate(p, triangles, count));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Triangulate)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_ClosedContourOffset(benchmark::State& state)
{
    CPolyline2d circle;
    // The inclusive bound gives 1001 points, the last falling on the first to within rounding,
    // which closes the circle.
    for (int i = 0; i <= 1000; ++i)
        circle.AddPoint(20 * std::cos(2 * M_PI * i / 1000), 20 * std::sin(2 * M_PI * i / 1000));
    // Benchmark arguments are integers, so distances are given in tenths: 10 is 1.0 and -100 is
    // -10.0, half the circle's radius.
    const double distance = double(state.range(0)) / 10.0;
    const ClosedContourOffset offset;
    for (auto _ : state) {
        std::vector<CPolyline2d> out;
        offset.Offset(circle, out, distance);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ClosedContourOffset)->Arg(10)->Arg(-10)->Arg(-100)->Unit(benchmark::kMillisecond);

void BM_BezierNearestPoint(benchmark::State& state)
{
    const vx::Bezier b{{0, 0}, {10, 20}, {30, 20}, {40, 0}};
    double t = 0;
    Point2d q(13, 11);
    for (auto _ : state) {
        benchmark::DoNotOptimize(vx::Bezier::NearestPoint(b.p0, b.p1, b.p2, b.p3, q, t, 15));
        // Moving the query a little keeps the calls from being identical; a million iterations
        // shift it by only 0.001.
        q.x += 1e-9;
    }
}
BENCHMARK(BM_BezierNearestPoint);

} // namespace

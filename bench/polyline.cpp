// Polyline measures on toolpath-sized inputs, and the point table.
#include "geom/polyline/Polyline.h"
#include "geom/Intersections.h"
#include "geom/Primitives.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

// A wavy spiral of n points, like a finishing pass.
CPolyline Spiral(std::size_t n)
{
    CPolyline p;
    p.Reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The radius starts at 5 and grows by 0.002 per 0.01 rad, so 100000 points make about 159
        // turns and end near radius 205.
        const double a = 0.01 * double(i);
        const double r = 5 + 0.002 * double(i);
        p.AddPoint(r * std::cos(a), r * std::sin(a), std::sin(3 * a));
    }
    return p;
}

// Runs one measure over a spiral of range(0) points, counting points per second.
template <class Fn> void OverSpiral(benchmark::State& state, bool closed, Fn fn)
{
    CPolyline p = Spiral(std::size_t(state.range(0)));
    // Closing comes before the timed loop, so only fn is measured.
    if (closed)
        p.Close();
    for (auto _ : state)
        benchmark::DoNotOptimize(fn(p));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_DistanceTo2D(benchmark::State& state)
{
    // (3, 4) is 5 from the centre at about 0.93 rad, where the first turn has radius 5.19, so the
    // nearest segment is near the start, about 0.19 away.
    OverSpiral(state, false, [](const CPolyline& p) { return p.DistanceTo2D(Point(3, 4, 0)); });
}

// Baseline: one NearestPointOnSegment2d call (with its root) per segment.
void BM_DistanceTo2DBySegments(benchmark::State& state)
{
    const CPolyline p = Spiral(std::size_t(state.range(0)));
    const Point2d q(3, 4);
    for (auto _ : state) {
        // Seeding with the first point gives the minimum a real distance to start from; p[0] needs
        // at least one point.
        double best = Point2d(p[0]).Distance(q);
        for (std::size_t i = 1; i < p.Size(); ++i)
            best = std::min(best, vx::NearestPointOnSegment2d(Point2d(p[i - 1]), Point2d(p[i]), q));
        benchmark::DoNotOptimize(best);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_DistanceWithLimit(benchmark::State& state)
{
    const CPolyline a = Spiral(2000);
    CPolyline b = a;
    // Each point of b lies 0.0005 from its counterpart in a, half the limit of 0.001 passed below.
    b.Translate(0.0005, 0, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(b.Distance(a, 0.001));
}

void BM_ContainsPoint2D(benchmark::State& state)
{
    // (1, 1) is 1.41 from the centre, inside the innermost turn.
    OverSpiral(state, true, [](const CPolyline& p) { return p.ContainsPoint2D(Point(1, 1, 0)); });
}

void BM_Length(benchmark::State& state)
{
    OverSpiral(state, false, [](const CPolyline& p) { return p.Length(); });
}

void BM_PointLookupInsert(benchmark::State& state)
{
    std::mt19937_64 rng(1);
    std::uniform_int_distribution<int> grid(0, 200);
    std::vector<Point> pts(100000);
    // Coordinates are multiples of 0.01 from 0 to 2, so points either coincide or lie at least
    // about 0.01 apart.
    for (Point& p : pts)
        p = Point(grid(rng) * 0.01, grid(rng) * 0.01, grid(rng) * 0.01);
    for (auto _ : state) {
        // A new table per pass keeps later passes from meeting only points already inserted; its
        // construction and destruction are timed too.
        vx::PointLookup table(50000, 0.0001);
        for (const Point& p : pts)
            benchmark::DoNotOptimize(table.Insert(p));
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(pts.size()));
}

} // namespace

BENCHMARK(BM_DistanceTo2D)->Arg(100000);
BENCHMARK(BM_DistanceTo2DBySegments)->Arg(100000);
BENCHMARK(BM_DistanceWithLimit);
BENCHMARK(BM_ContainsPoint2D)->Arg(100000);
BENCHMARK(BM_Length)->Arg(100000);
BENCHMARK(BM_PointLookupInsert);

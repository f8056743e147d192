// No-fit polygons of non-convex parts of 10 to 1000 vertices against CGAL's minkowski_sum_2 on
// the same integer outlines, and one placement of 30 parts with its candidates per part.

#include "nesting/FitPolygons.h"
#include "nesting/NestModel.h"
#include "nesting/NfpCache.h"
#include "nesting/Placement.h"

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/minkowski_sum_2.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <numeric>

namespace {

using namespace micronest;

// A star-like outline with n vertices whose radius waves: non-convex for n >= 6.
Path64 wavy(int n, double radius, double phase)
{
    Path64 out;
    for (int k = 0; k < n; ++k) {
        const double a = 2 * M_PI * k / n;
        // Odd vertices are pulled in to 0.6 of the radius, and five waves round the outline add up
        // to 10 percent either way: for radius 50, even vertices lie between 45 and 55, odd ones
        // between 27 and 33.
        const double r = radius * (k % 2 ? 0.6 : 1.0) * (1.0 + 0.1 * std::sin(5 * a + phase));
        // Thousandths of the radius's unit, rounded to integers: 55 becomes 55000.
        out.push_back({roundAway(1000 * r * std::cos(a)), roundAway(1000 * r * std::sin(a)), 0});
    }
    return out;
}

void BM_NoFitPolygon(benchmark::State& state)
{
    const int n = int(state.range(0));
    // The different phases keep b from being a mere scaled copy of a.
    const Path64 a = wavy(n, 50, 0.0), b = wavy(n, 30, 1.0);
    std::size_t vertices = 0;
    for (auto _ : state) {
        const Paths64 nfp = noFitPolygon(a, b);
        // Reset on each pass, so the counter gives the vertices of one result, summed over all its
        // paths.
        vertices = 0;
        for (const Path64& p : nfp)
            vertices += p.size();
        benchmark::DoNotOptimize(vertices);
    }
    state.counters["result_vertices"] = double(vertices);
}

using Kernel = CGAL::Exact_predicates_exact_constructions_kernel;

// With reflect, both coordinates change sign, a half turn about the origin that keeps the
// orientation. The reversal is there for clockwise input, since minkowski_sum_2 requires
// counterclockwise polygons. The coordinates are small enough for double to hold them exactly.
CGAL::Polygon_2<Kernel> toCgal(const Path64& path, bool reflect)
{
    CGAL::Polygon_2<Kernel> out;
    for (const Point64& p : path)
        out.push_back(Kernel::Point_2(double(reflect ? -p.X : p.X), double(reflect ? -p.Y : p.Y)));
    if (out.is_clockwise_oriented())
        out.reverse_orientation();
    return out;
}

void BM_CgalMinkowski(benchmark::State& state)
{
    const int n = int(state.range(0));
    // The no-fit polygon of a and b is the Minkowski sum of a and the negated b, hence the
    // reflection of b alone. Converting happens before the timing.
    const auto a = toCgal(wavy(n, 50, 0.0), false), b = toCgal(wavy(n, 30, 1.0), true);
    std::size_t vertices = 0;
    for (auto _ : state) {
        const auto sum = CGAL::minkowski_sum_2(a, b);
        // Counts the outer boundary alone, whereas BM_NoFitPolygon adds up every path, so the two
        // counters can differ where the result has holes.
        vertices = sum.outer_boundary().size();
        benchmark::DoNotOptimize(vertices);
    }
    state.counters["result_vertices"] = double(vertices);
}

void BM_PlaceThirtyParts(benchmark::State& state)
{
    NestSettings settings;
    std::vector<NestPart> parts(30);
    // Vertices cycle through 12, 18, 24 and 30, radii through 20 to 44 in steps of 6, and the
    // phase is i, so no two parts are alike. Part 7 has 30 vertices and radius 32.
    for (int i = 0; i < 30; ++i)
        for (const Point64& p : wavy(12 + (i % 4) * 6, 20 + (i % 5) * 6, i))
            parts[std::size_t(i)].outline.AddPoint({double(p.X) / 1000, double(p.Y) / 1000});
    CPolyline2d bin;
    for (const Point2d& p : std::vector<Point2d>{{0, 0}, {1200, 0}, {1200, 600}, {0, 600}})
        bin.AddPoint(p);
    // Prepared once, outside the timing; the loop measures the placement and the filling of its
    // cache.
    const PreparedPaths paths = preparePaths(bin, parts, settings);
    // Parts go in index order, with turn indices cycling from 0 to settings.rotations - 1.
    std::vector<std::int32_t> order(30), rotations(30);
    std::iota(order.begin(), order.end(), 0);
    for (int i = 0; i < 30; ++i)
        rotations[std::size_t(i)] = i % settings.rotations;
    std::int32_t placed = 0;
    PlacementStats stats;
    for (auto _ : state) {
        // Cleared each time so that the counters below describe a single placement, not the sum of
        // three.
        stats = {};
        // A fresh cache each time: the first placement of a run computes every polygon it reads.
        NfpCache cache(paths.bin, paths.parts, paths.holes, settings.rotations, false, nullptr);
        const PlacementSolution s =
            placeParts(order, rotations, paths.parts, paths.holes, paths.bin, cache, settings.rotations,
                       settings.edgeCandidates, false, {nullptr, {}, &stats});
        placed = s.placedCount;
        benchmark::DoNotOptimize(placed);
    }
    state.counters["placed"] = placed;
    // Averaged over all 30 parts, whether placed or not.
    state.counters["candidates_per_part"] = double(stats.candidates) / 30.0;
    state.counters["judged_per_part"] = double(stats.judged) / 30.0;
}

} // namespace

BENCHMARK(BM_NoFitPolygon)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);
// Registered apart because Iterations holds for a whole registration; the smaller sizes keep the
// library's own choice of repeats.
BENCHMARK(BM_NoFitPolygon)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CgalMinkowski)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);
// CGAL needs about a minute for 200 vertices here and far longer for 1000: one run each.
BENCHMARK(BM_CgalMinkowski)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlaceThirtyParts)->Unit(benchmark::kMillisecond)->Iterations(3);

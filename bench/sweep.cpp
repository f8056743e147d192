// The crossing search on 10k short random segments against the all-pairs test it replaces.
#include "../tests/vx/poly/crossing_reference.h"
#include "poly/poly.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// Ten random walks of 1000 steps in a 100 mm square.
std::vector<vx::Contour> Walks()
{
    // Seeded afresh on every call, so both benchmarks work on the same segments.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> pos(0.0, 100.0), angle(0.0, 6.283185307179586), step(0.1, 1.0);
    std::vector<vx::Contour> out;
    for (int k = 0; k < 10; ++k) {
        vx::Contour c;
        Point2d p{pos(rng), pos(rng)};
        c.points.push_back(p);
        for (int i = 0; i < 1000; ++i) {
            const double a = angle(rng), s = step(rng);
            // A step over the border ends on it: from x = 99.8, a step of 0.5 to the right stops
            // at 100. Segments there can be shorter than 0.1, down to zero length in a corner.
            p = {std::clamp(p.x + s * std::cos(a), 0.0, 100.0),
                 std::clamp(p.y + s * std::sin(a), 0.0, 100.0)};
            c.points.push_back(p);
        }
        out.push_back(std::move(c));
    }
    return out;
}

void BM_SweepCrossings(benchmark::State& state)
{
    const auto walks = Walks();
    for (auto _ : state) {
        // New copies on each pass keep whatever Compute does to its arguments out of the next one.
        // The copying is part of the time.
        std::vector<vx::Contour> open = walks, closed;
        std::vector<Point2d> points;
        vx::BooleanOp op;
        op.Compute(open, closed, points);
        benchmark::DoNotOptimize(points.data());
        state.counters["points"] = double(points.size());
    }
}
BENCHMARK(BM_SweepCrossings)->Unit(benchmark::kMillisecond);

void BM_BruteForceCrossings(benchmark::State& state)
{
    // The segment list is built once, outside the timing, and reused by each pass.
    const auto segments = crossref::Segments(Walks(), {});
    for (auto _ : state) {
        auto points = crossref::BruteForceCrossings(segments);
        benchmark::DoNotOptimize(points.data());
        state.counters["points"] = double(points.size());
    }
}
BENCHMARK(BM_BruteForceCrossings)->Unit(benchmark::kMillisecond);

} // namespace

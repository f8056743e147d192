// The circle test of hole detection on 2000 closed polylines of 64 to 360 points (round, slightly
// noisy and out of round ones), against the shared centre search called directly on the same
// points with the same measure. The ratio of the two times is read from the two rows of one run;
// the test adds only the copy to 2D points and the gap rule to the search.

#include "geom/CircleFit.h"
#include "mops/Hole.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr double kTolerance = 0.01;

std::vector<CPolyline> Polylines()
{
    std::mt19937_64 rng(1471);
    std::uniform_int_distribution<int> count(64, 360);
    std::uniform_real_distribution<double> radius(1.0, 20.0), centre(-100.0, 100.0), stretch(1.0, 1.004);
    std::normal_distribution<double> noise(0.0, 0.001);
    std::vector<CPolyline> out;
    for (int i = 0; i < 2000; ++i) {
        const int n = count(rng);
        const double r = radius(rng), cx = centre(rng), cy = centre(rng);
        const double sy = i % 4 == 3 ? stretch(rng) : 1.0;
        CPolyline p;
        for (int k = 0; k < n; ++k) {
            const double a = 2.0 * M_PI * k / n;
            p.AddPoint(
                Point(cx + r * std::cos(a) + noise(rng), cy + sy * r * std::sin(a) + noise(rng), -1.0));
        }
        p.AddPoint(p.GetPoints().front());
        out.push_back(p);
    }
    return out;
}

void HoleIsCircle(benchmark::State& state)
{
    const std::vector<CPolyline> polylines = Polylines();
    int circles = 0;
    for (auto _ : state) {
        circles = 0;
        for (const CPolyline& p : polylines) {
            IsCircleResult r;
            r.minPoints = 8;
            circles += IsCircle(r, p, kTolerance) ? 1 : 0;
        }
        benchmark::DoNotOptimize(circles);
    }
    state.counters["circles"] = circles;
}

void FitCircleOnGridDirect(benchmark::State& state)
{
    const std::vector<CPolyline> polylines = Polylines();
    std::vector<std::vector<Point2d>> flat;
    for (const CPolyline& p : polylines) {
        std::vector<Point2d> points;
        for (const Point& q : p.GetPoints())
            points.emplace_back(q.x, q.y);
        flat.push_back(points);
    }
    vx::CircleFitRules rules;
    rules.error = MeanDeviation;
    rules.minPoints = 8;
    int fitted = 0;
    for (auto _ : state) {
        fitted = 0;
        for (const std::vector<Point2d>& points : flat)
            fitted += vx::FitCircleOnGrid(points, kTolerance, rules).fitted ? 1 : 0;
        benchmark::DoNotOptimize(fitted);
    }
    state.counters["fitted"] = fitted;
}

} // namespace

BENCHMARK(HoleIsCircle)->Unit(benchmark::kMillisecond);
BENCHMARK(FitCircleOnGridDirect)->Unit(benchmark::kMillisecond);

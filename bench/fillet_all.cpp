// Smooth's preview on 1, 50 and 500 outlines (L shapes 30 mm across, r 2): the three offsets, the
// resampling and the curve fit of every outline, against the three PolygonOffset calls alone on
// the same outlines.

#include "commands/edit/shaping/FilletGeometry.h"

#include "cad2d/PathGeometry.h"

#include "geom/polyline/Polyline.h"
#include "operations/PolygonOffset.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Shared by both benchmarks, so the bare offsets run at the radius that smoothing gets. The arms
// of the L are 10 mm wide, so moving both sides in by 2 still leaves 6 mm of material.
constexpr double kRadius = 2.0;

std::vector<PathGeometry::ConstPtr> Outlines(int count)
{
    std::vector<PathGeometry::ConstPtr> out;
    for (int k = 0; k < count; ++k) {
        // Rows of 25 at a 40 mm pitch keep the 30 mm shapes 10 mm apart; k = 26 starts at (40,
        // 40).
        const double x = 40.0 * (k % 25), y = 40.0 * (k / 25);
        path p;
        p.moveTo(x, y);
        for (const auto& q : {Point2d(30, 0), Point2d(30, 10), Point2d(10, 10), Point2d(10, 30),
                              Point2d(0, 30), Point2d(0, 0)})
            p.lineTo(x + q.x, y + q.y);
        p.close();
        out.push_back(PathGeometry::create(p, {}));
    }
    return out;
}

void SmoothPreview(benchmark::State& state)
{
    const auto outlines = Outlines(int(state.range(0)));
    for (auto _ : state) {
        std::size_t made = 0;
        for (const auto& outline : outlines) {
            int counted = 0;
            made += fillet::smoothGeometry(*outline, kRadius, counted).size();
        }
        benchmark::DoNotOptimize(made);
    }
    state.counters["outlines"] = double(outlines.size());
}

void ThreeOffsetsAlone(benchmark::State& state)
{
    const auto outlines = Outlines(int(state.range(0)));
    std::vector<CPolyline2d> polylines;
    for (const auto& outline : outlines) {
        bool closed = false;
        // Flattening and closing happen before the timed loop, so the baseline pays for the
        // offsets and the copying around them, not for the conversion.
        CPolyline2d p = outline->polyline(0, closed);
        p.Close();
        polylines.push_back(p);
    }
    for (auto _ : state) {
        std::size_t made = 0;
        for (const CPolyline2d& polyline : polylines) {
            std::vector<CPolyline2d> current{polyline};
            // The distances are -2, +4 and -2, which sum to zero, so straight edges return to
            // their place. Each pass takes the previous pass's result as its input, which makes
            // the order matter.
            for (const double distance : {-kRadius, 2.0 * kRadius, -kRadius}) {
                PolygonOffset offset(fillet::kSmoothOffsetTolerance);
                for (const CPolyline2d& c : current)
                    offset.AddContour(c);
                offset.Calculate(nullptr, distance);
                // Cleared only once Calculate has run on these contours, then refilled for the
                // next pass. A pass with no result leaves the next one nothing to offset.
                current.clear();
                for (const CPolyline& r : offset.GetResult())
                    current.emplace_back(r);
            }
            made += current.size();
        }
        benchmark::DoNotOptimize(made);
    }
    state.counters["outlines"] = double(outlines.size());
}

} // namespace

BENCHMARK(SmoothPreview)->Arg(1)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(ThreeOffsetsAlone)->Arg(1)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

// MergeOverlapping on a halftone as a tracer gives it: round dots on a 1 mm grid whose radius
// grows across the sheet, apart in the light half and running together in the dark half.
// bench/merge_overlapping_reference.py times shapely's unary_union on the same rings.

#include "base/threads/progress.h"
#include "geom/polyline/Polyline.h"
#include "operations/pocket/pocketsort2.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

std::vector<CPolyline> Halftone(int side)
{
    std::vector<CPolyline> dots;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            const double r = 0.2 + 0.45 * i / side;
            CPolyline ring;
            for (int k = 0; k < 24; ++k) {
                const double a = 2 * M_PI * k / 24;
                ring.AddPoint(Point(i + r * std::cos(a), j + r * std::sin(a), 0));
            }
            dots.push_back(ring);
        }
    return dots;
}

void Merge(benchmark::State& state)
{
    const std::vector<CPolyline> input = Halftone(static_cast<int>(state.range(0)));
    std::size_t left = 0;
    for (auto _ : state) {
        std::vector<CPolyline> rings = input;
        MergeOverlapping(rings, std::make_shared<vx::progress>());
        left = rings.size();
    }
    state.counters["contours"] = static_cast<double>(input.size());
    state.counters["left"] = static_cast<double>(left);
}

} // namespace

BENCHMARK(Merge)->Arg(32)->Arg(100)->Unit(benchmark::kMillisecond);

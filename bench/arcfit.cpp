// Arc fitting over a long toolpath of lines and arcs. The baseline is one pass over the same
// points measuring each against a fixed circle, the least any fitter has to do.
#include "geom/arcfit.h"

#include "geom/polyline/Polyline.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Straight pieces and arcs of radius 5 to 25 in turn, points 0.2 mm apart.
CPolyline Path(std::size_t target)
{
    CPolyline p;
    double x = 0, y = 0, heading = 0;
    // The size is checked only between pieces, so the path usually runs past the target by part of
    // a piece.
    for (int piece = 0; p.Size() < target; ++piece) {
        for (int i = 0; i < 20; ++i) {
            x += 0.2 * std::cos(heading);
            y += 0.2 * std::sin(heading);
            p.AddPoint(x, y, 0);
        }
        // The radius repeats every five pieces and the sweep every four, with odd pieces turning
        // clockwise. Piece 3 gets radius 20 and a sweep of -0.6 pi.
        const double r = 5 + (piece % 5) * 5, sweep = (piece % 2 ? -1 : 1) * kPi * (0.3 + 0.1 * (piece % 4));
        const double side = sweep > 0 ? 1 : -1;
        // The centre lies at right angles to the heading, on the left for a positive sweep and on
        // the right for a negative one, so the arc leaves the line tangentially. With heading 0
        // and a positive sweep it is (x, y + r), and a0 is -pi/2.
        const double cx = x - std::sin(heading) * r * side, cy = y + std::cos(heading) * r * side;
        const double a0 = std::atan2(y - cy, x - cx);
        // Truncation makes the spacing slightly wider than 0.2: radius 5 with a sweep of 0.3 pi is
        // 4.71 long and gets 23 points about 0.205 apart.
        const int n = int(std::fabs(sweep) * r / 0.2);
        // Starts at 1 because angle a0 is the end of the straight piece, which is already in the
        // path.
        for (int i = 1; i <= n; ++i) {
            const double a = a0 + sweep * i / n;
            p.AddPoint(cx + r * std::cos(a), cy + r * std::sin(a), 0);
        }
        x = p.Back().x;
        y = p.Back().y;
        // Turning the heading by the sweep makes the next straight piece tangent to the end of
        // this arc.
        heading += sweep;
    }
    return p;
}

void BM_FindArcsAlongPath(benchmark::State& state)
{
    const CPolyline path = Path(std::size_t(state.range(0)));
    ArcFitParams params;
    params.tolerance = 0.01;
    params.minPoints = 8;
    params.minRadius = 0.5;
    params.maxRadius = 1000;
    params.zTolerance = 1e-8;
    std::int64_t arcs = 0;
    for (auto _ : state) {
        ArcFitResult r;
        std::int64_t start = 0;
        arcs = 0;
        while (FindNextArcXY(params, path, start, r)) {
            // The next search begins on the last point of the arc just found, so neighbouring arcs
            // may share that point. The loop ends only when the finder reports no further arc.
            start = r.lastIndex;
            ++arcs;
        }
        benchmark::DoNotOptimize(arcs);
    }
    state.counters["arcs"] = double(arcs);
    state.SetItemsProcessed(state.iterations() * std::int64_t(path.Size()));
}
BENCHMARK(BM_FindArcsAlongPath)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_RadialPassBaseline(benchmark::State& state)
{
    const CPolyline path = Path(std::size_t(state.range(0)));
    const auto last = std::int64_t(path.Size()) - 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(RadialSpread(path, 0, last, Point(1, 2, 0)));
    state.SetItemsProcessed(state.iterations() * std::int64_t(path.Size()));
}
BENCHMARK(BM_RadialPassBaseline)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

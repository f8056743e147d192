// What one trim click costs after the cut: the split search over the selection again, for 2, 20
// and 200 curved paths (circles and open S-curves strewn over 200 mm), against the sweep alone
// on the same outlines, the part of the search that no layout can avoid.
#include "commands/edit/shaping/TrimSplit.h"
#include "document/ElementHelpers.h"

#include "poly/poly.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

TrimSplit::ElementList CurvedPaths(int count)
{
    std::mt19937 random(20261215);
    std::uniform_real_distribution<double> place(0.0, 200.0), size(10.0, 40.0);
    TrimSplit::ElementList elements;
    for (int k = 0; k < count; ++k) {
        const double x = place(random), y = place(random), r = size(random);
        path p;
        if (k % 2 == 0) {
            p = path::circle(r);
            p.translate(x, y);
        } else {
            // An S of two cubics.
            p.moveTo(x, y);
            p.cubicTo(x + r, y + r, x + 0.3 * r, y + r, x + 0.7 * r, y);
            p.cubicTo(x + 2 * r, y - r, x + 1.3 * r, y - r, x + 1.7 * r, y);
        }
        elements.push_back(createPathElement(p));
    }
    return elements;
}

void BM_SplitSearch(benchmark::State& state)
{
    const auto elements = CurvedPaths(static_cast<int>(state.range(0)));
    std::size_t points = 0;
    for (auto _ : state) {
        const TrimSplit::Search found = TrimSplit::search(elements);
        points = found.points.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["split_points"] = double(points);
}
BENCHMARK(BM_SplitSearch)->Arg(2)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_SweepOnly(benchmark::State& state)
{
    const auto elements = CurvedPaths(static_cast<int>(state.range(0)));
    std::vector<vx::Contour> open, closed;
    for (const auto& e : elements) {
        bool isClosed = false;
        const CPolyline2d outline = e->geometry()->polyline(0, isClosed);
        (isClosed ? closed : open).emplace_back(outline);
    }
    std::size_t crossings = 0;
    for (auto _ : state) {
        std::vector<vx::Contour> o = open, c = closed;
        std::vector<Point2d> points;
        vx::BooleanOp sweep;
        sweep.Compute(o, c, points);
        crossings = points.size();
        benchmark::DoNotOptimize(points);
    }
    state.counters["crossings"] = double(crossings);
}
BENCHMARK(BM_SweepOnly)->Arg(2)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace

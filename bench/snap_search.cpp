// The pointer moving over a million snap points: the view's search against a bare loop of
// squared distances over the same coordinates in a std::vector.
#include "canvas/CADView.h"
#include "support/document_app.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr int kPoints = 1000000;

// The generator's seed is fixed, so both benchmarks search the same points in the same order. A
// million points over a 1000 by 1000 square is about one per unit of area.
QVector<SnapPoint> MakePoints()
{
    std::mt19937 random(20261214);
    std::uniform_real_distribution<double> coordinate(0.0, 1000.0);
    QVector<SnapPoint> points;
    points.reserve(kPoints);
    for (int i = 0; i < kPoints; ++i)
        points.append(SnapPoint{coordinate(random), coordinate(random), SnapPoint::Node});
    return points;
}

// Steps the pointer along a diagonal that wraps at 500 in x and 300 in y: step 501 gives (138,
// 612). Positions stay inside the square of points and repeat after 1500 steps.
QPointF Pointer(int step)
{
    return QPointF(137.0 + (step % 500), 411.0 + (step % 300));
}

void BM_ViewSearch(benchmark::State& state)
{
    EnsureDocumentApp("quarvel_bench_snap");
    CADView view(nullptr);
    view.setSnapOptions(SnapOptions{true, false, true});
    view.setPixelSize(0.05);
    view.addCommandSnapPoints(MakePoints());
    int step = 0;
    for (auto _ : state) {
        const QPointF p = Pointer(step++);
        benchmark::DoNotOptimize(view.computeSnap(false, p.x(), p.y()));
    }
}
BENCHMARK(BM_ViewSearch)->Unit(benchmark::kMillisecond);

void BM_BareSquaredDistances(benchmark::State& state)
{
    struct XY
    {
        double x, y;
    };
    std::vector<XY> coordinates;
    for (const SnapPoint& s : MakePoints())
        coordinates.push_back({s.x, s.y});
    int step = 0;
    for (auto _ : state) {
        const QPointF p = Pointer(step++);
        // A squared radius, so no square root is needed: offsets (0.6, 0.6) give 0.72 and qualify,
        // (0.8, 0.7) give 1.13 and do not. If nothing qualifies, found keeps the one-past-the-end
        // index.
        const double reach2 = 1.0;
        double best2 = reach2;
        std::size_t found = coordinates.size();
        for (std::size_t i = 0; i < coordinates.size(); ++i) {
            const double dx = coordinates[i].x - p.x(), dy = coordinates[i].y - p.y();
            const double d2 = dx * dx + dy * dy;
            if (d2 < best2) {
                best2 = d2;
                found = i;
            }
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_BareSquaredDistances)->Unit(benchmark::kMillisecond);

} // namespace

// Vector repair and circle detection of the importers: checkVectors on open segments exploded from
// polygons (5k and 20k segments, the joints moved within the tolerance, shuffled), detectCircle on
// 2k polygons of 64 to 360 points. The segments of a run are also written to
// /tmp/quarvel_checkvectors_<n>.txt for timing shapely's linemerge on the same input.
#include "cad2d/GeometryUtils.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <string>

namespace {

// Cuts each random polygon into two-point segments. Only the start point of a segment is moved, by
// at most 0.0005 on each axis, while the segment before it still ends on the exact corner. The gap
// at a joint is therefore at most about 0.0007, well under the 0.005 that BM_CheckVectors passes.
// The fixed seed gives the same polygons for a given count in every run.
QVector<QPolygonF> ExplodedPolygons(int segments)
{
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    QVector<QPolygonF> out;
    int k = 0;
    while (out.size() < segments) {
        const int n = 5 + int(unit(rng) * 20);
        // Centres lie on a grid of pitch 60 with 100 columns, so k = 205 gives column 5, row 2 and
        // the centre (300, 120). The radius stays below 25, which leaves about 10 between
        // neighbours, far more than the joint tolerance.
        const double cx = 60.0 * (k % 100), cy = 60.0 * (k / 100), r = 10 + 15 * unit(rng);
        ++k;
        std::vector<QPointF> ring;
        for (int i = 0; i < n; ++i) {
            // The random shift stays below 0.3 of a step, so the corners keep their order around
            // the centre and the ring cannot cross itself.
            const double a = 2.0 * M_PI * (i + 0.3 * unit(rng)) / n;
            ring.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
        }
        // The count is also checked here, so the last polygon may be cut short and leave a chain
        // that cannot close.
        for (int i = 0; i < n && out.size() < segments; ++i) {
            const QPointF jitter((unit(rng) - 0.5) * 0.001, (unit(rng) - 0.5) * 0.001);
            out.append(
                QPolygonF(QVector<QPointF>{ring[std::size_t(i)] + jitter, ring[std::size_t((i + 1) % n)]}));
        }
    }
    std::shuffle(out.begin(), out.end(), rng);
    std::ofstream file("/tmp/quarvel_checkvectors_" + std::to_string(segments) + ".txt");
    // 17 significant digits let a double survive the trip through text unchanged.
    file.precision(17);
    for (const QPolygonF& p : out)
        file << p[0].x() << " " << p[0].y() << " " << p[1].x() << " " << p[1].y() << "\n";
    return out;
}

void BM_CheckVectors(benchmark::State& state)
{
    const QVector<QPolygonF> segments = ExplodedPolygons(int(state.range(0)));
    for (auto _ : state) {
        // Both lists start afresh in each iteration, so no pass works on the result of an earlier
        // one.
        QVector<QPolygonF> open = segments, closed;
        checkVectors(open, closed, 0.005);
        benchmark::DoNotOptimize(closed.size());
        state.counters["open"] = double(open.size());
        state.counters["closed"] = double(closed.size());
    }
}
BENCHMARK(BM_CheckVectors)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_DetectCircle(benchmark::State& state)
{
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<QPolygonF> polygons;
    for (int k = 0; k < 2000; ++k) {
        const int n = 64 + int(unit(rng) * 297);
        // Noise is the full width of the radial scatter: odd polygons stray at most 0.01 from r,
        // even ones up to 0.25, on either side of the 0.1 given to detectCircle.
        const double r = 5 + 30 * unit(rng), noise = k % 2 ? 0.02 : 0.5;
        QPolygonF p;
        for (int i = 0; i < n; ++i) {
            const double a = 2.0 * M_PI * i / n, rr = r + (unit(rng) - 0.5) * noise;
            p.append(QPointF(rr * std::cos(a), rr * std::sin(a)));
        }
        polygons.push_back(p);
    }
    for (auto _ : state) {
        int circles = 0;
        for (const QPolygonF& p : polygons) {
            double x, y, radius;
            circles += detectCircle(p, x, y, radius, 0.1);
        }
        state.counters["circles"] = circles;
    }
}
BENCHMARK(BM_DetectCircle)->Unit(benchmark::kMillisecond);

} // namespace

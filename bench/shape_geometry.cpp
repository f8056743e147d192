// Parametric shapes while dragging: the drawing commands and the move and scale handles rebuild the
// shape on every mouse move, so one build (curve path, painter path, 0.001 outline, snap points)
// plus one transform is what a drag pays per event. Measured per geometry over 10,000 random shapes
// of each kind, against Qt building the same outline as a QPainterPath and flattening it with
// toSubpathPolygons, which is the least a drawn and hit-tested outline can cost.
#include "cad2d/CircleGeometry.h"
#include "cad2d/LineGeometry.h"
#include "cad2d/RectangleGeometry.h"
#include "cad2d/RegularPolygonGeometry.h"

#include <benchmark/benchmark.h>

#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kShapes = 10000;

// The fields change meaning with the shape: in the Qt outlines a is the radius of a circle or
// polygon, the width of a rectangle and, with b, the end point of a line.
struct Params
{
    double x, y, a, b, r, angle;
    int sides;
};

const std::vector<Params>& Shapes()
{
    // Built once from a fixed seed, so each benchmark and its Qt counterpart get identical shapes
    // in the same order.
    static const std::vector<Params> shapes = [] {
        std::mt19937_64 rng(20261214);
        std::uniform_real_distribution<double> coord(-300, 300), size(1, 200), turn(0, 360);
        std::vector<Params> out(kShapes);
        for (Params& p : out) {
            // The braces evaluate left to right, which fixes the order of the random draws; adding
            // or moving one changes the shapes that follow. The last draw gives 3 to 12 sides.
            p = {coord(rng), coord(rng), size(rng), size(rng), 0, turn(rng), 3 + int(rng() % 10)};
            // A tenth of the shorter side keeps the corners from meeting: sides 50 and 20 give
            // radius 2, and two corners take 4 of the 20.
            p.r = std::min(p.a, p.b) * 0.1;
        }
        return out;
    }();
    return shapes;
}

template <typename Build> void Run(benchmark::State& state, Build build)
{
    const auto& shapes = Shapes();
    for (auto _ : state) {
        // The built object is destroyed within the same statement, so its release is timed along
        // with its construction.
        for (const Params& p : shapes)
            benchmark::DoNotOptimize(build(p));
    }
    state.SetItemsProcessed(state.iterations() * kShapes);
    // The rate divides millions of shapes by seconds, and the inversion turns that into
    // microseconds per shape: 100 iterations in 2 s are 1 million shapes, 0.5 per second, shown as
    // 2.
    state.counters["us_per_geometry"] =
        benchmark::Counter(double(state.iterations() * kShapes) * 1e-6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Circle(benchmark::State& state)
{
    Run(state, [](const Params& p) { return CircleGeometry::create(p.x, p.y, p.a)->translated(1, 2); });
}
BENCHMARK(BM_Circle)->Unit(benchmark::kMillisecond);

void BM_QtEllipse(benchmark::State& state)
{
    Run(state, [](const Params& p) {
        QPainterPath path;
        path.addEllipse(QRectF(p.x - p.a, p.y - p.a, 2 * p.a, 2 * p.a));
        return path.translated(1, 2).toSubpathPolygons();
    });
}
BENCHMARK(BM_QtEllipse)->Unit(benchmark::kMillisecond);

void BM_Line(benchmark::State& state)
{
    Run(state, [](const Params& p) { return LineGeometry::create(p.x, p.y, p.a, p.b)->translated(1, 2); });
}
BENCHMARK(BM_Line)->Unit(benchmark::kMillisecond);

void BM_QtLine(benchmark::State& state)
{
    Run(state, [](const Params& p) {
        QPainterPath path;
        path.moveTo(p.x, p.y);
        path.lineTo(p.a, p.b);
        return path.translated(1, 2).toSubpathPolygons();
    });
}
BENCHMARK(BM_QtLine)->Unit(benchmark::kMillisecond);

void BM_FilletRectangle(benchmark::State& state)
{
    Run(state, [](const Params& p) {
        return RectangleGeometry::create(RectangleGeometry::Fillet, {}, Point2d(p.x, p.y), p.a, p.b, p.r, 0)
            ->translated(1, 2);
    });
}
BENCHMARK(BM_FilletRectangle)->Unit(benchmark::kMillisecond);

void BM_QtRoundedRect(benchmark::State& state)
{
    Run(state, [](const Params& p) {
        QPainterPath path;
        // QRectF takes a corner, so half the width and height are subtracted to centre the
        // rectangle on (x, y).
        path.addRoundedRect(QRectF(p.x - p.a / 2, p.y - p.b / 2, p.a, p.b), p.r, p.r);
        return path.translated(1, 2).toSubpathPolygons();
    });
}
BENCHMARK(BM_QtRoundedRect)->Unit(benchmark::kMillisecond);

void BM_RegularPolygon(benchmark::State& state)
{
    Run(state, [](const Params& p) {
        return RegularPolygonGeometry::create(p.sides, {}, Point2d(p.x, p.y), p.a, p.angle)->translated(1, 2);
    });
}
BENCHMARK(BM_RegularPolygon)->Unit(benchmark::kMillisecond);

void BM_QtPolygon(benchmark::State& state)
{
    Run(state, [](const Params& p) {
        QPolygonF polygon;
        const double a0 = p.angle * M_PI / 180;
        // Running to k = sides repeats the first vertex, so four sides give five points.
        for (int k = 0; k <= p.sides; ++k) {
            const double a = a0 + 2 * M_PI * k / p.sides;
            polygon << QPointF(p.x + p.a * std::cos(a), p.y + p.a * std::sin(a));
        }
        QPainterPath path;
        path.addPolygon(polygon);
        path.closeSubpath();
        return path.translated(1, 2).toSubpathPolygons();
    });
}
BENCHMARK(BM_QtPolygon)->Unit(benchmark::kMillisecond);

} // namespace

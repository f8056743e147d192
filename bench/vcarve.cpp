// V-carving of text-like shapes against the bare segment Voronoi construction of the same
// boundaries, the floor of what the medial axis can cost. Run under `taskset -c 0-1` and
// `taskset -c 0-7` to compare core counts.
#include "operations/vcarve/VCarve2D.h"
#include "poly/clipper_poly2.h"

#include <benchmark/benchmark.h>
#include <boost/polygon/voronoi.hpp>

#include <cmath>
#include <vector>

namespace {

// A wavy closed outline about (cx, cy), flattened so that no chord strays more than `tol` from
// the curve.
CPolyline2d Wavy(double cx, double cy, double radius, double phase, double tol, bool hole)
{
    const double amp = hole ? 0.1 : 0.25;
    const double reach = radius * (1.0 + amp + 0.08);
    // Angular step of a chord with sagitta tol, shortened for the waves.
    const double step = 2.0 * std::acos(1.0 - tol / reach) / 6.0;
    const int n = int(std::ceil(2.0 * M_PI / step));
    CPolyline2d p;
    for (int k = 0; k < n; ++k) {
        const double a = 2.0 * M_PI * k / n;
        const double r =
            radius * (1.0 + amp * std::sin(3.0 * a + phase) + 0.08 * std::sin(7.0 * a + 2 * phase));
        p.AddPoint(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    if (hole)
        p.Reverse();
    p.Close();
    return p;
}

// Fifty glyph-like shapes, each with a hole, about 20k segments at 0.01 mm.
std::vector<CPolyline2d> Text()
{
    std::vector<CPolyline2d> shapes;
    for (int k = 0; k < 50; ++k) {
        const double cx = 16.0 * (k % 10), cy = 20.0 * (k / 10);
        shapes.push_back(Wavy(cx, cy, 5.5, 0.3 * k, 0.01, false));
        shapes.push_back(Wavy(cx + 0.5, cy, 1.6, 0.7 * k, 0.01, true));
    }
    return shapes;
}

// One 200 mm letter with a counter.
std::vector<CPolyline2d> BigLetter()
{
    return {Wavy(0, 0, 100.0, 0.4, 0.01, false), Wavy(10, 5, 30.0, 1.1, 0.01, true)};
}

std::size_t Segments(const std::vector<CPolyline2d>& shapes)
{
    std::size_t n = 0;
    for (const CPolyline2d& s : shapes)
        n += s.Size() - 1;
    return n;
}

void Carve(benchmark::State& state, const std::vector<CPolyline2d>& shapes)
{
    std::size_t paths = 0;
    for (auto _ : state) {
        cam::VCarve2D v(shapes);
        v.Calculate();
        paths = v.output.size();
        benchmark::DoNotOptimize(v.output.data());
    }
    state.counters["segments"] = double(Segments(shapes));
    state.counters["paths"] = double(paths);
}

void Construct(benchmark::State& state, const std::vector<CPolyline2d>& shapes)
{
    for (auto _ : state) {
        boost::polygon::voronoi_builder<int> builder;
        for (const CPolyline2d& s : shapes)
            for (std::size_t i = 1; i < s.Size(); ++i)
                builder.insert_segment(
                    int(std::floor(s[i - 1].x * 1000 + 0.5)), int(std::floor(s[i - 1].y * 1000 + 0.5)),
                    int(std::floor(s[i].x * 1000 + 0.5)), int(std::floor(s[i].y * 1000 + 0.5)));
        boost::polygon::voronoi_diagram<double> diagram;
        builder.construct(&diagram);
        benchmark::DoNotOptimize(diagram.num_edges());
    }
    state.counters["segments"] = double(Segments(shapes));
}

void BM_VCarveText(benchmark::State& state)
{
    Carve(state, Text());
}
void BM_VoronoiText(benchmark::State& state)
{
    Construct(state, Text());
}
void BM_VCarveLetter(benchmark::State& state)
{
    Carve(state, BigLetter());
}
void BM_VoronoiLetter(benchmark::State& state)
{
    Construct(state, BigLetter());
}

} // namespace

BENCHMARK(BM_VCarveText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VoronoiText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VCarveLetter)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VoronoiLetter)->Unit(benchmark::kMillisecond)->UseRealTime();

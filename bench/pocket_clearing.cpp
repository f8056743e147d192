// Offset pocket clearing on a square at a fine and a coarse stepover, on a line of text 150 mm
// wide, and on a 600 x 300 mm sign with the same text as islands, against ClipperLib alone
// offsetting the same pockets inward, generation after generation, until nothing is left.

#include "operations/pocket/PocketClearing.h"
#include "poly/poly.h"

#include <benchmark/benchmark.h>
#include <polyclipping/clipper.hpp>

#include <fstream>
#include <vector>

namespace {

std::vector<CPolyline2d> Square()
{
    CPolyline2d r;
    r.Add(0, 0).Add(100, 0).Add(100, 100).Add(0, 100).Add(0, 0);
    return {r};
}

// The test outline (about 162 mm wide) scaled and moved.
std::vector<CPolyline2d> Text(double scale, double dx, double dy)
{
    std::ifstream in(QUARVEL_TEXT_OUTLINE);
    vx::ContourSet text;
    text.Read(in);
    std::vector<CPolyline2d> out;
    for (const vx::Contour& c : text.contours) {
        CPolyline2d p;
        for (const Point2d& q : c.points)
            p.Add(q.x * scale + dx, q.y * scale + dy);
        p.Close();
        out.push_back(p);
    }
    return out;
}

std::vector<CPolyline2d> Sign()
{
    std::vector<CPolyline2d> out = Text(3.0, 55.0, 130.0);
    CPolyline2d border;
    border.Add(0, 0).Add(600, 0).Add(600, 300).Add(0, 300).Add(0, 0);
    out.push_back(border);
    return out;
}

struct Input
{
    std::vector<CPolyline2d> shape;
    double first, stepover;
};

Input Pick(int which)
{
    switch (which) {
    case 0:
        return {Square(), 3.0, 0.5};
    case 1:
        return {Square(), 3.0, 6.0};
    case 2:
        return {Text(150.0 / 162.0, 0.0, 0.0), 0.5, 0.4}; // a 1 mm cutter in strokes about 2 mm wide
    default:
        return {Sign(), 3.0, 4.8};
    }
}

const double kTolerance = 0.005; // the least the pocket toolpath passes

void BM_PocketClearing(benchmark::State& state)
{
    const Input input = Pick(int(state.range(0)));
    std::size_t rings = 0, vertices = 0;
    for (auto _ : state) {
        cam::PocketClearing clearing(input.shape);
        clearing.first_offset = input.first;
        clearing.stepover = input.stepover;
        clearing.tolerance = kTolerance;
        clearing.Calculate();
        rings = vertices = 0;
        for (const auto& group : clearing.results)
            for (const CPolyline2d& path : group) {
                vertices += path.Size();
                // A linked path is closed rings one after the other.
                for (std::size_t s = 0; s < path.Size(); ++rings) {
                    std::size_t j = s + 1;
                    while (j < path.Size() && !(path[j] == path[s]))
                        ++j;
                    s = j + 1;
                }
            }
        benchmark::DoNotOptimize(clearing.results.data());
    }
    state.counters["paths_vertices"] = double(vertices);
    state.counters["rings"] = double(rings);
}
BENCHMARK(BM_PocketClearing)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// ClipperLib alone: the even-odd pockets offset inward by the first offset, then by the stepover
// again and again, until nothing is left; with the clearing's arc tolerance (tolerance / 6 taken
// as integer units) and, second argument 1, with tolerance × 1000 / 6 units, to show what the
// fine arcs cost.
void BM_BareClipperLoop(benchmark::State& state)
{
    const Input input = Pick(int(state.range(0)));
    const double arcTolerance = state.range(1) ? kTolerance * 1000.0 / 6.0 : kTolerance / 6.0;
    ClipperLib::Paths start;
    for (const CPolyline2d& c : input.shape) {
        ClipperLib::Path p;
        for (const Point2d& q : c.GetPoints())
            p.emplace_back(ClipperLib::cInt(q.x * 1000.0), ClipperLib::cInt(q.y * 1000.0));
        start.push_back(p);
    }
    ClipperLib::SimplifyPolygons(start, ClipperLib::pftEvenOdd);
    std::size_t rings = 0, vertices = 0;
    for (auto _ : state) {
        rings = vertices = 0;
        ClipperLib::Paths current = start;
        double distance = input.first;
        while (!current.empty()) {
            ClipperLib::ClipperOffset offset(2.0, arcTolerance);
            offset.AddPaths(current, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
            ClipperLib::Paths next;
            offset.Execute(next, -distance * 1000.0);
            ClipperLib::CleanPolygons(next, 1.415);
            current.swap(next);
            distance = input.stepover;
            rings += current.size();
            for (const ClipperLib::Path& p : current)
                vertices += p.size();
        }
        benchmark::DoNotOptimize(current.data());
    }
    state.counters["rings"] = double(rings);
    state.counters["ring_vertices"] = double(vertices);
}
BENCHMARK(BM_BareClipperLoop)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond);

} // namespace

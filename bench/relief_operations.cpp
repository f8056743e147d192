// Outline shapes on relief grids: the fill, the exact distance transform, the ridge cells and the
// round profile's caps, for a disc of radius 50 mm, the letters "CNC" 100 mm high (drawn as
// polygons) and a 300 × 20 mm slot, at 0.2 and 0.1 mm cells. bench/relief_operations_reference.py
// times scipy's distance_transform_edt on the same masks.
#include "relief/DistanceTransform.h"
#include "relief/ReliefDraw.h"
#include "relief/ReliefOperations.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

using Outlines = std::vector<CPolyline2d>;

void arc(CPolyline2d& p, double cx, double cy, double r, double a0, double a1, int n)
{
    for (int i = 0; i <= n; ++i) {
        const double a = a0 + (a1 - a0) * i / n;
        p.Add(cx + r * std::cos(a), cy + r * std::sin(a));
    }
}

// The shapes, each placed 10 mm from the grid's origin; width and height of the grid in mm.
Outlines Shape(int kind, double& width, double& height)
{
    Outlines out;
    CPolyline2d p;
    switch (kind) {
    case 0: // disc, radius 50
        arc(p, 60, 60, 50, 0, 2 * kPi, 720);
        width = height = 120;
        break;
    case 1: { // "CNC", 100 high, strokes 14 wide
        for (double x0 : {10.0, 170.0}) {
            CPolyline2d c;
            arc(c, x0 + 50, 60, 50, 0.25 * kPi, 1.75 * kPi, 240);
            arc(c, x0 + 50, 60, 36, 1.75 * kPi, 0.25 * kPi, 240);
            c.Add(c.GetFront());
            out.push_back(c);
        }
        p.Add(100, 10)
            .Add(114, 10)
            .Add(114, 80)
            .Add(146, 10)
            .Add(160, 10)
            .Add(160, 110)
            .Add(146, 110)
            .Add(146, 40)
            .Add(114, 110)
            .Add(100, 110)
            .Add(100, 10);
        width = 280;
        height = 120;
        break;
    }
    default: // slot 300 × 20 with round ends
        arc(p, 20, 20, 10, 0.5 * kPi, 1.5 * kPi, 90);
        arc(p, 300, 20, 10, -0.5 * kPi, 0.5 * kPi, 90);
        p.Add(p.GetFront());
        width = 320;
        height = 40;
        break;
    }
    if (p.Size() > 0)
        out.push_back(p);
    return out;
}

struct Setup
{
    art::Doc doc;
    Outlines outlines;
};

void Prepare(Setup& s, const benchmark::State& state)
{
    double w = 0, h = 0;
    s.outlines = Shape(static_cast<int>(state.range(0)), w, h);
    const double cell = state.range(1) / 10.0;
    art::GridFrame f;
    f.cellSize = cell;
    f.columns = static_cast<std::int32_t>(std::ceil(w / cell));
    f.rows = static_cast<std::int32_t>(std::ceil(h / cell));
    s.doc.setGrid(f);
}

void Report(benchmark::State& state, const art::Doc& doc)
{
    const double cells = double(doc.frame().columns) * doc.frame().rows;
    state.counters["Mcells"] = cells / 1e6;
    state.counters["ns_per_cell"] = benchmark::Counter(
        cells * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

std::shared_ptr<art::relief> Mask(const Setup& s)
{
    auto mask = art::operations::rasterize(s.doc, s.outlines);
    art::binarize(*mask, true);
    return mask;
}

void BM_Fill(benchmark::State& state)
{
    Setup s;
    Prepare(s, state);
    for (auto _ : state)
        benchmark::DoNotOptimize(art::operations::rasterize(s.doc, s.outlines).get());
    Report(state, s.doc);
}

void BM_DistanceTransform(benchmark::State& state)
{
    Setup s;
    Prepare(s, state);
    const auto mask = Mask(s);
    for (auto _ : state)
        benchmark::DoNotOptimize(art::distanceTransform(*mask).get());
    Report(state, s.doc);
}

// Times fn on the distance field of the shape.
template <class Fn> void OnDistance(benchmark::State& state, Fn fn)
{
    Setup s;
    Prepare(s, state);
    const auto d = art::distanceTransform(*Mask(s));
    for (auto _ : state)
        benchmark::DoNotOptimize(fn(d, s.doc.frame().cellSize).get());
    Report(state, s.doc);
}

void BM_Ridge(benchmark::State& state)
{
    OnDistance(state, [](const std::shared_ptr<art::relief>& d, double) { return art::ridgeCells(*d); });
}

void BM_RoundProfile(benchmark::State& state)
{
    OnDistance(state, [](const std::shared_ptr<art::relief>& d, double cell) {
        return art::roundFromDistanceTransform(d, cell, 60.0);
    });
}

} // namespace

// Arguments: shape (0 disc, 1 "CNC", 2 slot), cell size in tenths of a millimetre.
BENCHMARK(BM_Fill)->ArgsProduct({{0, 1, 2}, {2, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DistanceTransform)
    ->ArgsProduct({{0, 1, 2}, {2, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Ridge)->ArgsProduct({{0, 1, 2}, {2, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RoundProfile)
    ->ArgsProduct({{0, 1, 2}, {2, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

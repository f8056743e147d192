// The framework's parallel finish (vxOpParallelFinish) with a 6 mm ball at 0.3 mm step-over and a
// 0.01 mm tolerance, on the radius-20 hemisphere mesh of the drop-cutter benchmark and on a
// 100 x 100 mm relief (0.2 mm nodes, vertices only), on 1 and 8 threads: time, drop points per
// second (sampled and refined raster points over the whole calculation) and points per raster
// line; beside it the toolpath's finish (cam::ParallelFinish) on the same surface and step-over.
// BM_Linker links 10k and 50k random passes; at 10k it checks its moves against the plain loops.
#include "base/threads/progress.h"
#include "geom/IndexedPolygonObject.h"
#include "machining/MachineRegion.h"
#include "machining/Tool.h"
#include "machining/cl_geometry.h"
#include "machining/polygon_geometry.h"
#include "mops/PathLinker.h"
#include "mops/heightmap_geometry.h"
#include "mops/vxOpParallelFinish.h"
#include "operations/ParallelFinish.h"
#include "path_linker_reference.h"

#include "support/hemisphere_mesh.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

namespace {

constexpr double kStepover = 0.3;
constexpr double kTolerance = 0.01;

// One pair of limits serves both axes: the machined square runs from lo to hi in x and in y.
struct Surface
{
    std::shared_ptr<vx::cl_geometry> geometry;
    vx::Bounds box;
    double lo, hi; // the square machined
};

// Built on the first call and then shared. The benchmarks fetch it before their timed loop, so
// building the geometry is not part of their time.
const Surface& Dome()
{
    static const Surface s = [] {
        std::vector<Point> v;
        std::vector<CFace> faces;
        benchsupport::AddHemisphere(v, faces);
        polygon_geometry g;
        g.AddMesh(
            std::shared_ptr<vxIndexedPolygonObject>(vxIndexedPolygonObject::FromTriangles(faces, false)));
        // This cutter is used just to derive the spacing handed to the geometry: a third of its
        // step-over for a scallop of 0.0025, the same figure that is passed as the last argument.
        const vx::drop_cutter ball(3, 3, 3, 20, 3, 0);
        Surface out;
        out.geometry = g.BuildCLGeometry(std::make_shared<vx::progress>(), 6.0,
                                         ball.StepoverForScallop(0.0025) / 3, 0.0025);
        out.box = vx::Bounds(Point(-20, -20, 0), Point(20, 20, 20));
        out.lo = -20;
        out.hi = 20;
        return out;
    }();
    return s;
}

const Surface& Relief()
{
    static const Surface s = [] {
        // 501 nodes enclose 500 intervals of 0.2 mm, which gives the 100 mm side used for the box
        // and for hi.
        constexpr long n = 501;
        heightmap_geometry grid(n, n, Point(0, 0, 0), 0.2, 0.2);
        // The factor 0.2 turns a node index into millimetres. The product of sine and cosine stays
        // within -1 to 1, so heights lie between 2 and 6, inside the box from 0 to 7.
        for (long r = 0; r < n; ++r)
            for (long c = 0; c < n; ++c)
                grid.SetHeight(c, r, float(4 + 2 * std::sin(c * 0.2 * 0.21) * std::cos(r * 0.2 * 0.17)));
        // Half of the 6.0 passed to BuildCLGeometry, and set before that call. The two must change
        // together if the tool does.
        grid.SetSmallestCutterRadius(3.0);
        Surface out;
        out.geometry = grid.BuildCLGeometry(std::make_shared<vx::progress>(), 6.0, 0.1, 1e-6);
        out.box = vx::Bounds(Point(0, 0, 0), Point(100, 100, 7));
        out.lo = 0;
        out.hi = 100;
        return out;
    }();
    return s;
}

// Any index other than 0 selects the relief.
const Surface& Pick(int which)
{
    return which == 0 ? Dome() : Relief();
}

std::shared_ptr<CTool> Ball()
{
    return CTool::MakeBallMM(1, 2, 6.0, 20, 6.0, 50);
}

// Lists four corners without repeating the first, unlike the square in BM_ToolpathFinish, which
// ends on its starting corner.
MachineRegion::Polylines Square(double lo, double hi)
{
    const float a = float(lo), b = float(hi);
    return MachineRegion::Polylines({CPolylinef({a, a, 0}, {b, a, 0}, {b, b, 0}, {a, b, 0})});
}

// args: surface (0 hemisphere, 1 relief), threads.
void BM_ParallelFinishOp(benchmark::State& state)
{
    const Surface& surface = Pick(int(state.range(0)));
    const MachineRegion::Polylines region = Square(surface.lo, surface.hi);
    // One operation is configured before the loop and recalculated in every iteration, so its
    // setup is not timed.
    vxOpParallelFinish op;
    op.SetTool(Ball());
    op.SetTolerance(Dimension::FromMM(kTolerance));
    op.SetStepover(Dimension::FromMM(kStepover));
    op.SetThreadCount(int(state.range(1)));
    std::size_t points = 0;
    // Lines one step-over apart across the square.
    const double lines = std::ceil((surface.hi - surface.lo) / kStepover);
    for (auto _ : state) {
        op.Calculate(surface.geometry, nullptr, surface.box, region, Point(0, 0, 0), nullptr);
        // Summed over the iterations, because a rate counter divides the total by the total time.
        // The points per line further down use the count of the last run alone.
        points += op.GetRasterPointCount();
    }
    state.SetLabel(state.range(0) == 0 ? "hemisphere" : "relief");
    state.counters["drop_points/s"] = benchmark::Counter(double(points), benchmark::Counter::kIsRate);
    // The divisor is 40 / 0.3 rounded up, 134 lines, on the hemisphere and 100 / 0.3 rounded up,
    // 334 lines, on the relief.
    state.counters["points/line"] = double(op.GetRasterPointCount()) / lines;
    state.counters["moves"] = double(op.GetMoves().size());
}
// Runs each surface with 1 and with 8 threads, four cases in all. Wall time is needed because the
// CPU time of the calling thread would miss work done on other threads, and the rate counter
// follows the same clock.
BENCHMARK(BM_ParallelFinishOp)
    ->ArgsProduct({{0, 1}, {1, 8}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The toolpath's finish on the same surface, step-over, tolerance and cutter.
void BM_ToolpathFinish(benchmark::State& state)
{
    const Surface& surface = Pick(int(state.range(0)));
    CPolyline2d square;
    square.Add(surface.lo, surface.lo)
        .Add(surface.hi, surface.lo)
        .Add(surface.hi, surface.hi)
        .Add(surface.lo, surface.hi)
        .Add(surface.lo, surface.lo);
    std::size_t points = 0;
    for (auto _ : state) {
        // A new object per iteration starts with no paths from the run before, so the count below
        // describes a single run.
        cam::ParallelFinish finish({square});
        finish.stepover = kStepover;
        finish.tolerance = kTolerance;
        finish.startZ = surface.box.GetMin().z;
        finish.cutter = Ball()->ToDropCutter(Dimension::MM, 0.0);
        finish.Calculate(surface.geometry);
        // Reset in each iteration: this counter is a plain number of points, not a rate.
        points = 0;
        for (const CPolyline& p : finish.paths)
            points += p.Size();
    }
    state.SetLabel(state.range(0) == 0 ? "hemisphere" : "relief");
    state.counters["points"] = double(points);
}
BENCHMARK(BM_ToolpathFinish)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The seed depends on the count alone, so a rerun of the same build links the same passes, while
// 10k and 50k draw different sequences.
std::vector<PathLinker::pass_t> RandomPasses(std::size_t n)
{
    std::mt19937_64 rng(4242 + n);
    // Coordinates fall on a 0.5 mm lattice from 0 to 300, with z at 0, 0.5 or 1. Such a coarse
    // lattice makes equal distances between passes common, which puts the choice among ties to the
    // test as well.
    std::uniform_int_distribution<int> cell(0, 600);
    std::uniform_int_distribution<int> level(0, 2);
    std::vector<PathLinker::pass_t> passes(n);
    for (auto& p : passes) {
        p.start = Point(cell(rng) * 0.5, cell(rng) * 0.5, level(rng) * 0.5);
        p.end = Point(cell(rng) * 0.5, cell(rng) * 0.5, level(rng) * 0.5);
        CPolyline line;
        line.AddPoint(p.start);
        line.AddPoint(p.end);
        // Each pass is one straight move between its own start and end, so the points given to the
        // linker agree with the move.
        p.moves.push_back(std::make_shared<CMultiLinearMove>(line));
    }
    return passes;
}

// args: passes.
void BM_Linker(benchmark::State& state)
{
    const auto passes = RandomPasses(std::size_t(state.range(0)));
    // The same method object goes to the linker and to the reference, so both apply identical
    // limits.
    const std::vector<std::shared_ptr<link_method>> methods = {std::make_shared<DirectLinker>(1.5, 0.6)};
    MoveList out;
    for (auto _ : state) {
        PathLinker linker;
        linker.AddLinker(methods[0]);
        for (const auto& p : passes)
            linker.AddPass(p.moves.cbegin(), p.moves.cend(), p.start, p.end);
        // Cleared before each output, so the move count and the comparison below see one run.
        out.clear();
        linker.Output(out);
    }
    state.counters["moves"] = double(out.size());
    // The reference runs after the timed loop and is left out for the 50k case.
    if (passes.size() <= 10000) {
        const MoveList want = linkref::Output(passes, methods);
        // Equal length is required first, which keeps the index into the reference list in range.
        // Then each rapid move must meet a rapid move at the same position with an identical
        // target. Moves of other types are not compared.
        bool same = want.size() == out.size();
        for (std::size_t i = 0; same && i < out.size(); ++i)
            if (auto a = std::dynamic_pointer_cast<CXYRapidMove>(out[i])) {
                auto b = std::dynamic_pointer_cast<CXYRapidMove>(want[i]);
                same = b && a->Target().IsIdentical(b->Target());
            }
        // A mismatch shows up as 0 in this counter and does not stop the run.
        state.counters["same_as_reference"] = same ? 1 : 0;
    }
}
BENCHMARK(BM_Linker)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

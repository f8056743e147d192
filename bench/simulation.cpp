// The cutting simulation on a 300 x 300 x 19 mm stock at 0.25 mm pixels.
// Jobs: a 2D sign (zig-zag pockets with a 6.35 mm end mill, circle profiles, V-carved strokes;
// about 150k moves) and a 3D ball raster over a wavy surface (about 500k moves).
// BM_Cut*: the height field (marks, tiles, lock); BM_Plain*: the named baseline, a plain stamp
// loop taking the min of the tool height into a float vector over each extent. Counters: moves/s,
// probes/s (pixels visited), and for the field the bytes of heights and marks and of the tile
// meshes after the job. BM_MeshBatch: meshing the dirty tiles after a 100-move batch;
// BM_RebuildAllTiles: rebuilding every tile.
// BM_Manager*: the same jobs played as moves into the simulation manager and replayed in
// 100-move steps with a publication after each; BM_Straight* is its baseline: the moves the
// manager recorded, cut straight into a Cutsim on a field of the same size; BM_ManagerStepsOnly*
// the manager's steps without publications. Counter peak_bytes: the largest publication (tile
// meshes and polylines).
#include "machining/Tool.h"
#include "simulation/SimulationManager.h"
#include "simulation/cutting/Cutsim.h"
#include "toolpaths/ToolpathDocument.h"

#include "support/simulation_hooks.h"
#include "support/simulation_jobs.h"

#include <benchmark/benchmark.h>

#include <unordered_set>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace sim;

namespace {

constexpr double kPixel = 0.25;
constexpr int kPixels = 1200;

void Create(Cutsim& sim)
{
    sim.create(kPixels, kPixels, Point2d(0, 0), kPixel, kTop, 0);
}

// The baseline: the same stamps over each extent into a plain float vector.
std::size_t PlainJob(std::vector<float>& heights, const Job& job)
{
    std::size_t probes = 0;
    ForEachStamp(job, [&](const cut_tool_pixel& stamp) {
        const PixelSpan span = StampPixels(stamp, kPixel, kPixels);
        for (int y = span.j0; y <= span.j1; ++y)
            for (int x = span.i0; x <= span.i1; ++x) {
                float& h = heights[static_cast<std::size_t>(x + y * kPixels)];
                Point p(x * kPixel, y * kPixel, h);
                if (stamp.cut(p))
                    h = std::min(h, static_cast<float>(p.z));
                ++probes;
            }
    });
    return probes;
}

// Pixels visited by the plain loop per job, for the field's probes/s (it visits the same ones).
std::size_t& ProbeCount(const Job& job)
{
    static std::size_t sign = 0, raster = 0;
    return &job == &Sign() ? sign : raster;
}

void Cut(benchmark::State& state, const Job& job)
{
    std::size_t gridBytes = 0, meshBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Cutsim sim;
        Create(sim);
        state.ResumeTiming();
        CutJob(sim, job, job.moves.size());
        state.PauseTiming();
        std::vector<tri_vec_ptr> tiles;
        sim.meshDirtyTiles(tiles, 0.025);
        gridBytes = sim.gridBytes();
        meshBytes = sim.meshBytes();
        state.ResumeTiming();
    }
    state.counters["moves/s"] = benchmark::Counter(static_cast<double>(job.moves.size()),
                                                   benchmark::Counter::kIsIterationInvariantRate);
    state.counters["probes/s"] = benchmark::Counter(static_cast<double>(ProbeCount(job)),
                                                    benchmark::Counter::kIsIterationInvariantRate);
    state.counters["grid_bytes"] = static_cast<double>(gridBytes);
    state.counters["grid_bytes/pixel"] = static_cast<double>(gridBytes) / (kPixels * kPixels);
    state.counters["mesh_bytes"] = static_cast<double>(meshBytes);
}

void Plain(benchmark::State& state, const Job& job)
{
    std::size_t probes = 0;
    for (auto _ : state) {
        std::vector<float> heights(static_cast<std::size_t>(kPixels) * kPixels, static_cast<float>(kTop));
        probes = PlainJob(heights, job);
        ProbeCount(job) = probes;
        benchmark::DoNotOptimize(heights.data());
    }
    state.counters["moves/s"] = benchmark::Counter(static_cast<double>(job.moves.size()),
                                                   benchmark::Counter::kIsIterationInvariantRate);
    state.counters["probes/s"] =
        benchmark::Counter(static_cast<double>(probes), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_CutSign(benchmark::State& state)
{
    Cut(state, Sign());
}
void BM_PlainSign(benchmark::State& state)
{
    Plain(state, Sign());
}
void BM_CutRaster(benchmark::State& state)
{
    Cut(state, Raster());
}
void BM_PlainRaster(benchmark::State& state)
{
    Plain(state, Raster());
}

// Meshing the dirty tiles after each 100-move batch of the raster, measured alone.
void BM_MeshBatch(benchmark::State& state)
{
    Cutsim sim;
    Create(sim);
    const Job& job = Raster();
    std::vector<tri_vec_ptr> tiles;
    sim.meshDirtyTiles(tiles, 0.025);
    sim.setTool(job.shapes[0]);
    std::size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int k = 0; k < 100; ++k, next = (next + 1) % job.moves.size())
            sim.cutSegment(job.moves[next].from, job.moves[next].to, 0);
        state.ResumeTiming();
        sim.meshDirtyTiles(tiles, 0.025);
    }
}

// Every tile rebuilt, on the field after the sign.
void BM_RebuildAllTiles(benchmark::State& state)
{
    CutsimField field(kPixels, kPixels, Point2d(0, 0), kPixel, kTop, 0);
    const Job& job = Sign();
    for (const auto& m : job.moves) {
        const auto& s = job.shapes[static_cast<std::size_t>(m.shape)];
        field.applyStamp(endmill_segment(m.from, m.to, s.radius), m.shape);
    }
    for (auto _ : state)
        field.rebuildTiles(true, 0.025);
    state.counters["mesh_bytes"] = static_cast<double>(field.meshBytes());
}

std::size_t PublishedBytes(const SimulationData& d)
{
    std::size_t bytes = 0;
    std::unordered_set<const void*> seen;
    for (const auto& tile : d.tiles)
        if (tile && seen.insert(tile.get()).second)
            bytes += tile->size() * sizeof(tri);
    for (const auto* lines : {d.feedLines.get(), d.rapidLines.get()})
        if (lines)
            bytes += lines->pointCount() * sizeof(Point) + lines->lineCount() * sizeof(CPolyline);
    return bytes;
}

void Manager(benchmark::State& state, const Job& job, bool publish = true)
{
    BenchDocument doc;
    SimulationManager manager(nullptr, &doc, JobHooks(job));
    manager.buildActions(&doc, nullptr);
    std::size_t peak = 0, publications = 0;
    QObject::connect(&manager, &SimulationManager::dataReady, [&](SimulationDataPtr d) {
        peak = std::max(peak, PublishedBytes(*d));
        ++publications;
    });
    for (auto _ : state) {
        state.PauseTiming();
        manager.restart();
        state.ResumeTiming();
        while (!manager.isFinished()) {
            manager.step(100);
            if (publish)
                manager.publish();
        }
    }
    state.counters["moves"] = static_cast<double>(manager.total());
    state.counters["moves/s"] = benchmark::Counter(static_cast<double>(manager.total()),
                                                   benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_bytes"] = static_cast<double>(peak);
    state.counters["publications"] =
        static_cast<double>(publications) / static_cast<double>(state.iterations());
}

void Straight(benchmark::State& state, const Job& job)
{
    BenchDocument doc;
    SimulationManager manager(nullptr, &doc, JobHooks(job));
    manager.buildActions(&doc, nullptr);
    const std::vector<CutsimSection> sections = manager.sections();
    const FieldSize size = SimulationManager::fieldSize(
        Point(0, 0, 0), Point(kPixels * kPixel, kPixels * kPixel, kTop), 1, false);
    for (auto _ : state) {
        state.PauseTiming();
        Cutsim sim;
        sim.create(size.width, size.height, Point2d(0, 0), size.pixelSize, kTop, 0);
        state.ResumeTiming();
        bool placed = false;
        Point at;
        for (const auto& section : sections) {
            sim.setTool(section.shape);
            for (const auto& m : section.moves) {
                const Point p(m.position);
                if (placed)
                    sim.cutSegment(at, p, section.toolpathIndex);
                placed = true;
                at = p;
            }
        }
    }
    state.counters["moves/s"] = benchmark::Counter(static_cast<double>(manager.total()),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ManagerSign(benchmark::State& state)
{
    Manager(state, Sign());
}
void BM_StraightSign(benchmark::State& state)
{
    Straight(state, Sign());
}
void BM_ManagerRaster(benchmark::State& state)
{
    Manager(state, Raster());
}
// The manager's own share: the same steps without publications (and so without tile meshing).
void BM_ManagerStepsOnlySign(benchmark::State& state)
{
    Manager(state, Sign(), false);
}
void BM_ManagerStepsOnlyRaster(benchmark::State& state)
{
    Manager(state, Raster(), false);
}
void BM_StraightRaster(benchmark::State& state)
{
    Straight(state, Raster());
}

} // namespace

BENCHMARK(BM_StraightSign)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ManagerSign)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_StraightRaster)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ManagerRaster)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ManagerStepsOnlySign)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ManagerStepsOnlyRaster)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PlainSign)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CutSign)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainRaster)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CutRaster)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MeshBatch)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_RebuildAllTiles)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole-field reduced mesh of the simulation (Cutsim::renderAll) on the reference jobs cut
// into fields of 868² (the default pixel budget) and 2048² (high resolution) pixels.
// BM_ReduceField: the simulation's reduction (tolerance 0.001 mm, 10 degrees, left legs, walls at
// the bottom); BM_ReliefMesh is the baseline: the relief view's landed path (buildRenderMesh,
// tolerance 0.02 mm) on a relief of the same size holding the same heights. Counters: triangles
// and node_limit (1 when the tree stopped at 500,000 nodes).
// QUARVEL_BENCH_DUMP=<folder> writes each field as <job>_<side>.f32 (float rows) for the hand
// comparison with @mapbox/martini (reduce_mesh_field_martini.js).
#include "relief/RenderMesh.h"
#include "relief/relief2.h"
#include "simulation/cutting/Cutsim.h"

#include "support/simulation_jobs.h"

#include <benchmark/benchmark.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>

using namespace sim;

namespace {

struct Field
{
    Cutsim sim;
    std::shared_ptr<art::relief> relief;
};

// Fields are kept between runs: cutting 500k moves costs more than meshing them.
Field& CutField(int job, int side)
{
    static std::map<std::pair<int, int>, std::unique_ptr<Field>> cache;
    auto& field = cache[{job, side}];
    if (field)
        return *field;
    field = std::make_unique<Field>();
    field->sim.create(side, side, Point2d(0, 0), kStockSide / side, kTop, 0);
    const Job& j = job == 0 ? Sign() : Raster();
    CutJob(field->sim, j, j.moves.size());
    // One reduction sinks the cut-through pixels for good, as every later one finds them.
    std::vector<tri> first;
    field->sim.renderAll(first, true);
    field->relief = std::make_shared<art::relief>();
    field->relief->allocate(side, side);
    std::vector<float> raw(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
    field->sim.forEachPixel([&](int x, int y, double z) {
        const float cell = z <= 0 ? art::kEmptyCell : static_cast<float>(z);
        field->relief->Setf(x, y, cell);
        raw[static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * static_cast<std::size_t>(side)] =
            static_cast<float>(z);
    });
    if (const char* dump = std::getenv("QUARVEL_BENCH_DUMP")) {
        const std::string path =
            std::string(dump) + "/" + (job == 0 ? "sign_" : "raster_") + std::to_string(side) + ".f32";
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(raw.data(), sizeof(float), raw.size(), f);
            std::fclose(f);
        }
    }
    return *field;
}

// The reduction logs lines per call: kept aside, and read for the node limit.
struct QuietLog
{
    QuietLog()
        : sink(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8)), previous(spdlog::default_logger())
    {
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("bench", sink));
    }
    ~QuietLog() { spdlog::set_default_logger(previous); }
    double limitReached() const
    {
        for (const auto& line : sink->last_formatted())
            if (line.find("node limit") != std::string::npos)
                return 1;
        return 0;
    }
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink;
    std::shared_ptr<spdlog::logger> previous;
};

void BM_ReduceField(benchmark::State& state)
{
    QuietLog quiet;
    Field& field = CutField(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::size_t triangles = 0;
    for (auto _ : state) {
        std::vector<tri> mesh;
        field.sim.renderAll(mesh, true);
        triangles = mesh.size();
        benchmark::DoNotOptimize(mesh.data());
    }
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["node_limit"] = quiet.limitReached();
}

void BM_ReliefMesh(benchmark::State& state)
{
    QuietLog quiet;
    Field& field = CutField(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const double cell = kStockSide / static_cast<double>(state.range(1));
    std::size_t triangles = 0;
    for (auto _ : state) {
        std::vector<tri> mesh;
        buildRenderMesh(*field.relief, cell, mesh);
        triangles = mesh.size();
        benchmark::DoNotOptimize(mesh.data());
    }
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["node_limit"] = quiet.limitReached();
}

BENCHMARK(BM_ReduceField)->ArgsProduct({{0, 1}, {868, 2048}})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReliefMesh)->ArgsProduct({{0, 1}, {868, 2048}})->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

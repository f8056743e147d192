// Turning the tile meshes of a 1200 x 1200-pixel field (0.25 mm pixels) into the renderers' vertex
// data, one VertexDataTriangles per tile as the view's preparation worker builds them.
// BM_VertexData: the interleaved corners and face normals (72 bytes a triangle). BM_PlainCopy, the
// baseline: the same tri vectors copied into one float array per tile (36 bytes a triangle).
// The *Reused pair writes into the containers of the previous round (their memory kept), which
// leaves out the page faults of fresh memory and shows the work per triangle alone.
// Counters: triangles, bytes/triangle, and ms per field in the time column.
#include "simulation/cutting/Cutsim.h"
#include "simulation/render/VertexDataTriangles.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace sim;

namespace {

constexpr int kPixels = 1200;
constexpr double kPixel = 0.25;
constexpr double kTop = 19.0;

// A ball raster over a wavy surface on the whole field, then every tile meshed.
const std::vector<tri_vec_ptr>& Tiles()
{
    static const std::vector<tri_vec_ptr> tiles = [] {
        Cutsim sim;
        sim.create(kPixels, kPixels, Point2d(0, 0), kPixel, kTop, 0);
        sim.setTool(CutterShape::ball(3.0, 20));
        auto surface = [](double x, double y) { return 12 + 3 * std::sin(x / 23) * std::cos(y / 17); };
        for (double y = 0; y <= kPixels * kPixel; y += 1.5) {
            Point last(0, y, surface(0, y));
            for (double x = 1; x <= kPixels * kPixel; x += 1) {
                const Point next(x, y, surface(x, y));
                sim.cutSegment(last, next, 0);
                last = next;
            }
        }
        std::vector<tri_vec_ptr> out;
        sim.meshDirtyTiles(out, 0.025);
        return out;
    }();
    return tiles;
}

std::size_t TriangleCount()
{
    std::size_t n = 0;
    for (const auto& tile : Tiles())
        n += tile ? tile->size() : 0;
    return n;
}

void BM_VertexData(benchmark::State& state)
{
    const auto& tiles = Tiles();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::vector<VertexDataTrianglesPtr> data;
        data.reserve(tiles.size());
        bytes = 0;
        for (const auto& tile : tiles) {
            data.push_back(std::make_shared<VertexDataTriangles>(tile));
            bytes += static_cast<std::size_t>(data.back()->used()) * sizeof(float);
        }
        benchmark::DoNotOptimize(data.data());
    }
    const double triangles = static_cast<double>(TriangleCount());
    state.counters["triangles"] = triangles;
    state.counters["bytes/triangle"] = static_cast<double>(bytes) / triangles;
}

void BM_PlainCopy(benchmark::State& state)
{
    const auto& tiles = Tiles();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::vector<std::shared_ptr<std::vector<float>>> data;
        data.reserve(tiles.size());
        bytes = 0;
        for (const auto& tile : tiles) {
            const std::size_t n = tile ? tile->size() : 0;
            auto floats = std::make_shared<std::vector<float>>(n * 9);
            if (n)
                std::memcpy(floats->data(), tile->data(), n * sizeof(tri));
            bytes += floats->size() * sizeof(float);
            data.push_back(std::move(floats));
        }
        benchmark::DoNotOptimize(data.data());
    }
    const double triangles = static_cast<double>(TriangleCount());
    state.counters["triangles"] = triangles;
    state.counters["bytes/triangle"] = static_cast<double>(bytes) / triangles;
}

void BM_VertexDataReused(benchmark::State& state)
{
    const auto& tiles = Tiles();
    std::vector<VertexDataTriangles> data(tiles.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            data[i].clear();
            data[i].append(tiles[i]);
        }
        benchmark::DoNotOptimize(data.data());
    }
    state.counters["triangles"] = static_cast<double>(TriangleCount());
}

void BM_PlainCopyReused(benchmark::State& state)
{
    const auto& tiles = Tiles();
    std::vector<std::vector<float>> data(tiles.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            const std::size_t n = tiles[i] ? tiles[i]->size() : 0;
            data[i].resize(n * 9);
            if (n)
                std::memcpy(data[i].data(), tiles[i]->data(), n * sizeof(tri));
        }
        benchmark::DoNotOptimize(data.data());
    }
    state.counters["triangles"] = static_cast<double>(TriangleCount());
}

} // namespace

BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_VertexData)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PlainCopyReused)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_VertexDataReused)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Path geometry JSON: a design file or a clipboard paste writes and reads every element through its
// JSON object, so a large import pays toJson plus text, and text plus fromJson (which also builds
// the geometry: painter path, 0.001 outline, snap points). Shapes of 10 to 1,000 nodes (log-uniform,
// mixed lines and cubics, half closed), measured per geometry against Qt's own text writing and
// parsing of the same objects, which is the floor any JSON form here can reach.
#include "cad2d/PathGeometry.h"
#include "support/random_paths.h"

#include <benchmark/benchmark.h>

#include <QJsonDocument>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Distinct shapes cycled through; enough that the set does not sit in cache, few enough to hold
// their texts in memory next to everything else on the machine.
constexpr int kShapes = 2000;

struct Sample
{
    PathGeometry::ConstPtr geometry;
    QJsonObject object;
    QByteArray text;
};

const std::vector<Sample>& Samples()
{
    static const std::vector<Sample> samples = [] {
        std::vector<Sample> out;
        out.reserve(kShapes);
        for (const path& p : bench::RandomPaths(kShapes, 11, false)) {
            Sample s;
            s.geometry = PathGeometry::fromPath(p);
            s.object = s.geometry->toJson();
            s.text = QJsonDocument(s.object).toJson(QJsonDocument::Compact);
            out.push_back(std::move(s));
        }
        return out;
    }();
    return samples;
}

void BM_WriteJson(benchmark::State& state)
{
    const auto& samples = Samples();
    std::size_t i = 0;
    for (auto _ : state) {
        const Sample& s = samples[i++ % samples.size()];
        benchmark::DoNotOptimize(QJsonDocument(s.geometry->toJson()).toJson(QJsonDocument::Compact));
    }
}
BENCHMARK(BM_WriteJson)->Unit(benchmark::kMicrosecond);

void BM_QtToJsonOnly(benchmark::State& state)
{
    const auto& samples = Samples();
    std::size_t i = 0;
    for (auto _ : state) {
        const Sample& s = samples[i++ % samples.size()];
        benchmark::DoNotOptimize(QJsonDocument(s.object).toJson(QJsonDocument::Compact));
    }
}
BENCHMARK(BM_QtToJsonOnly)->Unit(benchmark::kMicrosecond);

void BM_ReadJson(benchmark::State& state)
{
    const auto& samples = Samples();
    std::size_t i = 0;
    for (auto _ : state) {
        const Sample& s = samples[i++ % samples.size()];
        benchmark::DoNotOptimize(PathGeometry::fromJson(QJsonDocument::fromJson(s.text).object()));
    }
}
BENCHMARK(BM_ReadJson)->Unit(benchmark::kMicrosecond);

void BM_QtFromJsonOnly(benchmark::State& state)
{
    const auto& samples = Samples();
    std::size_t i = 0;
    for (auto _ : state) {
        const Sample& s = samples[i++ % samples.size()];
        benchmark::DoNotOptimize(QJsonDocument::fromJson(s.text).object());
    }
}
BENCHMARK(BM_QtFromJsonOnly)->Unit(benchmark::kMicrosecond);

// The part of reading that is not JSON: building the geometry from its nodes.
void BM_BuildOnly(benchmark::State& state)
{
    const auto& samples = Samples();
    std::size_t i = 0;
    for (auto _ : state) {
        const Sample& s = samples[i++ % samples.size()];
        benchmark::DoNotOptimize(PathGeometry::fromPath(s.geometry->nodes()));
    }
}
BENCHMARK(BM_BuildOnly)->Unit(benchmark::kMicrosecond);

} // namespace

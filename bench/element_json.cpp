// 10k path elements of 100 nodes written to one JSON array and read back through the geometry
// reader table. bench/element_json_reference.py times Python's json.loads and json.dumps of the
// same text, which BM_WriteElements leaves in the system temp folder.
#include "elements/DocElementEx.h"

#include "cad2d/PathGeometry.h"
#include "support/wavy_ring.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPolygonF>

#include <cmath>

namespace {

// Builds path elements from wavy rings, turns them into one compact JSON text and parses that text
// back into elements. Both benchmarks go through MakeElements and Write, so they handle the same
// kind of data, and the setup stays outside the timed loops.
std::vector<DocElementExPtr> MakeElements()
{
    std::vector<DocElementExPtr> elements;
    elements.reserve(10000);
    for (int e = 0; e < 10000; ++e) {
        elements.push_back(
            DocElementEx::create(DocElementEx::newId(), PathGeometry::fromPolygon(bench::WavyRing(e))));
    }
    return elements;
}

QByteArray Write(const std::vector<DocElementExPtr>& elements)
{
    QJsonArray array;
    for (const auto& element : elements)
        array.append(element->toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

void BM_WriteElements(benchmark::State& state)
{
    const auto elements = MakeElements();
    QByteArray text;
    for (auto _ : state) {
        text = Write(elements);
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["MB"] = double(text.size()) / 1e6;
    // Saved after the loop, so disk time is not measured.
    QFile file(QDir::temp().filePath("quarvel_elements.json"));
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
}
BENCHMARK(BM_WriteElements)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadElements(benchmark::State& state)
{
    // The text is made in memory here, so this benchmark does not depend on the saved file or on
    // the write benchmark having run.
    const QByteArray text = Write(MakeElements());
    std::size_t read = 0;
    for (auto _ : state) {
        const QJsonArray array = QJsonDocument::fromJson(text).array();
        // Restarted in each pass, so the check below sees the last pass alone.
        read = 0;
        for (const QJsonValue& value : array)
            read += elementFromJson(value.toObject()) != nullptr;
        benchmark::DoNotOptimize(read);
    }
    // The number must match the element count in MakeElements; a null result from elementFromJson
    // adds nothing and so fails the run.
    if (read != 10000)
        state.SkipWithError("not every element read back");
}
BENCHMARK(BM_ReadElements)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

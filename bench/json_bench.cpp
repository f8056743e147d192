// Parse and write speed of the core's JSON on a document of about 10 MB (tool and operation
// records: objects of numbers and short strings).

#include "base/serial/json_value.h"

#include <benchmark/benchmark.h>

namespace {

// Times writing and parsing of one generated document. MakeDocument derives its 80000 records from
// the loop index alone, so both benchmarks work on the same content, and both report their speed
// in bytes of JSON text.
vx::json_value MakeDocument()
{
    vx::json_value doc;
    for (int i = 0; i < 80000; ++i) {
        // The quotes in the name have to be escaped in the text, and the largest id, 79999 *
        // 4000000000 or about 3.2e14, needs more than 32 bits.
        auto* rec = new vx::json_value;
        (*rec)["name"] = vx::json_value(std::string("End mill \"") + std::to_string(i) + "\"");
        (*rec)["diameter"] = vx::json_value(3.175 + i * 0.001);
        (*rec)["flutes"] = vx::json_value(i % 4 + 1);
        (*rec)["id"] = vx::json_value(std::int64_t{i} * 4000000000);
        (*rec)["metric"] = vx::json_value(i % 2 == 0);
        for (int k = 0; k < 3; ++k)
            (*rec)["feeds"].Append(1000.0 + k * 12.5);
        doc.Append(rec);
    }
    return doc;
}

void BM_JsonWrite(benchmark::State& state)
{
    const vx::json_value doc = MakeDocument();
    std::size_t bytes = 0;
    for (auto _ : state) {
        // A fresh string each pass, so growing it is part of the measured time.
        std::string out;
        doc.Write(out);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    state.counters["doc_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_JsonWrite)->Unit(benchmark::kMillisecond);

void BM_JsonParse(benchmark::State& state)
{
    std::string text;
    // Written once before the loop, so the write is not timed here.
    MakeDocument().Write(text);
    for (auto _ : state) {
        vx::json_value v;
        benchmark::DoNotOptimize(v.Parse(text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
}
BENCHMARK(BM_JsonParse)->Unit(benchmark::kMillisecond);

} // namespace

// Sealing a large job's G-code (compress, then encrypt in place) against compressing it alone at
// level 9, the work of `gzip -9` on the same text.
#include "base/serial/deflate.h"
#include "base/threads/progress.h"
#include "docfile/GcodeSeal.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string GCode(std::size_t n)
{
    std::string s;
    for (std::size_t i = 0; s.size() < n; ++i)
        s += "G1 X" + std::to_string(i % 997) + ".25 Y" + std::to_string(i % 613) + ".5 Z-0.3 F1200\n";
    s.resize(n);
    return s;
}

constexpr std::size_t kSize = 50u << 20;

void BM_SealGcode(benchmark::State& state)
{
    const std::string in = GCode(kSize);
    for (auto _ : state)
        benchmark::DoNotOptimize(sealGcode(in, kGcodePassPhrase, std::make_shared<vx::progress>()));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kSize));
}
BENCHMARK(BM_SealGcode)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DeflateLevel9Baseline(benchmark::State& state)
{
    const std::string in = GCode(kSize);
    std::string out;
    for (auto _ : state)
        benchmark::DoNotOptimize(vx::deflateString(in, out));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kSize));
}
BENCHMARK(BM_DeflateLevel9Baseline)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// FormatNumber runs once per coordinate when G-code is written.
#include "base/str.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

// The fixed seed gives each decimals setting the same values, of both signs.
std::vector<double> Coordinates()
{
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> mm(-1500.0, 1500.0);
    std::vector<double> values(4096);
    for (double& v : values)
        v = mm(rng);
    return values;
}

void BM_FormatNumber(benchmark::State& state)
{
    const std::vector<double> values = Coordinates();
    const int decimals = static_cast<int>(state.range(0));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vx::FormatNumber(values[i], decimals));
        // The mask wraps the index only because the size, 4096, is a power of two: 4095 + 1 =
        // 4096, and 4096 & 4095 = 0. Another size would need a modulo.
        i = (i + 1) & (values.size() - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatNumber)->Arg(0)->Arg(3)->Arg(4);

// -0.00001 rounds to zero at three decimals, the case where a minus sign could be left on a zero.
void BM_FormatNumberNegativeZero(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(vx::FormatNumber(-0.00001, 3));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatNumberNegativeZero);

void BM_TrimW(benchmark::State& state)
{
    const std::wstring text = L"  \tG1 X12.500 Y-3.250\r\n";
    for (auto _ : state) {
        // TrimW works in place, so each pass needs a fresh untrimmed string; the copy is part of
        // the measured time.
        std::wstring copy = text;
        vx::TrimW(copy);
        benchmark::DoNotOptimize(copy);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TrimW);

} // namespace

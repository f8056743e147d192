// Cost of the progress calls that computations make in their inner loops, and of one reading of
// a two-level tree by the showing thread.
#include "base/threads/progress.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ProgressIsKilled(benchmark::State& state)
{
    vx::progress node;
    for (auto _ : state)
        benchmark::DoNotOptimize(node.IsKilled());
}
BENCHMARK(BM_ProgressIsKilled);

void BM_ProgressStep(benchmark::State& state)
{
    vx::progress node;
    node.Reset(int64_t(1) << 60);
    for (auto _ : state)
        benchmark::DoNotOptimize(node.Step());
}
BENCHMARK(BM_ProgressStep);

void BM_KillFlagThrowIfKilled(benchmark::State& state)
{
    vx::progress node;
    auto flag = node.GetKillFlag();
    for (auto _ : state)
        flag->ThrowIfKilled();
}
BENCHMARK(BM_KillFlagThrowIfKilled);

void BM_ProgressReadTree8x8(benchmark::State& state)
{
    vx::progress root;
    root.SetChildCount(8);
    for (int i = 0; i < 8; ++i)
        root.GetChild(i)->SetChildCount(8);
    std::shared_ptr<std::wstring> message;
    for (auto _ : state)
        benchmark::DoNotOptimize(root.GetPercentComplete(message));
}
BENCHMARK(BM_ProgressReadTree8x8);

} // namespace

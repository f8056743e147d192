// Overhead of an empty parallel_for over 1000 indices: on a pool that lives across loops (the
// toolpath manager's case) against a temporary pool made and joined for every loop.
#include "base/threads/ThreadPool.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ParallelForPersistentPool(benchmark::State& state)
{
    vx::ThreadPool pool;
    for (auto _ : state)
        vx::parallel_for(pool, 1000, [](int b, int e) { benchmark::DoNotOptimize(b + e); });
}
BENCHMARK(BM_ParallelForPersistentPool)->UseRealTime();

void BM_ParallelForTemporaryPool(benchmark::State& state)
{
    for (auto _ : state)
        vx::parallel_for(1000, [](int b, int e) { benchmark::DoNotOptimize(b + e); });
}
BENCHMARK(BM_ParallelForTemporaryPool)->UseRealTime();

} // namespace

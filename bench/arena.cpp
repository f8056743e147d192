// Arena allocation of small objects (cutter-location points of refined paths) against the system
// allocator, which is the baseline.
#include "base/ArenaAllocator.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr std::size_t kObject = 24; // one Point

void BM_ArenaAllocate(benchmark::State& state)
{
    const auto count = std::size_t(state.range(0));
    // One arena serves all passes and is created outside the timed loop.
    ArenaAllocator arena(64 * 1024);
    for (auto _ : state) {
        for (std::size_t i = 0; i < count; ++i)
            benchmark::DoNotOptimize(arena.allocate(kObject));
        // Takes the place of freeing objects one by one and is timed, just as the deletes are in
        // the baseline.
        arena.reset();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ArenaAllocate)->Arg(1000)->Arg(100000);

void BM_NewDeleteBaseline(benchmark::State& state)
{
    const auto count = std::size_t(state.range(0));
    // Holding the pointers keeps all objects of a pass alive together before any is freed, as in
    // the arena. The vector itself is allocated before timing starts.
    std::vector<char*> held(count);
    for (auto _ : state) {
        for (std::size_t i = 0; i < count; ++i) {
            held[i] = new char[kObject];
            // Makes the pointer count as used, so the compiler cannot drop the matching new and
            // delete.
            benchmark::DoNotOptimize(held[i]);
        }
        for (char* p : held)
            delete[] p;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NewDeleteBaseline)->Arg(1000)->Arg(100000);

} // namespace

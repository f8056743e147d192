// The linker's nearest-neighbour step against the plain loops it must agree with (every start
// tried up to 2000 cuts, one tour above), on drill-like points: time, and travel after the step
// as a share of the travel before. The reference is only run up to 2000 cuts.

#include "linker_reference.h"
#include "operations/SimpleLinker.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

cam::SimpleLinker Points(std::size_t n)
{
    std::mt19937_64 rng(12345 + n);
    std::uniform_real_distribution<double> u(0.0, 300.0);
    cam::SimpleLinker linker;
    for (std::size_t i = 0; i < n; ++i) {
        const Point2d p(u(rng), u(rng));
        linker.Add(p, p, i);
    }
    return linker;
}

void NearestNeighbour(benchmark::State& state)
{
    const cam::SimpleLinker input = Points(static_cast<std::size_t>(state.range(0)));
    cam::SimpleLinker linker;
    for (auto _ : state) {
        linker = input;
        linker.NearestNeighbour();
    }
    state.counters["travel"] =
        cam::SimpleLinker::Travel(linker.elements) / cam::SimpleLinker::Travel(input.elements);
    if (input.GetCount() <= 2000) {
        const auto want = linkref::NearestNeighbour(input.elements, false);
        bool same = want.size() == linker.elements.size();
        for (std::size_t i = 0; same && i < want.size(); ++i)
            same =
                want[i].index == linker.elements[i].index && want[i].reversed == linker.elements[i].reversed;
        state.counters["same_as_reference"] = same ? 1 : 0;
    }
}

void NearestNeighbourReference(benchmark::State& state)
{
    const cam::SimpleLinker input = Points(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(linkref::NearestNeighbour(input.elements, false));
}

} // namespace

BENCHMARK(NearestNeighbour)
    ->Arg(100)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(2001)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(NearestNeighbourReference)
    ->Arg(100)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

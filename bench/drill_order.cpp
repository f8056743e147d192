// The travel order of drill locations against the plain swap loop it must equal: time for 500
// and 5000 locations spread over a sheet, and whether both give the same order. The ratio of
// the two times is read from the two rows of one run.

#include "drill_order_reference.h"
#include "mops/DrillOrder.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

std::vector<Point> Locations(std::size_t n)
{
    std::mt19937_64 rng(4242 + n);
    std::uniform_real_distribution<double> u(0.0, 600.0);
    std::vector<Point> out;
    for (std::size_t i = 0; i < n; ++i)
        out.emplace_back(u(rng), u(rng), -3.0);
    return out;
}

std::vector<Point> ReferenceOrder(std::vector<Point> locations)
{
    drill_order::MoveStartToFront(locations);
    drill_reference::OrderNearestNext(locations);
    return locations;
}

void DrillOrder(benchmark::State& state)
{
    const std::vector<Point> input = Locations(static_cast<std::size_t>(state.range(0)));
    std::vector<Point> ordered;
    for (auto _ : state) {
        ordered = input;
        drill_order::Order(ordered);
        benchmark::DoNotOptimize(ordered.data());
    }
    const std::vector<Point> want = ReferenceOrder(input);
    bool same = want.size() == ordered.size();
    for (std::size_t i = 0; same && i < want.size(); ++i)
        same = want[i].x == ordered[i].x && want[i].y == ordered[i].y;
    state.counters["same_as_reference"] = same ? 1 : 0;
}

void DrillOrderReference(benchmark::State& state)
{
    const std::vector<Point> input = Locations(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ReferenceOrder(input).data());
}

} // namespace

BENCHMARK(DrillOrder)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(DrillOrderReference)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

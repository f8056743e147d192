// libnest2d's nest (first-fit selection, no-fit-polygon placer, its default configuration with
// the same 4 turns and 6 mm between parts) on the sheet of bench/support/nest_sheet.h: the
// baseline of the nesting run benchmark, linked into bench_nest_run as well.

#include "support/nest_sheet.h"

#include <benchmark/benchmark.h>
#include <libnest2d/libnest2d.hpp>

#include <chrono>
#include <cmath>

namespace {

void BM_Libnest2dNest(benchmark::State& state)
{
    namespace ln = libnest2d;
    const double unit = double(ln::mm()); // integer units per millimetre
    std::size_t bins = 0;
    int placed = 0;
    double utilisation = 0, seconds = 0;
    std::vector<bench::PlacedOutline> outlines;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<ln::Item> items;
        for (const bench::NestRect& r : bench::NestRects())
            items.emplace_back(ln::Rectangle(ln::mm(r.w), ln::mm(r.h)));
        const ln::Box sheet({0, 0}, {ln::mm(bench::kSheetWidth), ln::mm(bench::kSheetHeight)});
        ln::NestConfig<ln::NfpPlacer, ln::FirstFitSelection> config;
        config.placer_config.rotations.clear();
        for (int k = 0; k < bench::kNestRotations; ++k)
            config.placer_config.rotations.push_back(ln::Radians(2 * M_PI * k / bench::kNestRotations));
        bins = ln::nest(items, sheet, ln::mm(bench::kNestSpacing), config);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        outlines.clear();
        std::vector<double> areas;
        for (const ln::Item& item : items) {
            if (item.binId() != 0)
                continue;
            bench::PlacedOutline o;
            for (const auto& p : item.transformedShape().Contour)
                o.points.emplace_back(double(p.X) / unit, double(p.Y) / unit);
            outlines.push_back(std::move(o));
            areas.push_back(std::fabs(double(item.area())) / (unit * unit));
        }
        placed = int(outlines.size());
        utilisation = bench::PlacedUtilisation(outlines, areas);
    }
    bench::ExportPlacement("libnest2d", outlines);
    state.counters["placed"] = placed;
    state.counters["bins"] = double(bins);
    state.counters["utilisation_pct"] = 100 * utilisation;
    state.counters["run_s"] = seconds;
}

} // namespace

BENCHMARK(BM_Libnest2dNest)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

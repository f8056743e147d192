// Rebuilding the composite: every component resampled bilinearly through its placement and
// combined into a fresh grid. Reported as milliseconds per million composite cells per component;
// bench/relief_reference.py times scipy's map_coordinates and a numpy combine on the same grids.
#include "relief/Combine.h"
#include "relief/ReliefDoc.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Components that share one grid: twenty private copies of a preset-4 grid would need 4 GB. The
// hook combines exactly as composeInto does.
class SharedGridComponent : public art::Component
{
public:
    explicit SharedGridComponent(std::shared_ptr<art::relief> grid) : m_grid(std::move(grid)) {}
    bool doMerge(std::shared_ptr<art::relief> composite, double cellSize) override
    {
        art::applyRelief(composite, m_grid, mode(), transform(), cellSize, offset());
        return true;
    }

private:
    std::shared_ptr<art::relief> m_grid;
};

// One rendered grid at the composite's cell size, turned by a few degrees and shrunk about the
// stock centre so that sampling is bilinear everywhere.
std::vector<std::shared_ptr<art::Component>> Components(const art::Doc& doc, int count)
{
    const art::GridFrame& f = doc.frame();
    auto grid = std::make_shared<art::relief>();
    grid->allocate(f.columns, f.rows);
    for (std::int64_t y = 0; y < f.rows; ++y)
        for (std::int64_t x = 0; x < f.columns; ++x)
            grid->Setf(x, y, static_cast<float>(std::sin(x * 0.01) * std::cos(y * 0.013) * 3.0 + 3.0));

    std::vector<std::shared_ptr<art::Component>> out;
    const double g = f.cellSize;
    const double cx = f.columns * g / 2;
    const double cy = f.rows * g / 2;
    for (int i = 0; i < count; ++i) {
        auto c = std::make_shared<SharedGridComponent>(grid);
        const double a = (i % 7 - 3) * 0.02;
        const double s = g * 0.9;
        // Rotate and shrink about the centre: p = R·s·(c, r) + t with R·s·centre + t = centre.
        const double m00 = s * std::cos(a), m01 = -s * std::sin(a), m10 = s * std::sin(a),
                     m11 = s * std::cos(a);
        const double ccol = f.columns / 2.0, crow = f.rows / 2.0;
        c->setTransform(mat3{
            {m00, m01, cx - (m00 * ccol + m01 * crow), m10, m11, cy - (m10 * ccol + m11 * crow), 0, 0, 1}});
        c->setMode(i % 4 == 0 ? art::CombineAdd : art::CombineMax);
        out.push_back(c);
    }
    return out;
}

void BM_RebuildComposite(benchmark::State& state)
{
    art::Doc doc;
    doc.init(static_cast<art::DocResolution>(state.range(0)), 400.0, 300.0);
    const auto components = Components(doc, static_cast<int>(state.range(1)));
    for (auto _ : state) {
        doc.forceRebuildComposite(components);
        benchmark::DoNotOptimize(doc.composite().get());
    }
    const double cells = static_cast<double>(doc.frame().columns) * doc.frame().rows;
    state.counters["Mcells"] = cells / 1e6;
    state.counters["ms_per_Mcell_per_comp"] =
        benchmark::Counter(cells / 1e6 * static_cast<double>(state.range(1)) / 1e3,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_RebuildComposite)
    ->ArgsProduct({{1, 2, 3, 4}, {1, 5, 20}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

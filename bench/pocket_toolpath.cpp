// The pocket toolpath's two searches: the offset clearing of the rings and the decision, per link
// between rings, whether the tool may stay low. The decision must not cost more than the clearing
// it follows. Measured on a 300 x 200 mm pocket with ten 6.35 mm islands and on a 50-letter text
// pocket, each part alone and the whole calculation.

#include "support/sign_text.h"
#include "toolpath_fixture.h"

#include "base/threads/progress.h"
#include "operations/pocket/PocketClearing.h"
#include "toolpaths/kinds/PocketToolpath.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

struct Case
{
    std::vector<CPolyline2d> outlines;
    double diameter;
    double stepover;
};

CPolyline2d circle(double cx, double cy, double r)
{
    CPolyline2d p;
    const int n = 64;
    for (int i = 0; i <= n; ++i) {
        const double a = 2.0 * M_PI * (i % n) / n;
        p.Add(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return p;
}

Case islands()
{
    Case c;
    CPolyline2d border;
    border.Add(0, 0).Add(300, 0).Add(300, 200).Add(0, 200).Add(0, 0);
    c.outlines.push_back(border);
    // Ten pins in two staggered rows, none near the walls or each other.
    for (int i = 0; i < 10; ++i)
        c.outlines.push_back(circle(40.0 + 50.0 * (i % 5) + (i / 5) * 25.0, 60.0 + 80.0 * (i / 5), 6.35 / 2));
    c.diameter = 6.35;
    c.stepover = 2.5;
    return c;
}

Case letters()
{
    Case c;
    benchsupport::signText(50, 30.0, 0.0, 0.0)->addToCAMGeometry(c.outlines);
    c.diameter = 1.5;
    c.stepover = 0.6;
    return c;
}

const Case& pick(int which)
{
    static const Case cases[] = {islands(), letters()};
    return cases[which];
}

constexpr double kTolerance = 0.01;

std::vector<std::vector<CPolyline2d>> clearing(const Case& c)
{
    cam::PocketClearing clearing(c.outlines);
    clearing.first_offset = c.diameter / 2.0;
    clearing.stepover = c.stepover;
    clearing.tolerance = kTolerance;
    clearing.progress = std::make_shared<vx::progress>();
    clearing.Calculate();
    return std::move(clearing.results);
}

void setLabel(benchmark::State& state, const Case& c, const std::vector<std::vector<CPolyline2d>>& regions)
{
    std::size_t rings = 0;
    for (const auto& region : regions)
        rings += region.size();
    state.SetLabel(std::to_string(c.outlines.size()) + " outlines, " + std::to_string(regions.size()) +
                   " regions, " + std::to_string(rings) + " rings");
}

void BM_PocketClearing(benchmark::State& state)
{
    const Case& c = pick(static_cast<int>(state.range(0)));
    std::vector<std::vector<CPolyline2d>> regions;
    for (auto _ : state) {
        regions = clearing(c);
        benchmark::DoNotOptimize(regions.data());
    }
    setLabel(state, c, regions);
}

void BM_PocketFlags(benchmark::State& state)
{
    const Case& c = pick(static_cast<int>(state.range(0)));
    const auto regions = clearing(c);
    for (auto _ : state) {
        auto flags = PocketToolpath::calculateRetracts(c.outlines, regions, c.diameter, kTolerance,
                                                       std::make_shared<vx::progress>());
        benchmark::DoNotOptimize(flags.data());
    }
    setLabel(state, c, regions);
}

// The toolpath end to end: input, clearing, flags, preview and the time estimate of the moves.
void BM_PocketToolpath(benchmark::State& state)
{
    const Case& c = pick(static_cast<int>(state.range(0)));
    fixture::TestDocument doc;
    auto toolpath = std::static_pointer_cast<PocketToolpath>(PocketToolpath::create(&doc, "{bench}"));
    QStringList ids;
    for (std::size_t i = 0; i < c.outlines.size(); ++i) {
        const QString id = QString::number(i);
        doc.elements.insert(id, PathGeometry::fromPolyline(c.outlines[i]));
        ids.append(id);
    }
    toolpath->setElementIds(ids);
    qvTool tool = toolpath->tool();
    tool.setDiameter(c.diameter);
    toolpath->setTool(tool);
    toolpath->setStepover(c.stepover);
    toolpath->setStepdown(10.0);
    toolpath->setStartDepth(Parameter(std::string("0")));
    toolpath->setEndDepth(Parameter(std::string("3")));
    const auto context = fixture::metricContext();
    for (auto _ : state) {
        toolpath->calculate(ToolpathTile(), context, true);
        if (!toolpath->result()) {
            state.SkipWithError("no result");
            break;
        }
    }
}

} // namespace

BENCHMARK(BM_PocketClearing)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PocketFlags)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PocketToolpath)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The advanced V-carve toolpath on a 30-letter sign with a 60 degree bit, both members: how long
// each step of the calculation takes, and how much of the whole is spent outside the region,
// offset, rest, clearing and carving engines it drives (goal: under a fifth). The engine steps
// are repeated here on the same input with the toolpath's own parameters, one region after
// another; the toolpath now runs its regions on the pool and sorts most of them by their largest
// inscribed circle instead of two insets, so the share can fall below zero.
//
// And a 600 x 300 mm sign of 30 letters carved with a 90 degree bit to 6 mm, the V-bit member's
// whole calculation on 1 and on 8 cores, against the time it took before the carving was
// reworked.

#include "support/sign_text.h"
#include "toolpath_fixture.h"

#include "base/threads/progress.h"
#include "operations/SimpleLinker.h"
#include "operations/pocket/PocketClearing.h"
#include "operations/pocket/RestArea.h"
#include "operations/pocket/pocketsort2.h"
#include "operations/vcarve/AdvancedVCarve.h"
#include "operations/vcarve/VCarve2D.h"
#include "toolpaths/CalcTimeOutput.h"
#include "toolpaths/kinds/AdvancedVCarveToolpath.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEvent>

#include <chrono>
#include <cmath>
#include <ctime>

#include <sched.h>

namespace {

constexpr double kHalfAngle = 30.0; // a 60 degree bit
constexpr double kEndDepth = 3.0;
constexpr double kPocketDiameter = 3.175;
constexpr double kPocketStepover = 1.2;
constexpr double kStepover = 0.5;
constexpr double kTolerance = 0.01;

using Groups = std::vector<std::vector<CPolyline2d>>;

struct Sign
{
    Sign()
    {
        std::vector<CPolyline2d> outlines;
        benchsupport::signText(30, 60.0, 0.0, 0.0)->addToCAMGeometry(outlines);
        QStringList ids;
        for (std::size_t i = 0; i < outlines.size(); ++i) {
            const QString id = QString::number(i);
            doc.elements.insert(id, PathGeometry::fromPolyline(outlines[i]));
            ids.append(id);
            if (outlines[i].Size() >= 2 && outlines[i].GetFront() == outlines[i].GetBack())
                closed.push_back(outlines[i]);
        }
        vee = std::static_pointer_cast<AdvancedVCarveToolpath>(AdvancedVCarveToolpath::create(&doc, "{vee}"));
        vee->setElementIds(ids);
        qvTool bit;
        bit.setDiameter(12.0);
        bit.setAngle(kHalfAngle);
        bit.setNumber(3);
        vee->setTool(bit);
        vee->setStartDepth(Parameter(std::string("0")));
        vee->setEndDepth(Parameter(std::string("3")));
        vee->setStepdown(1.0);
        vee->setStepover(kStepover);
        ToolSettings s = vee->settings();
        s.tolerance = kTolerance;
        vee->setToolSettings(s);
        ToolSettings pocket = vee->pocketToolSettings();
        pocket.tool.setDiameter(kPocketDiameter);
        pocket.tool.setNumber(7);
        pocket.stepover = kPocketStepover;
        pocket.stepdown = 1.0;
        vee->setPocketToolSettings(pocket);
        floor = std::static_pointer_cast<AdvancedVCarveToolpath>(vee->ensureLinked());
    }

    fixture::TestDocument doc;
    std::vector<CPolyline2d> closed;
    std::shared_ptr<AdvancedVCarveToolpath> vee, floor;
};

Sign& sign()
{
    static Sign* s = new Sign; // lives to the end of the process, like its application
    return *s;
}

std::vector<CPolyline2d> inset(const pocket_sort::region& region, double distance, double minArea)
{
    cam::AdvancedVCarve offset(region.contour, region.islands);
    offset.distance = distance;
    offset.tolerance = kTolerance;
    offset.min_area = minArea;
    offset.join = 1;
    offset.Calculate();
    return offset.results;
}

Groups clear(const std::vector<CPolyline2d>& floor, double toolRadius, double stepover, double tolerance)
{
    cam::PocketClearing clearing(floor);
    clearing.first_offset = toolRadius;
    clearing.stepover = stepover;
    clearing.tolerance = tolerance;
    clearing.Calculate();
    return std::move(clearing.results);
}

void append(Groups& to, Groups&& from)
{
    for (auto& group : from)
        to.push_back(std::move(group));
}

class Stopwatch
{
public:
    double lap()
    {
        const auto now = std::chrono::steady_clock::now();
        const double ms = std::chrono::duration<double, std::milli>(now - m_last).count();
        m_last = now;
        return ms;
    }

private:
    std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
};

// Every step once per iteration; the counters are the mean milliseconds of each.
void BM_AdvancedVCarveSign(benchmark::State& state)
{
    Sign& s = sign();
    const auto context = fixture::metricContext();
    const double W = kEndDepth * std::tan(kHalfAngle * M_PI / 180.0);
    const double rp = kPocketDiameter / 2.0;
    const double tv = std::min(kStepover / 10.0, kTolerance / 10.0);
    enum
    {
        Vee,
        Floor,
        Regions,
        Sorting,
        VeeFloors,
        PocketFloors,
        Carving,
        Simplify,
        Order,
        Estimate,
        Count
    };
    static const char* const names[Count] = {"vee_total",  "pocket_total",  "regions", "sorting",
                                             "vee_floors", "pocket_floors", "carving", "simplify",
                                             "order",      "estimate"};
    double sums[Count] = {};
    std::size_t carvePaths = 0, regionCount = 0;
    for (auto _ : state) {
        Stopwatch watch;
        if (!s.vee->calculate(ToolpathTile(), context, true) || !s.vee->results()) {
            state.SkipWithError("the V-bit member did not calculate");
            break;
        }
        sums[Vee] += watch.lap();
        if (!s.floor->calculate(ToolpathTile(), context, true) || !s.floor->results()) {
            state.SkipWithError("the pocket member did not calculate");
            break;
        }
        sums[Floor] += watch.lap();

        const auto regions =
            pocket_sort::BuildRegions(s.closed, 0, std::make_shared<vx::progress>(), kTolerance);
        sums[Regions] += watch.lap();
        std::vector<const pocket_sort::region*> noFloor, narrow, wide, floors;
        for (const pocket_sort::region& region : regions) {
            if (inset(region, W + 0.005, 0.005).empty()) {
                noFloor.push_back(&region);
            } else {
                (inset(region, rp + W + 0.005, 0.005).empty() ? narrow : wide).push_back(&region);
                floors.push_back(&region);
            }
        }
        sums[Sorting] += watch.lap();
        Groups restCuts, narrowCuts, pocketCuts;
        std::vector<CPolyline2d> floorOutlines;
        for (const pocket_sort::region* region : wide) {
            std::vector<CPolyline2d> floor = inset(*region, W, 0.0);
            cam::RestArea rest(floor);
            rest.reachRadius = rp;
            rest.toolRadius = 0.0;
            rest.tolerance = kTolerance;
            if (rest.Calculate())
                for (const std::vector<CPolyline2d>& piece : rest.output)
                    if (!piece.empty())
                        append(restCuts, clear(piece, kStepover / 2.0, kStepover, tv));
            floorOutlines.insert(floorOutlines.end(), floor.begin(), floor.end());
        }
        for (const pocket_sort::region* region : narrow)
            append(narrowCuts, clear(inset(*region, W, 0.0), 0.0, kStepover, tv));
        sums[VeeFloors] += watch.lap();
        for (const pocket_sort::region* region : wide)
            append(pocketCuts, clear(inset(*region, W, 0.0), rp, kPocketStepover, kTolerance));
        sums[PocketFloors] += watch.lap();
        std::vector<CPolyline> carve;
        auto carveList = [&](const std::vector<const pocket_sort::region*>& list, bool trim) {
            for (const pocket_sort::region* region : list) {
                std::vector<CPolyline2d> shapes = region->islands;
                shapes.push_back(region->contour);
                cam::VCarve2D vcarve(shapes);
                vcarve.angle = kHalfAngle;
                vcarve.maxDepth = kEndDepth;
                vcarve.tolerance = kTolerance;
                vcarve.clipAtMaxDepth = trim;
                if (vcarve.Calculate())
                    carve.insert(carve.end(), vcarve.output.begin(), vcarve.output.end());
            }
        };
        carveList(noFloor, false);
        carveList(floors, true);
        sums[Carving] += watch.lap();

        for (Groups* groups : {&restCuts, &narrowCuts, &pocketCuts})
            for (auto& group : *groups)
                for (CPolyline2d& contour : group)
                    contour.Simplify(0.0125);
        for (CPolyline2d& contour : floorOutlines)
            contour.Simplify(0.0125);
        for (CPolyline& path : carve)
            path.Simplify(0.0125);
        sums[Simplify] += watch.lap();
        cam::SimpleLinker::OrderRegions(pocketCuts);
        cam::SimpleLinker::OrderRegions(narrowCuts);
        cam::SimpleLinker::OrderPoints(floorOutlines);
        cam::SimpleLinker::OrderRegions(restCuts);
        cam::SimpleLinker::OrderOpenPaths(carve);
        sums[Order] += watch.lap();
        // The base streams both members into the time estimate while it publishes them.
        CCalcTimeOutput sink;
        s.vee->output(Point(), &sink, nullptr, true, 5.0);
        s.floor->output(Point(), &sink, nullptr, true, 5.0);
        sums[Estimate] += watch.lap();
        carvePaths = carve.size();
        regionCount = regions.size();
        benchmark::DoNotOptimize(sink.estimate());
    }
    const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    for (int i = 0; i < Count; ++i)
        state.counters[names[i]] = sums[i] / n;
    // What the toolpaths spend beyond the engines, counting the regions and the offsets of the
    // sorting once per member, as both members run them.
    const double engines =
        2.0 * (sums[Regions] + sums[Sorting]) + sums[VeeFloors] + sums[PocketFloors] + sums[Carving];
    const double whole = sums[Vee] + sums[Floor];
    state.counters["outside_share"] = whole > 0.0 ? (whole - engines) / whole : 0.0;
    state.SetLabel(std::to_string(s.closed.size()) + " outlines, " + std::to_string(regionCount) +
                   " regions, " + std::to_string(carvePaths) + " carve paths");
}

// Three lines of ten 70 mm letters.
struct WideSign
{
    WideSign()
    {
        std::vector<CPolyline2d> outlines;
        for (int line = 0; line < 3; ++line)
            benchsupport::signText(10, 70.0, 0.0, -95.0 * line)->addToCAMGeometry(outlines);
        QStringList ids;
        for (std::size_t i = 0; i < outlines.size(); ++i) {
            const QString id = QString::number(i);
            doc.elements.insert(id, PathGeometry::fromPolyline(outlines[i]));
            ids.append(id);
        }
        vee =
            std::static_pointer_cast<AdvancedVCarveToolpath>(AdvancedVCarveToolpath::create(&doc, "{wide}"));
        vee->setElementIds(ids);
        qvTool bit;
        bit.setDiameter(12.0);
        bit.setAngle(45.0);
        bit.setNumber(3);
        vee->setTool(bit);
        vee->setStartDepth(Parameter(std::string("0")));
        vee->setEndDepth(Parameter(std::string("6")));
        vee->setStepdown(2.0);
        vee->setStepover(kStepover);
        outlineCount = outlines.size();
    }

    fixture::TestDocument doc;
    std::shared_ptr<AdvancedVCarveToolpath> vee;
    std::size_t outlineCount = 0;
};

// One calculation of the wide sign on one core before the rework (Release build, the shared
// 8-core machine under a load of about 28, best of three runs of five): wall and processor ms.
constexpr double kBeforeMs = 510.0;
constexpr double kBeforeCpuMs = 396.0;

// Keeps the process, and the threads it starts from now on, on the first `cores` processors.
class Cores
{
public:
    explicit Cores(int cores)
    {
        sched_getaffinity(0, sizeof(m_saved), &m_saved);
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int c = 0, taken = 0; c < CPU_SETSIZE && taken < cores; ++c)
            if (CPU_ISSET(c, &m_saved)) {
                CPU_SET(c, &set);
                ++taken;
            }
        sched_setaffinity(0, sizeof(set), &set);
    }
    ~Cores() { sched_setaffinity(0, sizeof(m_saved), &m_saved); }

private:
    cpu_set_t m_saved;
};

void BM_WideSignCarving(benchmark::State& state)
{
    static WideSign* sign = new WideSign; // lives to the end of the process
    const auto context = fixture::metricContext();
    const Cores cores(static_cast<int>(state.range(0)));
    double total = 0.0, cpu = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::clock_t cpuStart = std::clock();
        if (!sign->vee->calculate(ToolpathTile(), context, true) || !sign->vee->results()) {
            state.SkipWithError("the V-bit member did not calculate");
            break;
        }
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        cpu += 1000.0 * double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    }
    const double ms = total / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["ms"] = ms;
    // Processor time of all threads: on a busy machine the fairer measure of the work.
    state.counters["cpu_ms"] =
        cpu / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["before_ms"] = kBeforeMs;
    state.counters["speedup"] = ms > 0.0 ? kBeforeMs / ms : 0.0;
    state.counters["before_cpu_ms"] = kBeforeCpuMs;
    state.counters["cpu_speedup"] =
        state.counters["cpu_ms"] > 0.0 ? kBeforeCpuMs / state.counters["cpu_ms"] : 0.0;
    state.SetLabel(std::to_string(sign->outlineCount) + " outlines, " + std::to_string(state.range(0)) +
                   " cores");
}

} // namespace

BENCHMARK(BM_WideSignCarving)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_AdvancedVCarveSign)->Unit(benchmark::kMillisecond)->Iterations(5);

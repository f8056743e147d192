// 3D finishing over a 1000 × 1000-cell relief (0.1 mm cells, a wavy surface) with a 3.175 mm ball
// at stepover 0.3: the finishing computation itself against what the toolpath adds after it
// (ordering the lines, the chunked preview simplification and the machining-time estimate), and
// the whole calculation of the toolpath. Counters: output points and the peak resident memory.
// Then a sign's finish: a dome under a 300 x 150 mm border with a 3 mm ball at the stepovers of
// 0.05 and 0.01 mm in one run, with the ratio of their times (the work grows fivefold; the goal is
// at most six), their raster lines, the points the drop samples and the points kept.
#include "toolpaths/CalcTimeOutput.h"
#include "toolpaths/kinds/Finish3DToolpath.h"

#include "base/Expression.h"
#include "base/threads/progress.h"
#include "cad2d/PathGeometry.h"
#include "machining/Tool.h"
#include "operations/ParallelFinish.h"
#include "operations/SimpleLinker.h"
#include "relief/ArtDropCutterTarget.h"
#include "relief/relief2.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kCells = 1000;
constexpr double kCell = 0.1;
constexpr double kBall = 3.175;
constexpr double kStepover = 0.3;
constexpr double kTolerance = 0.01;

std::shared_ptr<art::relief> Relief()
{
    static std::shared_ptr<art::relief> grid = [] {
        auto g = std::make_shared<art::relief>();
        g->allocate(kCells, kCells);
        for (int y = 0; y < kCells; ++y)
            for (int x = 0; x < kCells; ++x)
                g->Setf(
                    x, y,
                    static_cast<float>(6.0 + 3.0 * std::sin(x * kCell / 9.0) * std::cos(y * kCell / 7.0)));
        return g;
    }();
    return grid;
}

CPolyline2d Boundary()
{
    const double side = (kCells - 1) * kCell;
    CPolyline2d square;
    square.Add(0, 0).Add(side, 0).Add(side, side).Add(0, side).Add(0, 0);
    return square;
}

qvTool Ball()
{
    qvTool tool;
    tool.setType(qvTool::BallMill);
    tool.setDiameter(kBall);
    tool.setCornerRadius(kBall / 2.0);
    tool.setLength(20.0);
    return tool;
}

std::vector<CPolyline> Finish()
{
    cam::ParallelFinish finish({Boundary()});
    finish.stepover = kStepover;
    finish.angle = 0.0;
    finish.tolerance = kTolerance;
    finish.cutter = Ball().toDropCutter()->ToDropCutter(Dimension::MM, 0.0);
    finish.progress = std::make_shared<vx::progress>();
    finish.Calculate(std::make_shared<art::ArtDropCutterTarget>(Relief(), kCell, 0.0, 0.0));
    return std::move(finish.paths);
}

std::size_t PointCount(const std::vector<CPolyline>& paths)
{
    std::size_t n = 0;
    for (const CPolyline& p : paths)
        n += p.Size();
    return n;
}

double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

class BenchDocument : public ToolpathDocument
{
public:
    GeometryPtr findElementGeometry(const QString&) const override
    {
        return PathGeometry::fromPolyline(Boundary());
    }
    QVector<GeometryPtr> elementGeometriesOnLayer(const QString&) const override { return {}; }
    double retractHeight() const override { return 5.0; }
    double previewTolerance() const override { return 0.025; }
    void notifyToolpathChanged() override {}
    ReliefSnapshot reliefSnapshot() const override
    {
        ReliefSnapshot s;
        s.relief = Relief();
        s.cellSize = kCell;
        s.thickness = 12.0;
        return s;
    }
};

void BM_FinishingComputation(benchmark::State& state)
{
    std::size_t points = 0;
    for (auto _ : state) {
        const std::vector<CPolyline> paths = Finish();
        points = PointCount(paths);
    }
    state.counters["points"] = static_cast<double>(points);
    state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_FinishingComputation)->Unit(benchmark::kMillisecond)->Iterations(3);

// Ordering, chunked preview and time estimate of the dropped lines, as the calculation does them.
void BM_AfterFinishing(benchmark::State& state)
{
    const std::vector<CPolyline> dropped = Finish();
    BenchDocument doc;
    auto toolpath = std::dynamic_pointer_cast<Finish3DToolpath>(Finish3DToolpath::create(&doc, "{bench}"));
    toolpath->setTool(Ball());
    const ToolSettings settings = toolpath->settings();
    double minutes = 0.0;
    int lines = 0;
    for (auto _ : state) {
        Finish3DToolpath::Result result;
        result.paths = dropped;
        result.thickness = 12.0;
        cam::SimpleLinker::OrderOpenPathsReversible(result.paths);
        const QVector<QPolygonF> preview = Relief3DToolpath::chunkedPreview(result.paths, 0.05);
        CCalcTimeOutput estimate;
        toolpath->writeMoves(result, settings, Point(0, 0, 0), &estimate, std::make_shared<vx::progress>(),
                             5.0);
        minutes = estimate.estimate();
        lines = preview.size();
    }
    state.counters["points"] = static_cast<double>(PointCount(dropped));
    state.counters["lines"] = lines;
    state.counters["minutes"] = minutes;
    state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_AfterFinishing)->Unit(benchmark::kMillisecond)->Iterations(3);

// The toolpath's whole calculation on the calling thread.
void BM_FinishToolpath(benchmark::State& state)
{
    BenchDocument doc;
    auto toolpath = std::dynamic_pointer_cast<Finish3DToolpath>(Finish3DToolpath::create(&doc, "{bench}"));
    toolpath->setTool(Ball());
    toolpath->setStepover(kStepover);
    toolpath->setStockToLeave(0.0);
    toolpath->setElementIds({"square"});
    VariableTable variables;
    variables.addVariable("t", "Thickness", 12.0);
    const auto context = ExpressionContext::create(variables, true);
    for (auto _ : state)
        toolpath->calculate(ToolpathTile(), context, true);
    state.counters["points"] = static_cast<double>(PointCount(toolpath->paths()));
    state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_FinishToolpath)->Unit(benchmark::kMillisecond)->Iterations(3);

// The dome: half an ellipsoid of 140 x 70 x 20 mm in the middle of a 300 x 150 mm border, on a
// grid of 0.2 mm cells that reaches 5 mm past the border, as an imported mesh of it would give.
constexpr double kDomeCell = 0.2, kDomeMargin = 5.0, kBorderX = 300.0, kBorderY = 150.0;

std::shared_ptr<art::relief> DomeRelief()
{
    static std::shared_ptr<art::relief> grid = [] {
        const int nx = static_cast<int>(std::lround((kBorderX + 2 * kDomeMargin) / kDomeCell)) + 1;
        const int ny = static_cast<int>(std::lround((kBorderY + 2 * kDomeMargin) / kDomeCell)) + 1;
        auto g = std::make_shared<art::relief>();
        g->allocate(nx, ny);
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                const double x = (i * kDomeCell - kDomeMargin - kBorderX / 2) / 140.0;
                const double y = (j * kDomeCell - kDomeMargin - kBorderY / 2) / 70.0;
                g->Setf(i, j, static_cast<float>(20.0 * std::sqrt(std::max(0.0, 1.0 - x * x - y * y))));
            }
        return g;
    }();
    return grid;
}

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct DomeRun
{
    double wall = 0.0, cpu = 0.0;
    double lines = 0.0, sampled = 0.0, kept = 0.0;
};

DomeRun FinishDome(double stepover)
{
    CPolyline2d border;
    border.Add(0, 0).Add(kBorderX, 0).Add(kBorderX, kBorderY).Add(0, kBorderY).Add(0, 0);
    cam::ParallelFinish finish({border});
    finish.stepover = stepover;
    finish.tolerance = kTolerance;
    finish.cutter = Ball().toDropCutter()->ToDropCutter(Dimension::MM, 0.0);
    const auto target =
        std::make_shared<art::ArtDropCutterTarget>(DomeRelief(), kDomeCell, -kDomeMargin, -kDomeMargin);
    DomeRun run;
    const auto wall = std::chrono::steady_clock::now();
    const double cpu = CpuSeconds();
    finish.Calculate(target);
    run.cpu = CpuSeconds() - cpu;
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
    // Raster lines are the segments the drop samples; the samples as the drop counts them.
    const double step = finish.cutter.StepoverForScallop(kTolerance);
    for (const CPolyline& pass : finish.rasterPaths)
        for (std::size_t i = 0; i + 1 < pass.Size(); ++i) {
            const double length = pass[i].Distance2D(pass[i + 1]);
            const bool sampled = length > step && std::floor(length / step + 0.5) > 1;
            run.lines += sampled ? 1 : 0;
            run.sampled += sampled ? std::floor(length / step + 0.5) : 1;
        }
    run.kept = static_cast<double>(PointCount(finish.paths));
    return run;
}

void BM_DomeFinishStepovers(benchmark::State& state)
{
    DomeRelief();
    DomeRun coarse, fine;
    for (auto _ : state) {
        coarse = FinishDome(0.05);
        fine = FinishDome(0.01);
        state.SetIterationTime(coarse.wall + fine.wall);
    }
    state.counters["s_0.05"] = coarse.wall;
    state.counters["s_0.01"] = fine.wall;
    state.counters["ratio"] = fine.wall / coarse.wall;
    state.counters["cpu_s_0.05"] = coarse.cpu;
    state.counters["cpu_s_0.01"] = fine.cpu;
    state.counters["cpu_ratio"] = fine.cpu / coarse.cpu;
    state.counters["lines_0.05"] = coarse.lines;
    state.counters["lines_0.01"] = fine.lines;
    state.counters["sampled_0.05"] = coarse.sampled;
    state.counters["sampled_0.01"] = fine.sampled;
    state.counters["kept_0.05"] = coarse.kept;
    state.counters["kept_0.01"] = fine.kept;
    state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_DomeFinishStepovers)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

} // namespace

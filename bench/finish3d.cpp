// 3D finishing over a 1000 × 1000-cell relief (0.1 mm cells, a wavy surface) with a 3.175 mm ball
// at stepover 0.3: the finishing computation itself against what the toolpath adds after it
// (ordering the lines, the chunked preview simplification and the machining-time estimate), and
// the whole calculation of the toolpath. Counters: output points and the peak resident memory.
// Then a sign's finish: a dome under a 300 x 150 mm border with a 3 mm ball at the stepovers of
// 0.05 and 0.01 mm in one run, with the ratio of their times (the work grows fivefold; the goal is
// at most six), their raster lines, the points the drop samples and the points kept.
// Last, the toolpath over an imported mesh: a 60 x 60 mm hemisphere of 118,080 triangles, rendered
// as the STL import renders it and placed on a 60 x 60 mm job at the default resolution, a closed
// square over all of it, a 6 mm ball at stepover 0.1 with the default tolerance and angle. The
// whole calculation pinned to one core and then to eight (sched_setaffinity, which the pool's
// workers inherit), in one run: wall and CPU seconds, their ratio (the goal is at least 3.5) and
// the largest difference between the moves of the two runs. QUARVEL_FINISH_CORES changes the
// eight.
#include "toolpaths/CalcTimeOutput.h"
#include "toolpaths/kinds/Finish3DToolpath.h"

#include "base/Expression.h"
#include "base/threads/progress.h"
#include "cad2d/PathGeometry.h"
#include "machining/Tool.h"
#include "operations/ParallelFinish.h"
#include "operations/SimpleLinker.h"
#include "relief/ArtDocOwner.h"
#include "relief/ArtDropCutterTarget.h"
#include "relief/MeshRender.h"
#include "relief/qvArtDoc.h"
#include "relief/relief2.h"
#include "relief/shapes/StlShape.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <sched.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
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

// The hemisphere: radius 30 on z = 0, 960 segments around by 62 rings, the last ring a fan to the
// pole: 960 x (2 x 62 - 1) = 118,080 triangles.
constexpr double kHemisphereRadius = 30.0, kJobSide = 60.0;

std::vector<CFace> HemisphereFaces()
{
    constexpr int segments = 960, rings = 62;
    std::vector<Point> v;
    for (int j = 0; j < rings; ++j) {
        const double a = 1.5707963267948966 * j / rings;
        for (int i = 0; i < segments; ++i) {
            const double b = 6.283185307179586 * i / segments;
            v.emplace_back(kHemisphereRadius * (1 + std::cos(a) * std::cos(b)),
                           kHemisphereRadius * (1 + std::cos(a) * std::sin(b)),
                           kHemisphereRadius * std::sin(a));
        }
    }
    const int pole = static_cast<int>(v.size());
    v.emplace_back(kHemisphereRadius, kHemisphereRadius, kHemisphereRadius);
    std::vector<CFace> faces;
    for (int j = 0; j < rings; ++j)
        for (int i = 0; i < segments; ++i) {
            const int a = j * segments + i, b = j * segments + (i + 1) % segments;
            if (j + 1 == rings) {
                faces.emplace_back(a, b, pole, v);
                continue;
            }
            const int c = b + segments, d = a + segments;
            faces.emplace_back(a, b, c, v);
            faces.emplace_back(a, c, d, v);
        }
    return faces;
}

class QuietOwner : public ArtDocOwner
{
public:
    void pushUndo(UndoActionPtr) override {}
    void markNeedsSave() override {}
    void onCompositeModelChanged() override {}
};

// The job's composite with the hemisphere imported over all of it.
ReliefSnapshot HemisphereJob(std::size_t& faceCount)
{
    // Shapes draw their thumbnails with Qt's painter.
    static int argc = 1;
    static char name[] = "bench_finish3d";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
    const std::vector<CFace> faces = HemisphereFaces();
    faceCount = faces.size();
    QuietOwner owner;
    std::unique_ptr<qvArtDoc> model(qvArtDoc::create(nullptr, &owner));
    model->initializeDocument(kJobSide, kJobSide, 0);
    const MeshRelief rendered = meshrender::render(faces, meshrender::Top, nullptr);
    auto shape = std::make_shared<StlShape>();
    shape->setMesh(rendered.grid, rendered.cellSize);
    StlShape::Placement centred;
    centred.x = kJobSide / 2;
    centred.y = kJobSide / 2;
    shape->setPlacement(centred);
    ReliefSnapshot s;
    if (!shape->renderRelief(*model, nullptr))
        return s;
    model->addComponent(shape, true);
    const auto& frame = model->reliefDoc()->frame();
    s.relief = model->reliefDoc()->composite();
    s.cellSize = frame.cellSize;
    s.originX = frame.originX;
    s.originY = frame.originY;
    s.thickness = kHemisphereRadius + 1.0;
    return s;
}

class SnapshotDocument : public BenchDocument
{
public:
    explicit SnapshotDocument(ReliefSnapshot s) : m_snapshot(std::move(s)) {}
    GeometryPtr findElementGeometry(const QString&) const override
    {
        CPolyline2d square;
        square.Add(0, 0).Add(kJobSide, 0).Add(kJobSide, kJobSide).Add(0, kJobSide).Add(0, 0);
        return PathGeometry::fromPolyline(square);
    }
    ReliefSnapshot reliefSnapshot() const override { return m_snapshot; }

private:
    ReliefSnapshot m_snapshot;
};

struct PinnedRun
{
    double wall = 0.0, cpu = 0.0;
    std::vector<CPolyline> paths;
};

// The toolpath's calculation with the calling thread, and so the pool it makes, on cores 0 .. n-1.
PinnedRun FinishPinned(const SnapshotDocument& doc, int cores)
{
    cpu_set_t all, pinned;
    sched_getaffinity(0, sizeof(all), &all);
    CPU_ZERO(&pinned);
    for (int c = 0; c < cores; ++c)
        CPU_SET(c, &pinned);
    sched_setaffinity(0, sizeof(pinned), &pinned);
    auto toolpath = std::dynamic_pointer_cast<Finish3DToolpath>(
        Finish3DToolpath::create(const_cast<SnapshotDocument*>(&doc), "{hemisphere}"));
    qvTool ball;
    ball.setType(qvTool::BallMill);
    ball.setDiameter(6.0);
    ball.setCornerRadius(3.0);
    ball.setLength(20.0);
    toolpath->setTool(ball);
    toolpath->setStepover(0.1);
    toolpath->setStockToLeave(0.0);
    toolpath->setElementIds({"square"});
    VariableTable variables;
    variables.addVariable("t", "Thickness", kHemisphereRadius + 1.0);
    const auto context = ExpressionContext::create(variables, true);
    PinnedRun run;
    const auto wall = std::chrono::steady_clock::now();
    const double cpu = CpuSeconds();
    toolpath->calculate(ToolpathTile(), context, true);
    run.cpu = CpuSeconds() - cpu;
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
    run.paths = toolpath->paths();
    sched_setaffinity(0, sizeof(all), &all);
    return run;
}

// The largest distance between corresponding points, or infinity when the paths differ in shape.
double LargestDifference(const std::vector<CPolyline>& a, const std::vector<CPolyline>& b)
{
    if (a.size() != b.size())
        return INFINITY;
    double worst = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].Size() != b[i].Size())
            return INFINITY;
        for (std::size_t k = 0; k < a[i].Size(); ++k)
            worst = std::max(worst, a[i][k].Distance(b[i][k]));
    }
    return worst;
}

void BM_HemisphereFinishCores(benchmark::State& state)
{
    const char* text = std::getenv("QUARVEL_FINISH_CORES");
    const int cores = std::max(1, text ? std::atoi(text) : 8);
    if (static_cast<int>(std::thread::hardware_concurrency()) < cores) {
        state.SkipWithError("fewer cores than asked for");
        return;
    }
    std::size_t faces = 0;
    const SnapshotDocument doc(HemisphereJob(faces));
    PinnedRun one, many;
    for (auto _ : state) {
        one = FinishPinned(doc, 1);
        many = FinishPinned(doc, cores);
        state.SetIterationTime(one.wall + many.wall);
    }
    // The raster's samples, as the drop counts them.
    CPolyline2d square;
    square.Add(0, 0).Add(kJobSide, 0).Add(kJobSide, kJobSide).Add(0, kJobSide).Add(0, 0);
    qvTool six;
    six.setType(qvTool::BallMill);
    six.setDiameter(6.0);
    six.setCornerRadius(3.0);
    const double sixStep = six.toDropCutter()->ToDropCutter(Dimension::MM, 0.0).StepoverForScallop(0.01);
    double sampled = 0.0;
    for (const CPolyline& pass :
         cam::ParallelFinish::GenerateRaster({square}, std::make_shared<vx::progress>(), 0.1, 0.0))
        for (std::size_t i = 0; i + 1 < pass.Size(); ++i) {
            const double length = pass[i].Distance2D(pass[i + 1]);
            sampled += length > sixStep ? std::max(1.0, std::floor(length / sixStep + 0.5)) : 1.0;
        }
    state.counters["triangles"] = static_cast<double>(faces);
    state.counters["sampled"] = sampled;
    state.counters["cores"] = cores;
    state.counters["s_1_core"] = one.wall;
    state.counters["s_n_cores"] = many.wall;
    state.counters["speedup"] = one.wall / many.wall;
    state.counters["cpu_s_1_core"] = one.cpu;
    state.counters["cpu_s_n_cores"] = many.cpu;
    state.counters["points"] = static_cast<double>(PointCount(many.paths));
    state.counters["max_difference_mm"] = LargestDifference(one.paths, many.paths);
}
BENCHMARK(BM_HemisphereFinishCores)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

} // namespace

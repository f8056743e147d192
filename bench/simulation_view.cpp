// The simulation view while a job plays back at the form's starting speed and the camera orbits
// (an xdotool drag on the view): frames per second over ten seconds and the median time between
// frames. BM_ViewSign draws the tiles from buffer objects; BM_ViewSignClientMemory, the baseline,
// sends them from client memory in every frame; BM_ViewRaster is the 3D ball raster on buffers.
// Counters at the end of each run (the job finished untimed after the ten seconds, and at the
// ten seconds): the simulation's bytes (heights and marks, tile meshes, the
// view's vertex data and buffers) against a dense one-byte voxel grid of the same stock at 0.25 mm,
// and VmHWM; CPU time per frame of the GUI thread and of the render side. BM_ViewSign runs on the
// fine field (the high-resolution setting), BM_ViewSignGoalField on 1200 x 1200 at 0.25 mm and
// BM_ViewSignStandardField on the default setting's field; BM_ViewSignGoalFieldClientMemory is the
// baseline on the goal's field, where the playback gets as far in the ten seconds (on the fine field
// the calculation is slower, so the baseline there draws fewer lines). BM_VoxelSign cuts the sign's
// moves into that voxel grid with a plain loop. Needs an X display with OpenGL:
//   bash scripts/xvfb-run.sh env LIBGL_ALWAYS_SOFTWARE=1
//   build/bench/bench/bench_simulation_view
// The view draws lines seen from afar with fewer segments (within 3/8 pixel); the baseline
// draws every segment, as the client-memory drawing did, and so does every case when
// QUARVEL_VIEW_FULL_LINES=1. line_segments_drawn: the segments of the finished job's last frame.
// QUARVEL_VIEW_SECONDS changes the ten seconds. QUARVEL_VIEW_GRAB=<folder> saves frames of the
// finished job from fixed camera angles there (<benchmark>-<n>.png), to compare two builds pixel by
// pixel.
// BM_OrbitBoard/<width>/<height>: a 600 x 300 mm board of two signs side by side, cut whole
// untimed, orbited by the drag for the ten seconds in each of three ways, two seconds of each in
// turn: the toolpath lines shown (drawn coarser and thinner while the view moves), shown as they
// are at rest in every frame (the drawing before the view told motion from rest) and hidden.
// Counters: the frames per second of each and the ratios to the hidden lines' (the goal for the
// first is at least 0.75).
#include "commands/toolpaths/simulation/SimulationPlayback.h"
#include "forms/SimulateForm.h"
#include "simulation/SimulationManager.h"
#include "simulation/SimulationWidget.h"
#include "simulation/render/MeshRenderer.h"
#include "simulation/render/vxcamera.h"

#include "support/simulation_hooks.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace sim;

namespace {

constexpr double kVoxel = 0.25;
constexpr int kVoxelColumns = 1200;
constexpr int kVoxelLayers = 76; // 19 mm
constexpr int kEndFrames = 60;

bool EnsureApplication()
{
    static int argc = 1;
    static char name[] = "bench_simulation_view";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        // Never destroyed: a QApplication among the statics at exit outlives Qt's own globals.
        new QApplication(argc, argv);
    }
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// The application on an X display; otherwise the case is skipped.
bool EnsureDisplay(benchmark::State& state)
{
    if (EnsureApplication())
        return true;
    state.SkipWithError("needs an X display with OpenGL (run under xvfb-run)");
    return false;
}

int Seconds()
{
    const char* text = std::getenv("QUARVEL_VIEW_SECONDS");
    const int seconds = text ? std::atoi(text) : 10;
    return seconds > 0 ? seconds : 10;
}

std::size_t VmHwmBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return static_cast<std::size_t>(std::stoull(line.substr(6))) * 1024;
    return 0;
}

// A left-button drag across the view in small steps for the whole run: the view orbits.
std::unique_ptr<QProcess> StartOrbit(const QWidget& view, int seconds)
{
    const QPoint centre = view.mapToGlobal(view.rect().center());
    const int steps = seconds * 25;
    const QString script =
        QStringLiteral("xdotool mousemove %1 %2 mousedown 1; "
                       "for i in $(seq %3); do "
                       "if [ $((i / 60 % 2)) -eq 0 ]; then d=4; else d=-4; fi; "
                       "xdotool mousemove_relative -- $d 1; sleep 0.04; done; xdotool mouseup 1")
            .arg(centre.x())
            .arg(centre.y())
            .arg(steps);
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral("bash"), {QStringLiteral("-c"), script});
    return process;
}

// The finished job from a few fixed angles, when a folder is given: the same pictures from any build.
void GrabFrames(SimulationWidget& view, const std::string& name)
{
    const char* folder = std::getenv("QUARVEL_VIEW_GRAB");
    if (!folder || !*folder)
        return;
    const double angles[][2] = {{0, 0}, {30, 45}, {120, 60}, {250, 20}};
    int n = 0;
    for (const auto& angle : angles) {
        // The fit depends on the angle: the angle first.
        view.camera().SetRotation(angle[0], angle[1]);
        view.fitToWindow();
        const QImage frame = view.grabFramebuffer();
        frame.save(
            QString::fromStdString(std::string(folder) + "/" + name + "-" + std::to_string(n++) + ".png"));
    }
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The view at the top left of the screen, fed by the manager; false, the case skipped, when it
// makes no OpenGL context.
bool ShowView(benchmark::State& state, SimulationManager& manager, SimulationWidget& view, int width,
              int height)
{
    view.resize(width, height);
    view.move(0, 0);
    view.show();
    QObject::connect(&manager, &SimulationManager::dataReady, &view,
                     &SimulationWidget::simulationRenderDataReady);
    QElapsedTimer wait;
    wait.start();
    while (!view.simulationRenderer() && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (view.simulationRenderer())
        return true;
    state.SkipWithError("the view made no OpenGL context");
    return false;
}

// Cuts the rest of the job, MOVES at a time, and waits until the view has prepared its last state.
void FinishAndShow(SimulationManager& manager, SimulationWidget& view, int moves)
{
    while (!manager.isFinished())
        manager.step(moves);
    const int prepared = view.preparedCount();
    manager.publish();
    QElapsedTimer settle;
    settle.start();
    while (view.preparedCount() == prepared && settle.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

enum class Field
{
    Fine,    // the high-resolution setting: 2048 x 2048 at 0.146 mm
    Goal,    // 1200 x 1200 at 0.25 mm, the grid the voxels are counted on
    Standard // the default setting: 868 x 868 at 0.35 mm
};

double CpuMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void View(benchmark::State& state, const char* name, const Job& job, bool buffers, Field field = Field::Fine)
{
    if (!EnsureDisplay(state))
        return;
    const int seconds = Seconds();
    for (auto _ : state) {
        BenchDocument doc;
        // The fine field (2048 x 2048, 0.146 mm pixels): more than the 1200 x 1200 at 0.25 mm the
        // figures are held against, so both goals are met with room or missed honestly.
        SimulationHooks hooks = JobHooks(job);
        hooks.highResolution = [field] { return field == Field::Fine; };
        SimulationManager manager(nullptr, &doc, std::move(hooks));
        manager.buildActions(&doc, nullptr);
        manager.restart();
        if (field == Field::Goal)
            manager.cutsim().create(kVoxelColumns, kVoxelColumns, Point2d(0, 0), kVoxel, kTop, 0);

        SimulationWidget view;
        if (!ShowView(state, manager, view, 800, 600))
            return;
        if (!buffers) {
            view.simulationRenderer()->setUseBuffers(false);
            view.setCoarseWhileMoving(false);
        }
        const char* fullLines = std::getenv("QUARVEL_VIEW_FULL_LINES");
        view.setFullLineDetail(!buffers || (fullLines && std::string(fullLines) == "1"));
        manager.publish();
        QCoreApplication::processEvents();
        view.fitToWindow();

        // The calculation loop at the form's starting speed: cycles follow each other without a
        // pause there, and a publication goes to the view once per frame interval.
        std::atomic<bool> stop{false};
        std::atomic<double> calculationCpuMs{0};
        const int movesPerCycle = SimulationRunState::movesFor(SimulateForm::kInitialSpeed);
        std::thread calculation([&] {
            const double cpuStart = CpuMs(CLOCK_THREAD_CPUTIME_ID);
            auto published = std::chrono::steady_clock::now();
            while (!stop.load()) {
                if (!manager.isFinished())
                    manager.step(movesPerCycle);
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                const auto now = std::chrono::steady_clock::now();
                if (now - published >= std::chrono::milliseconds(SimulationRunState::kFrameIntervalMs)) {
                    manager.publish();
                    published = now;
                }
            }
            calculationCpuMs = CpuMs(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
        });

        std::vector<double> intervals;
        QElapsedTimer clock;
        qint64 last = -1;
        QObject::connect(&view, &QOpenGLWidget::frameSwapped, [&] {
            const qint64 now = clock.nsecsElapsed();
            if (last >= 0)
                intervals.push_back(static_cast<double>(now - last) / 1e6);
            last = now;
        });
        auto orbit = StartOrbit(view, seconds);
        clock.start();
        const double guiCpuStart = CpuMs(CLOCK_THREAD_CPUTIME_ID);
        const double processCpuStart = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        const double guiCpu = CpuMs(CLOCK_THREAD_CPUTIME_ID) - guiCpuStart;
        stop = true;
        calculation.join();
        const double processCpu = CpuMs(CLOCK_PROCESS_CPUTIME_ID) - processCpuStart;
        orbit->kill();
        orbit->waitForFinished();
        // Killed mid-drag, the button would stay down for the next case's window.
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QStringLiteral("1")});
        state.SetIterationTime(elapsed);

        QCoreApplication::processEvents();
        const SimulationWidget::MemoryUse early = view.memoryUse();
        const std::size_t earlyTotal = manager.cutsim().gridBytes() + manager.cutsim().meshBytes() +
                                       early.clientVertexBytes + early.bufferBytes + early.lineBytes;
        const double earlyMoves = manager.done();
        // The memory goal holds at the end of the job: the rest of the moves are cut untimed, the
        // view takes the last publication and draws it.
        FinishAndShow(manager, view, 2000);
        view.repaint();
        QCoreApplication::processEvents();
        GrabFrames(view, name);
        // The finished job turning by fixed steps, frame after frame without input or calculation:
        // the steadiest figure for comparing two builds.
        std::vector<double> endFrames;
        const double endCpuStart = CpuMs(CLOCK_THREAD_CPUTIME_ID);
        for (int k = 0; k < kEndFrames; ++k) {
            view.camera().SetRotation(3.0 * k, 45);
            QElapsedTimer frame;
            frame.start();
            QEventLoop swapped;
            const auto done =
                QObject::connect(&view, &QOpenGLWidget::frameSwapped, &swapped, &QEventLoop::quit);
            QTimer::singleShot(5000, &swapped, &QEventLoop::quit);
            view.update();
            swapped.exec();
            QObject::disconnect(done);
            endFrames.push_back(static_cast<double>(frame.nsecsElapsed()) / 1e6);
        }
        const double endCpu = (CpuMs(CLOCK_THREAD_CPUTIME_ID) - endCpuStart) / kEndFrames;
        const SimulationWidget::MemoryUse use = view.memoryUse();
        const std::size_t grid = manager.cutsim().gridBytes();
        const std::size_t meshes = manager.cutsim().meshBytes();
        const std::size_t total = grid + meshes + use.clientVertexBytes + use.bufferBytes + use.lineBytes;
        const double voxels = double(kVoxelColumns) * kVoxelColumns * kVoxelLayers;
        state.counters["fps"] = static_cast<double>(intervals.size()) / elapsed;
        state.counters["median_frame_ms"] = Median(intervals);
        // CPU per frame: the GUI thread (paint and GL calls), and the rest of the process less the
        // calculation loop (Mesa's rasteriser threads and the view's worker).
        const double frames = std::max<double>(1, static_cast<double>(intervals.size()));
        state.counters["gui_cpu_ms/frame"] = guiCpu / frames;
        state.counters["end_frame_ms"] = Median(endFrames);
        state.counters["end_gui_cpu_ms/frame"] = endCpu;
        state.counters["render_cpu_ms/frame"] = (processCpu - guiCpu - calculationCpuMs.load()) / frames;
        state.counters["calc_cpu_ms"] = calculationCpuMs.load();
        state.counters["field_pixels"] =
            static_cast<double>(manager.cutsim().width()) * manager.cutsim().height();
        state.counters["moves_done"] = manager.done();
        state.counters["moves"] = manager.total();
        state.counters["grid_bytes"] = static_cast<double>(grid);
        state.counters["mesh_bytes"] = static_cast<double>(meshes);
        state.counters["client_vertex_bytes"] = static_cast<double>(use.clientVertexBytes);
        state.counters["buffer_bytes"] = static_cast<double>(use.bufferBytes);
        state.counters["line_bytes"] = static_cast<double>(use.lineBytes);
        state.counters["line_buffer_bytes"] = static_cast<double>(use.lineBufferBytes);
        state.counters["line_segments_drawn"] = view.drawnLineSegments();
        state.counters["sim_bytes"] = static_cast<double>(total);
        state.counters["voxel_bytes"] = voxels;
        state.counters["sim/voxel"] = static_cast<double>(total) / voxels;
        // At the end of the ten seconds, with the moves done by then.
        state.counters["sim/voxel_at_10s"] = static_cast<double>(earlyTotal) / voxels;
        state.counters["moves_done_at_10s"] = earlyMoves;
        state.counters["vm_hwm_bytes"] = static_cast<double>(VmHwmBytes());
    }
}

void BM_ViewSign(benchmark::State& state)
{
    View(state, "BM_ViewSign", Sign(), true);
}
void BM_ViewSignClientMemory(benchmark::State& state)
{
    View(state, "BM_ViewSignClientMemory", Sign(), false);
}
void BM_ViewSignGoalField(benchmark::State& state)
{
    View(state, "BM_ViewSignGoalField", Sign(), true, Field::Goal);
}
void BM_ViewSignGoalFieldClientMemory(benchmark::State& state)
{
    View(state, "BM_ViewSignGoalFieldClientMemory", Sign(), false, Field::Goal);
}
void BM_ViewSignStandardField(benchmark::State& state)
{
    View(state, "BM_ViewSignStandardField", Sign(), true, Field::Standard);
}
void BM_ViewRaster(benchmark::State& state)
{
    View(state, "BM_ViewRaster", Raster(), true);
}

// Two copies of the sign, the second 300 mm to the right of the first.
const Job& Board()
{
    static const Job job = [] {
        Job j = Sign();
        const std::size_t n = j.moves.size();
        const Point shift(kStockSide, 0, 0);
        for (std::size_t i = 0; i < n; ++i) {
            const Move m = j.moves[i];
            j.moves.push_back({m.from + shift, m.to + shift, m.shape});
        }
        return j;
    }();
    return job;
}

// Frames and seconds while the drag orbits the view for SECONDS.
struct Orbited
{
    int frames = 0;
    double seconds = 0;
    double fps() const { return seconds > 0 ? frames / seconds : 0; }
};

void Orbit(SimulationWidget& view, int seconds, Orbited& total)
{
    int frames = 0;
    const auto counted = QObject::connect(&view, &QOpenGLWidget::frameSwapped, [&frames] { ++frames; });
    auto orbit = StartOrbit(view, seconds);
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    QObject::disconnect(counted);
    orbit->kill();
    orbit->waitForFinished();
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QStringLiteral("1")});
    view.rest();
    QCoreApplication::processEvents();
    total.frames += frames;
    total.seconds += elapsed;
}

void BM_OrbitBoard(benchmark::State& state)
{
    if (!EnsureDisplay(state))
        return;
    const int seconds = Seconds();
    for (auto _ : state) {
        BenchDocument doc;
        SimulationHooks hooks = JobHooks(Board());
        hooks.stockBox = [](ToolpathDocument*) {
            vx::Bounds box;
            box.Include(Point(0, 0, 0));
            box.Include(Point(2 * kStockSide, kStockSide, kTop));
            return box;
        };
        SimulationManager manager(nullptr, &doc, std::move(hooks));
        manager.buildActions(&doc, nullptr);
        manager.restart();

        SimulationWidget view;
        if (!ShowView(state, manager, view, static_cast<int>(state.range(0)),
                      static_cast<int>(state.range(1))))
            return;
        FinishAndShow(manager, view, 20000);
        view.fitToWindow();
        QCoreApplication::processEvents();

        // Two seconds of each in turn, so that the machine's load changes all three alike.
        Orbited coarse, full, hidden;
        for (int slice = 0; slice < std::max(1, seconds / 2); ++slice) {
            view.setToolpathVisible(true);
            Orbit(view, 2, coarse);
            view.setCoarseWhileMoving(false);
            Orbit(view, 2, full);
            view.setCoarseWhileMoving(true);
            view.setToolpathVisible(false);
            Orbit(view, 2, hidden);
        }
        view.setToolpathVisible(true);
        state.SetIterationTime(coarse.seconds + full.seconds + hidden.seconds);
        GrabFrames(view, "BM_OrbitBoard-" + std::to_string(state.range(0)));
        state.counters["moves"] = manager.total();
        state.counters["fps_lines"] = coarse.fps();
        state.counters["fps_lines_at_rest_detail"] = full.fps();
        state.counters["fps_hidden"] = hidden.fps();
        state.counters["ratio"] = coarse.fps() / hidden.fps();
        state.counters["ratio_at_rest_detail"] = full.fps() / hidden.fps();
    }
}

// The dense alternative: one byte per 0.25 mm voxel of the stock, every voxel above the cutter
// cleared for each pixel a move's stamp reaches.
void BM_VoxelSign(benchmark::State& state)
{
    const Job& job = Sign();
    const std::size_t columns = static_cast<std::size_t>(kVoxelColumns) * kVoxelColumns;
    for (auto _ : state) {
        std::vector<unsigned char> voxels(columns * kVoxelLayers, 1);
        const auto start = std::chrono::steady_clock::now();
        ForEachStamp(job, [&](const cut_tool_pixel& stamp) {
            const PixelSpan span = StampPixels(stamp, kVoxel, kVoxelColumns);
            for (int y = span.j0; y <= span.j1; ++y)
                for (int x = span.i0; x <= span.i1; ++x) {
                    Point p(x * kVoxel, y * kVoxel, kTop);
                    if (!stamp.cut(p))
                        continue;
                    const int from = std::max(0, static_cast<int>(std::ceil(p.z / kVoxel)));
                    unsigned char* column =
                        &voxels[(static_cast<std::size_t>(y) * kVoxelColumns + x) * kVoxelLayers];
                    for (int k = from; k < kVoxelLayers; ++k)
                        column[k] = 0;
                }
        });
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        benchmark::DoNotOptimize(voxels.data());
        state.counters["voxel_bytes"] = static_cast<double>(voxels.size());
        state.counters["voxel_loop_ms"] = took.count() * 1e3;
    }
}

} // namespace

BENCHMARK(BM_ViewSign)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewSignClientMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewSignGoalField)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewSignGoalFieldClientMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewSignStandardField)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewRaster)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrbitBoard)
    ->Args({800, 600})
    ->Args({1400, 900})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VoxelSign)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

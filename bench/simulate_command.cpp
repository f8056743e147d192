// The Simulate command's fast forward: the first 200k moves of the 3D raster job (300 x 300 mm
// stock, ball end mill) played through the command's two loops, the calculation cycle cutting
// 2000 moves at a time while the render loop meshes beside it, against the baseline
// SimulationManager::step(2000) called in a plain loop on the same moves. Counter moves/s, on the
// wall clock (the loops cut on threads of their own); the goal is the loops within 1.2x of the
// plain loop.
#include "commands/toolpaths/simulation/SimulationPlayback.h"
#include "commands/toolpaths/simulation/SimulationSession.h"
#include "simulation/SimulationManager.h"

#include "support/simulation_hooks.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <memory>
#include <thread>

using namespace sim;

namespace {

constexpr std::size_t kMoves = 200000;

// The loops hand their meshes to the manager's thread as queued calls: it needs an application.
void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "bench_simulate_command";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance())
        app = std::make_unique<QCoreApplication>(argc, argv);
}

void Counters(benchmark::State& state, const SimulationManager& manager)
{
    state.counters["moves"] = static_cast<double>(manager.total());
    state.counters["moves/s"] = benchmark::Counter(static_cast<double>(manager.total()),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

// The baseline: the manager stepped in a plain loop, nothing published.
void BM_PlainSteps(benchmark::State& state)
{
    EnsureApplication();
    BenchDocument doc;
    SimulationManager manager(nullptr, &doc, JobHooks(Raster(), kMoves));
    manager.buildActions(&doc, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        manager.restart();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        while (!manager.isFinished())
            manager.step(SimulationRunState::kFastForwardMoves);
    }
    Counters(state, manager);
}

// Fast forward through the command's loops, as the fast-forward button starts it; the run's end is
// waited for on this (the GUI) thread, which takes the meshes the render loop sends.
void BM_CommandFastForward(benchmark::State& state)
{
    EnsureApplication();
    BenchDocument doc;
    SimulationManager manager(nullptr, &doc, JobHooks(Raster(), kMoves));
    manager.buildActions(&doc, nullptr);
    SimulationRunState run(1.0);
    SimulationSession session(run, manager, nullptr);
    session.startLoops();
    for (auto _ : state) {
        state.PauseTiming();
        simplay::onRestart(run, session);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        simplay::onFastForward(run, session);
        while (!run.finished.load()) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    session.stopLoops();
    QCoreApplication::processEvents();
    Counters(state, manager);
}

} // namespace

BENCHMARK(BM_PlainSteps)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CommandFastForward)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PlainSteps)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

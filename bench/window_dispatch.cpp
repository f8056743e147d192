// Passive commands run by name through the main window (lookup among every registered command of
// the program, the refusal rules, the outcome handling) against the same command's execute called
// directly: 100,000 runs per iteration.
#include "app/QuarvelWindow.h"
#include "commands/base/CadCommandEx.h"
#include "shell/QuarvelApp.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kRuns = 100000;

class CountCommand : public CadCommandEx
{
public:
    CountCommand() : CadCommandEx(Passive) {}
    std::vector<std::string> commandNames() const override { return {"BenchCount"}; }
    void forceEnd() override {}
    long count = 0;

protected:
    CommandResult doRunCommand(CommandWindow*, CADDoc*, CadCommandContext) override
    {
        ++count;
        return CommandResult::success();
    }
};

// The window needs a widget application and a settings folder of its own.
QuarvelWindow& window()
{
    static QTemporaryDir folder;
    static int argc = 1;
    static char name[] = "bench_window_dispatch";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QUARVEL_DATA_DIR", folder.path().toUtf8());
        return new QApplication(argc, argv);
    }();
    (void)app;
    static QuarvelWindow* w = new QuarvelWindow;
    return *w;
}

CountCommand command;

void BM_DispatchByName(benchmark::State& state)
{
    QuarvelWindow& w = window();
    const QString name = QStringLiteral("benchcount");
    for (auto _ : state) {
        for (int i = 0; i < kRuns; ++i)
            benchmark::DoNotOptimize(w.runCommand(name).status);
    }
    state.counters["us_per_run"] = benchmark::Counter(
        double(kRuns) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DispatchByName)->Unit(benchmark::kMillisecond);

void BM_ExecuteDirectly(benchmark::State& state)
{
    QuarvelWindow& w = window();
    const CadCommandContext context{QStringLiteral("BenchCount"), {}};
    for (auto _ : state) {
        for (int i = 0; i < kRuns; ++i)
            benchmark::DoNotOptimize(command.execute(&w, w.document(), context).status);
    }
    state.counters["us_per_run"] = benchmark::Counter(
        double(kRuns) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ExecuteDirectly)->Unit(benchmark::kMillisecond);

} // namespace

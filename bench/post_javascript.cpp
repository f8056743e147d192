// One million moves streamed through the basic G-code and GRBL posts on the embedded engine: moves
// per second of CPU time and megabytes of G-code per second. bench/post_javascript_reference.js
// runs the same script under Node.js over the same calls, the upper bound of a script engine. The
// G-code of the last run is left in the temporary folder (quarvel_post_<name>.nc), to compare
// across builds. A post whose callbacks do nothing gives the host's own cost per move.
#include "posts/PostJavaScript.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>

namespace {

// QUARVEL_BENCH_MOVES gives a shorter stream, for a run under callgrind.
const int kMoves = qEnvironmentVariableIsSet("QUARVEL_BENCH_MOVES")
                       ? qEnvironmentVariableIntValue("QUARVEL_BENCH_MOVES")
                       : 1000000;

// Every tenth move a rapid, the rest cuts along a wavy zigzag, as a pocket's G-code looks.
void Stream(CPostJavaScript& post)
{
    for (int i = 0; i < kMoves; ++i) {
        const double x = (i % 400) * 0.25, y = (i / 400) * 0.5, z = -1.0 - 0.5 * std::sin(i * 0.01);
        if (i % 10 == 0)
            post.Rapid(Point(x, y, 5.0));
        else
            post.Linear(Point(x, y, z));
    }
}

void MillionMoves(benchmark::State& state, const QString& name, const QString& path)
{
    std::size_t bytes = 0;
    std::string text;
    for (auto _ : state) {
        CPostJavaScript post;
        if (!post.loadPost(path.toStdWString())) {
            state.SkipWithError("cannot load the post");
            return;
        }
        post.Reset();
        post.SetRetractHeight(10);
        post.SetFeedrate(1000);
        post.Begin();
        Stream(post);
        post.Close();
        if (!post.GetErrorText().empty()) {
            state.SkipWithError(post.GetErrorText().c_str());
            return;
        }
        bytes = post.GetOutputText().size();
        benchmark::DoNotOptimize(bytes);
        state.PauseTiming();
        text = post.GetOutputText();
        state.ResumeTiming();
    }
    QFile file(QDir::temp().filePath("quarvel_post_" + name + ".nc"));
    if (file.open(QIODevice::WriteOnly))
        file.write(text.data(), static_cast<qint64>(text.size()));
    state.counters["moves/s"] =
        benchmark::Counter(double(kMoves) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["MB/s"] =
        benchmark::Counter(double(bytes) / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["MB"] = double(bytes) / 1e6;
}

void BuiltInPost(benchmark::State& state, const QString& name)
{
    MillionMoves(state, name, ":/r/resources/posts/" + name + ".post");
}

void BM_BasicGcodeMillionMoves(benchmark::State& state)
{
    BuiltInPost(state, "basic-gcode");
}
BENCHMARK(BM_BasicGcodeMillionMoves)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GrblMillionMoves(benchmark::State& state)
{
    BuiltInPost(state, "grbl");
}
BENCHMARK(BM_GrblMillionMoves)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EmptyCallbacksMillionMoves(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("empty.post");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write("function onOpen() {}\nfunction onRapid(x, y, z) {}\nfunction onLinear(x, y, z, f) {}\n"
                   "function onClose() {}\nfunction onTerminate() {}\n") < 0) {
        state.SkipWithError("cannot write the post");
        return;
    }
    file.close();
    MillionMoves(state, "empty", path);
}
BENCHMARK(BM_EmptyCallbacksMillionMoves)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

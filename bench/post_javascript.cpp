// One million moves streamed through the basic G-code post on the embedded engine: moves per second
// and megabytes of G-code per second. bench/post_javascript_reference.js runs the same script under
// Node.js over the same calls, the upper bound of a script engine.
#include "posts/PostJavaScript.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr int kMoves = 1000000;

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

void BM_BasicGcodeMillionMoves(benchmark::State& state)
{
    std::size_t bytes = 0;
    for (auto _ : state) {
        CPostJavaScript post;
        if (!post.loadPost(L":/r/resources/posts/basic-gcode.post")) {
            state.SkipWithError("cannot load basic-gcode.post");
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
    }
    state.counters["moves/s"] =
        benchmark::Counter(double(kMoves) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["MB/s"] =
        benchmark::Counter(double(bytes) / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_BasicGcodeMillionMoves)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

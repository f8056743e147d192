// A 3D finishing stream of five million linear moves (raster rows along X over a wavy surface)
// through the built-in post, against a plain fmt::format_to loop that writes the same lines with
// none of the post's word bookkeeping: the limit the post can approach.

#include "posts/PostBrennick.h"

#include "machining/Tool.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 500;
constexpr int kPerRow = 10000;

struct Stream
{
    // Row-major: kRows rows of kPerRow points; Y is constant in a row.
    std::vector<Point> points;
};

const Stream& finishingStream()
{
    static const Stream stream = [] {
        Stream s;
        s.points.reserve(std::size_t(kRows) * kPerRow);
        for (int r = 0; r < kRows; ++r) {
            const double y = 2.0 + r * 0.8;
            for (int i = 0; i < kPerRow; ++i) {
                // Back and forth, as a raster finish cuts.
                const double x = 3.0 + (r % 2 ? kPerRow - 1 - i : i) * 0.1;
                const double z = -6.0 + 4.0 * std::sin(x / 37.0) * std::cos(y / 23.0) - 0.0001 * x;
                s.points.emplace_back(x, y, z);
            }
        }
        return s;
    }();
    return stream;
}

void BM_BuiltInPost(benchmark::State& state)
{
    const Stream& stream = finishingStream();
    auto tool = CTool::MakeBallMM(1, 2, 3.175, 12, 3.175, 40);
    tool->SetRpm(18000);
    std::size_t bytes = 0;
    // One post for all runs, warmed once: Reset keeps the text's memory, so that the growth and
    // first-touch page faults of a fresh 80 MB text are not counted as writing (the plain loop
    // below does the same).
    CPostBrennick post;
    auto writeAll = [&] {
        post.Reset();
        post.setStockBox({0, 0, -12}, {1010, 410, 0});
        post.setSourceFilename("finish.qvd");
        post.SetRetractHeight(5);
        post.SetFeedrate(100);
        post.Begin();
        post.SetTool(tool);
        post.SetFeedrate(2500);
        post.SetPlungeRate(800);
        post.Rapid({stream.points[0].x, stream.points[0].y, 5});
        for (const Point& p : stream.points)
            post.Linear(p);
        post.Retract();
        post.Close();
    };
    writeAll(); // untimed: grows the text to its full size once
    for (auto _ : state) {
        writeAll();
        bytes = post.GetOutputText().size();
        benchmark::DoNotOptimize(post.GetOutputText().data());
    }
    state.SetBytesProcessed(std::int64_t(bytes) * state.iterations());
    state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_BuiltInPost)->Unit(benchmark::kMillisecond);

// The same move lines: X and Z along a row, X, Y and Z where a row starts.
void BM_PlainFormat(benchmark::State& state)
{
    const Stream& stream = finishingStream();
    std::size_t bytes = 0;
    std::string out;
    out.reserve(1000000);
    auto writeAll = [&] {
        out.clear();
        auto it = std::back_inserter(out);
        for (std::size_t i = 0; i < stream.points.size(); ++i) {
            const Point& p = stream.points[i];
            if (i % kPerRow == 0)
                fmt::format_to(it, "X{:.3f}Y{:.3f}Z{:.3f}\n", p.x, p.y, p.z);
            else
                fmt::format_to(it, "X{:.3f}Z{:.3f}\n", p.x, p.z);
        }
    };
    writeAll();
    for (auto _ : state) {
        writeAll();
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(std::int64_t(bytes) * state.iterations());
    state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_PlainFormat)->Unit(benchmark::kMillisecond);

} // namespace

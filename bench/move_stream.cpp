// Replaying a million moves through the move stream into a receiver that only counts points,
// against a plain loop that writes the same points into a vector. Nine moves in ten are lines,
// the tenth a quarter arc of radius 0.5 to 3 mm flattened at 0.001.

#include "machining/NullOutput.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

struct Move
{
    bool arc;
    Point centre, start, end;
};

std::vector<Move> MakeMoves()
{
    std::mt19937_64 rng(17);
    std::uniform_real_distribution<double> coord(0.0, 300.0), radius(0.5, 3.0);
    std::vector<Move> moves(1000000);
    for (std::size_t i = 0; i < moves.size(); ++i) {
        Move& m = moves[i];
        m.end = Point(coord(rng), coord(rng), -1.0);
        m.arc = i % 10 == 9;
        if (m.arc) {
            const double r = radius(rng);
            m.centre = m.end - Point(r, 0, 0);
            m.start = m.centre + Point(0, r, 0);
        }
    }
    return moves;
}

class CountingOutput : public CNullOutput
{
public:
    void Linear(const Point&) override { ++points; }

    std::int64_t points = 0;
};

void BM_MoveStream(benchmark::State& state)
{
    const std::vector<Move> moves = MakeMoves();
    CountingOutput receiver;
    COutput* out = &receiver;
    benchmark::DoNotOptimize(out);
    for (auto _ : state) {
        receiver.points = 0;
        for (const Move& m : moves) {
            if (m.arc)
                out->ArcXY(m.centre, m.start, m.end, false);
            else
                out->Linear(m.end);
        }
        benchmark::DoNotOptimize(receiver.points);
    }
    state.SetItemsProcessed(receiver.points * state.iterations());
    state.counters["points"] = static_cast<double>(receiver.points);
}
BENCHMARK(BM_MoveStream)->Unit(benchmark::kMillisecond);

// The reference: the same points, computed by the same chord rule, straight into a vector.
void BM_PlainVector(benchmark::State& state)
{
    const std::vector<Move> moves = MakeMoves();
    // Touched once before timing, so that first-touch page faults are not counted as writing.
    std::vector<Point> points(8000000);
    for (auto _ : state) {
        points.clear();
        for (const Move& m : moves) {
            if (!m.arc) {
                points.push_back(m.end);
                continue;
            }
            const double r = m.centre.Distance2D(m.end);
            const double step = std::acos((r - 0.001) / r);
            const double sweep = -M_PI / 2; // clockwise from the top to the right
            const auto n = static_cast<int>(std::ceil(M_PI / 2 / step)) + 1;
            points.push_back(Point(m.start.x, m.start.y, m.centre.z));
            for (int k = 1; k + 1 < n; ++k) {
                const double a = k * sweep / (n - 1);
                // u = (0, 1) and w = (-1, 0): start direction and its left normal.
                points.push_back(
                    Point(m.centre.x - r * std::sin(a), m.centre.y + r * std::cos(a), m.centre.z));
            }
            points.push_back(Point(m.end.x, m.end.y, m.centre.z));
        }
        benchmark::DoNotOptimize(points.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(points.size()) * state.iterations());
    state.counters["points"] = static_cast<double>(points.size());
}
BENCHMARK(BM_PlainVector)->Unit(benchmark::kMillisecond);

} // namespace

// The Design tab's Join test on every selection change, over 1,000 and 5,000 selected open
// pieces that join nowhere (the case that looks at everything): the command's grid of path ends
// against the pairwise rule of the tests, in the same run. Also the join passes themselves over
// a shuffled chain of pieces.
#include "commands/edit/CmdJoin.h"
#include "document/ElementHelpers.h"
#include "pairwisejoin.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

namespace {

constexpr double kTolerance = 0.08;

// Short segments on a 2 mm lattice: every end is at least a millimetre from every other.
QVector<std::shared_ptr<DocElementEx>> LoosePieces(int count)
{
    QVector<std::shared_ptr<DocElementEx>> pieces;
    for (int k = 0; k < count; ++k) {
        const double x = (k % 100) * 2.0, y = (k / 100) * 2.0;
        path p;
        p.moveTo(x, y);
        p.lineTo(x + 1.0, y + 0.5);
        pieces.push_back(createPathElement(p));
    }
    return pieces;
}

void Refresh(benchmark::State& state, bool grid)
{
    const auto pieces = LoosePieces(static_cast<int>(state.range(0)));
    if (CmdJoin::hasOpenVectors(pieces, kTolerance) != pairwisejoin::hasOpenVectors(pieces, kTolerance)) {
        state.SkipWithError("the grid and the pairwise rule disagree");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(grid ? CmdJoin::hasOpenVectors(pieces, kTolerance)
                                      : pairwisejoin::hasOpenVectors(pieces, kTolerance));
}

void BM_RefreshGrid(benchmark::State& state)
{
    Refresh(state, true);
}
BENCHMARK(BM_RefreshGrid)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_RefreshPairwise(benchmark::State& state)
{
    Refresh(state, false);
}
BENCHMARK(BM_RefreshPairwise)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// One outline of a zig-zag cut into pieces with gaps of 0.02 mm, shuffled.
std::vector<PathGeometry::ConstPtr> ShuffledChain(int count)
{
    std::vector<PathGeometry::ConstPtr> pieces;
    for (int k = 0; k < count; ++k) {
        path p;
        p.moveTo(k * 1.0 + 0.02, (k % 2) * 1.0);
        p.lineTo(k * 1.0 + 1.0, ((k + 1) % 2) * 1.0);
        pieces.push_back(PathGeometry::fromPath(p));
    }
    std::mt19937 random(20261214);
    std::shuffle(pieces.begin(), pieces.end(), random);
    return pieces;
}

void Passes(benchmark::State& state, bool grid)
{
    const auto pieces = ShuffledChain(static_cast<int>(state.range(0)));
    const std::vector<double> ladder(std::begin(CmdJoin::kLadder), std::end(CmdJoin::kLadder));
    if (CmdJoin::joinPaths(pieces, ladder).absorbed != pairwisejoin::join(pieces, ladder).absorbed) {
        state.SkipWithError("the grid and the pairwise passes disagree");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(grid ? CmdJoin::joinPaths(pieces, ladder)
                                      : pairwisejoin::join(pieces, ladder));
}

void BM_JoinPassesGrid(benchmark::State& state)
{
    Passes(state, true);
}
BENCHMARK(BM_JoinPassesGrid)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_JoinPassesPairwise(benchmark::State& state)
{
    Passes(state, false);
}
BENCHMARK(BM_JoinPassesPairwise)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

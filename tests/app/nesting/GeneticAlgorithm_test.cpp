// The genetic search: its draws in order, its invariants over many generations, and evaluation on
// the worker pool with kills and failing placements.

#include "nesting/GeneticAlgorithm.h"
#include "nesting/NestError.h"

#include "base/threads/progress.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <utility>

using namespace micronest;

namespace {

// Hands out scripted values and records the ranges asked for.
struct Script
{
    // Consumed from the front, one per draw, so a script must list its values in the exact order
    // the engine asks for them.
    std::deque<std::int32_t> values;
    std::vector<std::pair<std::int32_t, std::int32_t>> asked;

    // The returned function holds a pointer to this Script, so the Script must stay in place and
    // outlive the engine that draws from it. The tests declare it before the engine for that
    // reason.
    DrawSource source()
    {
        return [this](std::int32_t a, std::int32_t b) {
            // Recorded before the checks, so that a draw that fails them is still listed.
            asked.emplace_back(a, b);
            // front() on an empty deque is undefined, so REQUIRE ends the test when the engine
            // draws more often than the script expects.
            REQUIRE_FALSE(values.empty());
            const std::int32_t v = values.front();
            values.pop_front();
            // A scripted value outside the asked range could not come from a real generator, so it
            // fails as an error in the script or in the range.
            REQUIRE(v >= a);
            REQUIRE(v <= b);
            return v;
        };
    }
};

Individual individual(std::vector<std::int32_t> order, std::vector<std::int32_t> rotations,
                      double fitness = 0)
{
    Individual out;
    out.order = std::move(order);
    out.rotations = std::move(rotations);
    out.fitness = fitness;
    return out;
}

// Sorts its own copy, so the caller's order is untouched. A duplicate shows as a gap: {0, 2, 2}
// has 2 where 1 belongs.
bool isPermutation(std::vector<std::int32_t> order, std::size_t n)
{
    // Checked first, because the loop indexes up to n and a longer order could otherwise pass on
    // its first n entries.
    if (order.size() != n)
        return false;
    std::sort(order.begin(), order.end());
    for (std::size_t i = 0; i < n; ++i)
        if (order[i] != std::int32_t(i))
            return false;
    return true;
}

// The inputs evaluate hands on; the fake placements below do not read them.
struct Inputs
{
    std::vector<Path64> parts;
    std::vector<std::vector<Path64>> holes;
    Path64 bin;
    NfpCache cache;
};

void evaluate(GeneticAlgorithm& ga, Inputs& in, const std::shared_ptr<vx::progress>& progress = nullptr)
{
    ga.evaluate(in.parts, in.holes, in.bin, in.cache, ga.rotationCount(), progress);
}

// The pair holds whether the best improved and the best fitness so far, which is not necessarily
// the fitness of the newest generation.
std::pair<bool, double> step(GeneticAlgorithm& ga, Inputs& in)
{
    return ga.step(in.parts, in.holes, in.bin, in.cache, ga.rotationCount(), nullptr);
}

// A fitness read from the candidate alone, so that every worker count scores alike.
PlaceFunction
scoreBy(std::function<double(const std::vector<std::int32_t>&, const std::vector<std::int32_t>&)> f)
{
    // The scorer is copied into the closure, but whatever it captured by reference still belongs
    // to the test. Workers may call it at the same time, so counters it shares between them have
    // to be atomic.
    return [f](const std::vector<std::int32_t>& order, const std::vector<std::int32_t>& rotations,
               const std::vector<Path64>&, const std::vector<std::vector<Path64>>&, const Path64&, NfpCache&,
               std::int32_t, bool, bool, const vx::kill_flag_t*) {
        // The kill flag is ignored and the solution is not marked as stopped, so these placements
        // run to their end and count as full scores.
        PlacementSolution s;
        s.fitness = f(order, rotations);
        s.placedCount = std::int32_t(order.size());
        return s;
    };
}

// Rewards parts early in the order when their number is high, and turns that match the part.
double rugged(const std::vector<std::int32_t>& order, const std::vector<std::int32_t>& rotations)
{
    double f = 0;
    // The index is a position in the order but a part number in the rotations. For order {1, 0}
    // and rotations {0, 1} the order gives 1*2 + 0*1 = 2 and both turns match, adding 5, so the
    // result is 7.
    for (std::size_t i = 0; i < order.size(); ++i)
        f += double(order[i]) * double(order.size() - i) + (rotations[i] == std::int32_t(i % 3) ? 2.5 : 0.0);
    return f;
}

} // namespace

TEST_CASE(
    "over 50 seeded generations orders stay permutations, turns stay in range, and the best never falls")
{
    const std::uint64_t seed = tsupport::TestSeed();
    for (const std::int32_t rotations : {1, 2, 4, 8}) {
        CAPTURE(rotations);
        // Nine parts, the given number of turns, a population of 12 and a mutation rate of 10.
        // Equal areas make the first individual the plain part order, and adding the turn count to
        // the seed gives each pass its own stream.
        GeneticAlgorithm ga(9, rotations, 12, 10, std::vector<double>(9, 1.0), true, false,
                            std::uint32_t(seed + std::uint64_t(rotations)));
        ga.setPlaceFunction(scoreBy(rugged));
        Inputs in;
        ga.initPopulation();
        evaluate(ga, in);
        // The baseline for the first step: improved has to mean strictly above this value, not
        // merely equal to it.
        double best = ga.best().fitness;
        for (int g = 0; g < 50; ++g) {
            const auto [improved, fitness] = step(ga, in);
            CHECK(fitness == ga.best().fitness);
            CHECK(improved == (fitness > best));
            CHECK(fitness >= best);
            best = fitness;
            CHECK(ga.population().size() == 12);
            for (const Individual& ind : ga.population()) {
                CHECK(isPermutation(ind.order, 9));
                REQUIRE(ind.rotations.size() == 9);
                for (const std::int32_t r : ind.rotations) {
                    CHECK(r >= 0);
                    CHECK(r < rotations);
                }
            }
        }
        // Only steps count as generations; filling and scoring the first population does not.
        CHECK(ga.generation() == 50);
        // Scoring the stored best again shows that its order and turns are still the ones that
        // earned its fitness, not ones altered by later breeding.
        CHECK(ga.best().fitness == doctest::Approx(rugged(ga.best().order, ga.best().rotations)));
        if (rotations == 1)
            for (const Individual& ind : ga.population())
                CHECK(std::all_of(ind.rotations.begin(), ind.rotations.end(),
                                  [](std::int32_t r) { return r == 0; }));
    }
}

TEST_CASE("one part and a population of one")
{
    Inputs in;
    SUBCASE("one part: every order is [0], crossover copies it, mutation swaps 0 with itself")
    {
        GeneticAlgorithm ga(1, 4, 6, 10, {5.0}, true, false, 11u);
        // The fitness is the turn itself, so 3 is the highest score possible. Five of the six
        // individuals start with a random turn, and all of them miss 3 with a chance of 0.75^5,
        // about 0.24; the later generations cover that case.
        ga.setPlaceFunction(scoreBy([](const auto&, const auto& r) { return double(r[0]); }));
        ga.initPopulation();
        evaluate(ga, in);
        for (int g = 0; g < 10; ++g) {
            step(ga, in);
            for (const Individual& ind : ga.population())
                CHECK(ind.order == std::vector<std::int32_t>{0});
        }
        // The turn alone is searched: the best finds turn 3 of 4.
        CHECK(ga.best().rotations == std::vector<std::int32_t>{3});
    }
    SUBCASE("a population of one: every generation is the elite alone")
    {
        GeneticAlgorithm ga(5, 4, 1, 10, {1, 2, 3, 4, 5}, true, false, 11u);
        // A plain int is enough here, since a population of one has a single placement per
        // generation and no two overlap.
        int placements = 0;
        // Each placement scores one more than the last, so every generation brings a new best
        // while the order must stay the same.
        ga.setPlaceFunction(scoreBy([&](const auto&, const auto&) { return double(++placements); }));
        ga.initPopulation();
        evaluate(ga, in);
        const std::vector<std::int32_t> first = ga.population()[0].order;
        CHECK(first == std::vector<std::int32_t>{4, 3, 2, 1, 0});
        for (int g = 0; g < 5; ++g) {
            step(ga, in);
            REQUIRE(ga.population().size() == 1);
            CHECK(ga.population()[0].order == first);
        }
        // One placement for the first evaluation and one for each of five steps: the elite is
        // placed again instead of keeping its old score.
        CHECK(placements == 6);
    }
}

TEST_CASE("the first generation: largest area first without turns, then shuffles drawn in order")
{
    Script script;
    // Individual 1: Fisher-Yates over 4 parts (positions 3, 2, 1), then one turn per part.
    script.values = {0, 2, 1, /*turns*/ 3, 0, 1, 2};
    // Part areas 5, 9, 1, 9 put parts 1 and 3 first, then 0, then 2. The seed plays no part once
    // the draw source is replaced.
    GeneticAlgorithm ga(4, 4, 2, 10, {5.0, 9.0, 1.0, 9.0}, true, false, 1u);
    ga.setDrawSource(script.source());
    ga.initPopulation();
    const Individual& first = ga.population()[0];
    // Equal areas keep their part order.
    CHECK(first.order == std::vector<std::int32_t>{1, 3, 0, 2});
    CHECK(first.rotations == std::vector<std::int32_t>{0, 0, 0, 0});
    // [0 1 2 3]: swap 3 with 0, 2 with 2, 1 with 1.
    CHECK(ga.population()[1].order == std::vector<std::int32_t>{3, 1, 2, 0});
    CHECK(ga.population()[1].rotations == std::vector<std::int32_t>{3, 0, 1, 2});
    // Seven draws in all, so the first individual takes none. The shuffle's upper bound falls with
    // the position, 3, 2, 1, which a uniform shuffle needs; the four turns each range over 0..3.
    CHECK(script.asked == std::vector<std::pair<std::int32_t, std::int32_t>>{
                              {0, 3}, {0, 2}, {0, 1}, {0, 3}, {0, 3}, {0, 3}, {0, 3}});
    // Until something is scored, the best is a very low fitness with no order, so that any
    // ordinary score replaces it.
    CHECK(ga.best().fitness == -1e18);
    CHECK(ga.best().order.empty());
}

TEST_CASE("shuffles of the first generation are uniform over the permutations")
{
    const std::uint64_t seed = tsupport::TestSeed();
    std::map<std::vector<std::int32_t>, int> seen;
    // No areas and a single turn, so only the order varies. Ten rounds of 601 individuals give the
    // 6010 samples.
    GeneticAlgorithm ga(3, 1, 601, 10, {}, true, false, std::uint32_t(seed));
    for (int round = 0; round < 10; ++round) {
        ga.initPopulation();
        // Without areas for every part the first individual is random too.
        for (const Individual& ind : ga.population())
            ++seen[ind.order];
    }
    // A permutation that did not come up would have no entry and escape the loop below, so the
    // number of outcomes is checked first.
    REQUIRE(seen.size() == 6);
    // 6010 draws over 6 outcomes: about 1002 each, sd about 29.
    for (const auto& [order, count] : seen) {
        CAPTURE(order[0] * 100 + order[1] * 10 + order[2]);
        // The limits lie about five standard deviations from the mean, so a fair shuffle
        // practically stays inside for whatever seed is used.
        CHECK(count > 850);
        CHECK(count < 1150);
    }
}

// The child keeps parent 1's parts between the two cuts, both ends included. The other places are
// filled from just after the cut, wrapping round, with parent 2's parts read from that same
// position and those already present skipped.
TEST_CASE("order crossover with scripted draws")
{
    struct Row
    {
        std::vector<std::int32_t> p1, p2;
        std::int32_t a, b;
        std::vector<std::int32_t> child;
    };
    // First row: cuts 1 and 3 keep 1, 2, 3 in place. Reading parent 2 from position 4 gives 1
    // (present), 0, 5, 4, which go to positions 4, 5 and 0. The second row swaps the cuts and
    // expects the same child; the others cover cuts at either end, the whole range and equal
    // parents.
    const Row rows[] = {
        {{0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}, 1, 3, {4, 1, 2, 3, 0, 5}},
        {{0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}, 3, 1, {4, 1, 2, 3, 0, 5}},
        {{0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}, 0, 0, {0, 4, 3, 2, 1, 5}},
        {{0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}, 5, 5, {4, 3, 2, 1, 0, 5}},
        {{0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}, 0, 5, {0, 1, 2, 3, 4, 5}},
        {{2, 0, 4, 1, 5, 3}, {1, 3, 5, 0, 2, 4}, 2, 4, {0, 2, 4, 1, 5, 3}},
        {{2, 0, 4, 1, 5, 3}, {2, 0, 4, 1, 5, 3}, 1, 2, {2, 0, 4, 1, 5, 3}},
    };
    // The two parents differ in the turn of every part, so each coin shows in the child. Turns are
    // indexed by part, not by position, which is why one expected list serves all rows.
    const std::vector<std::int32_t> r1{0, 1, 2, 3, 0, 1}, r2{3, 2, 1, 0, 3, 2};
    for (const Row& row : rows) {
        CAPTURE(row.a);
        CAPTURE(row.b);
        Script script;
        // The two cuts come first, then one coin per part in part order.
        script.values = {row.a, row.b, 1, 0, 1, 0, 0, 1};
        GeneticAlgorithm ga(6, 4, 4, 10, {}, true, false, 1u);
        ga.setDrawSource(script.source());
        const Individual child = ga.crossover(individual(row.p1, r1, 7), individual(row.p2, r2, 9));
        CHECK(child.order == row.child);
        // Coin 1 takes parent 1's turn of that part, 0 parent 2's.
        CHECK(child.rotations == std::vector<std::int32_t>{0, 2, 2, 0, 3, 1});
        // The parents carry 7 and 9, so a fitness copied along from either would show. A child
        // starts unscored.
        CHECK(child.fitness == 0);
        CHECK(child.placedCount == 0);
        CHECK(script.asked == std::vector<std::pair<std::int32_t, std::int32_t>>{
                                  {0, 5}, {0, 5}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}});
    }
}

TEST_CASE("mutation with scripted draws, on both sides of the rate")
{
    SUBCASE("rate 0: exactly one swap and one turn redrawn")
    {
        Script script;
        // Five draws of 1 miss a rate of 0, so a swap is forced, of positions 1 and 3. Five more
        // miss for the turns, so part 2 is forced to turn 3. That makes 5 + 2 + 5 + 2 = 14 draws.
        script.values = {1, 1, 1, 1, 1, /*swap*/ 1, 3, /*turns*/ 1, 1, 1, 1, 1, /*part, turn*/ 2, 3};
        GeneticAlgorithm ga(5, 4, 4, 0, {}, true, false, 1u);
        ga.setDrawSource(script.source());
        Individual ind = individual({0, 1, 2, 3, 4}, {0, 0, 0, 0, 0});
        ga.mutate(ind);
        CHECK(ind.order == std::vector<std::int32_t>{0, 3, 2, 1, 4});
        CHECK(ind.rotations == std::vector<std::int32_t>{0, 0, 3, 0, 0});
        CHECK(script.values.empty());
        CHECK(script.asked.size() == 14);
        // Draw 5 is the first position of the forced swap and draw 13 the new turn. Both ranges
        // include their upper end: 4 for five parts, 3 for four turns.
        CHECK(script.asked[5] == std::pair<std::int32_t, std::int32_t>{0, 4});
        CHECK(script.asked[13] == std::pair<std::int32_t, std::int32_t>{0, 3});
    }
    SUBCASE("rate 10: a draw of 10 mutates, 11 does not, and then nothing else is forced")
    {
        Script script;
        // Position 0 draws 10 and swaps with position 2; 11 and 100 leave the others alone. For
        // the turns, 11 misses, 10 gives part 1 turn 1, and 50 misses. A hit in each half means
        // that no forced change follows.
        script.values = {10, 2, 11, 100, /*turns*/ 11, 10, 1, 50};
        GeneticAlgorithm ga(3, 2, 4, 10, {}, true, false, 1u);
        ga.setDrawSource(script.source());
        Individual ind = individual({0, 1, 2}, {0, 0, 0});
        ga.mutate(ind);
        CHECK(ind.order == std::vector<std::int32_t>{2, 1, 0});
        CHECK(ind.rotations == std::vector<std::int32_t>{0, 1, 0});
        CHECK(script.values.empty());
    }
    SUBCASE("one turn only: turns are never drawn")
    {
        Script script;
        // Two misses, then the forced swap of positions 0 and 1. A draw for a turn would find the
        // script empty and fail.
        script.values = {1, 1, 0, 1};
        GeneticAlgorithm ga(2, 1, 4, 0, {}, true, false, 1u);
        ga.setDrawSource(script.source());
        Individual ind = individual({0, 1}, {0, 0});
        ga.mutate(ind);
        CHECK(ind.order == std::vector<std::int32_t>{1, 0});
        CHECK(ind.rotations == std::vector<std::int32_t>{0, 0});
        CHECK(script.values.empty());
    }
    SUBCASE("rate 0 on the generator: orders differ in 0 or 2 places, turns in at most 1")
    {
        GeneticAlgorithm ga(8, 8, 4, 0, {}, true, false, std::uint32_t(tsupport::TestSeed()));
        const Individual start = individual({0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 0, 0, 0, 0, 0, 0});
        int unchanged = 0;
        for (int k = 0; k < 2000; ++k) {
            Individual ind = start;
            ga.mutate(ind);
            int orderDiffs = 0, turnDiffs = 0;
            for (std::size_t i = 0; i < 8; ++i) {
                orderDiffs += ind.order[i] != start.order[i];
                turnDiffs += ind.rotations[i] != start.rotations[i];
            }
            CHECK((orderDiffs == 0 || orderDiffs == 2));
            // The redrawn turn may come out as 0 again, so no difference at all is allowed too.
            CHECK(turnDiffs <= 1);
            unchanged += orderDiffs == 0;
        }
        // A swap of a position with itself: 1 in 8.
        CHECK(unchanged > 150);
        CHECK(unchanged < 350);
    }
}

TEST_CASE("tournament: the fitter of two draws, a tie to the first, a NaN to the second")
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row
    {
        std::int32_t i, j, winner;
    };
    // With fitness 1, 5, 5, NaN, the first draw wins only if it is at least as fit as the second.
    // Comparisons with NaN are false, so {3, 0} goes to 0 and {0, 3} to 3, the NaN itself.
    const Row rows[] = {{1, 2, 1}, {2, 1, 2}, {0, 1, 1}, {1, 0, 1}, {3, 0, 0}, {0, 3, 3}, {2, 2, 2}};
    for (const Row& row : rows) {
        CAPTURE(row.i);
        CAPTURE(row.j);
        Script script;
        script.values = {row.i, row.j};
        GeneticAlgorithm ga(2, 1, 4, 10, {}, true, false, 1u);
        // Filled before the script is attached, so that the shuffles do not use up the two
        // scripted draws.
        ga.initPopulation();
        ga.setDrawSource(script.source());
        const double fitness[] = {1, 5, 5, nan};
        for (std::size_t k = 0; k < 4; ++k) {
            ga.population()[k].fitness = fitness[k];
            ga.population()[k].placedCount = std::int32_t(k); // tells them apart
        }
        CHECK(ga.tournamentSelect().placedCount == row.winner);
        // Both draws cover the whole population, so an individual can meet itself, as in the row
        // {2, 2}.
        CHECK(script.asked == std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 3}, {0, 3}});
    }
}

TEST_CASE("only a strictly greater fitness, never NaN, replaces the best; the elite alone is no improvement")
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Inputs in;
    GeneticAlgorithm ga(3, 1, 4, 10, {3, 2, 1}, true, false, 5u);
    ga.initPopulation();
    // Scores by the order's first part: part 0 first gives 5, 1 gives 7, 2 gives NaN.
    const double byFirst[] = {5, 7, nan};
    ga.setPlaceFunction(scoreBy([&](const auto& order, const auto&) { return byFirst[order[0]]; }));
    // The orders set here score NaN, 7, 7 and 5. Individuals 1 and 2 tie, and the earlier one must
    // remain the best.
    ga.population()[0].order = {2, 0, 1};
    ga.population()[1].order = {1, 0, 2};
    ga.population()[2].order = {1, 2, 0};
    ga.population()[3].order = {0, 1, 2};
    evaluate(ga, in);
    // The NaN is stored with its individual but must not become the best: no later score compares
    // greater than NaN, so it would stay there for good.
    CHECK(std::isnan(ga.population()[0].fitness));
    CHECK(ga.best().fitness == 7);
    CHECK(ga.best().order == std::vector<std::int32_t>{1, 0, 2});

    // All NaN: the best keeps its start.
    GeneticAlgorithm blind(3, 1, 3, 10, {3, 2, 1}, true, false, 5u);
    blind.setPlaceFunction(scoreBy([&](const auto&, const auto&) { return nan; }));
    blind.initPopulation();
    evaluate(blind, in);
    CHECK(blind.best().fitness == -1e18);

    // Every candidate scores the same: the re-evaluated elite does not count as an improvement.
    GeneticAlgorithm flat(4, 2, 5, 10, {1, 2, 3, 4}, true, false, 5u);
    flat.setPlaceFunction(scoreBy([](const auto&, const auto&) { return 3.0; }));
    flat.initPopulation();
    evaluate(flat, in);
    const std::vector<std::int32_t> firstBest = flat.best().order;
    // All scores tie, so the first individual, sorted by falling area, is the best.
    CHECK(firstBest == std::vector<std::int32_t>{3, 2, 1, 0});
    const auto [improved, fitness] = step(flat, in);
    CHECK_FALSE(improved);
    CHECK(fitness == 3.0);
    CHECK(flat.best().order == firstBest);
}

TEST_CASE("a kill during evaluation leaves the uncollected at 0 and no task running")
{
    Inputs in;
    auto progress = std::make_shared<vx::progress>();
    // One step per individual, which makes the expected progress at the end 1 of 8.
    progress->Reset(8);
    std::atomic<int> running{0}, started{0}, finished{0};
    GeneticAlgorithm ga(4, 2, 8, 10, {4, 3, 2, 1}, true, false, 3u);
    ga.setWorkerCount(3);
    ga.setPlaceFunction(scoreBy([&](const auto& order, const auto&) {
        ++running;
        ++started;
        // The largest-first individual is the first of the population.
        if (order == std::vector<std::int32_t>{0, 1, 2, 3})
            progress->Kill();
        --running;
        ++finished;
        return 9.0;
    }));
    ga.initPopulation();
    evaluate(ga, in, progress);
    // The placement function refers to locals of this test, so evaluate may return only when no
    // task can still touch them.
    CHECK(running == 0);
    // How many placements had begun by the time of the kill depends on the scheduling, so only the
    // balance is checked.
    CHECK(started == finished);
    // The first placement raised the kill itself but ran to its end, so its score counts. Others
    // may also have returned 9, yet they are not collected and stay at 0.
    CHECK(ga.population()[0].fitness == 9.0);
    for (std::size_t k = 1; k < 8; ++k)
        CHECK(ga.population()[k].fitness == 0.0);
    CHECK(ga.best().fitness == 9.0);
    CHECK(progress->GetPercentComplete() == doctest::Approx(1.0 / 8));
}

TEST_CASE("a kill reaches placements already running through their stop flag")
{
    // Every placement runs until its flag is set, as a long one would; the first kills the node.
    // Without the flag the evaluation would wait for them to the limit.
    Inputs in;
    auto progress = std::make_shared<vx::progress>();
    progress->Reset(6);
    std::atomic<int> running{0}, sawFlag{0};
    GeneticAlgorithm ga(3, 1, 6, 10, {3, 2, 1}, true, false, 5u);
    ga.setWorkerCount(3);
    // Written out in full because scoreBy does not pass on the stop flag.
    ga.setPlaceFunction([&](const std::vector<std::int32_t>& order, const std::vector<std::int32_t>&,
                            const std::vector<Path64>&, const std::vector<std::vector<Path64>>&,
                            const Path64&, NfpCache&, std::int32_t, bool, bool, const vx::kill_flag_t* stop) {
        ++running;
        if (order == std::vector<std::int32_t>{0, 1, 2})
            progress->Kill();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (stop && !stop->killed.load() && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
        // Tells a placement ended by the flag from one that merely ran into the time limit.
        if (stop && stop->killed.load())
            ++sawFlag;
        --running;
        PlacementSolution cut;
        cut.placedCount = 3;
        // A high fitness, so that a cut-short result taken by mistake would show both in its
        // individual and in the best.
        cut.fitness = 3000;
        cut.stopped = true;
        return cut;
    });
    ga.initPopulation();
    evaluate(ga, in, progress);
    CHECK(running == 0);
    // Not three, because the kill may come before the other workers have begun a placement.
    CHECK(sawFlag >= 1);
    // A cut-short placement is no score: nobody takes it, and the best stays unset.
    for (const Individual& ind : ga.population())
        CHECK(ind.fitness == 0.0);
    CHECK(ga.best().fitness == -1e18);
}

TEST_CASE("a placement that throws reaches the caller as NestError once every task has ended")
{
    Inputs in;
    std::atomic<int> running{0}, calls{0};
    GeneticAlgorithm ga(3, 2, 6, 10, {3, 2, 1}, true, false, 3u);
    ga.setWorkerCount(4);
    // A plain bool is enough, as it is changed only between evaluations, when no task is running.
    bool fail = true;
    ga.setPlaceFunction(scoreBy([&](const auto& order, const auto&) -> double {
        ++running;
        ++calls;
        const bool throwing = fail && order == std::vector<std::int32_t>{0, 1, 2};
        // Lowered before the throw, so that a failing placement also leaves the count balanced.
        --running;
        if (throwing)
            throw std::runtime_error("placement broke");
        return 1.0;
    }));
    ga.initPopulation();
    bool thrown = false;
    try {
        evaluate(ga, in);
    } catch (const NestError& e) {
        thrown = true;
        // The original message must survive inside the NestError, since it is what tells the
        // caller the cause.
        CHECK(std::string(e.what()).find("placement broke") != std::string::npos);
    }
    CHECK(thrown);
    CHECK(running == 0);
    // The engine is still usable afterwards.
    fail = false;
    // The same population is scored again, now without a failure. All scores are 1, so the step
    // after it finds nothing strictly better.
    evaluate(ga, in);
    CHECK(ga.best().fitness == 1.0);
    const auto [improved, fitness] = step(ga, in);
    CHECK_FALSE(improved);
    CHECK(fitness == 1.0);
}

TEST_CASE("the worker count is capped by the population")
{
    GeneticAlgorithm ga(3, 1, 4, 10, {}, true, false, 1u);
    ga.setWorkerCount(16);
    CHECK(ga.workerCount() == 4);
    ga.setWorkerCount(2);
    CHECK(ga.workerCount() == 2);
    // Zero leaves the choice to the engine, which must still give at least one worker and no more
    // than the population of 4.
    ga.setWorkerCount(0);
    CHECK(ga.workerCount() >= 1);
    CHECK(ga.workerCount() <= 4);
}

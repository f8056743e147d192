#include "nesting/GeneticAlgorithm.h"

#include "nesting/NestError.h"
#include "nesting/Placement.h"

#include "base/require.h"
#include "base/threads/ThreadPool.h"
#include "base/threads/progress.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>

namespace micronest {

namespace {

std::uint32_t freshSeed()
{
    std::random_device device;
    return device();
}

// What the evaluation tasks of one generation hand back. Held by shared pointer in every task,
// so a task that signals its end never touches a record its collector has already dropped.
struct Collection
{
    struct Slot
    {
        bool done = false;
        bool skipped = false; // begun after the time allowed: not placed, nothing to apply
        PlacementSolution solution;
        std::string error; // empty when the task succeeded
    };

    explicit Collection(std::size_t n) : slots(n) {}

    void finish(std::size_t k, PlacementSolution solution, std::string error, bool skipped = false)
    {
        std::lock_guard<std::mutex> guard(lock);
        slots[k].skipped = skipped;
        slots[k].solution = std::move(solution);
        slots[k].error = std::move(error);
        slots[k].done = true;
        finished.notify_all();
    }
    void waitFor(std::size_t k)
    {
        std::unique_lock<std::mutex> guard(lock);
        finished.wait(guard, [&] { return slots[k].done; });
    }
    // As waitFor, calling poll (without the lock) about every tenth of a second meanwhile.
    void waitFor(std::size_t k, const std::function<void()>& poll)
    {
        std::unique_lock<std::mutex> guard(lock);
        while (!slots[k].done) {
            guard.unlock();
            poll();
            guard.lock();
            finished.wait_for(guard, std::chrono::milliseconds(100), [&] { return slots[k].done; });
        }
    }
    void waitForAll()
    {
        for (std::size_t k = 0; k < slots.size(); ++k)
            waitFor(k);
    }

    std::mutex lock;
    std::condition_variable finished;
    std::vector<Slot> slots;          // written under the lock
    std::atomic<bool> abandon{false}; // tasks not yet begun skip their placement
};

} // namespace

GeneticAlgorithm::GeneticAlgorithm(std::int32_t partCount, std::int32_t rotationCount,
                                   std::int32_t populationSize, std::int32_t mutationRate,
                                   std::vector<double> partAreas, bool edgeCandidates, bool allowHoles,
                                   std::optional<std::uint32_t> seed)
    : m_partCount(partCount), m_rotationCount(std::max(1, rotationCount)),
      m_populationSize(std::max(1, populationSize)), m_mutationRate(mutationRate),
      m_partAreas(std::move(partAreas)), m_edgeCandidates(edgeCandidates), m_allowHoles(allowHoles),
      m_rng(seed ? *seed : freshSeed())
{
    VX_REQUIRE(partCount >= 1, "a genetic algorithm needs at least one part");
}

GeneticAlgorithm::~GeneticAlgorithm() = default;

void GeneticAlgorithm::setPlaceFunction(PlaceFunction place)
{
    // A replaced placement may answer differently each time: each individual is placed anew.
    m_remember = !place;
    m_place = std::move(place);
}

void GeneticAlgorithm::setWorkerCount(int workers)
{
    m_workers = std::max(0, workers);
    m_pool.reset();
}

int GeneticAlgorithm::workerCount() const
{
    const int wanted = m_workers > 0 ? m_workers : int(std::max(1u, std::thread::hardware_concurrency()));
    return std::min(wanted, int(m_populationSize));
}

std::int32_t GeneticAlgorithm::draw(std::int32_t a, std::int32_t b)
{
    if (m_draw)
        return m_draw(a, b);
    return std::uniform_int_distribution<std::int32_t>(a, b)(m_rng);
}

void GeneticAlgorithm::initPopulation()
{
    m_population.assign(std::size_t(m_populationSize), Individual{});
    const bool sortFirst = m_partAreas.size() == std::size_t(m_partCount);
    for (std::size_t k = 0; k < m_population.size(); ++k) {
        Individual& ind = m_population[k];
        ind.order.resize(std::size_t(m_partCount));
        std::iota(ind.order.begin(), ind.order.end(), 0);
        ind.rotations.assign(std::size_t(m_partCount), 0);
        if (k == 0 && sortFirst) {
            std::stable_sort(ind.order.begin(), ind.order.end(), [&](std::int32_t a, std::int32_t b) {
                return m_partAreas[std::size_t(a)] > m_partAreas[std::size_t(b)];
            });
            continue;
        }
        // Fisher-Yates: position i takes one of the i + 1 values not yet fixed.
        for (std::int32_t i = m_partCount - 1; i > 0; --i)
            std::swap(ind.order[std::size_t(i)], ind.order[std::size_t(draw(0, i))]);
        if (m_rotationCount > 1)
            for (std::int32_t& r : ind.rotations)
                r = draw(0, m_rotationCount - 1);
    }
    m_best = Individual{};
    m_best.fitness = -1e18;
    m_bestSolution = {};
}

void GeneticAlgorithm::ensurePool()
{
    if (!m_pool)
        m_pool = std::make_unique<vx::ThreadPool>(workerCount());
}

void GeneticAlgorithm::evaluate(const std::vector<Path64>& partPaths,
                                const std::vector<std::vector<Path64>>& holePaths, const Path64& binPath,
                                NfpCache& cache, std::int32_t rotations,
                                const std::shared_ptr<vx::progress>& progress)
{
    const std::size_t n = m_population.size();
    auto results = std::make_shared<Collection>(n);
    // Placements watch the node's flag themselves: waiting for one that runs for minutes would
    // hold a cancel back as long.
    const std::shared_ptr<vx::kill_flag_t> stop = progress ? progress->GetKillFlag() : nullptr;
    // Set once the time is up, as well as on Cancel, and once the placements still running are not
    // wanted: a replaced placement watches it instead of the node's flag, and the built-in one
    // stops on it as on its time.
    const std::shared_ptr<vx::kill_flag_t> late = m_deadline ? std::make_shared<vx::kill_flag_t>() : nullptr;
    const auto watch = [&] {
        if ((stop && stop->killed.load()) || m_deadline())
            late->killed = true;
    };
    std::function<bool()> expired;
    if (late)
        expired = [late, deadline = m_deadline] { return late->killed.load() || deadline(); };
    std::string poolError;
    try {
        ensurePool();
    } catch (const std::exception& e) {
        poolError = e.what();
    }
    for (std::size_t k = 0; k < n; ++k) {
        if (!m_pool) {
            results->finish(k, {}, poolError);
            continue;
        }
        const Individual& ind = m_population[k];
        // A placement depends on the order and turns alone: one placed before (the elite, a
        // child equal to an earlier one) keeps its score without being placed again.
        const auto seen = m_seen.find({ind.order, ind.rotations});
        if (seen != m_seen.end()) {
            results->finish(k, seen->second, {});
            continue;
        }
        auto task = [results, k, &ind, &partPaths, &holePaths, &binPath, &cache, rotations, place = m_place,
                     edge = m_edgeCandidates, holes = m_allowHoles, deadline = m_deadline, cancel = stop,
                     stop = late ? late : stop, expired] {
            PlacementSolution solution;
            std::string error;
            // The first individual is always begun, so that even a run out of time has a result;
            // it stops at its time like the others, keeping the parts it placed.
            if (k > 0 && deadline && deadline()) {
                results->finish(k, {}, {}, true);
                return;
            }
            if (!results->abandon.load() && !(stop && stop->killed.load())) {
                try {
                    // The built-in placement watches Cancel and the time itself, part by part; a
                    // replaced one is told of either through the one flag.
                    solution =
                        place ? place(ind.order, ind.rotations, partPaths, holePaths, binPath, cache,
                                      rotations, edge, holes, stop.get())
                              : placeParts(ind.order, ind.rotations, partPaths, holePaths, binPath, cache,
                                           rotations, edge, holes, PlacementWatch{cancel.get(), expired});
                } catch (const std::exception& e) {
                    error = e.what();
                    if (error.empty())
                        error = "unknown error";
                } catch (...) {
                    error = "unknown error";
                }
            }
            results->finish(k, std::move(solution), std::move(error));
        };
        try {
            m_pool->AddJob(task);
        } catch (const std::exception& e) {
            results->finish(k, {}, e.what());
        }
    }

    std::string failure;
    for (std::size_t k = 0; k < n; ++k) {
        if (late)
            results->waitFor(k, watch);
        else
            results->waitFor(k);
        Collection::Slot& slot = results->slots[k];
        // Cut short by the time rather than by Cancel: as if never begun, but for the first
        // individual, whose parts placed by then stand.
        const bool timeUp = !(stop && stop->killed.load()) &&
                            (slot.solution.timeUp || (slot.solution.stopped && late && late->killed.load()));
        if (timeUp && k > 0)
            slot.skipped = true;
        else if (timeUp) {
            slot.solution.stopped = false;
            slot.solution.timeUp = true;
        }
        if (slot.skipped) {
            if (progress)
                progress->Step();
            continue;
        }
        if (!slot.error.empty()) {
            // Later results are not applied; the tasks still running are waited for below.
            failure = std::move(slot.error);
            results->abandon = true;
            break;
        }
        if (slot.solution.stopped) {
            results->abandon = true;
            break;
        }
        Individual& ind = m_population[k];
        ind.fitness = slot.solution.fitness;
        ind.placedCount = slot.solution.placedCount;
        // A placement the time cut short says nothing of its order's score.
        if (m_remember && !slot.solution.timeUp) {
            PlacementSolution score;
            score.fitness = slot.solution.fitness;
            score.placedCount = slot.solution.placedCount;
            m_seen.emplace(std::make_pair(ind.order, ind.rotations), std::move(score));
        }
        if (ind.fitness > m_best.fitness) { // never an equal fitness, never NaN
            m_best = ind;
            m_bestSolution = std::move(slot.solution);
        }
        if (progress) {
            progress->Step();
            if (progress->IsKilled()) {
                results->abandon = true;
                break;
            }
        }
    }
    // Placements still running are not wanted any more.
    if (late)
        late->killed = true;
    results->waitForAll();
    if (!failure.empty())
        throw NestError("Nesting failed: " + failure);
}

std::pair<bool, double> GeneticAlgorithm::step(const std::vector<Path64>& partPaths,
                                               const std::vector<std::vector<Path64>>& holePaths,
                                               const Path64& binPath, NfpCache& cache, std::int32_t rotations,
                                               const std::shared_ptr<vx::progress>& progress)
{
    VX_REQUIRE(!m_population.empty(), "step needs a population: call initPopulation first");
    const double before = m_best.fitness;
    std::vector<Individual> next;
    next.reserve(std::size_t(m_populationSize));
    next.push_back(m_best);
    while (next.size() < std::size_t(m_populationSize)) {
        const Individual parent1 = tournamentSelect();
        const Individual parent2 = tournamentSelect();
        Individual child = crossover(parent1, parent2);
        mutate(child);
        next.push_back(std::move(child));
    }
    m_population = std::move(next);
    evaluate(partPaths, holePaths, binPath, cache, rotations, progress);
    ++m_generation;
    return {m_best.fitness > before, m_best.fitness};
}

Individual GeneticAlgorithm::tournamentSelect()
{
    const std::int32_t last = std::int32_t(m_population.size()) - 1;
    const std::int32_t i = draw(0, last);
    const std::int32_t j = draw(0, last);
    const Individual& a = m_population[std::size_t(i)];
    const Individual& b = m_population[std::size_t(j)];
    // A tie goes to the first draw; a NaN compares false and so goes to the second.
    return a.fitness >= b.fitness ? a : b;
}

Individual GeneticAlgorithm::crossover(const Individual& parent1, const Individual& parent2)
{
    const auto n = std::size_t(m_partCount);
    Individual child;
    child.order.assign(n, 0);
    child.rotations.assign(n, 0);
    const auto a = std::size_t(draw(0, m_partCount - 1));
    const auto b = std::size_t(draw(0, m_partCount - 1));
    const std::size_t lo = std::min(a, b), hi = std::max(a, b);
    std::vector<bool> taken(n, false);
    for (std::size_t i = lo; i <= hi; ++i) {
        child.order[i] = parent1.order[i];
        taken[std::size_t(parent1.order[i])] = true;
    }
    std::size_t j = (hi + 1) % n;
    for (std::size_t k = 0; k < n; ++k) {
        const std::int32_t g = parent2.order[(hi + 1 + k) % n];
        if (taken[std::size_t(g)])
            continue;
        child.order[j] = g;
        j = (j + 1) % n;
    }
    for (std::size_t i = 0; i < n; ++i)
        child.rotations[i] = draw(0, 1) == 1 ? parent1.rotations[i] : parent2.rotations[i];
    return child;
}

void GeneticAlgorithm::mutate(Individual& individual)
{
    const auto n = m_partCount;
    bool swapped = false;
    for (std::int32_t i = 0; i < n; ++i)
        if (draw(1, 100) <= m_mutationRate) {
            const std::int32_t j = draw(0, n - 1);
            std::swap(individual.order[std::size_t(i)], individual.order[std::size_t(j)]);
            swapped = true;
        }
    if (!swapped) {
        const std::int32_t a = draw(0, n - 1);
        const std::int32_t b = draw(0, n - 1);
        std::swap(individual.order[std::size_t(a)], individual.order[std::size_t(b)]);
    }
    if (m_rotationCount < 2)
        return;
    bool redrawn = false;
    for (std::int32_t i = 0; i < n; ++i)
        if (draw(1, 100) <= m_mutationRate) {
            individual.rotations[std::size_t(i)] = draw(0, m_rotationCount - 1);
            redrawn = true;
        }
    if (!redrawn) {
        const std::int32_t k = draw(0, n - 1);
        individual.rotations[std::size_t(k)] = draw(0, m_rotationCount - 1);
    }
}

} // namespace micronest

#pragma once
// The search over part orders and orientations: a largest-first seed and random individuals,
// tournament selection, order crossover, mutation and elitism of one. Every individual of a
// generation is placed on a bounded worker pool sharing the run's fit-polygon cache; results are
// applied in population order, so a seed gives the same best whatever the number of workers.

#include "nesting/NestModel.h"
#include "nesting/NfpCache.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace vx {
class ThreadPool;
class progress;
struct kill_flag_t;
} // namespace vx

namespace micronest {

struct Individual
{
    std::vector<std::int32_t> order;     // a permutation of the part numbers
    std::vector<std::int32_t> rotations; // by part number, not by position in order
    double fitness = 0.0;
    std::int32_t placedCount = 0;
};

// A uniform integer in [a, b]. Replacing the generator's draws lets a test script them.
using DrawSource = std::function<std::int32_t(std::int32_t a, std::int32_t b)>;

// The placement one evaluation runs; placeParts unless a test replaces it. The flag, when given,
// is set once the evaluation's progress is killed or its time is up.
using PlaceFunction = std::function<PlacementSolution(
    const std::vector<std::int32_t>& order, const std::vector<std::int32_t>& rotations,
    const std::vector<Path64>& partPaths, const std::vector<std::vector<Path64>>& holePaths,
    const Path64& binPath, NfpCache& cache, std::int32_t rotationCount, bool edgeCandidates, bool allowHoles,
    const vx::kill_flag_t* stop)>;

class GeneticAlgorithm
{
public:
    // Without a seed the generator takes one value from std::random_device. partCount >= 1.
    GeneticAlgorithm(std::int32_t partCount, std::int32_t rotationCount, std::int32_t populationSize,
                     std::int32_t mutationRate, std::vector<double> partAreas, bool edgeCandidates,
                     bool allowHoles, std::optional<std::uint32_t> seed = std::nullopt);
    ~GeneticAlgorithm();
    GeneticAlgorithm(const GeneticAlgorithm&) = delete;
    GeneticAlgorithm& operator=(const GeneticAlgorithm&) = delete;

    void initPopulation();
    // Scores every individual. A killed progress node ends it early, running placements included:
    // the individuals not yet collected, and any whose placement was cut short, keep the fitness
    // they had. Throws NestError, once every task has finished, when
    // a placement threw or its work could not be started.
    void evaluate(const std::vector<Path64>& partPaths, const std::vector<std::vector<Path64>>& holePaths,
                  const Path64& binPath, NfpCache& cache, std::int32_t rotations,
                  const std::shared_ptr<vx::progress>& progress);
    // (the best fitness rose, the best fitness)
    std::pair<bool, double> step(const std::vector<Path64>& partPaths,
                                 const std::vector<std::vector<Path64>>& holePaths, const Path64& binPath,
                                 NfpCache& cache, std::int32_t rotations,
                                 const std::shared_ptr<vx::progress>& progress);

    Individual tournamentSelect();
    Individual crossover(const Individual& parent1, const Individual& parent2);
    void mutate(Individual& individual);

    const Individual& best() const { return m_best; }
    // The placement that gave the best its fitness; without placements when the best kept a score
    // from an earlier generation.
    const PlacementSolution& bestSolution() const { return m_bestSolution; }
    const std::vector<Individual>& population() const { return m_population; }
    std::vector<Individual>& population() { return m_population; }
    std::int32_t generation() const { return m_generation; }
    std::int32_t partCount() const { return m_partCount; }
    std::int32_t rotationCount() const { return m_rotationCount; }
    std::int32_t populationSize() const { return m_populationSize; }

    void setDrawSource(DrawSource source) { m_draw = std::move(source); }
    // Asked before each placement but the first of a generation, before each part the built-in
    // placement places, and about every tenth of a second while one runs (from any thread): once
    // it says true, the generation's individuals but the first are not placed, or stop where they
    // are, and keep the fitness they had; the first stops where it is and is scored by the parts
    // it placed, so that a run out of time still has a placement.
    void setDeadline(std::function<bool()> expired) { m_deadline = std::move(expired); }
    void setPlaceFunction(PlaceFunction place);
    // Evaluation threads; 0 takes the hardware threads. Never more than the population.
    void setWorkerCount(int workers);
    int workerCount() const;

private:
    std::int32_t draw(std::int32_t a, std::int32_t b);
    void ensurePool();

    std::int32_t m_partCount;
    std::int32_t m_rotationCount;
    std::int32_t m_populationSize;
    std::int32_t m_mutationRate;
    std::int32_t m_generation = 0;
    std::vector<double> m_partAreas;
    bool m_edgeCandidates;
    bool m_allowHoles;
    std::vector<Individual> m_population;
    Individual m_best;
    PlacementSolution m_bestSolution;
    std::mt19937 m_rng;
    DrawSource m_draw;
    PlaceFunction m_place;
    std::function<bool()> m_deadline;
    int m_workers = 0;
    std::unique_ptr<vx::ThreadPool> m_pool;
    // Scores of the orders and turns placed so far in this run (with the built-in placement).
    std::map<std::pair<std::vector<std::int32_t>, std::vector<std::int32_t>>, PlacementSolution> m_seen;
    bool m_remember = true;
};

} // namespace micronest

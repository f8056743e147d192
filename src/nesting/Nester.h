#pragma once
// The engine of one nesting run: prepares the integer paths and the fit-polygon cache, keeps the
// parts that already fit where they lie, runs the genetic search one generation per iterate, times
// the iterations and keeps the best placement found, within the time it is given.

#include "nesting/GeneticAlgorithm.h"
#include "nesting/NestModel.h"
#include "nesting/NfpCache.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vx {
class progress;
}

namespace micronest {

class Nester
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    Nester();
    ~Nester();
    Nester(const Nester&) = delete;
    Nester& operator=(const Nester&) = delete;

    void setBin(const CPolyline2d& bin) { m_bin = bin; }
    void addPart(NestPart part) { m_parts.push_back(std::move(part)); }
    void setSettings(const NestSettings& settings) { m_settings = settings; }
    const NestSettings& settings() const { return m_settings; }

    // False, changing nothing, without parts or with a bin of fewer than 3 points; false, not
    // prepared, when the node is killed on the way. Does not reset the figures: a run uses a fresh
    // engine.
    bool prepare(const std::shared_ptr<vx::progress>& progress);
    bool isPrepared() const { return m_prepared; }
    // One generation; true when it improved the best placement. Throws NestError when a
    // placement failed.
    bool iterate(const std::shared_ptr<vx::progress>& progress);

    const std::vector<NestPart>& bestPlacement() const { return m_bestPlacement; }
    float bestUtilization() const { return m_bestUtilization; }
    std::int32_t bestPlacedCount() const { return m_bestPlacedCount; }
    std::int32_t iterationCount() const { return m_iterationCount; }
    double totalSeconds() const { return m_totalSeconds; }
    // Share of the possible cache keys the last iteration asked for; 0 when none is possible.
    double nfpUsage() const;

    // Each polls the node, when given, and gives up once it is killed.
    void fitInPlace(const std::shared_ptr<vx::progress>& progress = nullptr);
    bool placeBest(const std::shared_ptr<vx::progress>& progress = nullptr);

    // Seeds the search's generator; without it every prepare takes a fresh seed.
    void setSeed(std::optional<std::uint32_t> seed) { m_seed = seed; }
    // Evaluation threads of the search (0: the hardware threads, never more than the population).
    void setWorkerCount(int workers) { m_workers = workers; }
    // Seams for tests: what an evaluation places, and the clock iterations are timed by.
    void setPlaceFunction(PlaceFunction place) { m_place = std::move(place); }
    void setClock(Clock clock);
    // Seconds from startClock (by default the start of prepare) after which keeping parts in
    // place and every placement stop where they are, no more individuals are placed and iterate
    // does nothing, so that the best placement found so far stands, even one of the first
    // placement's parts alone; 0 or less: no limit. The clock is then read from the evaluation
    // threads too.
    void setTimeLimit(double seconds) { m_timeLimit = seconds; }
    // The limit counts from now: a caller whose own work before prepare counts towards it.
    void startClock();
    bool outOfTime() const;
    // Whether outOfTime has answered true: the limit cut the run short.
    bool timedOut() const { return m_timedOut.load(); }

    const NfpCache& cache() const { return m_cache; }
    const GeneticAlgorithm* geneticAlgorithm() const { return m_ga.get(); }
    const std::vector<Point2d>& partCentres() const { return m_paths.centres; }

private:
    CPolyline2d m_bin;
    std::vector<NestPart> m_parts;
    NestSettings m_settings;
    PreparedPaths m_paths;
    NfpCache m_cache;
    std::unique_ptr<GeneticAlgorithm> m_ga;
    std::vector<NestPart> m_bestPlacement;
    float m_bestUtilization = 0.0f;
    std::int32_t m_bestPlacedCount = 0;
    std::int32_t m_iterationCount = 0;
    double m_totalSeconds = 0.0;
    bool m_prepared = false;
    std::optional<std::uint32_t> m_seed;
    int m_workers = 0;
    PlaceFunction m_place;
    Clock m_clock;
    double m_timeLimit = 0.0;
    mutable std::atomic<bool> m_timedOut{false};
    std::chrono::steady_clock::time_point m_start;
    bool m_started = false;
};

} // namespace micronest

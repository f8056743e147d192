/*
 * Runs a nesting job from prepared paths to the best placement so far. prepare builds the integer
 * paths and the cache, notes which parts can stay where they lie, then scores a first population;
 * each iterate adds one generation. Both end in placeBest, which turns the search's best
 * individual into part records and takes them over when they beat the stored placement. fitInPlace
 * writes that stored placement first and so sets the mark the search has to beat. iterate does
 * nothing until prepare has succeeded.
 */
#include "nesting/Nester.h"

#include "nesting/FitPolygons.h"
#include "nesting/Placement.h"

#include "base/threads/progress.h"

#include <array>
#include <cmath>
#include <tuple>

namespace micronest {

namespace {

std::chrono::steady_clock::time_point steadyNow()
{
    return std::chrono::steady_clock::now();
}

} // namespace

Nester::Nester() : m_clock(steadyNow) {}

Nester::~Nester() = default;

// An empty function brings the steady clock back, so m_clock can be called without a check.
void Nester::setClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock(steadyNow);
}

bool Nester::prepare(const std::shared_ptr<vx::progress>& progress)
{
    if (m_parts.empty() || m_bin.GetPoints().size() < 3)
        return false;
    // Without a limit the clock times the iterations alone.
    if (m_timeLimit > 0 && !m_started)
        startClock();
    // A node per phase, so that Cancel reaches whichever runs and the dialog names it.
    std::shared_ptr<vx::progress> pathsNode, keepNode, firstNode;
    if (progress) {
        progress->SetChildCount(3);
        pathsNode = progress->GetChild(std::size_t(0), L"Preparing parts...");
        keepNode = progress->GetChild(std::size_t(1), L"Keeping parts in place...");
        firstNode = progress->GetChild(std::size_t(2), L"Nesting...");
    }
    const auto killed = [&progress] { return progress && progress->IsKilled(); };
    m_paths = preparePaths(m_bin, m_parts, m_settings);
    m_cache = NfpCache(m_paths.bin, m_paths.parts, m_paths.holes, m_settings.rotations, m_settings.allowHoles,
                       pathsNode);
    if (killed())
        return false;
    // Runs before the search, so that a cancel or the time limit during the first generation still
    // leaves these parts as the best placement.
    fitInPlace(keepNode);
    if (killed())
        return false;
    std::vector<double> areas;
    areas.reserve(m_paths.parts.size());
    for (const Path64& path : m_paths.parts)
        areas.push_back(std::fabs(signedArea(path)));
    m_ga = std::make_unique<GeneticAlgorithm>(
        std::int32_t(m_parts.size()), m_settings.rotations, m_settings.populationSize,
        m_settings.mutationRate, std::move(areas), m_settings.edgeCandidates, m_settings.allowHoles, m_seed);
    m_ga->setWorkerCount(m_workers);
    // The lambda holds a bare pointer to this engine, which owns the search and cannot be copied
    // or moved, so the pointer stays good as long as the search lives.
    if (m_timeLimit > 0)
        m_ga->setDeadline([this] { return outOfTime(); });
    if (m_place)
        m_ga->setPlaceFunction(m_place);
    m_ga->initPopulation();
    if (firstNode && vx::ResetKeepingKill(*firstNode, m_ga->populationSize()))
        return false;
    m_ga->evaluate(m_paths.parts, m_paths.holes, m_paths.bin, m_cache, m_settings.rotations, firstNode);
    // The answer is ignored: a first generation no better than the parts kept in place is no
    // failure.
    placeBest(progress);
    if (killed())
        return false;
    // Set last, so a cancel or an exception on the way leaves a fresh engine unprepared.
    m_prepared = true;
    return true;
}

bool Nester::iterate(const std::shared_ptr<vx::progress>& progress)
{
    if (!m_prepared || !m_ga || outOfTime())
        return false;
    // Forgets which keys were asked for, not the polygons, which this generation goes on using.
    m_cache.resetUsage();
    // A plain reset would forget a Cancel pressed just before it.
    if (progress && vx::ResetKeepingKill(*progress, m_ga->populationSize()))
        return false;
    if (progress)
        progress->SetMessage(L"Nesting...");
    // The time covers the generation alone, not placeBest. A cancelled generation is still timed
    // and counted; one that throws is neither.
    const auto start = m_clock();
    m_ga->step(m_paths.parts, m_paths.holes, m_paths.bin, m_cache, m_settings.rotations, progress);
    const auto end = m_clock();
    m_totalSeconds += double(std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count()) / 1e9;
    ++m_iterationCount;
    if (progress && progress->IsKilled())
        return false;
    return placeBest(progress);
}

void Nester::startClock()
{
    m_start = m_clock();
    m_started = true;
}

// With a limit set, startClock must have run first, as m_start is otherwise the clock's epoch. A
// limit of 2 s answers false at 1.9 and true at 2.0. Evaluation threads call this too, hence the
// atomic flag, which is raised here and not lowered again.
bool Nester::outOfTime() const
{
    if (m_timeLimit <= 0 || std::chrono::duration<double>(m_clock() - m_start).count() < m_timeLimit)
        return false;
    m_timedOut = true;
    return true;
}

double Nester::nfpUsage() const
{
    const auto [used, possible] = m_cache.usage();
    return possible > 0 ? double(used) / double(possible) : 0.0;
}

void Nester::fitInPlace(const std::shared_ptr<vx::progress>& progress)
{
    if (progress) {
        // A plain reset would forget a Cancel already pressed.
        if (vx::ResetKeepingKill(*progress, std::int64_t(m_parts.size()) + 1))
            return;
        progress->SetMessage(L"Keeping parts in place...");
    }
    // Half the spacing goes to each side: at 8 mm, h is 4, so parts grow and the bin shrinks by
    // 4000 thousandths. Grown parts that just touch are then 8 mm apart.
    const double h = m_settings.spacing / 2.0;
    Path64 bin = toPath64(m_bin);
    makePositive(bin);
    if (h > 0) {
        // A bin the spacing shrinks to nothing holds nothing.
        auto shrunk = firstOffsetPath(bin, -1000.0 * h);
        bin = shrunk ? std::move(*shrunk) : Path64{};
    }
    // Grown afresh from the document outlines, since the paths in m_paths are centred and no
    // longer tell where a part lies.
    std::vector<Path64> grown;
    std::vector<PathBox> boxes;
    grown.reserve(m_parts.size());
    boxes.reserve(m_parts.size());
    for (const NestPart& part : m_parts) {
        Path64 path = toPath64(part.outline);
        makePositive(path);
        path = grownPart(path, 1000.0 * h);
        boxes.push_back(PathBox::of(path));
        grown.push_back(std::move(path));
    }
    if (progress)
        progress->Step();
    // Parts are taken greedily in their given order. If 0 overlaps 1 and 1 overlaps 2, then 0
    // stays, 1 is refused and 2 may stay, as refused parts are not compared with.
    std::vector<bool> accepted(m_parts.size(), false);
    std::vector<std::size_t> kept;
    bool any = false;
    if (bin.size() >= 3)
        for (std::size_t u = 0; u < m_parts.size(); ++u) {
            if (progress) {
                progress->Step();
                // A cancel drops what was accepted so far and leaves the stored placement as it
                // was.
                if (progress->IsKilled())
                    return;
            }
            // Out of time, the parts accepted so far stay where they lie.
            if (outOfTime())
                break;
            // The small allowance keeps slivers left by rounding from refusing a part that fits.
            if (areaOf(difference(Paths64{grown[u]}, Paths64{bin})) > 1.0)
                continue;
            bool clear = true;
            // Outlines alone are compared, so a part lying in another's hole counts as overlapping
            // it.
            for (const std::size_t c : kept)
                // Parts whose boxes are apart share no area.
                if (boxes[u].meets(boxes[c]) &&
                    areaOf(intersection(Paths64{grown[u]}, Paths64{grown[c]})) > 1.0) {
                    clear = false;
                    break;
                }
            if (!clear)
                continue;
            accepted[u] = true;
            kept.push_back(u);
            any = true;
        }
    if (!any)
        return;
    m_bestPlacement = m_parts;
    for (std::size_t i = 0; i < m_bestPlacement.size(); ++i) {
        m_bestPlacement[i].transform = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        m_bestPlacement[i].placed = accepted[i];
    }
    std::tie(m_bestPlacedCount, m_bestUtilization) = utilization(m_bestPlacement);
}

bool Nester::placeBest(const std::shared_ptr<vx::progress>& progress)
{
    if (!m_ga)
        return false;
    const Individual& best = m_ga->best();
    const std::shared_ptr<vx::kill_flag_t> stop = progress ? progress->GetKillFlag() : nullptr;
    // The evaluation placed the best already, with these very settings, unless a placement that
    // hands back no places scored it; one the time cut short stands as it is.
    const PlacementSolution& evaluated = m_ga->bestSolution();
    // The watch gets a raw pointer; the shared pointer above keeps the flag alive until this
    // method returns.
    PlacementWatch watch{stop.get()};
    if (m_timeLimit > 0)
        watch.expired = [this] { return outOfTime(); };
    const PlacementSolution solution =
        evaluated.placements.size() == m_paths.parts.size()
            ? evaluated
            : placeParts(best.order, best.rotations, m_paths.parts, m_paths.holes, m_paths.bin, m_cache,
                         m_settings.rotations, m_settings.edgeCandidates, m_settings.allowHoles, watch);
    // A cancelled placement is dropped. timeUp is not tested here, so one cut short by the limit
    // still competes with the stored best.
    if (solution.stopped)
        return false;
    std::vector<NestPart> records = m_parts;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const bool placed = i < solution.placements.size() && solution.placements[i].placed;
        records[i].placed = placed;
        records[i].transform = placed ? partTransform(best.rotations[i], m_settings.rotations,
                                                      solution.placements[i].position, m_paths.centres[i])
                                      : std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1};
    }
    const auto [count, util] = utilization(records);
    // More parts win first, then higher utilization: 5 parts at 0.60 replace 4 at 0.70, while an
    // equal result changes nothing.
    if (count < m_bestPlacedCount || (count == m_bestPlacedCount && util <= m_bestUtilization))
        return false;
    m_bestPlacement = std::move(records);
    m_bestPlacedCount = count;
    m_bestUtilization = util;
    return true;
}

} // namespace micronest

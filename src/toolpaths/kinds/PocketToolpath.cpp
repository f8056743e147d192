/*
 * Computes closed rings that clear the selected outlines and streams them level by level.
 * doCalculate picks the outlines, replaces them with rest areas if asked, checks depths and
 * stepover, runs the clearing and lets calculateRetracts judge the links between rings. Rings,
 * flags and walls travel together in one PocketResult, and writeMoves works from that and the
 * settings it is given. The flags are addressed by region and ring index, so the ring lists must
 * not be reordered or filtered without them.
 */
#include "toolpaths/kinds/PocketToolpath.h"

#include "toolpaths/JobDepths.h"
#include "toolpaths/SegmentGrid.h"
#include "toolpaths/kinds/HoleTargets.h"

#include "base/logging.h"
#include "base/threads/ThreadPool.h"
#include "base/threads/progress.h"
#include "geom/polyline/Polyline.h"
#include "machining/Output.h"
#include "machining/Tool.h"
#include "operations/RampEntry.h"
#include "operations/pocket/PocketClearing.h"
#include "operations/pocket/RestArea.h"

#include <QJsonValue>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

const double kMinStepover = 0.001;

std::atomic<int> g_pocketCount{0};

// Negative distances are skipped. If no outline gives a usable one, the answer is HUGE_VAL, which
// writeMoves treats as far from any wall and so enters by helix.
double nearestWall(const std::vector<CPolyline2d>& outlines, const Point2d& p)
{
    double best = HUGE_VAL;
    for (const CPolyline2d& outline : outlines) {
        const double d = outline.DistanceTo(p);
        if (d >= 0.0 && d < best)
            best = d;
    }
    return best;
}

} // namespace

std::shared_ptr<IToolpath> PocketToolpath::create(ToolpathDocument* document, const QString& uuid)
{
    return makeToolpath<PocketToolpath>(document, uuid);
}

PocketToolpath::PocketToolpath(ToolpathDocument* document, const QString& uuid)
    : LinkedToolpath(document, uuid, kVersion)
{
    setName(QString("Pocket Toolpath %1").arg(++g_pocketCount));
    setEnabled(true);
}

PocketToolpath::PocketToolpath(const PocketToolpath& other, const QString& uuid)
    : LinkedToolpath(other, uuid, kVersion), m_restEnabled(other.m_restEnabled.load()),
      m_restDiameter(other.m_restDiameter.load())
{}

QVector<std::shared_ptr<IToolpath>> PocketToolpath::clone(const QString& uuid) const
{
    return {makeToolpath<PocketToolpath>(*this, uuid)};
}

void PocketToolpath::clearResults()
{
    clearError();
}

std::shared_ptr<const PocketResult> PocketToolpath::result() const
{
    return std::dynamic_pointer_cast<const PocketResult>(publishedResult());
}

void PocketToolpath::setRestEnabled(bool enabled)
{
    storeAndInvalidate(m_restEnabled, enabled);
}

void PocketToolpath::setRestDiameter(double diameter)
{
    storeAndInvalidate(m_restDiameter, diameter);
}

std::function<bool(ToolpathDocument*)> PocketToolpath::restoreStateAction()
{
    // Holding the toolpath weakly lets it be destroyed while this action is still stored; the
    // action then returns false.
    std::weak_ptr<IToolpath> weak = sharedSelf();
    const bool enabled = restEnabled();
    const double diameter = restDiameter();
    std::function<bool(ToolpathDocument*)> restoreBlock = LinkedToolpath::restoreStateAction();
    return [weak, enabled, diameter, restoreBlock](ToolpathDocument* document) {
        auto toolpath = std::dynamic_pointer_cast<PocketToolpath>(weak.lock());
        if (!toolpath)
            return false;
        // The setters are used rather than plain stores so that a changed value invalidates the
        // calculation. The settings block follows, and its outcome is the return value.
        toolpath->setRestEnabled(enabled);
        toolpath->setRestDiameter(diameter);
        return restoreBlock(document);
    };
}

void PocketToolpath::writeExtraParameters(QJsonObject& object)
{
    object.insert("enable_rest", m_restEnabled.load());
    object.insert("rest_diameter", m_restDiameter.load());
}

bool PocketToolpath::readExtraParameters(const QJsonObject& object, int)
{
    // Missing keys mean rest machining off and a diameter of 6.35. Loading stores directly and
    // does not invalidate.
    m_restEnabled.store(object.value("enable_rest").toBool(false));
    m_restDiameter.store(object.value("rest_diameter").toDouble(kDefaultRestDiameter));
    return true;
}

// Each link is a straight line from a ring's last point to the next ring's first, sampled densely.
// It may stay low if no sample comes too close to a wall and each one lies near some ring of the
// region. Regions are checked in parallel, and each writes to its own vector of flags; bits packed
// into one shared vector<bool> could not be written from several threads without a race.
std::vector<std::vector<bool>>
PocketToolpath::calculateRetracts(const std::vector<CPolyline2d>& outlines,
                                  const std::vector<std::vector<CPolyline2d>>& regions, double toolDiameter,
                                  double tolerance, const std::shared_ptr<vx::progress>& progress)
{
    std::vector<std::vector<bool>> flags(regions.size());
    // Starting from true means that rings a cancelled run never reaches keep the cautious answer,
    // a full retract.
    for (std::size_t r = 0; r < regions.size(); ++r)
        flags[r].assign(regions[r].size(), true);
    if (regions.empty()) {
        progress->SetComplete();
        return flags;
    }
    progress->SetChildCount(static_cast<std::int64_t>(regions.size()));
    // The children are fetched before the parallel part, so the workers merely index this vector
    // and never change it.
    std::vector<std::shared_ptr<vx::progress>> children;
    for (std::size_t r = 0; r < regions.size(); ++r)
        children.push_back(progress->GetChild(static_cast<std::int64_t>(r)));

    // The outermost rings lie one tool radius from the walls, so without the tolerance rounding
    // alone could flag links along them. A 6 mm tool with tolerance 0.01 gives 2.99.
    const double limit = toolDiameter / 2.0 - tolerance;
    // Deliberately not pi: the reach the stored jobs were checked with.
    const double reach = toolDiameter * 1.14159 / 2.0 + 1e-8;

    std::vector<const CPolyline2d*> wallLines;
    for (const CPolyline2d& outline : outlines)
        wallLines.push_back(&outline);
    // The limit turns negative when the tolerance exceeds the tool radius, and the grid is then
    // built for 0 instead.
    const SegmentGrid walls(wallLines, std::max(limit, 0.0));

    auto oneRegion = [&](int r) {
        const std::vector<CPolyline2d>& paths = regions[r];
        std::vector<bool>& own = flags[r];
        vx::progress& child = *children[r];
        std::vector<const CPolyline2d*> ringLines;
        for (const CPolyline2d& path : paths)
            ringLines.push_back(&path);
        const SegmentGrid rings(ringLines, reach);
        // Fractions, not Reset: a reset would drop a cancel that arrived meanwhile.
        const std::size_t n = paths.size();
        for (std::size_t f = 0; f < n; ++f) {
            if (child.IsKilled() || progress->IsKilled())
                return;
            const CPolyline2d& from = paths[f];
            // The modulo links the last ring back to the first, which is the move writeMoves makes
            // between two levels. A region with one ring links that ring's end to its own start.
            const CPolyline2d& to = paths[(f + 1) % n];
            // An empty ring has no end points to link. Its flag is never used, as writeMoves skips
            // such rings.
            if (from.Size() == 0 || to.Size() == 0) {
                own[f] = false;
                child.SetPercentComplete(double(f + 1) / double(n));
                continue;
            }
            CPolyline2d link;
            link.Add(from.GetBack()).Add(to.GetFront());
            // At a step of 0.025 a link of 1 mm is tested at about 40 places, so a narrow wall
            // between two rings is not stepped over.
            link.Subdivide(false, kLinkStep);

            // Unsafe where a sample comes closer to a wall than the tool radius (less the
            // tolerance), or lies out of reach of every ring of the region: uncleared floor.
            bool unsafe = false;
            for (const Point2d& p : link.GetPoints()) {
                if (walls.anyWithin(p, limit, false)) {
                    unsafe = true;
                    break;
                }
            }
            // The ring test runs only for links that passed the wall test, since one bad sample is
            // enough to decide.
            if (!unsafe) {
                for (const Point2d& p : link.GetPoints()) {
                    if (!rings.anyWithin(p, reach, true)) {
                        unsafe = true;
                        break;
                    }
                }
            }
            own[f] = unsafe;
            child.SetPercentComplete(double(f + 1) / double(n));
        }
        child.SetComplete();
    };

    // Each worker gets a range of regions. After a cancel the remaining ones are left with their
    // initial flags.
    vx::parallel_for(static_cast<int>(regions.size()), [&](int begin, int end) {
        for (int r = begin; r < end; ++r) {
            if (progress->IsKilled())
                return;
            oneRegion(r);
        }
    });
    progress->SetComplete();
    return flags;
}

void PocketToolpath::doCalculate(CalculationJob& job)
{
    const std::string key = typeKey();
    const std::string name = job.name.toStdString();
    vx::LogInfo(key + "::doCalculate() : START --" + name + "--");
    const auto started = std::chrono::steady_clock::now();
    const ToolSettings& settings = *job.settings;

    std::vector<CPolyline2d> outlines;
    closedOutlinesInTile(job.input, job.tile, outlines);
    if (outlines.empty()) {
        job.progress->SetComplete();
        job.fail(2, "No closed vectors selected");
        return;
    }
    // The rest areas take the place of the outlines for everything that follows: the clearing, the
    // wall test of the links and the choice of entry in writeMoves. A rest diameter of 6.35 and a
    // 3 mm tool give a reach radius of 3.175 and a tool radius of 1.5.
    if (m_restEnabled.load()) {
        cam::RestArea rest(outlines);
        rest.reachRadius = m_restDiameter.load() / 2.0;
        rest.toolRadius = settings.tool.diameter() / 2.0;
        rest.tolerance = kRestTolerance;
        rest.Calculate();
        outlines.clear();
        for (const auto& region : rest.output)
            outlines.insert(outlines.end(), region.begin(), region.end());
        // An empty answer here means the larger tool reached everything, so it gets its own
        // message rather than the one for a missing selection.
        if (outlines.empty()) {
            job.progress->SetComplete();
            job.fail(2, "No rest toolpath needed");
            return;
        }
    }

    auto result = std::make_shared<PocketResult>();
    result->name = job.name;
    // The order matters: the first call fills in both depths, which the other two checks then
    // read. Short-circuiting stops at the first failure.
    if (!evaluateJobDepths(job, result->startDepth, result->endDepth) ||
        !checkDepthOrder(job, result->startDepth, result->endDepth) ||
        !checkLevelCount(job, result->endDepth - result->startDepth))
        return;
    // The clearing answers a stepover under its 0.001 mm grid with no rings at all, which would
    // pass for a finished, empty pocket.
    if (!(settings.stepover >= kMinStepover) || !std::isfinite(settings.stepover)) {
        job.progress->SetComplete();
        job.fail(2, "Invalid Stepover");
        return;
    }

    job.progress->SetChildCount(2);
    auto clearingProgress = job.progress->GetChild(0);
    auto flagProgress = job.progress->GetChild(1);

    // The same raised tolerance goes to the clearing and to calculateRetracts, whose wall limit
    // has to allow for the deviation the clearing was granted.
    const double tolerance = std::max(settings.tolerance, kMinClearingTolerance);
    const double toolDiameter = settings.tool.diameter();
    cam::PocketClearing clearing(outlines);
    // The first ring runs one tool radius inside the wall, so the cutter's edge just meets it.
    clearing.first_offset = toolDiameter / 2.0;
    clearing.stepover = settings.stepover;
    clearing.tolerance = tolerance;
    clearing.progress = clearingProgress;
    const bool cleared = clearing.Calculate();
    // Checked before looking at the outcome, so that a cancelled clearing does not publish an
    // empty pocket.
    if (job.progress->IsKilled())
        return;
    if (cleared) {
        result->regions = std::move(clearing.results);
        result->retracts =
            calculateRetracts(outlines, result->regions, toolDiameter, tolerance, flagProgress);
        // Moved last, because calculateRetracts still reads the outlines in the call above.
        result->outlines = std::move(outlines);
    }
    // A cancel during the link test leaves flags that were never worked out; returning here keeps
    // them from being published.
    if (job.progress->IsKilled())
        return;

    std::vector<CPolyline> previewPaths;
    for (const auto& region : result->regions)
        for (const CPolyline2d& path : region)
            previewPaths.emplace_back(path);
    QVector<QPolygonF> preview = makePreview(previewPaths, job.previewTolerance);
    setResult(job, result, preview);
    job.progress->SetComplete();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
            .count();
    vx::LogInfo(key + "::doCalculate() : " + std::to_string(ms) + " milliseconds for --" + name + "--");
}

bool PocketToolpath::writeMoves(const ToolpathResult& base, const ToolSettings& settings, const Point& origin,
                                COutput* out, const std::shared_ptr<vx::progress>& progress,
                                double safeHeight)
{
    // The cast is unchecked, so the result must come from this kind's doCalculate.
    const auto& result = static_cast<const PocketResult&>(base);
    if (result.regions.empty()) {
        progress->SetComplete();
        return true;
    }
    out->Comment(result.name.toStdString() + " - Pocket");
    out->SetTool(CTool::FromToolParams(settings.tool.toCutter(), settings.speeds.rpm));
    out->SetSpindleSpeed(settings.speeds.rpm);
    out->SetPlungeRate(settings.speeds.plungerate);
    out->SetFeedrate(settings.speeds.feedrate);

    const double D = settings.tool.diameter();
    const double s = settings.stepdown;
    const double S = result.startDepth;
    const double E = result.endDepth;
    const double h = safeHeight;
    // Ramps and helices move sideways as well as down, so they may run faster than a plunge: a
    // feed of 1200 and a plunge rate of 300 give 400.
    const double rampFeed = std::max(settings.speeds.plungerate, settings.speeds.feedrate / 3.0);
    // Half the sum of tool and helix diameter, 0.875 D, or 5.25 for a 6 mm tool. A ring that
    // starts nearer to a wall than this ramps along its own line instead of using a helix.
    const double nearWall = (D + 0.75 * D) / 2.0;
    const double helixDiameter = 0.75 * D;

    progress->SetChildCount(static_cast<std::int64_t>(result.regions.size()));
    bool stopped = false;
    for (std::size_t r = 0; r < result.regions.size() && !stopped; ++r) {
        const std::vector<CPolyline2d>& paths = result.regions[r];
        const std::vector<bool>& flags = result.retracts[r];
        auto child = progress->GetChild(static_cast<std::int64_t>(r));
        // The level count is asked only for a positive depth; a region without depth gets no
        // moves.
        const int K = E - S <= 0.0 ? 0 : ToolSettings::levelCount(E - S, s);
        if (K <= 0) {
            child->SetComplete();
            continue;
        }
        const double steps = double(std::max<std::size_t>(paths.size() * K, 1));
        std::size_t done = 0;
        // True while the tool is at height h. It carries over from ring to ring and from level to
        // level, and decides how the next ring is approached.
        bool fromSafe = true;
        for (int i = 0; i < K && !stopped; ++i) {
            // The clamp makes the last level end exactly at the end depth: start 0, end 10 and
            // stepdown 4 give -4, -8 and then -10 rather than -12.
            const double Z = std::max(-E, -S - (i + 1) * s);
            const double z = Z - origin.z;
            // Height from which a ring is entered. Nothing is cleared before the first level, so
            // that one uses h. Later levels start 0.25 above the floor just cut: z -8 with
            // stepdown 4 gives -3.75. On a shortened last level at -10 it is -5.75, still above
            // the floor at -8. The minimum keeps it from exceeding h.
            const double c = i == 0 ? h : std::min(h, z + s + kHopClearance);
            for (std::size_t j = 0; j < paths.size(); ++j) {
                const CPolyline2d& path = paths[j];
                if (path.Size() == 0)
                    continue;
                const Point P(path[0].x - origin.x, path[0].y - origin.y, z);
                if (fromSafe) {
                    // Travels sideways at h first and drops afterwards; a single move to c could
                    // cut diagonally through standing material.
                    out->Rapid(Point(P.x, P.y, h));
                    out->RapidZ(c);
                } else {
                    // The link was judged clear, so the tool stays low and crosses directly at c.
                    out->Rapid(Point(P.x, P.y, c));
                }
                if (settings.enable_ramping) {
                    CPolyline entry;
                    if (nearestWall(result.outlines, path[0]) < nearWall) {
                        // Works on a copy shifted to the origin and set to this level, as the
                        // published result is shared and must stay unchanged.
                        CPolyline level(path);
                        for (Point& q : level.GetPoints())
                            q = Point(q.x - origin.x, q.y - origin.y, z);
                        cam::RampEntry ramp(level.GetPoints());
                        ramp.angle = settings.ramp_angle;
                        ramp.zigzag = true;
                        ramp.Calculate(c, z);
                        entry = ramp.ramp;
                    } else {
                        cam::HelixEntry(entry, P, true, c, helixDiameter, settings.ramp_angle);
                    }
                    out->SetFeedrate(rampFeed);
                    for (const Point& q : entry.GetPoints())
                        out->Linear(q);
                } else {
                    out->SetFeedrate(settings.speeds.plungerate);
                    out->Plunge(P.z);
                }
                // Restores the cutting feed after the slower entry; without it the whole ring
                // would run at the ramp or plunge rate.
                out->SetFeedrate(settings.speeds.feedrate);
                for (std::size_t k = 1; k < path.Size(); ++k)
                    out->Linear(Point(path[k].x - origin.x, path[k].y - origin.y, z));
                const bool retract = flags[j];
                const Point2d last = path.GetBack();
                double exitZ = h;
                // Between rings of one level the hop stays at c. After the level's last ring it
                // needs to clear only the floor just cut: z -4 gives -3.75, which is also c for
                // the next level at -8 with stepdown 4.
                if (!retract)
                    exitZ = j + 1 < paths.size() ? c : z + kHopClearance;
                out->Rapid(Point(last.x - origin.x, last.y - origin.y, exitZ));
                child->SetPercentComplete(double(++done) / steps);
                fromSafe = retract;
                // Tested after the lift, so a cancel does not leave the tool at cutting depth.
                if (child->IsKilled() || progress->IsKilled()) {
                    stopped = true;
                    break;
                }
            }
        }
        // The last ring's flag covers the link back to the first ring, but after the final level
        // there is no such link. If the tool stayed low, it is raised to h over the last non-empty
        // ring, because the next region starts with fromSafe true.
        if (!stopped && !fromSafe) {
            for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
                if (it->Size() == 0)
                    continue;
                const Point2d last = it->GetBack();
                out->Rapid(Point(last.x - origin.x, last.y - origin.y, h));
                break;
            }
        }
        child->SetComplete();
        if (progress->IsKilled())
            stopped = true;
    }
    progress->SetComplete();
    return true;
}

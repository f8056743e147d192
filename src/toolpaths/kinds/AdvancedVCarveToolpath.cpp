/*
 * Calculates V-carving of closed outlines and streams it as moves: a V-bit follows each region's
 * centre lines, and where the depth limit leaves a flat floor, a pocket tool or the V-bit clears
 * it. doCalculate() snapshots the settings, sorts the regions by floor, cuts them on the thread
 * pool and publishes one result, which writeMoves() later reads. A linked pair can share the work,
 * one toolpath carving and the other clearing; partners find each other through a list of live
 * toolpaths. The settings sit behind a mutex that is released before signals go out.
 */
#include "toolpaths/kinds/AdvancedVCarveToolpath.h"

#include "base/logging.h"
#include "base/threads/ThreadPool.h"
#include "base/threads/progress.h"
#include "base/uuidmap.h"
#include "cad2d/JsonForms.h"
#include "machining/Output.h"
#include "machining/Tool.h"
#include "operations/SimpleLinker.h"
#include "operations/pocket/PocketClearing.h"
#include "operations/pocket/RestArea.h"
#include "operations/pocket/pocketsort2.h"
#include "operations/vcarve/AdvancedVCarve.h"
#include "operations/vcarve/VCarve2D.h"
#include "toolpaths/JobDepths.h"
#include "toolpaths/kinds/HoleTargets.h"
#include "tools/ToolJson.h"

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// Numbers the default names across the whole process, not per document. A toolpath that is renamed
// at once, such as the partner ensureLinked() makes, uses up a number too.
std::atomic<int> g_counter{0};

// Every AdvancedVCarveToolpath alive, whatever its document: both constructors add to it and the
// destructor removes. The pointers own nothing. Lock this mutex first and a toolpath's
// m_fieldsMutex second, as getLinked() does; the opposite order could deadlock.
struct LiveList
{
    std::mutex mutex;
    std::vector<AdvancedVCarveToolpath*> items;
};

// Built on first use; the language guarantees that threads arriving together construct it once.
LiveList& liveList()
{
    static LiveList list;
    return list;
}

void enter(AdvancedVCarveToolpath* toolpath)
{
    LiveList& list = liveList();
    std::lock_guard<std::mutex> lock(list.mutex);
    list.items.push_back(toolpath);
}

// An owner whose last release only posts the deletion: deleteLater() leaves it to the event loop
// of the thread the object lives in, so any thread may drop the last reference.
template <class T> std::shared_ptr<T> deferredOwner(T* toolpath)
{
    return std::shared_ptr<T>(toolpath, [](T* t) { t->deleteLater(); });
}

// The region offset inwards; empty when nothing is left.
std::vector<CPolyline2d> inset(const pocket_sort::region& region, double distance, double tolerance,
                               double minArea)
{
    cam::AdvancedVCarve offset(region.contour, region.islands);
    offset.distance = distance;
    offset.tolerance = tolerance;
    offset.min_area = minArea;
    offset.join = 1;
    // A failed offset reads the same as one that leaves nothing, so vanishes() then takes the
    // region as gone.
    if (!offset.Calculate())
        return {};
    return offset.results;
}

void append(std::vector<std::vector<CPolyline2d>>& to, std::vector<std::vector<CPolyline2d>>&& from)
{
    for (auto& group : from)
        to.push_back(std::move(group));
}

// toolRadius is how far the first contour stays from the floor's edge. The pocket tool passes its
// radius; the V-bit passes 0 on a narrow floor, so that its tip runs along the edge itself. An
// empty list can also mean that the calculation failed.
std::vector<std::vector<CPolyline2d>> clear(const std::vector<CPolyline2d>& floor, double toolRadius,
                                            double stepover, double tolerance)
{
    cam::PocketClearing clearing(floor);
    clearing.first_offset = toolRadius;
    clearing.stepover = stepover;
    clearing.tolerance = tolerance;
    if (!clearing.Calculate())
        return {};
    return std::move(clearing.results);
}

void simplifyGroups(std::vector<std::vector<CPolyline2d>>& groups, double tolerance)
{
    for (auto& group : groups)
        for (CPolyline2d& contour : group)
            contour.Simplify(tolerance);
}

// Simplifies a copy, because the contour handed in is the one to be cut and must keep its points
// whatever the preview's tolerance is.
void previewOf(const CPolyline2d& contour, double tolerance, QVector<QPolygonF>& out)
{
    CPolyline2d copy(contour);
    copy.Simplify(tolerance);
    out.append(previewPolygon(copy));
}

void previewOfGroups(const std::vector<std::vector<CPolyline2d>>& groups, double tolerance,
                     QVector<QPolygonF>& out)
{
    for (const auto& group : groups)
        for (const CPolyline2d& contour : group)
            previewOf(contour, tolerance, out);
}

// Streams the cut lists as moves, level by level or pass by pass.
class MoveWriter
{
public:
    // The sink is borrowed and must outlive the writer. The origin is subtracted from the points,
    // while the safe height is used as given, so it has to be counted from the origin already.
    MoveWriter(COutput* out, const Point& origin, double safeHeight)
        : m_out(out), m_origin(origin), m_safe(safeHeight)
    {}

    // Cuts all contours at one level before going deeper. top and bottom are depths, positive
    // downwards, and become negative heights here. With top 0, bottom 5, stepdown 2 and three
    // levels the heights are -2, -4 and -5, the last one held at the bottom.
    void levels(const std::vector<CPolyline2d>& contours, double top, double bottom, double stepdown,
                double plungeRate, double feedrate, const std::shared_ptr<vx::progress>& node)
    {
        const double height = bottom - top;
        // No height to cut is a finished job, for instance when start and end depth are equal.
        if (height <= 0.0) {
            node->SetComplete();
            return;
        }
        const int n = ToolSettings::levelCount(height, stepdown);
        if (n <= 0 || node->IsKilled())
            return;
        node->Reset(static_cast<std::int64_t>(contours.size()) * n);
        for (int k = 1; k <= n; ++k) {
            const double z = std::max(-top - k * stepdown, -bottom);
            // From the second level on, the rapid may enter the slot already cut, but stops at
            // least half a stepdown above the previous level. For z = -4, stepdown 2 and an origin
            // at height 0 it ends at -1, with the previous level at -2. The first level has
            // nothing cut above it and plunges from the safe height.
            const double approach = k == 1 ? m_safe : std::min(m_safe, z - m_origin.z + 1.5 * stepdown);
            for (const CPolyline2d& contour : contours) {
                if (contour.Size() == 0)
                    continue;
                const Point2d first = contour.GetFront();
                m_out->Rapid(Point(first.x - m_origin.x, first.y - m_origin.y, m_safe));
                m_out->Rapid(Point(first.x - m_origin.x, first.y - m_origin.y, approach));
                m_out->SetFeedrate(plungeRate);
                m_out->Plunge(z - m_origin.z);
                m_out->SetFeedrate(feedrate);
                for (std::size_t i = 1; i < contour.Size(); ++i)
                    m_out->Linear(
                        Point(contour[i].x - m_origin.x, contour[i].y - m_origin.y, z - m_origin.z));
                const Point2d last = contour.GetBack();
                // Lifts straight up from the last point, at the feedrate, to the safe height or
                // above. The rapid to the next contour starts from here and must not travel
                // through material.
                m_out->Linear(
                    Point(last.x - m_origin.x, last.y - m_origin.y, std::max(z - m_origin.z, m_safe)));
                node->Step();
                // Returns without SetComplete(), so the node does not report moves that were never
                // written.
                if (node->IsKilled())
                    return;
            }
        }
        node->SetComplete();
    }

    // Each list is taken to its full depth before the next one begins. The children are all added
    // before the first list is written, so the node's shares are settled before any of them
    // advances.
    void groups(const std::vector<std::vector<CPolyline2d>>& list, double top, double bottom, double stepdown,
                double plungeRate, double feedrate, const std::shared_ptr<vx::progress>& node)
    {
        std::vector<std::shared_ptr<vx::progress>> children;
        for (std::size_t i = 0; i < list.size(); ++i)
            children.push_back(node->AddChild());
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (node->IsKilled())
                return;
            levels(list[i], top, bottom, stepdown, plungeRate, feedrate, children[i]);
        }
        node->SetComplete();
    }

    // The paths' z is a depth below the start depth, positive downwards. Each pass repeats the
    // whole path with its depth capped: a deepest point of 5 and stepdown 2 give the limits 2, 4
    // and 5 over three passes, and a point of depth 3 is cut at 2, 3 and 3.
    void carving(std::vector<CPolyline> paths, double startDepth, double stepdown, double plungeRate,
                 double feedrate, const std::shared_ptr<vx::progress>& node)
    {
        if (node->IsKilled())
            return;
        const Point offset(0.0, 0.0, -startDepth);
        node->Reset(static_cast<std::int64_t>(paths.size()));
        for (const CPolyline& path : paths) {
            if (path.Size() >= 2) {
                double deepest = 0.0;
                for (const Point& p : path.GetPoints())
                    deepest = std::max(deepest, p.z);
                // A path that never goes below the top gets no pass.
                const int n = deepest > 0.0 ? ToolSettings::levelCount(deepest, stepdown) : 0;
                for (int k = 1; k <= n; ++k) {
                    const double limit = std::min(k * stepdown, deepest);
                    // Turns the capped depth into a height and lowers it by the start depth: depth
                    // 3 under limit 2 with start depth 1 becomes -3 before the origin is taken
                    // off.
                    auto at = [&](const Point& p) {
                        return Point(p.x, p.y, -std::min(limit, p.z)) + offset - m_origin;
                    };
                    Point first = at(path.Front());
                    m_out->Rapid(Point(first.x, first.y, m_safe));
                    m_out->SetFeedrate(plungeRate);
                    m_out->Plunge(first.z);
                    m_out->SetFeedrate(feedrate);
                    for (std::size_t i = 1; i < path.Size(); ++i)
                        m_out->Linear(at(path.GetPoints()[i]));
                    Point last = at(path.Back());
                    last.z = std::max(last.z, m_safe);
                    m_out->Linear(last);
                }
            }
            // Counted for paths that were skipped too, since the total above is the number of
            // paths.
            node->Step();
            if (node->IsKilled())
                return;
        }
        node->SetComplete();
    }

private:
    COutput* m_out;
    Point m_origin;
    double m_safe;
};

// The pocket tool as the sink sees it. Not CTool::FromToolParams, which reports a tapered tool as
// a tiny tip on a cone: the post is given the pocket tool's own diameter.
std::shared_ptr<CTool> pocketTool(const qvTool& tool, int rpm)
{
    const Op2dCutter params = tool.toCutter();
    auto made = std::make_shared<CTool>();
    made->SetUnits(Dimension::MM);
    made->SetToolNumber(params.toolNumber);
    made->SetDiameter(params.diameter);
    // Shape code 1 gets a corner radius of half the diameter, so a diameter of 6 gives 3; other
    // shapes get 0.
    made->SetCornerRadius(params.shapeCode == 1 ? params.diameter / 2.0 : 0.0);
    made->SetTaperAngle(params.taperAngle);
    made->SetRpm(rpm);
    return made;
}

// ---- calculation phases ----

// The values every phase reads, fixed before the first.
struct CarvePlan
{
    std::vector<CPolyline2d> closed;
    bool cutsPocket = false; // the linked pocket member: floors only, no carving
    bool pocketEnabled = true;
    bool inlayEnabled = false;
    double tolerance = 0.005;
    double angle = 0.0; // the V-bit's
    double depth = 0.0; // the carving's, below the start depth
    double width = 0.0; // how far the V reaches sideways at that depth
    double pocketRadius = 0.0;
    double pocketStepover = 0.01;
    double stepover = 0.01; // the V-bit's, for the floors it clears itself
    double fineTolerance = 0.0;
    ToolpathTile tile;
};

// One child of the calculation's progress per phase, made in the order the phases run.
struct CarvePhases
{
    explicit CarvePhases(vx::progress& root)
        : regions(root.AddChild()), classify(root.AddChild()), wideFloors(root.AddChild()),
          narrowFloors(root.AddChild()), plainCarving(root.AddChild()), flooredCarving(root.AddChild()),
          ordering(root.AddChild())
    {}
    // Members are initialised in the order of these declarations, whatever the constructor's list
    // says. Moving one would change the order of the children and break its match with the order
    // of the phases.
    std::shared_ptr<vx::progress> regions;
    std::shared_ptr<vx::progress> classify;
    std::shared_ptr<vx::progress> wideFloors;
    std::shared_ptr<vx::progress> narrowFloors;
    std::shared_ptr<vx::progress> plainCarving;
    std::shared_ptr<vx::progress> flooredCarving;
    std::shared_ptr<vx::progress> ordering;
};

// What the V leaves of a region after taking the plan's width off each side. With width 3, pocket
// radius 2 and tolerance 0.005, a region whose largest inner circle has radius 2.9 is NoFloor, one
// with 4 is Narrow and one with 6 is Wide. With inlay no region is NoFloor.
enum class RegionKind
{
    NoFloor,
    Narrow,
    Wide
};

// What one region contributes; the regions are independent, so each is worked on the pool into a
// slot of its own and the slots are gathered in region order.
struct RegionWork
{
    RegionKind kind = RegionKind::NoFloor;
    std::vector<CPolyline> axis; // centre lines, z = clearance
    // The region inset by the plan's width. For a narrow region it is emptied once the V-bit has
    // cleared it; what remains here is outlined.
    std::vector<CPolyline2d> floor;
    // pocket is for the pocket tool, the other two for the V-bit: rest holds the parts of a wide
    // floor that the pocket tool cannot reach, narrowCuts the clearing of a whole narrow floor.
    std::vector<std::vector<CPolyline2d>> pocket, rest, narrowCuts;
    std::vector<CPolyline> carve;
};

// Checks the input and the settings and fixes the plan and the result's evaluated values; false
// with the job failed when they cannot be cut.
bool planCarve(CalculationJob& job, const ToolSettings& pocket, CarvePlan& plan, AdvancedVCarveResult& result)
{
    // Completes the progress as well as failing the job, so that a rejected calculation does not
    // look like one still running.
    auto failEarly = [&](const std::string& message) {
        job.progress->SetComplete();
        job.fail(2, message);
        return false;
    };
    // Open outlines are passed over without a message; the job fails only when no closed one is
    // left.
    for (const CPolyline2d& outline : job.input)
        if (isClosedOutline(outline))
            plan.closed.push_back(outline);
    if (plan.closed.empty())
        return failEarly("No closed vectors selected");

    double S = 0.0;
    double E = 0.0;
    if (!evaluateJobDepths(job, S, E))
        return false;

    const double t = std::max(job.settings->tolerance, 0.005);
    result.startDepth = S;
    result.endDepth = E;
    result.tolerance = t;
    result.pocketEnabled = plan.pocketEnabled;
    result.inlayEnabled = plan.inlayEnabled;
    result.name = job.name;
    // The result keeps its own copy of the pocket settings, with the depths put in as plain
    // numbers. writeMoves() reads this copy, so the pocket is streamed with the values it was
    // calculated for.
    result.pocketSettings = pocket;
    result.pocketSettings.start_depth.setValue(S);
    result.pocketSettings.end_depth.setValue(E);
    result.pocketSettings.tolerance = t;

    // The depth of the bottom below the surface. Without inlay the end depth counts from the
    // surface, with inlay from the start depth: S = 2 and E = 5 give B = 5 and a carving of 3, or
    // B = 7 and a carving of 5. writeMoves() works out its bottom the same way, and the two must
    // agree.
    const double B = plan.inlayEnabled ? E + S : E;
    if (B <= 0.0 || S > B)
        return failEarly("Invalid Max Depth");
    const double a = job.settings->tool.angle();
    // Written as a negation so that a NaN angle is refused along with zero and negative ones.
    if (!(a > 0.0))
        return failEarly("Invalid V-bit angle");
    const double stepdown = plan.cutsPocket ? pocket.stepdown : job.settings->stepdown;
    // The height of 1 only serves to test the stepdown, independently of the depths. A pocket
    // member is judged by the pocket tool's stepdown, the others by the V-bit's.
    if (ToolSettings::levelCount(1.0, stepdown) <= 0)
        return failEarly("Invalid Stepdown");

    plan.tolerance = t;
    plan.angle = a;
    plan.depth = B - S;
    plan.width = plan.depth * std::tan(a * M_PI / 180.0);
    plan.pocketRadius = pocket.tool.diameter() / 2.0;
    // Held to at least 0.01, since successive offsets need a positive step to advance.
    plan.pocketStepover = std::max(pocket.stepover, 0.01);
    plan.stepover = std::max(job.settings->stepover, 0.01);
    // A tenth of the smaller of the two: stepover 0.2 and tolerance 0.01 give 0.001. It is used
    // where the V-bit clears floors.
    plan.fineTolerance = std::min(plan.stepover / 10.0, t / 10.0);
    plan.tile = job.tile;
    return true;
}

// Whether the region inset by d leaves nothing: told by the largest circle inside it when that
// is clearly smaller or larger than d, by the inset itself otherwise. A circle larger by 0.05
// leaves at least its own area, more than the smallest piece an inset keeps.
bool vanishes(const pocket_sort::region& region, double maxClearance, double d, double t)
{
    // With d = 1 and t = 0.005, a circle below 0.98 means gone and one above 1.06 means something
    // is left; only between the two is the inset calculated. A negative clearance means none was
    // measured and goes straight to the inset. The 0.05 matches the area limit: a circle of that
    // radius covers about 0.0079, more than the 0.005 passed below.
    if (maxClearance >= 0.0) {
        if (maxClearance < d - (0.01 + 2.0 * t))
            return true;
        if (maxClearance > d + (0.05 + 2.0 * t))
            return false;
    }
    return inset(region, d, t, 0.005).empty();
}

// Finds each region's centre lines and whether the V leaves it no floor, a floor too narrow for
// the pocket tool, or a wide one. False when killed.
bool classifyRegions(const CarvePlan& plan, const std::vector<pocket_sort::region>& regions,
                     std::vector<RegionWork>& work, vx::progress& root, vx::progress& phase)
{
    if (phase.IsKilled())
        return false;
    cam::CentreLineSettings axisSettings = cam::CarveSettings(plan.angle, plan.depth, plan.tolerance);
    axisSettings.order = false; // all carving paths are ordered together later
    const int count = static_cast<int>(regions.size());
    phase.Reset(count);
    // Each index touches only its own slot of work, so the slots need no lock. The root is asked
    // for a kill before each region, and the regions not reached keep their default kind, which is
    // why the caller must stop on false.
    vx::parallel_for(count, [&](int begin, int end) {
        for (int i = begin; i < end && !root.IsKilled(); ++i) {
            RegionWork& w = work[static_cast<std::size_t>(i)];
            const pocket_sort::region& region = regions[static_cast<std::size_t>(i)];
            // A pocket member gets no centre lines, so its clearance stays negative and the insets
            // alone decide the kind.
            double maxClearance = -1.0;
            if (!plan.cutsPocket)
                w.axis = cam::RegionCentreLines(region, axisSettings, nullptr, &maxClearance);
            if (w.axis.empty())
                maxClearance = -1.0; // no centre line: nothing to judge by
            const double t = plan.tolerance;
            // With inlay, a region without floor passes on to the next test and ends up Narrow, as
            // the larger inset leaves nothing either; cutRegions() then cuts its carving off at
            // the depth. The extra 0.005 keeps a floor of next to no width from counting as one.
            if (vanishes(region, maxClearance, plan.width + 0.005, t) && !plan.inlayEnabled)
                w.kind = RegionKind::NoFloor;
            else if (vanishes(region, maxClearance, plan.pocketRadius + plan.width + 0.005, t))
                w.kind = RegionKind::Narrow;
            else
                w.kind = RegionKind::Wide;
            phase.Step();
        }
    });
    phase.SetComplete();
    return !root.IsKilled();
}

// The floors (cleared by the pocket tool, or by the V-bit where the pocket tool does not fit)
// and the carving paths cut off at the depth where a floor takes over. False when killed.
bool cutRegions(const CarvePlan& plan, const std::vector<pocket_sort::region>& regions,
                std::vector<RegionWork>& work, vx::progress& root, const CarvePhases& phases)
{
    auto countOf = [&](auto test) {
        return static_cast<std::int64_t>(std::count_if(work.begin(), work.end(), test));
    };
    const bool carves = !plan.cutsPocket;
    // These totals have to match the steps taken in the loop below. A pocket member steps for wide
    // regions only, so its other three phases get 0.
    phases.wideFloors->Reset(countOf([](const RegionWork& w) { return w.kind == RegionKind::Wide; }));
    phases.narrowFloors->Reset(
        carves ? countOf([](const RegionWork& w) { return w.kind == RegionKind::Narrow; }) : 0);
    phases.plainCarving->Reset(
        carves ? countOf([](const RegionWork& w) { return w.kind == RegionKind::NoFloor; }) : 0);
    phases.flooredCarving->Reset(
        carves ? countOf([](const RegionWork& w) { return w.kind != RegionKind::NoFloor; }) : 0);
    const double t = plan.tolerance;
    const double W = plan.width;
    const int count = static_cast<int>(regions.size());
    vx::parallel_for(count, [&](int begin, int end) {
        for (int i = begin; i < end && !root.IsKilled(); ++i) {
            RegionWork& w = work[static_cast<std::size_t>(i)];
            const pocket_sort::region& region = regions[static_cast<std::size_t>(i)];
            if (w.kind == RegionKind::Wide) {
                w.floor = inset(region, W, t, 0.0);
                if (plan.pocketEnabled) {
                    // Only this copy is clipped to the tile for clearing. w.floor stays whole,
                    // because it is also the outline, which gatherRegions() simplifies first and
                    // clips afterwards.
                    std::vector<CPolyline2d> clipped = w.floor;
                    plan.tile.ClipRegions(clipped);
                    if (plan.cutsPocket) {
                        w.pocket = clear(clipped, plan.pocketRadius, plan.pocketStepover, t);
                    } else {
                        // The pocket tool's radius goes in as the reach, so the output is what
                        // that tool leaves behind. The V-bit clears each piece starting half a
                        // stepover inside its edge.
                        cam::RestArea rest(clipped);
                        rest.reachRadius = plan.pocketRadius;
                        rest.toolRadius = 0.0;
                        rest.tolerance = t;
                        if (rest.Calculate())
                            for (const std::vector<CPolyline2d>& piece : rest.output)
                                if (!piece.empty())
                                    append(w.rest, clear(piece, plan.stepover / 2.0, plan.stepover,
                                                         plan.fineTolerance));
                    }
                }
                phases.wideFloors->Step();
            } else if (w.kind == RegionKind::Narrow && carves) {
                w.floor = inset(region, W, t, 0.0);
                if (plan.pocketEnabled) {
                    // The floor itself can be clipped here, as it is emptied after the clearing.
                    // With the pocket switched off this block is skipped, and the floor goes on to
                    // gatherRegions() as an outline.
                    plan.tile.ClipRegions(w.floor);
                    w.narrowCuts = clear(w.floor, 0.0, plan.stepover, plan.fineTolerance);
                    w.floor.clear(); // cleared, not outlined
                }
                phases.narrowFloors->Step();
            }
            // A pocket member is done here: it has no centre lines to turn into carving, and no
            // steps were counted for it in the carving phases.
            if (!carves)
                continue;
            // Floors are outlined and cleared: their carving is cut off at the depth.
            if (!w.axis.empty())
                w.carve = cam::ClearancesToDepths(std::move(w.axis), plan.angle, plan.depth,
                                                  w.kind != RegionKind::NoFloor, t);
            (w.kind == RegionKind::NoFloor ? phases.plainCarving : phases.flooredCarving)->Step();
        }
    });
    // Reached after a kill as well, so completed phases say nothing about success; the return
    // value does.
    for (vx::progress* phase : {phases.wideFloors.get(), phases.narrowFloors.get(), phases.plainCarving.get(),
                                phases.flooredCarving.get()})
        phase->SetComplete();
    return !root.IsKilled();
}

// Gathers the regions' cuts in region order, then simplifies and clips them to the tile.
void gatherRegions(const CarvePlan& plan, std::vector<RegionWork>& work, AdvancedVCarveResult& result)
{
    // Wide floors go in first, then narrow ones. The cuts are moved out of their slots, so work
    // cannot be gathered a second time. A pocket member adds no outlines, since those are cut by
    // the V-bit.
    for (RegionWork& w : work) {
        if (w.kind != RegionKind::Wide)
            continue;
        append(result.pocketCuts, std::move(w.pocket));
        append(result.floorRestCuts, std::move(w.rest));
        if (!plan.cutsPocket)
            result.floorOutlines.insert(result.floorOutlines.end(), w.floor.begin(), w.floor.end());
    }
    for (RegionWork& w : work) {
        if (w.kind != RegionKind::Narrow)
            continue;
        append(result.narrowFloorCuts, std::move(w.narrowCuts));
        result.floorOutlines.insert(result.floorOutlines.end(), w.floor.begin(), w.floor.end());
    }
    // The regions without floor, then those with one.
    for (bool floored : {false, true})
        for (RegionWork& w : work)
            if ((w.kind != RegionKind::NoFloor) == floored)
                result.carvePaths.insert(result.carvePaths.end(), w.carve.begin(), w.carve.end());

    constexpr double kSimplify = 0.0125;
    // The clearing contours were made from floors already clipped to the tile, which is why only
    // the outlines and the carving paths are clipped further down.
    simplifyGroups(result.pocketCuts, kSimplify);
    simplifyGroups(result.narrowFloorCuts, kSimplify);
    simplifyGroups(result.floorRestCuts, kSimplify);
    for (CPolyline2d& contour : result.floorOutlines)
        contour.Simplify(kSimplify);
    // The carving paths come simplified already, measured by the depth the V reaches: a plain
    // simplification here would let a move stray deeper than the tolerance.
    plan.tile.ClipRegions(result.floorOutlines);
    plan.tile.ClipPolylines(result.carvePaths);
}

// Orders every list for short travels. False when killed.
bool orderResult(AdvancedVCarveResult& result, vx::progress& root, vx::progress& phase)
{
    if (phase.IsKilled())
        return false;
    // One step for each list ordered below; a further list needs a higher total.
    phase.Reset(5);
    cam::SimpleLinker::OrderRegions(result.pocketCuts);
    phase.Step();
    cam::SimpleLinker::OrderRegions(result.narrowFloorCuts);
    phase.Step();
    cam::SimpleLinker::OrderPoints(result.floorOutlines);
    phase.Step();
    cam::SimpleLinker::OrderRegions(result.floorRestCuts);
    phase.Step();
    cam::SimpleLinker::OrderOpenPaths(result.carvePaths);
    phase.Step();
    return !root.IsKilled();
}

// carving is the carving paths' own preview, which goes between the floors' cuts.
QVector<QPolygonF> previewOfResult(const AdvancedVCarveResult& result, double tolerance,
                                   const QVector<QPolygonF>& carving)
{
    // The order here is the order the polygons are listed in. The V-bit's clearing cuts use a
    // fifth of the tolerance, so 0.1 becomes 0.02 for them.
    QVector<QPolygonF> preview;
    previewOfGroups(result.pocketCuts, tolerance, preview);
    for (const CPolyline2d& contour : result.floorOutlines)
        previewOf(contour, tolerance, preview);
    previewOfGroups(result.narrowFloorCuts, tolerance / 5.0, preview);
    preview += carving;
    previewOfGroups(result.floorRestCuts, tolerance / 5.0, preview);
    return preview;
}

} // namespace

// Toolpaths need a shared owner from the start: clone() of a linked one throws without it, and
// deletion has to go through deleteLater().
std::shared_ptr<IToolpath> AdvancedVCarveToolpath::create(ToolpathDocument* document, const QString& uuid)
{
    return deferredOwner<IToolpath>(new AdvancedVCarveToolpath(document, uuid));
}

AdvancedVCarveToolpath::AdvancedVCarveToolpath(ToolpathDocument* document, const QString& uuid)
    : LinkedToolpath(document, uuid, 1)
{
    setName(QString("VCarve %1").arg(++g_counter));
    setEnabled(true);
    // Comes last, when the fields are built: from here on getLinked() of another toolpath can
    // reach this one.
    enter(this);
}

// Copies the other's settings and its role in a pair, but under the link given here, which is
// empty for an unlinked copy. The legacy flag is not carried over.
AdvancedVCarveToolpath::AdvancedVCarveToolpath(const AdvancedVCarveToolpath& other, const QString& uuid,
                                               const std::string& linkUuid)
    : LinkedToolpath(other, uuid, 1)
{
    const Fields source = other.fields();
    m_fields.pocket = source.pocket;
    m_fields.pocketEnabled = source.pocketEnabled;
    m_fields.inlayEnabled = source.inlayEnabled;
    m_fields.pocketFirst = source.pocketFirst;
    m_fields.linkType = source.linkType;
    m_fields.linkUuid = linkUuid;
    enter(this);
}

// Leaves the list before the members are destroyed. getLinked() reads other toolpaths' fields
// while it holds the list's mutex, so this waits for a running search to end before m_fieldsMutex
// goes.
AdvancedVCarveToolpath::~AdvancedVCarveToolpath()
{
    LiveList& list = liveList();
    std::lock_guard<std::mutex> lock(list.mutex);
    list.items.erase(std::remove(list.items.begin(), list.items.end(), this), list.items.end());
}

// A copy taken under the lock: the values belong together, and the caller holds no lock while
// using them.
AdvancedVCarveToolpath::Fields AdvancedVCarveToolpath::fields() const
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    return m_fields;
}

// An unlinked toolpath gives one copy with the uuid passed in. A linked one gives copies of both
// members, each with a new uuid and both under a new link, so that they pair with each other and
// not with the originals. They are listed in the order set by pocketFirst.
QVector<IToolpath::Ptr> AdvancedVCarveToolpath::clone(const QString& uuid) const
{
    const Fields own = fields();
    if (own.linkType == Unlinked)
        return {deferredOwner<IToolpath>(new AdvancedVCarveToolpath(*this, uuid, std::string()))};

    // Throws std::bad_weak_ptr when this toolpath is not shared-owned.
    std::shared_ptr<const IToolpath> self = shared_from_this();
    AdvancedVCarveToolpath* partner = getLinked();
    // A pair is copied whole or not at all: without a partner the list is empty.
    if (own.linkUuid.empty() || !partner)
        return {};
    std::shared_ptr<IToolpath> partnerOwner = partner->sharedSelf();
    const std::string link = newUuidString().toStdString();
    // Either member can be the one cloned, so the roles are sorted out first.
    const AdvancedVCarveToolpath* vcarve = own.linkType == PocketMember ? partner : this;
    const AdvancedVCarveToolpath* pocket = own.linkType == PocketMember ? this : partner;
    auto vcarveCopy = deferredOwner<IToolpath>(new AdvancedVCarveToolpath(*vcarve, newUuidString(), link));
    auto pocketCopy = deferredOwner<IToolpath>(new AdvancedVCarveToolpath(*pocket, newUuidString(), link));
    if (own.pocketFirst)
        return {pocketCopy, vcarveCopy};
    return {vcarveCopy, pocketCopy};
}

ToolSettings AdvancedVCarveToolpath::pocketToolSettings() const
{
    return fields().pocket;
}

void AdvancedVCarveToolpath::setPocketToolSettings(const ToolSettings& settings)
{
    {
        // The lock ends with this block, because slots of the change signal may call fields() and
        // a std::mutex cannot be locked twice by one thread. Equal settings return early, so an
        // edit that changes nothing keeps the calculated cuts.
        std::lock_guard<std::mutex> lock(m_fieldsMutex);
        if (m_fields.pocket == settings)
            return;
        m_fields.pocket = settings;
    }
    emitChanged();
    invalidate();
}

// The steps of setPocketToolSettings() for any single field, picked by member pointer. invalidates
// is false for a field the cuts do not depend on.
template <class T> void AdvancedVCarveToolpath::storeFlag(T Fields::*field, const T& value, bool invalidates)
{
    {
        std::lock_guard<std::mutex> lock(m_fieldsMutex);
        if (m_fields.*field == value)
            return;
        m_fields.*field = value;
    }
    emitChanged();
    if (invalidates)
        invalidate();
}

bool AdvancedVCarveToolpath::pocketEnabled() const
{
    return fields().pocketEnabled;
}

void AdvancedVCarveToolpath::setPocketEnabled(bool value)
{
    storeFlag(&Fields::pocketEnabled, value, true);
}

bool AdvancedVCarveToolpath::inlayEnabled() const
{
    return fields().inlayEnabled;
}

void AdvancedVCarveToolpath::setInlayEnabled(bool value)
{
    storeFlag(&Fields::inlayEnabled, value, true);
}

bool AdvancedVCarveToolpath::pocketFirst() const
{
    return fields().pocketFirst;
}

// Only the order of the pair's output changes: the cuts stay valid.
void AdvancedVCarveToolpath::setPocketFirst(bool value)
{
    // writeMoves() asks for this flag when it streams and does not take it from the result.
    storeFlag(&Fields::pocketFirst, value, false);
}

std::string AdvancedVCarveToolpath::linkUuid() const
{
    return fields().linkUuid;
}

int AdvancedVCarveToolpath::linkType() const
{
    return fields().linkType;
}

bool AdvancedVCarveToolpath::legacyLink() const
{
    return fields().legacyLink;
}

// Sends no signal and drops no result. Whoever links two toolpaths has to give both the same uuid
// and each its own role, as ensureLinked() does.
void AdvancedVCarveToolpath::setLink(const std::string& uuid, int type)
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    m_fields.linkUuid = uuid;
    m_fields.linkType = type;
}

// The partner is the one other live toolpath with the same link uuid. None gives null, and so do
// two or more, because the right one could not be told. This toolpath's own uuid is read before
// the list is locked, the others' while it is locked: list first, fields second.
AdvancedVCarveToolpath* AdvancedVCarveToolpath::getLinked() const
{
    const std::string link = linkUuid();
    if (link.empty())
        return nullptr;
    LiveList& list = liveList();
    std::lock_guard<std::mutex> lock(list.mutex);
    AdvancedVCarveToolpath* found = nullptr;
    int count = 0;
    for (AdvancedVCarveToolpath* other : list.items) {
        if (other == this || other->linkUuid() != link)
            continue;
        found = other;
        ++count;
    }
    return count == 1 ? found : nullptr;
}

// Returns the partner, or makes one and turns this toolpath into the V-carve member. The new
// partner is not put into any group here, and the returned pointer is its only owner: if the
// caller drops it, the link leads nowhere and the next call makes another.
std::shared_ptr<IToolpath> AdvancedVCarveToolpath::ensureLinked()
{
    if (AdvancedVCarveToolpath* partner = getLinked())
        return partner->sharedSelf();
    // Deferred deletion like every other creator: the last owner may be a worker thread, and a Qt
    // object with a timer must not be deleted there.
    auto pocket = deferredOwner(new AdvancedVCarveToolpath(document(), newUuidString()));
    // Has to come before the links are set only in the sense that it leaves them alone: it copies
    // settings, name and selection, but neither link uuid nor role.
    pocket->copyLinkSettings(*this);
    const std::string link = newUuidString().toStdString();
    setLink(link, VCarveMember);
    pocket->setLink(link, PocketMember);
    // The partner does nothing but clear the pocket, so it starts out enabled only if the pocket
    // is.
    pocket->setEnabled(pocketEnabled());
    return pocket;
}

bool AdvancedVCarveToolpath::copyLinkSettings(const AdvancedVCarveToolpath& source)
{
    // A snapshot of the source comes first, so only one toolpath's mutex is held at a time and two
    // toolpaths copying from each other cannot deadlock.
    const Fields from = source.fields();
    {
        std::lock_guard<std::mutex> lock(m_fieldsMutex);
        m_fields.pocket = from.pocket;
        m_fields.pocketEnabled = from.pocketEnabled;
        m_fields.inlayEnabled = from.inlayEnabled;
        m_fields.pocketFirst = from.pocketFirst;
    }
    setName(source.name());
    copySelectionFrom(source);
    setToolSettings(source.settings());
    return true;
}

// A pocket member shows the pocket tool as its own. The base settings keep the V-bit, whose angle
// the calculation still needs to find the floor.
qvTool AdvancedVCarveToolpath::tool() const
{
    if (linkType() == PocketMember)
        return pocketToolSettings().tool;
    return LinkedToolpath::tool();
}

std::vector<qvTool> AdvancedVCarveToolpath::tools() const
{
    std::vector<qvTool> list{tool()};
    const Fields own = fields();
    if (own.pocketEnabled)
        list.push_back(own.pocket.tool);
    return list;
}

QString AdvancedVCarveToolpath::displayName() const
{
    switch (linkType()) {
    case VCarveMember:
        return "[VEE] " + name();
    case PocketMember:
        return "[POCKET] " + name();
    default:
        return name();
    }
}

// The lists live in the published result, which the base drops on invalidation and on failure.
void AdvancedVCarveToolpath::clearResults()
{
    clearError();
}

// Null while no result is published. The shared pointer keeps a result readable for its holder
// even after the base has dropped it.
std::shared_ptr<const AdvancedVCarveResult> AdvancedVCarveToolpath::results() const
{
    return std::dynamic_pointer_cast<const AdvancedVCarveResult>(publishedResult());
}

// Runs the phases in a fixed order: plan, regions, classify, cut, gather, order, publish. Each
// relies on what the one before left in plan, work or result, and a false return ends the
// calculation with nothing published.
void AdvancedVCarveToolpath::doCalculate(CalculationJob& job)
{
    vx::LogInfo(typeKey() + "::doCalculate() : START --" + job.name.toStdString() + "--");
    // One snapshot serves the whole calculation, so an edit made meanwhile cannot mix old and new
    // values in it.
    const Fields own = fields();
    if (own.linkType == PocketMember && !own.pocketEnabled) {
        // Nothing to cut, which is a finished calculation, not one stuck at its start.
        job.progress->SetComplete();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    vx::progress& progress = *job.progress;

    CarvePlan plan;
    plan.cutsPocket = own.linkType == PocketMember;
    plan.pocketEnabled = own.pocketEnabled;
    plan.inlayEnabled = own.inlayEnabled;
    auto result = std::make_shared<AdvancedVCarveResult>();
    if (!planCarve(job, own.pocket, plan, *result))
        return;

    // Made only once the plan is accepted; planCarve() completes the bare root itself when it
    // refuses the settings.
    CarvePhases phases(progress);
    const std::vector<pocket_sort::region> regions =
        pocket_sort::BuildRegions(plan.closed, 0, phases.regions, plan.tolerance);
    // Closed outlines that form no region end as a finished calculation without a result, not as
    // an error.
    if (regions.empty()) {
        progress.SetComplete();
        return;
    }
    // A cancel moves the base's generation on, so nothing more is needed than to stop.
    if (progress.IsKilled())
        return;

    // Sized before the workers start, because they write their slots by index and the vector must
    // not grow under them.
    std::vector<RegionWork> work(regions.size());
    if (!classifyRegions(plan, regions, work, progress, *phases.classify))
        return;
    if (!cutRegions(plan, regions, work, progress, phases))
        return;
    gatherRegions(plan, work, *result);
    if (progress.IsKilled())
        return;
    if (!orderResult(*result, progress, *phases.ordering))
        return;

    // The base streams the moves into the time estimate while it publishes.
    const double p = job.previewTolerance;
    // False means the result was not taken, so the progress is not completed here and no duration
    // is logged.
    if (!setResult(job, result, previewOfResult(*result, p, makePreview(result->carvePaths, p))))
        return;
    progress.SetComplete();
    vx::LogInfo(typeKey() + "::doCalculate() : " + std::to_string(clock.elapsed()) + " milliseconds for --" +
                job.name.toStdString() + "--");
}

bool AdvancedVCarveToolpath::output(const Point& origin, COutput* out, std::shared_ptr<vx::progress> progress,
                                    bool force, double retractHeight)
{
    // A disabled toolpath counts as written without moves and returns true, so the caller does not
    // see a failure. force writes it all the same.
    if (!isEnabled() && !force) {
        if (progress)
            completeWithoutMoves(*progress);
        return true;
    }
    return LinkedToolpath::output(origin, out, std::move(progress), force, retractHeight);
}

bool AdvancedVCarveToolpath::writeMoves(const ToolpathResult& base, const ToolSettings& settings,
                                        const Point& origin, COutput* out,
                                        const std::shared_ptr<vx::progress>& progress, double retractHeight)
{
    // The cast relies on doCalculate() publishing no other result type.
    const auto& result = static_cast<const AdvancedVCarveResult&>(base);
    const double S = result.startDepth;
    const double E = result.endDepth;
    // The floors' range of depths. S = 2 and E = 5 cut them from 2 to 5, or with inlay from 0 to
    // 7. The carving gets S in both cases, since its depths count from the start depth.
    const double top = result.inlayEnabled ? 0.0 : S;
    const double bottom = result.inlayEnabled ? E + S : E;
    MoveWriter writer(out, origin, retractHeight);
    const QString& title = result.name;

    auto pocketSection = [&](const std::shared_ptr<vx::progress>& node) {
        if (result.pocketCuts.empty() || !result.pocketEnabled) {
            node->SetComplete();
            return;
        }
        const ToolSettings& pocket = result.pocketSettings;
        out->Comment((title + " - Pocket").toStdString());
        out->SetTool(pocketTool(pocket.tool, pocket.speeds.rpm));
        out->SetSpindleSpeed(1);
        out->SetPlungeRate(pocket.speeds.plungerate);
        out->SetFeedrate(pocket.speeds.feedrate);
        writer.groups(result.pocketCuts, top, bottom, pocket.stepdown, pocket.speeds.plungerate,
                      pocket.speeds.feedrate, node);
    };
    auto vbitSection = [&](const std::shared_ptr<vx::progress>& node) {
        // Only a pocket member's calculation fills pocketCuts, and only the others fill these four
        // lists, so one of the two sections has nothing to write and just completes its node.
        if (result.floorOutlines.empty() && result.narrowFloorCuts.empty() && result.floorRestCuts.empty() &&
            result.carvePaths.empty()) {
            node->SetComplete();
            return;
        }
        out->Comment((title + " - Vee").toStdString());
        // The sink sees the V-bit as a tiny tip on a cone as wide as the record's diameter.
        out->SetTool(CTool::FromToolParams(settings.tool.toCutter(), settings.speeds.rpm));
        out->SetSpindleSpeed(1);
        const double plunge = settings.speeds.plungerate;
        const double feed = settings.speeds.feedrate;
        out->SetPlungeRate(plunge);
        out->SetFeedrate(feed);
        std::vector<std::shared_ptr<vx::progress>> child;
        // The children are picked by number further down, and the numbers are not the writing
        // order: outlines use 1, narrow floors 2, the rest cuts 0 and the carving 3.
        for (int i = 0; i < 4; ++i)
            child.push_back(node->AddChild());
        writer.levels(result.floorOutlines, top, bottom, settings.stepdown, plunge, feed, child[1]);
        writer.groups(result.narrowFloorCuts, top, bottom, settings.stepdown, plunge, feed, child[2]);
        // The rest cuts are shallow corners of the floor: one pass at the bottom.
        writer.groups(result.floorRestCuts, top, bottom, bottom, plunge, feed, child[0]);
        writer.carving(result.carvePaths, S, settings.stepdown, plunge, feed, child[3]);
        node->SetComplete();
    };

    // Both nodes are added before either section runs, so that the first section cannot fill the
    // whole progress by itself.
    auto first = progress->AddChild();
    auto second = progress->AddChild();
    const bool pocketFirst = this->pocketFirst();
    if (pocketFirst)
        pocketSection(first);
    else
        vbitSection(first);
    // A kill in the first section must not be followed by a tool change and moves of the second.
    if (progress->IsKilled())
        return false;
    if (pocketFirst)
        vbitSection(second);
    else
        pocketSection(second);
    progress->SetComplete();
    return true;
}

// The keys must match those in readExtraParameters(). link_uuid is written even when empty,
// because its presence tells the reader that the file is not of the older form.
void AdvancedVCarveToolpath::writeExtraParameters(QJsonObject& object)
{
    const Fields own = fields();
    object.insert("speeds_pocket", jsonFromFeeds(own.pocket.speeds));
    object.insert("tool_pocket", toolToJson(own.pocket.tool));
    object.insert("stepover_pocket", own.pocket.stepover);
    object.insert("stepdown_pocket", own.pocket.stepdown);
    object.insert("stock_to_leave_pocket", own.pocket.stock_to_leave);
    object.insert("pocket_enabled", own.pocketEnabled);
    object.insert("inlay_enabled", own.inlayEnabled);
    object.insert("pocket_first", own.pocketFirst);
    object.insert("link_uuid", QString::fromStdString(own.linkUuid));
    object.insert("link_type", own.linkType);
}

// Missing keys fall back to defaults: 1.0 for the pocket's numbers, false for pocket and inlay,
// true for pocketFirst. The lock is held throughout and no signal is sent from here.
bool AdvancedVCarveToolpath::readExtraParameters(const QJsonObject& object, int)
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    Fields& f = m_fields;
    f.pocket.speeds = feedsFromJson(object.value("speeds_pocket").toObject());
    f.pocket.tool = toolFromJson(object.value("tool_pocket").toObject());
    f.pocket.stepover = object.value("stepover_pocket").toDouble(1.0);
    f.pocket.stepdown = object.value("stepdown_pocket").toDouble(1.0);
    f.pocket.stock_to_leave = object.value("stock_to_leave_pocket").toDouble(1.0);
    f.pocketEnabled = object.value("pocket_enabled").toBool(false);
    // Files with an inlay gap come from an older inlay mode this kind does not reproduce.
    f.inlayEnabled = object.contains("inlay_gap") ? false : object.value("inlay_enabled").toBool(false);
    f.pocketFirst = object.value("pocket_first").toBool(true);
    if (object.contains("link_uuid")) {
        f.linkUuid = object.value("link_uuid").toString().toStdString();
        f.linkType = object.value("link_type").toInt(0);
        f.legacyLink = false;
    } else {
        // Older files kept the pocket inside the V-carve; the loader makes the partner.
        f.linkUuid.clear();
        // An older file with its pocket enabled becomes a V-carve member with an empty link.
        // getLinked() finds no partner for it, so ensureLinked() will make one.
        f.linkType = f.pocketEnabled ? VCarveMember : Unlinked;
        f.legacyLink = true;
    }
    return true;
}

// Both members of a pair have to go through the same map: with different new links they would no
// longer find each other. An unlinked toolpath has nothing to map.
void AdvancedVCarveToolpath::remapLinkedIds(IdMap& map)
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    if (!m_fields.linkUuid.empty())
        m_fields.linkUuid = mapToNewUuidStd(map, m_fields.linkUuid);
}

// Captures the present state and returns an action that puts it back. The link uuid and role are
// left out, so restoring settings never breaks or revives a pair.
std::function<bool(ToolpathDocument*)> AdvancedVCarveToolpath::restoreStateAction()
{
    // Held weakly, so that a stored action does not keep a removed toolpath alive; once it is gone
    // the action returns false and does nothing.
    std::weak_ptr<IToolpath> weak = sharedSelf();
    auto saved = std::make_shared<const Fields>(fields());
    const QString savedName = name();
    auto savedSettings = std::make_shared<const ToolSettings>(settings());
    const ToolpathSelection savedSelection = selection();
    return [weak, saved, savedName, savedSettings, savedSelection](ToolpathDocument*) {
        auto toolpath = std::dynamic_pointer_cast<AdvancedVCarveToolpath>(weak.lock());
        if (!toolpath)
            return false;
        {
            // Locked for the fields alone: setName() and restoreState() run after the block, as in
            // copyLinkSettings().
            std::lock_guard<std::mutex> lock(toolpath->m_fieldsMutex);
            toolpath->m_fields.pocket = saved->pocket;
            toolpath->m_fields.pocketEnabled = saved->pocketEnabled;
            toolpath->m_fields.inlayEnabled = saved->inlayEnabled;
            toolpath->m_fields.pocketFirst = saved->pocketFirst;
        }
        toolpath->setName(savedName);
        toolpath->restoreState(savedSelection, *savedSettings);
        return true;
    };
}

/*
 * Turns drawn closed and open contours into tool paths along or beside them and emits these as
 * stepped passes that rise over tabs. Calculate offsets the input into groups, orders them and
 * flattens them into results; Output works on copies of results, so it can run repeatedly after
 * one Calculate. The setters here that change a value, and the tab edits, drop both lists, after
 * which Output emits nothing until Calculate runs again. Tabs enter only in Output: ApplyTabs uses
 * z as a mere flag, which EmitPasses then replaces with real depths. tabMutex guards the tab list
 * alone.
 */
#include "operations/ContourOp.h"

#include "base/str.h"
#include "base/threads/progress.h"
#include "machining/Output.h"
#include "operations/OpenContourOffset.h"
#include "operations/RampEntry.h"
#include "operations/SimpleLinker.h"
#include "operations/pocket/pocketsort2.h"
#include "poly/ClipperAdapter.h"

#include <algorithm>
#include <cmath>

namespace {

namespace clip = vx::clip;

// The frame that turns the plane into regions: everything a user draws lies well inside it.
constexpr std::int64_t kFrame = 20000000;
// An offset path starting this far out is the frame's own offset.
constexpr std::int64_t kFrameOffsetX = 10000000;
// Smallest offset in integer units, so that a hair-thin cutter still separates the two sides.
constexpr double kMinOffsetUnits = 5.0;
// Floor for open paths, in the drawing's own units rather than the integer units above. It keeps
// the distance positive even when a negative stock allowance outweighs the tool radius, so its
// sign can still choose the side.
constexpr double kMinOpenOffset = 0.005;
// Rapid approach stops this far above the level before the plunge.
constexpr double kApproach = 0.25;

// A read-back ring: millimetres, closed by repeating its first point when it has enough points.
CPolyline RingFromPath(const clip::Path& path, std::size_t minimumToClose)
{
    // The path read back does not repeat its first point; a ring with fewer points than
    // minimumToClose is left that way.
    CPolyline ring = clip::ToPolyline(path);
    if (ring.Size() >= minimumToClose)
        ring.AddPoint(ring.Front());
    return ring;
}

// The vertex nearest to the lower-left corner of the path's box.
std::size_t LowerLeftVertex(const CPolyline& path)
{
    const vx::Bounds box = path.GetBounds();
    const Point corner = box.GetMin();
    // An empty path also yields 0, so callers must not index with the result unchecked. Among
    // equally near vertices the first one wins.
    std::size_t best = 0;
    double bestDistance = -1.0;
    for (std::size_t i = 0; i < path.Size(); ++i) {
        const double d = path[i].DistanceSquared2D(corner);
        if (bestDistance < 0.0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// A stretch of path to be raised for a tab, its ends given as fractions of the XY length from 0 to
// 1 with lo not above hi when created. For a wrapping zone the part between lo and hi is the one
// left uncovered.
struct TabZone
{
    double lo;
    double hi;
    bool wraps; // covers [0, lo] and [hi, 1] across the start of a closed path
    // Cleared when another zone has absorbed this one; the entry stays in the vector so that
    // indices and references remain valid during merging.
    bool alive = true;
};

// Both ends count, so zones that merely touch are merged too.
bool Within(double v, double a, double b)
{
    return a <= v && v <= b;
}

// Merges overlapping zones until nothing changes. Returns false when a wrapping zone grew to
// cover the whole closed path.
bool MergeZones(std::vector<TabZone>& zones)
{
    bool merged = true;
    // A zone that has grown may now reach one it missed earlier, hence the repeated sweeps. Every
    // merge retires one zone, so the loop ends.
    while (merged) {
        merged = false;
        for (std::size_t i = 0; i < zones.size(); ++i) {
            for (std::size_t j = 0; j < zones.size(); ++j) {
                TabZone& a = zones[i];
                TabZone& b = zones[j];
                // A plain a with a wrapping b matches none of the branches below; that pair is
                // handled when i and j have swapped roles.
                if (i == j || !a.alive || !b.alive)
                    continue;
                if (!a.wraps && !b.wraps) {
                    // All four ends are tested because one zone may lie wholly inside the other.
                    // For example 0.2..0.3 and 0.25..0.4 become 0.2..0.4.
                    if (Within(b.lo, a.lo, a.hi) || Within(b.hi, a.lo, a.hi) || Within(a.lo, b.lo, b.hi) ||
                        Within(a.hi, b.lo, b.hi)) {
                        a.lo = std::min(a.lo, b.lo);
                        a.hi = std::max(a.hi, b.hi);
                        b.alive = false;
                        merged = true;
                    }
                } else if (a.wraps && b.wraps) {
                    a.lo = std::max(a.lo, b.lo);
                    a.hi = std::min(a.hi, b.hi);
                    b.alive = false;
                    merged = true;
                } else if (a.wraps) {
                    // The plain zone shrinks the uncovered gap from whichever side it overlaps.
                    // With a gap of 0.1..0.9, a zone 0.05..0.2 moves lo to 0.2.
                    const bool hitsLo = Within(a.lo, b.lo, b.hi);
                    const bool hitsHi = Within(a.hi, b.lo, b.hi);
                    // A stretch wholly inside the wrapping zone's cover adds nothing; left alone it
                    // would put lowered copies inside the raised stretch.
                    const bool inside = b.hi <= a.lo || b.lo >= a.hi;
                    if (!hitsLo && !hitsHi && !inside)
                        continue;
                    if (hitsLo)
                        a.lo = std::max(a.lo, b.hi);
                    if (hitsHi)
                        a.hi = std::min(a.hi, b.lo);
                    b.alive = false;
                    merged = true;
                    // The gap has closed: a zone 0.05..0.95 against a gap of 0.1..0.9 gives lo
                    // 0.95 and hi 0.05, so nothing is left at full depth.
                    if (a.lo > a.hi)
                        return false;
                }
            }
        }
    }
    return true;
}

} // namespace

// Both lists go together because results is the flattened form of groups. Output tests groups
// first, so outdated paths are not emitted after a change.
void ContourOp::ClearResults()
{
    results.clear();
    groups.clear();
}

// Storing an equal value keeps the calculated paths. The comparison must come before the
// assignment, or no change would be noticed.
template <class T> void ContourOp::StoreClearing(T& member, T value)
{
    if (value != member)
        ClearResults();
    member = value;
}

void ContourOp::SetStockToLeave(double value)
{
    StoreClearing(stockToLeave, value);
}

void ContourOp::SetClimb(bool value)
{
    StoreClearing(climb, value);
}

void ContourOp::SetTabWidth(double value)
{
    StoreClearing(tabWidth, value);
}

void ContourOp::SetTabHeight(double value)
{
    StoreClearing(tabHeight, value);
}

// Leaves tabs, groups and results alone; Output checks for missing input itself and then emits no
// moves.
void ContourOp::ClearInput()
{
    closedPaths.clear();
    openPaths.clear();
}

// The lock covers just the tab list and is released before the results are dropped.
void ContourOp::ClearTabs()
{
    {
        std::lock_guard<std::mutex> lock(tabMutex);
        tabs.clear();
    }
    ClearResults();
}

void ContourOp::AddTab(const Point2d& position)
{
    {
        std::lock_guard<std::mutex> lock(tabMutex);
        tabs.push_back(position);
    }
    ClearResults();
}

// An index out of range removes nothing, yet the results are still cleared.
void ContourOp::RemoveTab(int index)
{
    {
        std::lock_guard<std::mutex> lock(tabMutex);
        if (index >= 0 && static_cast<std::size_t>(index) < tabs.size())
            tabs.erase(tabs.begin() + index);
    }
    ClearResults();
}

std::size_t ContourOp::TabCount()
{
    std::lock_guard<std::mutex> lock(tabMutex);
    return tabs.size();
}

// Returns a copy, and a default point for a bad index, since the list may have shrunk after the
// caller asked for TabCount.
Point2d ContourOp::GetTab(int index)
{
    std::lock_guard<std::mutex> lock(tabMutex);
    if (index < 0 || static_cast<std::size_t>(index) >= tabs.size())
        return {};
    return tabs[static_cast<std::size_t>(index)];
}

// Returns true even when cancelled during the region step; results then stays empty, as it is
// filled only at the end.
bool ContourOp::Calculate(std::shared_ptr<vx::progress> progress)
{
    ClearResults();
    if (!progress)
        progress = std::make_shared<vx::progress>();
    // Without an offset the tool centre follows the drawn lines themselves: neither radius, stock
    // allowance nor climb direction plays a part, and everything forms one group.
    if (offsetDir == 0) {
        std::vector<CPolyline> paths;
        for (const CPolyline2d& p : closedPaths)
            paths.emplace_back(p);
        for (const CPolyline2d& p : openPaths)
            paths.emplace_back(p);
        tileRect.ClipPolylines(paths);
        cam::SimpleLinker::OrderOpenPaths(paths);
        groups.push_back(paths);
        results = paths;
        progress->SetComplete();
        return true;
    }
    OffsetRegions(closedPaths, progress);
    if (progress->IsKilled())
        return true;
    OffsetOpenPaths();
    for (std::vector<CPolyline>& group : groups)
        tileRect.ClipPolylines(group);
    // Ordering works on whole groups, so it has to precede the flattening that fixes the cutting
    // sequence in results.
    cam::SimpleLinker::OrderClosedPaths(groups);
    for (const std::vector<CPolyline>& group : groups)
        results.insert(results.end(), group.begin(), group.end());
    return true;
}

void ContourOp::OffsetRegions(const std::vector<CPolyline2d>& closed,
                              const std::shared_ptr<vx::progress>& progress)
{
    std::vector<CPolyline> shapes;
    shapes.reserve(closed.size());
    for (const CPolyline2d& p : closed)
        shapes.emplace_back(p);
    progress->SetChildCount(3);
    MergeOverlapping(shapes, progress->GetChild(0));
    if (progress->IsKilled())
        return;

    const auto counting = progress->GetChild(1);
    counting->Reset(static_cast<std::int64_t>(shapes.size()));
    clip::Paths subjects;
    subjects.reserve(shapes.size());
    for (const CPolyline& shape : shapes) {
        subjects.push_back(clip::ToPath(shape));
        counting->Step();
    }
    const clip::Path frame{
        {-kFrame, -kFrame, 0}, {kFrame, -kFrame, 0}, {kFrame, kFrame, 0}, {-kFrame, kFrame, 0}};
    // Inside the frame the shapes become holes, so the space around them is a bounded region like
    // any other and inside and outside offsets share one routine.
    const clip::FlaggedPaths tree = clip::BooleanTree(clip::ClipType::Xor, subjects, {frame});
    progress->GetChild(2)->SetComplete();
    if (progress->IsKilled())
        return;

    // Turns the parent links into child lists, so that each ring finds the rings directly inside
    // it. A negative parent marks a top-level ring.
    std::vector<std::vector<int>> children(tree.paths.size());
    for (std::size_t k = 0; k < tree.paths.size(); ++k)
        if (tree.parents[k] >= 0)
            children[static_cast<std::size_t>(tree.parents[k])].push_back(static_cast<int>(k));

    const double simplify = tolerance / 3.0;
    // Each used ring and its direct children bound one region. Take frame F with hole A, and outer
    // ring B inside A: direction -1 uses A with B as its hole; direction 1 uses F with hole A, and
    // B alone; any other nonzero direction uses all three.
    for (std::size_t k = 0; k < tree.paths.size(); ++k) {
        const bool hole = tree.holes[k];
        // Material lies inside holes of the frame's tree, free space inside its outer paths.
        const bool used = offsetDir == -1 ? hole : offsetDir == 1 ? !hole : true;
        if (!used)
            continue;
        CPolyline outer = RingFromPath(tree.paths[k], 3);
        outer.Simplify(simplify);
        std::vector<CPolyline> holes;
        for (int c : children[k]) {
            CPolyline ring = RingFromPath(tree.paths[static_cast<std::size_t>(c)], 3);
            ring.Simplify(simplify);
            holes.push_back(std::move(ring));
        }
        std::vector<CPolyline> group = OffsetRegion(outer, holes);
        // A region too narrow for the tool shrinks to nothing and adds no group.
        if (!group.empty())
            groups.push_back(std::move(group));
    }
}

// Shrinks the region by tool radius plus stock, so the outer ring moves inward and the holes grow.
// What remains is where the tool centre may be, and its rings are the contours to cut.
std::vector<CPolyline> ContourOp::OffsetRegion(const CPolyline& outer,
                                               const std::vector<CPolyline>& holes) const
{
    const double distance =
        std::max(kMinOffsetUnits, (tool.diameter / 2.0 + stockToLeave) * clip::kUnitsPerMm);
    clip::Paths paths;
    paths.push_back(clip::ToContour(outer, false));
    for (const CPolyline& h : holes)
        paths.push_back(clip::ToContour(h, true));
    clip::OffsetOptions options;
    options.join = clip::JoinType::Round;
    options.end = clip::EndType::ClosedPolygon;
    options.miterLimit = 2.0;
    options.arcTolerance = tolerance / 6.0;
    const clip::Paths offset = clip::Offset(paths, -distance, options);

    const double simplify = tolerance / 3.0;
    std::vector<CPolyline> outerList;
    std::vector<CPolyline> holeList;
    for (const clip::Path& path : offset) {
        // The frame helps only to form regions and must not be cut. Its offset has corners near
        // the frame's own X, far beyond this limit, so testing the first vertex is enough.
        if (path.empty() || std::llabs(path.front().X) >= kFrameOffsetX)
            continue;
        CPolyline ring = clip::ToPolyline(path);
        // Starts the ring at a predictable place instead of wherever the offset began. The start
        // is moved before closing, while no point is repeated.
        ring.SetStart(LowerLeftVertex(ring));
        ring.Close();
        ring.Simplify(simplify);
        ring.Close();
        // Outer rings have their material outside and hole rings inside. Climb therefore runs
        // outer rings counter-clockwise and hole rings clockwise, which keeps material on the
        // right in both cases; conventional cutting reverses both.
        if (clip::Orientation(path)) {
            if (climb)
                ring.MakeCCW();
            else
                ring.MakeCW();
            outerList.push_back(std::move(ring));
        } else {
            if (climb)
                ring.MakeCW();
            else
                ring.MakeCCW();
            holeList.push_back(std::move(ring));
        }
    }
    // The two kinds are ordered separately so that hole rings precede outer rings in the returned
    // group.
    cam::SimpleLinker::OrderOpenPaths(holeList);
    cam::SimpleLinker::OrderOpenPaths(outerList);
    std::vector<CPolyline> group;
    for (std::vector<CPolyline>* list : {&holeList, &outerList}) {
        for (CPolyline& ring : *list) {
            if (ring.Size() > 1)
                ring.Simplify(simplify);
            group.push_back(std::move(ring));
        }
    }
    return group;
}

// Open paths enclose no region, so the sign of the distance selects the side. Each source path
// gets a group of its own, and climb is obtained by reversing the result.
void ContourOp::OffsetOpenPaths()
{
    double distance = std::max(kMinOpenOffset, tool.diameter / 2.0 + stockToLeave);
    if (offsetDir == -1)
        distance = -distance;
    for (const CPolyline2d& source : openPaths) {
        CPolyline2d path = source;
        path.Simplify(tolerance / 3.0);
        OpenContourOffset offset(tolerance);
        offset.AddPolyline(path);
        offset.Calculate(distance);
        std::vector<CPolyline> group = offset.GetResults();
        if (climb)
            for (CPolyline& p : group)
                p.Reverse();
        groups.push_back(std::move(group));
    }
}

// Marks the stretches near tabs with kTabMark in z and leaves the rest at 0. It expects a path
// whose z is already 0 throughout; span is the length raised per tab, reach the farthest a tab may
// lie from the path.
void ContourOp::ApplyTabs(CPolyline& path, const std::vector<Point2d>& tabList, double span,
                          double reach) const
{
    // The negated test also rejects a NaN length, and it protects the divisions by length below.
    const double length = path.Length2D();
    if (!(length > 0.0))
        return;
    const bool closed = path.IsClosed();
    std::vector<TabZone> zones;
    for (const Point2d& tab : tabList) {
        Point nearest;
        double d = 0.0;
        const double f = path.NearestPoint2D(Point(tab.x, tab.y, 0.0), nearest, d);
        // A tab farther away than reach belongs to some other contour; a negative fraction means
        // no nearest point was found.
        if (f < 0.0 || d > reach || tabWidth >= length)
            continue;
        double s = f - span / (2.0 * length);
        double e = f + span / (2.0 * length);
        if (!closed) {
            s = std::clamp(s, 0.0, 1.0);
            e = std::clamp(e, 0.0, 1.0);
        } else {
            // An end beyond the start of the loop re-enters from the other side. With length 100,
            // span 10 and f 0.02, the ends -0.03 and 0.07 become 0.97 and 0.07; s above e then
            // marks the zone as wrapping, with lo 0.07 and hi 0.97.
            if (s < 0.0)
                s += 1.0;
            if (e > 1.0)
                e -= 1.0;
            if (s < 0.0 || e > 1.0)
                continue;
        }
        if (std::fabs(s - e) < tolerance / length)
            continue;
        zones.push_back({std::min(s, e), std::max(s, e), s > e});
    }
    if (zones.empty())
        return;
    if (!MergeZones(zones)) {
        // Zones that cover the whole loop: keep it at tab height rather than cut the part free.
        for (Point& p : path.GetPoints())
            p.z = kTabMark;
        return;
    }
    for (const TabZone& zone : zones) {
        if (!zone.alive)
            continue;
        // lo goes in first: hi lies further along, so inserting it does not shift ix. Copies added
        // for earlier zones share their XY with a neighbour and add no XY length, so the fractions
        // still fit.
        const std::int64_t ix = path.InsertPointAtFraction(zone.lo);
        if (ix < 0)
            continue;
        const std::int64_t jx = path.InsertPointAtFraction(zone.hi);
        if (jx < 0 || jx <= ix)
            continue;
        auto& pts = path.GetPoints();
        const auto i = static_cast<std::size_t>(ix);
        const auto j = static_cast<std::size_t>(jx);
        if (!zone.wraps) {
            for (std::size_t k = i; k <= j; ++k)
                pts[k].z = kTabMark;
            // A lowered copy at each end makes the path rise and fall vertically instead of
            // sloping into the neighbouring points. An open path that ends inside the tab needs no
            // copy there. The far end comes first, as inserting at i would shift j.
            if (closed || j + 1 != pts.size())
                path.InsertPointAfter(static_cast<int>(j), Point(pts[j].x, pts[j].y, 0.0));
            if (closed || i != 0)
                path.InsertPoint(static_cast<int>(i), Point(pts[i].x, pts[i].y, 0.0));
        } else {
            for (std::size_t k = 0; k <= i; ++k)
                pts[k].z = kTabMark;
            for (std::size_t k = j; k < pts.size(); ++k)
                pts[k].z = kTabMark;
            // Here the full-depth part lies between i and j, so the copies go on the inner sides;
            // again j is treated before i.
            path.InsertPoint(static_cast<int>(j), Point(pts[j].x, pts[j].y, 0.0));
            path.InsertPointAfter(static_cast<int>(i), Point(pts[i].x, pts[i].y, 0.0));
        }
    }
}

bool ContourOp::EmitPasses(const CPolyline& path, COutput* receiver,
                           const std::shared_ptr<vx::progress>& progress, double top, double bottom,
                           double rampFeed) const
{
    // A stepdown that is not positive would never reach the bottom.
    if (!(stepdown > 0.0))
        return true;
    // The last level may be thinner: from 0 to -5 with a stepdown of 2, 2.5 rounds up to 3 levels
    // ending at -2, -4 and, limited by bottom, -5.
    const double levels = std::ceil((top - bottom) / stepdown);
    if (progress->IsKilled())
        return false;
    if (!(levels > 0.0))
        return true;
    const auto n = static_cast<std::int64_t>(levels);
    progress->Reset(n);

    std::vector<Point> points = path.GetPoints();
    // The tab flag becomes a final depth here; any z above 0 counts as a tab.
    for (Point& p : points)
        p.z = p.z > 0.0 ? bottom + tabHeight : bottom;
    cam::RampEntry entry(points);
    // With ramping off, 90 degrees stands for a straight descent.
    entry.angle = enableRamping ? rampAngle : 90.0;

    bool retracted = true;
    Point at;
    for (std::int64_t i = 0; i < n; ++i) {
        const double levelTop = top - static_cast<double>(i) * stepdown;
        const double levelBottom = std::max(top - static_cast<double>(i + 1) * stepdown, bottom);
        entry.Calculate(levelTop, levelBottom);
        const CPolyline& ramp = entry.ramp;
        const CPolyline& pass = entry.pass;
        // Nothing to cut on this level, so the tool stays where it is and only the progress
        // advances.
        if (ramp.Size() == 0 && pass.Size() == 0) {
            if (!progress->Step())
                return false;
            continue;
        }
        std::size_t firstCut = 0;
        if (retracted) {
            // Without a ramp, p.z is already this level's floor, so the rapid is measured from
            // levelTop instead. With levelTop -2 and a pass at -4 it stops at -1.75 and plunges
            // from there; p.z plus the clearance would drive it into uncut material.
            const Point p = ramp.Size() > 0 ? ramp.Front() : pass.Front();
            receiver->RapidXY(p);
            receiver->RapidZ(ramp.Size() > 0 ? p.z + kApproach : levelTop + kApproach);
            receiver->Plunge(p.z);
            at = p;
            retracted = false;
        } else if (ramp.Size() == 0 && pass.Front().x == at.x && pass.Front().y == at.y &&
                   pass.Front().z < at.z) {
            // Down to the next level where the last one ended: a plunge like every other descent.
            receiver->Plunge(pass.Front().z);
            at = pass.Front();
            // The plunge has already reached the first pass point, so the feed moves start with
            // the second.
            firstCut = 1;
        }
        if (ramp.Size() > 0) {
            receiver->SetFeedrate(rampFeed);
            for (const Point& p : ramp.GetPoints())
                receiver->Linear(p);
            at = ramp.Back();
        }
        if (pass.Size() > firstCut) {
            receiver->SetFeedrate(feeds.GetFeedrate());
            for (std::size_t k = firstCut; k < pass.Size(); ++k)
                receiver->Linear(pass[k]);
            at = pass.Back();
        }
        // An open pass does not end where the next level starts, so the tool lifts. Closed loops
        // stay down and go directly to the next level.
        if (entry.open_path) {
            receiver->Retract();
            retracted = true;
        }
        if (!progress->Step())
            return false;
    }
    if (!retracted)
        receiver->Retract();
    progress->SetComplete();
    return true;
}

// Emits the paths relative to origin. Returns false when cancelled during the passes, in which
// case moves already sent to the receiver remain there.
bool ContourOp::Output(const Point& origin, COutput* receiver, std::shared_ptr<vx::progress> progress,
                       double /*safeHeight*/)
{
    if (groups.empty())
        return true;
    if (!progress)
        progress = std::make_shared<vx::progress>();
    AnnounceReplay(*receiver);
    if (closedPaths.empty() && openPaths.empty()) {
        progress->SetComplete();
        return true;
    }
    const double top = startZ - origin.z;
    const double bottom = endZ - origin.z;
    const double half = tool.diameter / 2.0 + stockToLeave;
    // The tool removes its radius plus the stock allowance at either end of the raised stretch, so
    // that is added to leave the full tab width. With a 6 mm tool, no stock and 4 mm tabs the span
    // is 10 mm.
    const double span = 2.0 * half + tabWidth;
    // A tab placed on the drawn line lies half away from the offset path; the extra tenth absorbs
    // rounding and simplification.
    const double reach = 1.1 * half;
    const double rampFeed = std::max(feeds.GetPlungeRate(), feeds.GetFeedrate() / 3.0);
    std::vector<Point2d> tabList;
    {
        // Taking a copy lets the long emission run without holding the lock.
        std::lock_guard<std::mutex> lock(tabMutex);
        tabList = tabs;
    }
    progress->SetChildCount(static_cast<std::int64_t>(results.size()));
    for (std::size_t i = 0; i < results.size(); ++i) {
        const auto child = progress->GetChild(static_cast<std::int64_t>(i));
        if (results[i].Size() < 2)
            continue;
        CPolyline path = results[i];
        path.SetZ(0.0);
        // Tabs are stored in drawing coordinates, so they are matched before the path is moved to
        // the origin.
        ApplyTabs(path, tabList, span, reach);
        path.Simplify(1e-8);
        path.Translate(-origin.x, -origin.y);
        if (!EmitPasses(path, receiver, child, top, bottom, rampFeed))
            return false;
    }
    progress->SetComplete();
    return true;
}

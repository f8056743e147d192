/*
 * Clears closed contours with concentric rings and replays them as tool moves at successive
 * depths. Calculate resolves the nesting of the contours into pockets with islands, OffsetLevels
 * shrinks each pocket into levels of rings, and LinkLevels uses MergeUp to chain rings of
 * neighbouring levels into paths that run from the innermost ring outward. The paths of a pocket
 * are added as one entry of groups, and results is a flat copy of those entries. Output reads only
 * groups, so Calculate has to run first; without groups it emits nothing and still returns true.
 */
#include "operations/pocket/PocketOp.h"

#include "base/require.h"
#include "base/str.h"
#include "base/threads/progress.h"
#include "geom/Bounds.h"
#include "machining/Output.h"
#include "machining/Tool.h"
#include "operations/SimpleLinker.h"
#include "operations/pocket/PocketPaths.h"
#include "operations/pocket/pocketsort2.h"
#include "poly/ClipperAdapter.h"
#include "poly/clipper_poly2.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

namespace clip = vx::clip;

// Half the side of the square of material the pockets are cut out of, in integer units.
constexpr std::int64_t kMaterialHalfSide = 20000000;
// Offset contours starting this far out belong to that square, not to a pocket.
constexpr std::int64_t kFarCoordinate = 10000000;
// A ring joins the next ring outward when that ring has a vertex this many stepovers away.
constexpr double kLinkFactor = 1.45;

// Drops the repeated closing point, starts at `index` and closes again.
void RotateClosed(CPolyline& ring, std::size_t index)
{
    if (ring.Size() >= 2 && ring.Front().IsIdentical(ring.Back()))
        ring.RemoveLast();
    if (index < ring.Size())
        ring.SetStart(index);
    ring.Close();
}

// Offsets the pocket level by level: the tool radius first, then the stepover, until a level has
// no ring left around the wall. That last level is kept, empty of outer rings.
std::vector<PocketOp::RingLevel> OffsetLevels(const CPolyline& boundary,
                                              const std::vector<CPolyline>& islands, double radius,
                                              double stepover, double tolerance)
{
    // Wall and islands are offset in one call, so a shrinking wall ring and a growing island ring
    // come out as one contour where they meet.
    clip::Paths current;
    current.push_back(clip::ToContour(boundary, false));
    for (const CPolyline& island : islands)
        current.push_back(clip::ToContour(island, true));
    const clip::OffsetOptions options = cam::FineOffsetOptions(tolerance);
    std::vector<PocketOp::RingLevel> levels;
    // The loop ends only because the stepover really shrinks the wall, which Calculate checks
    // before it gets here.
    for (bool first = true;; first = false) {
        const double distance = first ? radius : stepover;
        const clip::Paths offset = clip::Offset(current, -distance * clip::kUnitsPerMm, options);
        current.clear();
        PocketOp::RingLevel level;
        for (const clip::Path& path : offset) {
            // Only the X of the first vertex is tested. At 0.001 mm per unit the limit is 10 m
            // from the origin, and a ring starting beyond it is neither kept nor offset further.
            if (path.empty() || std::llabs(path[0].X) >= kFarCoordinate)
                continue;
            CPolyline ring = clip::ToPolyline(path);
            if (ring.Size() > 2)
                ring.AddPoint(ring[0]);
            const vx::Bounds box = ring.GetBounds();
            // Starts the ring at the vertex nearest the lower left corner of its box. The start
            // lasts only while no inner chain is joined to the ring, since MergeUp turns it again
            // to meet the end of that chain.
            RotateClosed(ring, ring.ClosestPoint2D(Point(box.min.x, box.min.y, 0.0)));
            ring.Simplify(tolerance / 3.0);
            // The next level is offset from the simplified ring, not from the raw offset, so
            // deviations can add up from level to level.
            clip::Path next = clip::ToPath(ring);
            if (next.size() > 2)
                next.push_back(next[0]);
            current.push_back(std::move(next));
            ring.Close();
            // The offset path decides between wall and island, and the two kinds get opposite
            // directions: wall rings clockwise, island rings counter-clockwise.
            if (clip::Orientation(path)) {
                ring.MakeCW();
                level.outer.push_back(std::move(ring));
            } else {
                ring.MakeCCW();
                level.islands.push_back(std::move(ring));
            }
        }
        const bool more = !level.outer.empty();
        levels.push_back(std::move(level));
        if (!more)
            return levels;
    }
}

// A ring, or a chain of rings already joined, waiting to be continued outward. An empty ring marks
// an entry whose chain has moved on to the next level.
struct Entry
{
    CPolyline ring;
    bool island = false;
    clipper_poly2 region; // the area the ring encloses
    bool merged = false;  // already continued by a ring further in; never a target again
};
using Level = std::vector<Entry>;

// Joins each ring of levels[inner] onto a ring of the next level outward, and carries every chain
// so extended onward at once.
void MergeUp(std::vector<Level>& levels, std::size_t inner, bool island, double link)
{
    if (inner + 1 >= levels.size())
        return;
    Level& outward = levels[inner + 1];
    // Entries are emptied but never added or removed, here or in the recursion, so the references
    // to the levels and their entries stay valid throughout.
    for (Entry& q : levels[inner]) {
        if (q.island != island || q.ring.Size() == 0)
            continue;
        for (Entry& p : outward) {
            if (p.island != island || p.merged || p.ring.Size() == 0)
                continue;
            // Around the wall the outer ring encloses the inner one; around an island the other
            // way round.
            const bool encloses = island ? clipper_poly2::Contains(q.region, p.region)
                                         : clipper_poly2::Contains(p.region, q.region);
            if (!encloses)
                continue;
            const Point end = q.ring.Back();
            const std::size_t nearest = p.ring.ClosestPoint2D(end);
            // The step is measured to a vertex, not to an edge. With a stepover of 6 the limit is
            // 8.7, which still admits the step across a right-angled corner, about 8.49 between
            // the corners of two rings.
            if (Point2d(p.ring[nearest]).Distance(Point2d(end)) > link)
                continue;
            // The ring has to be turned before it is appended, so that the chain steps straight to
            // its nearest vertex. Being closed, it also ends there, and the next step outward is
            // measured from that point.
            RotateClosed(p.ring, nearest);
            q.ring.Append(p.ring);
            p.ring = q.ring;
            // Levels further in hold the larger rings around an island. The chain keeps the
            // largest area, so the containment test against the next, smaller ring still holds.
            if (island)
                p.region = q.region;
            p.merged = true;
            q.merged = true;
            q.ring.Clear();
            if (!island)
                q.region.Clear();
            // The recursion walks the whole outward level, not just the extended entry. Other
            // rings there can be carried on and emptied as well, which is why the target's size is
            // tested for each remaining ring.
            MergeUp(levels, inner + 1, island, link);
            break;
        }
    }
}

} // namespace

const CPolyline2d& PocketOp::GetContour(int index) const
{
    VX_REQUIRE(index >= 0 && index < GetContourCount(), "contour index in range");
    return contours[static_cast<std::size_t>(index)];
}

void PocketOp::ClearResults()
{
    // Both hold the same paths, results flat and groups by entry, so they are dropped together.
    results.clear();
    groups.clear();
}

std::vector<CPolyline> PocketOp::LinkLevels(const std::vector<RingLevel>& levels, double stepover,
                                            double tolerance)
{
    // Innermost first.
    std::vector<Level> linked;
    linked.reserve(levels.size());
    // OffsetLevels lists the levels from the wall inward. Reversing them makes index i + 1 the
    // next level outward, which MergeUp relies on.
    for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
        Level level;
        for (const bool island : {false, true})
            for (const CPolyline& ring : island ? it->islands : it->outer) {
                Entry entry;
                entry.ring = ring;
                entry.island = island;
                entry.region.AddContour(ring, false);
                level.push_back(std::move(entry));
            }
        linked.push_back(std::move(level));
    }
    const double link = kLinkFactor * stepover;
    // Wall and island rings are joined in separate passes, so a chain never mixes the two.
    // Starting from the innermost level lets each chain grow as far out as it can before shorter
    // ones begin.
    for (std::size_t i = 0; i + 1 < linked.size(); ++i) {
        MergeUp(linked, i, false, link);
        MergeUp(linked, i, true, link);
    }
    std::vector<CPolyline> rings;
    // A chain is found in the level of its outermost ring; the entries it left behind are empty
    // and drop out through the size test.
    for (Level& level : linked)
        for (Entry& entry : level)
            if (entry.ring.Size() >= 2) {
                entry.ring.Simplify(tolerance / 3.0);
                rings.push_back(std::move(entry.ring));
            }
    return rings;
}

bool PocketOp::Calculate(std::shared_ptr<vx::progress> progress)
{
    ClearResults();
    if (!progress)
        progress = std::make_shared<vx::progress>();
    std::vector<CPolyline> merged;
    merged.reserve(contours.size());
    for (const CPolyline2d& contour : contours)
        merged.emplace_back(contour);
    // The three children cover merging, path conversion and the boolean. The offsetting and
    // linking afterwards report no steps of their own.
    progress->SetChildCount(3);
    // Each level moves the rings by the stepover; one that moves them by nothing never ends.
    if (!(stepover * clip::kUnitsPerMm >= 1.0)) {
        progress->SetComplete();
        return true;
    }
    MergeOverlapping(merged, progress->GetChild(0));

    // The pockets are the holes of a square of material that the contours are cut out of.
    const clip::Paths subjects = cam::ContourPaths(merged, false, *progress->GetChild(1));
    const std::int64_t h = kMaterialHalfSide;
    // Even-odd counting with the square included: inside a contour the count is 2, a hole and so a
    // pocket; inside an island in it 3, material; inside a contour on that island 4, a pocket
    // again.
    const clip::Paths material{{{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}}};
    const std::shared_ptr<vx::progress> boolean = progress->GetChild(2);
    boolean->Reset(1);
    const clip::FlaggedPaths tree =
        clip::BooleanTree(clip::ClipType::Xor, subjects, material, clip::FillType::EvenOdd);
    boolean->Step();

    const double simplify = tolerance / 3.0;
    std::vector<std::size_t> roots;
    const std::vector<std::vector<std::size_t>> children = cam::ChildLists(tree, roots);
    // The loop visits every path of the tree, so pockets inside islands are found without
    // recursion. The direct children of a hole are its islands.
    for (std::size_t i = 0; i < tree.paths.size(); ++i) {
        if (!tree.holes[i])
            continue;
        CPolyline boundary = clipper_poly2::ToPolyline(tree.paths[i], true);
        boundary.Simplify(simplify);
        std::vector<CPolyline> islands;
        for (const std::size_t j : children[i]) {
            islands.push_back(clipper_poly2::ToPolyline(tree.paths[j], true));
            islands.back().Simplify(simplify);
        }
        const std::vector<RingLevel> levels =
            OffsetLevels(boundary, islands, tool.diameter * 0.5, stepover, tolerance);
        groups.push_back(LinkLevels(levels, stepover, tolerance));
        cam::SimpleLinker::OrderClosedPaths(groups);
    }
    for (const std::vector<CPolyline>& group : groups)
        results.insert(results.end(), group.begin(), group.end());
    progress->SetComplete();
    return true;
}

bool PocketOp::Output(const Point& origin, COutput* receiver, std::shared_ptr<vx::progress> progress,
                      double safeHeight)
{
    if (groups.empty() || !receiver)
        return true;
    if (!progress)
        progress = std::make_shared<vx::progress>();
    AnnounceReplay(*receiver);

    // A stepdown that is not positive cuts no level.
    const double span = (start_z - end_z) / stepdown;
    // The stepdown is tested before the cast, so the infinite or undefined span of a zero stepdown
    // is never converted. With start_z 0, end_z -5 and stepdown 2 the span is 2.5 and the count 3,
    // giving depths -2, -4 and, held at end_z, -5, each less origin.z.
    const int count = stepdown > 0.0 && span > 0.0 ? static_cast<int>(std::ceil(span)) : 0;
    std::vector<double> depths;
    for (int n = 1; n <= count; ++n)
        depths.push_back(std::max(end_z, start_z - n * stepdown) - origin.z);

    const Point shift(origin.x, origin.y, 0.0);
    progress->SetChildCount(static_cast<std::int64_t>(groups.size()));
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const std::shared_ptr<vx::progress> node = progress->GetChild(static_cast<std::int64_t>(g));
        const std::vector<CPolyline>& group = groups[g];
        if (group.size() == 1) {
            CPolyline ring = group[0];
            ring.Translate(-shift.x, -shift.y);
            // Each depth takes one step for the plunge and one for every vertex after the first,
            // which makes exactly the ring's size.
            node->Reset(static_cast<std::int64_t>(ring.Size() * depths.size()));
            const bool closed = ring.Size() > 0 && ring.Front() == ring.Back();
            for (std::size_t n = 0; n < depths.size() && ring.Size() > 0; ++n) {
                const double z = depths[n];
                // A closed ring ends above its own start, so the tool plunges straight to the next
                // depth without lifting. An open path is retracted and approached anew each time.
                if (n == 0 || !closed)
                    receiver->Rapid(Point(ring[0].x, ring[0].y, safeHeight));
                receiver->Plunge(z);
                node->Step();
                for (std::size_t i = 1; i < ring.Size(); ++i) {
                    receiver->Linear(Point(ring[i].x, ring[i].y, z));
                    node->Step();
                }
                if (!closed)
                    receiver->Retract();
            }
            if (closed && !depths.empty())
                receiver->Retract();
            receiver->Retract();
        } else {
            node->Reset(static_cast<std::int64_t>(group.size() * depths.size()));
            // With several paths, all of them are cut at one depth before the next begins, with a
            // retract after each.
            for (const double z : depths)
                for (const CPolyline& path : group) {
                    // Steps before the size test, so that skipped paths still count towards the
                    // total set above.
                    node->Step();
                    if (path.Size() < 2)
                        continue;
                    receiver->Rapid(Point(path[0].x - shift.x, path[0].y - shift.y, safeHeight));
                    receiver->Plunge(z);
                    for (std::size_t i = 1; i < path.Size(); ++i)
                        receiver->Linear(Point(path[i].x - shift.x, path[i].y - shift.y, z));
                    receiver->Retract();
                }
        }
        node->SetComplete();
    }
    progress->SetComplete();
    return true;
}

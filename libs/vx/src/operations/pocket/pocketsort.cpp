/*
 * Builds trees of closed contours with polygon Booleans, in two kinds that share one node type.
 * The flat kind comes from BuildPocketTree, which normalises the rings, resolves their overlaps,
 * makes a node per contour and then hands out the islands; CombineTrees intersects two such trees
 * pair by pair. Overlaps have to be resolved before islands are assigned, since a node takes only
 * islands lying wholly inside it. The nested kind grows through InsertContour, which passes a
 * contour down to the deepest node holding it and redistributes the open paths with AttachPath.
 */
#include "operations/pocket/pocketsort.h"

#include "base/logging.h"
#include "base/threads/progress.h"
#include "geom/Bounds.h"

#include <algorithm>
#include <cstdlib>
#include <fmt/format.h>

namespace pocket_sort {

namespace {

// The outer (non-hole) contours of a set, closed.
void AppendOuterRings(const clipper_poly2& set, std::vector<CPolyline>& out)
{
    for (int i = set.begin(); i < set.end(); ++i) {
        CPolyline ring;
        bool hole = false;
        // Holes are dropped, so a union that closes around a gap comes back as its outer ring
        // alone.
        if (set.GetPolyline(i, ring, hole) && !hole)
            out.push_back(std::move(ring));
    }
}

// A polygon intersected with itself comes out empty when its ring bounds no area, such as a line
// run out and back.
bool HasInside(const CPolyline& ring)
{
    const clipper_poly2 p(ring);
    return !clipper_poly2::Intersection(p, p).IsEmpty();
}

// One merging pass: every ring is united with the later rings it partly overlaps, which are
// emptied. Returns the number merged or removed, -1 when killed.
std::int64_t MergePass(std::vector<CPolyline>& rings, std::vector<CPolyline>& out, vx::progress& progress)
{
    // The boxes belong to the rings as they entered the pass and do not grow with e. A ring that
    // meets only the grown part is skipped here and found by the next pass, which measures again.
    std::vector<vx::Bounds> boxes(rings.size());
    for (std::size_t i = 0; i < rings.size(); ++i)
        boxes[i] = rings[i].GetBounds();
    std::int64_t count = 0;
    for (std::size_t c = 0; c < rings.size(); ++c) {
        if (progress.IsKilled())
            return -1;
        if (rings[c].Size() == 0)
            continue;
        clipper_poly2 e(rings[c]);
        // Only rings after c: one before it either merged c already or was kept apart from it,
        // and the next pass looks again at what still overlaps.
        for (std::size_t j = c + 1; j < rings.size(); ++j) {
            if (rings[j].Size() == 0 || !boxes[j].Intersects(boxes[c]))
                continue;
            const clipper_poly2 p(rings[j]);
            // Equality is tested first: equal rings also contain each other, so the nesting test
            // below would keep both.
            if (clipper_poly2::IsEqual(p, e)) {
                rings[j].Clear();
                ++count;
            } else if (clipper_poly2::Intersects(p, e) && !clipper_poly2::Contains(p, e) &&
                       !clipper_poly2::Contains(e, p)) {
                // Only partial overlap merges. Squares spanning 0..10 and 5..15 become one ring,
                // while one spanning 2..4 inside 0..10 stays separate.
                e = clipper_poly2::Union(p, e);
                rings[j].Clear();
                ++count;
            }
        }
        AppendOuterRings(e, out);
    }
    return count;
}

} // namespace

pocket_node::pocket_node(const CPolyline& outline) : contour(outline), poly(outline) {}

pocket_node::pocket_node(const CPolyline& outline, const std::vector<CPolyline>& islandList)
    : contour(outline), poly(outline), islands(islandList)
{}

node_ptr MakeNode(const CPolyline& outline)
{
    return std::make_shared<pocket_node>(outline);
}

node_ptr MakeNode(const CPolyline& outline, const std::vector<CPolyline>& islandList)
{
    return std::make_shared<pocket_node>(outline, islandList);
}

// Drops rings without area, then duplicates, then unites what partly overlaps. The result 0 can
// mean a kill as well as nothing merged, so a caller has to look at the kill flag to tell them
// apart.
std::int64_t MergeOverlapping(std::vector<CPolyline>& rings, std::shared_ptr<vx::progress> progress)
{
    std::vector<CPolyline> work;
    for (const auto& ring : rings) {
        if (progress->IsKilled())
            return 0;
        if (ring.Size() > 0 && HasInside(ring))
            work.push_back(ring);
    }
    // From here on a kill leaves rings empty; before this point it leaves them as they were passed
    // in.
    rings.clear();

    std::int64_t count = 0;
    std::vector<vx::Bounds> boxes(work.size());
    for (std::size_t i = 0; i < work.size(); ++i)
        boxes[i] = work[i].GetBounds();
    std::vector<CPolyline> unique;
    for (std::size_t c = 0; c < work.size(); ++c) {
        if (progress->IsKilled())
            return 0;
        if (work[c].Size() == 0)
            continue;
        // Of equal rings the first stays, and the later ones are emptied so that the outer loop
        // skips them.
        const clipper_poly2 pc(work[c]);
        for (std::size_t j = c + 1; j < work.size(); ++j) {
            if (work[j].Size() == 0 || !boxes[j].Intersects(boxes[c]))
                continue;
            const clipper_poly2 pj(work[j]);
            if (clipper_poly2::IsEqual(pc, pj) || clipper_poly2::IsEqual(pj, pc)) {
                work[j].Clear();
                ++count;
            }
        }
        unique.push_back(work[c]);
    }

    // A ring can overlap a union made earlier in the pass without overlapping any of its parts
    // alone; passes repeat until nothing merges, so no two output rings partly overlap.
    std::vector<CPolyline> out;
    // Example in one row, in this order: A 0..10, B 18..30, D 8..20. The first pass joins A and D
    // to 0..20 but leaves B, the second joins that with B to 0..30, and the third merges nothing
    // and ends the loop with a count of 2.
    for (;;) {
        out.clear();
        const std::int64_t merged = MergePass(unique, out, *progress);
        if (merged < 0)
            return 0;
        count += merged;
        if (merged == 0)
            break;
        unique.swap(out);
    }
    progress->SetComplete();
    rings.swap(out);
    return count;
}

// Both lists are merged within themselves first, so the cutting below works on walls and islands
// that no longer partly overlap their own kind. The result adds up merges, removals and cuts.
std::int64_t ResolveOverlaps(std::vector<CPolyline>& contours, std::vector<CPolyline>& islands,
                             std::shared_ptr<vx::progress> progress)
{
    progress->SetChildCount(3);
    const std::int64_t mergedContours = MergeOverlapping(contours, progress->GetChild(0));
    if (progress->IsKilled())
        return 0;
    const std::int64_t mergedIslands = MergeOverlapping(islands, progress->GetChild(1));
    if (progress->IsKilled())
        return 0;

    auto steps = progress->GetChild(2);
    // The kill flag has to survive this reset, or a kill arriving between the stages would be
    // lost.
    vx::ResetKeepingKill(*steps, static_cast<std::int64_t>(contours.size()));
    std::vector<clipper_poly2> islandSets;
    islandSets.reserve(islands.size());
    for (const auto& island : islands)
        islandSets.emplace_back(island);

    std::int64_t events = 0;
    std::vector<CPolyline> result;
    for (const auto& contour : contours) {
        clipper_poly2 p(contour);
        // p shrinks as islands are cut away, so each later island is tested against what the
        // earlier ones left.
        for (const auto& island : islandSets) {
            if (!clipper_poly2::Intersects(island, p))
                continue;
            if (clipper_poly2::IsEqual(island, p)) {
                // An island equal to the contour leaves nothing to clear: the empty set adds no
                // ring to the result.
                p.Clear();
                ++events;
                break;
            }
            // An island across the wall: the wall moves in so the island lies outside it.
            if (!clipper_poly2::Contains(island, p) && !clipper_poly2::Contains(p, island)) {
                // A wall spanning 0..10 with an island over 8..12 across its full height ends at
                // 8. An island crossing the middle can split the wall, and each part then becomes
                // a contour of its own. Nested pairs are not cut; an island inside the wall is
                // left for AssignIslands.
                p = clipper_poly2::Difference(p, island);
                ++events;
            }
        }
        AppendOuterRings(p, result);
        if (!steps->Step() || steps->IsKilled())
            return 0;
    }
    progress->SetComplete();
    // The cut walls replace the contours only here, so a kill in the loop leaves them merged but
    // uncut.
    contours.swap(result);
    return mergedContours + mergedIslands + events;
}

// Reads node->poly, which must be set beforehand, and appends to node->islands, so a second call
// on the same nodes would add the islands again. An island that no node contains wholly is
// assigned nowhere.
void AssignIslands(const pocket_tree& nodes, const std::vector<CPolyline>& islandRings,
                   std::shared_ptr<vx::progress> progress)
{
    // The polygons are built once, because each of them is tested against node after node.
    std::vector<clipper_poly2> sets;
    sets.reserve(islandRings.size());
    for (const auto& ring : islandRings)
        sets.emplace_back(ring);
    vx::ResetKeepingKill(*progress, static_cast<std::int64_t>(nodes.size()));
    for (const auto& node : nodes) {
        // Uniting the islands first turns overlapping ones into a single outline.
        clipper_poly2 u;
        for (const auto& island : sets)
            if (clipper_poly2::Contains(node->poly, island))
                u = clipper_poly2::Union(u, island);
        AppendOuterRings(u, node->islands);
        if (!progress->Step() || progress->IsKilled())
            break;
    }
    progress->SetComplete();
}

void BuildPocketTree(pocket_tree& tree, std::vector<CPolyline>& contours, std::vector<CPolyline>& islands,
                     std::shared_ptr<vx::progress> progress)
{
    tree.clear();
    // Without contours nothing can hold an island, so the tree stays empty and the islands are not
    // normalised.
    if (contours.empty())
        return;
    progress->SetChildCount(2);
    const std::size_t contourCount = contours.size(), islandCount = islands.size();

    // A ring that fails is emptied rather than erased, which keeps the loops below simple; the
    // erase calls then drop the empty ones together.
    auto normalise = [](CPolyline& ring) {
        const clipper_poly2 set = clipper_poly2::FromPolylineCleaned(ring);
        bool hole = false;
        // The area is compared without its sign, which depends on the direction of the ring.
        // GetPolyline comes last because it overwrites the ring, with the first polygon of the
        // cleaned set.
        if (set.IsEmpty() || std::abs(set.Area()) <= 2.0 || !set.GetPolyline(0, ring, hole))
            ring.Clear();
    };
    for (auto& c : contours)
        normalise(c);
    for (auto& i : islands)
        normalise(i);
    auto isEmpty = [](const CPolyline& ring) { return ring.Size() == 0; };
    islands.erase(std::remove_if(islands.begin(), islands.end(), isEmpty), islands.end());
    contours.erase(std::remove_if(contours.begin(), contours.end(), isEmpty), contours.end());

    vx::LogInfo(fmt::format(
        "pocket_sort::BuildPocketTree: Removed contours: {} ({} remain), Removed islands {} ({} remain)",
        contourCount - contours.size(), contours.size(), islandCount - islands.size(), islands.size()));

    ResolveOverlaps(contours, islands, progress->GetChild(0));
    // The flag is checked instead of the returned count, as 0 also stands for rings that needed no
    // change.
    if (progress->IsKilled())
        return;

    for (const auto& contour : contours) {
        const clipper_poly2 p(contour);
        // The node keeps this self-intersection as its polygon, and a contour that lost its area
        // in the cutting gets no node.
        clipper_poly2 self = clipper_poly2::Intersection(p, p);
        if (self.IsEmpty())
            continue;
        auto node = std::make_shared<pocket_node>();
        node->contour = contour;
        node->poly = std::move(self);
        tree.push_back(std::move(node));
    }
    AssignIslands(tree, islands, progress->GetChild(1));
    progress->SetComplete();
}

std::int64_t CombineTrees(const pocket_tree& first, const pocket_tree& second, pocket_tree& out,
                          std::shared_ptr<vx::progress> progress)
{
    // Cleared before the inputs are read, so out must not be the same tree as first or second.
    out.clear();
    progress->SetChildCount(static_cast<std::int64_t>(first.size() * second.size()));
    // Stops as soon as nothing is left, which spares the remaining Booleans.
    auto subtractIslands = [](clipper_poly2& p, const std::vector<CPolyline>& islands) {
        for (const auto& island : islands) {
            if (p.IsEmpty())
                return;
            const clipper_poly2 i(island);
            if (clipper_poly2::Intersects(i, p))
                p = clipper_poly2::Difference(p, i);
        }
    };
    for (std::size_t ia = 0; ia < first.size(); ++ia) {
        if (progress->IsKilled())
            return 0;
        const auto& a = first[ia];
        for (std::size_t ib = 0; ib < second.size(); ++ib) {
            const auto& b = second[ib];
            if (!clipper_poly2::Intersects(a->poly, b->poly))
                continue;
            clipper_poly2 p = clipper_poly2::Intersection(a->poly, b->poly);
            subtractIslands(p, a->islands);
            subtractIslands(p, b->islands);
            if (p.IsEmpty())
                continue;
            // After the subtraction p may consist of several pieces with holes. Outer rings become
            // nodes and holes become islands: a 10 by 10 overlap with a 2 by 2 island in its
            // middle gives one node with one island, while an island across the edge only reshapes
            // the outer ring.
            pocket_tree made;
            std::vector<CPolyline> holes;
            for (int k = p.begin(); k < p.end(); ++k) {
                CPolyline ring;
                bool hole = false;
                p.GetPolyline(k, ring, hole);
                if (hole)
                    holes.push_back(std::move(ring));
                else
                    made.push_back(MakeNode(ring));
            }
            // Each pair has its own progress child: with 3 nodes in second, ia = 1 and ib = 2 give
            // index 5.
            AssignIslands(made, holes,
                          progress->GetChild(static_cast<std::int64_t>(ia * second.size() + ib)));
            out.insert(out.end(), made.begin(), made.end());
        }
    }
    progress->SetComplete();
    return static_cast<std::int64_t>(out.size());
}

void BuildNestedTree(pocket_tree& tree, const std::vector<CPolyline>& contours)
{
    tree.clear();
    for (const auto& contour : contours) {
        const clipper_poly2 p(contour);
        bool placed = false;
        for (const auto& node : tree)
            if (InsertContour(*node, contour, p)) {
                placed = true;
                break;
            }
        // Nodes already in the tree are not moved under a new one, so an inner contour passed
        // before its outer one would remain beside it.
        if (!placed)
            tree.push_back(MakeNode(contour));
    }
}

// Returns false and changes nothing when this node does not contain the set. Otherwise the contour
// sinks as deep as it fits: with concentric squares of 10, 6 and 2, the 2 passes through the 10
// and ends up under the 6.
bool InsertContour(pocket_node& node, const CPolyline& outline, const clipper_poly2& set)
{
    if (!clipper_poly2::Contains(node.poly, set))
        return false;
    bool placed = false;
    for (const auto& child : node.children) {
        const clipper_poly2 copy = set;
        if (InsertContour(*child, outline, copy)) {
            placed = true;
            break;
        }
    }
    if (!placed) {
        auto child = std::make_shared<pocket_node>();
        child->contour = outline;
        child->poly = set;
        node.children.push_back(std::move(child));
    }
    // The new node may now hold some of the paths that were attached here.
    std::vector<CPolyline> held;
    // The paths are taken out first because AttachPath may append to the same list while the loop
    // runs.
    held.swap(node.paths);
    for (const auto& path : held)
        AttachPath(node, path);
    return true;
}

// Works on vertices only: a path counts as entering a ring when one of its points does. The
// descent follows the first child that qualifies and returns its answer, without trying later
// children.
bool AttachPath(pocket_node& node, const CPolyline& path)
{
    auto anyInside = [&path](const CPolyline& ring) {
        for (const auto& p : path.GetPoints())
            if (ring.ContainsPoint2D(p) != 0)
                return true;
        return false;
    };
    // A path goes down into the first child it stays clear of; the contours are the areas the
    // paths run around.
    for (const auto& child : node.children)
        if (path.Size() == 0 || !anyInside(child->contour))
            return AttachPath(*child, path);
    // Reached when the path enters the contour of each child, or when there are no children; it is
    // stored only if it also stays out of this node's own contour.
    if (anyInside(node.contour))
        return false;
    node.paths.push_back(path);
    return true;
}

// The same vertex test as in AttachPath, for a single contour; a path without points counts as
// outside.
bool PathOutside(const pocket_node& node, const CPolyline& path)
{
    for (const auto& p : path.GetPoints())
        if (node.contour.ContainsPoint2D(p) != 0)
            return false;
    return true;
}

bool NodeContains(const pocket_node& node, const clipper_poly2& set)
{
    return clipper_poly2::Contains(node.poly, set);
}

// Counts nodes along the longest branch: a lone node gives 1, and three contours nested in one
// another give 3.
int TreeDepth(const pocket_node& node)
{
    int deepest = 0;
    for (const auto& child : node.children)
        deepest = std::max(deepest, TreeDepth(*child));
    return 1 + deepest;
}

} // namespace pocket_sort

#include "operations/pocket/PocketClearing.h"

#include "base/logging.h"
#include "base/threads/progress.h"
#include "geom/polyline/DouglasPeucker2d.h"
#include "geom/polyline/Polyline.h"
#include "operations/SimpleLinker.h"
#include "operations/pocket/PocketPaths.h"
#include "operations/pocket/pocketsort2.h"
#include "poly/ClipperAdapter.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <utility>

namespace cam {
namespace {

namespace clip = vx::clip;

using Chain = std::vector<CPolyline2d>;

// Vertices within this many integer units of a neighbour, or of its neighbours' line, go before
// a contour is used: the fine arc tolerance leaves thousands of nearly collinear vertices.
constexpr double kCleanDistance = 1.415;
// Simplification of a ring as it is read back, and the snap distance when a ring is split.
constexpr double kRingTolerance = 0.001;
// A ring joins its neighbour when the step between them is shorter than this many stepovers.
constexpr double kJoinFactor = 1.5;

// Integer units by which a thinned contour may stray from the offset.
constexpr double kThinDistance = 1.0;

// The distance of a point from the segment between two others, for the thinning.
struct Segment
{
    Segment(const Point2d& a, const Point2d& b) : a(a), d(b - a), dd(d.x * d.x + d.y * d.y) {}
    double DistanceOf(const Point2d& p) const
    {
        const Point2d w = p - a;
        const double t = dd > 0.0 ? std::clamp((w.x * d.x + w.y * d.y) / dd, 0.0, 1.0) : 0.0;
        return p.Distance(a + d * t);
    }
    Point2d a, d;
    double dd;
};

// The fine arc tolerance gives thousands of vertices per circle. Cleaning alone drops a nearly
// collinear vertex, then tests its neighbour against the longer span that is left, and so eats
// a dense arc next to a long edge vertex by vertex (half a millimetre off at a 3 mm radius).
// Thinning with a bounded deviation first leaves vertices far enough apart that it cannot.
clip::Path Thin(const clip::Path& path)
{
    std::vector<Point2d> points;
    points.reserve(path.size());
    for (const clip::IntPoint& p : path)
        points.emplace_back(double(p.X), double(p.Y));
    std::vector<bool> remove;
    if (vx::detail::MarkDouglasPeucker<Segment>(points, kThinDistance, remove) == 0)
        return path;
    clip::Path thinned;
    thinned.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i)
        if (!remove[i])
            thinned.push_back(path[i]);
    return thinned;
}

// One region between two generations of rings: an outer contour with its holes.
struct Node
{
    clip::Paths paths;                // cleaned, the input of the next offset
    Chain outer_chain;                // the outer ring, clockwise; linking prepends inner rings
    std::vector<Chain> island_chains; // one per island ring, counter-clockwise
    std::vector<std::shared_ptr<Node>> children;

    void AddContour(const clip::Path& path)
    {
        clip::Paths cleaned = clip::CleanPolygons({Thin(path)}, kCleanDistance);
        if (cleaned.empty() || cleaned[0].size() < 3)
            return;
        CPolyline2d ring = clip::ToPolyline2d(cleaned[0]);
        paths.push_back(std::move(cleaned[0]));
        if (ring.Size() >= 3)
            ring.AddPoint(ring[0]);
        ring.Simplify(kRingTolerance);
        ring.Close();
        // The orientation of the path as given decides; cleaning can flatten a sliver.
        if (clip::Orientation(path)) {
            ring.MakeCW();
            outer_chain.push_back(std::move(ring));
        } else {
            ring.MakeCCW();
            island_chains.push_back(Chain{std::move(ring)});
        }
    }
};
using NodePtr = std::shared_ptr<Node>;

// Drops the repeated closing point, starts at `index` and closes again.
void RotateClosed(CPolyline2d& ring, std::size_t index)
{
    if (ring.Size() >= 2 && ring.GetFront().IsIdentical(ring.GetBack()))
        ring.GetPoints().pop_back();
    if (index < ring.Size())
        ring.SetStart(index);
    ring.Close();
}

// Puts chain `b` in front of the single ring of chain `a`, entering the ring at its point nearest
// to where `b` ends. False when `a` is not a single ring, `b` is empty or the step is too long.
bool Join(Chain& b, Chain& a, double joinDistance)
{
    if (a.size() != 1 || b.empty() || b.back().Size() == 0)
        return false;
    const Point2d end = b.back().GetBack();
    CPolyline2d& ring = a.front();
    Point2d nearest;
    double distance = 0.0;
    const double fraction = ring.NearestPoint(end, nearest, distance);
    if (fraction < 0.0 || !(distance < joinDistance))
        return false;
    const int at = ring.SplitAtFraction(fraction, kRingTolerance);
    if (at < 0)
        return false;
    // On a closed ring the last vertex is the first one again.
    RotateClosed(ring, static_cast<std::size_t>(at) + 1 == ring.Size() ? 0 : static_cast<std::size_t>(at));
    Chain joined = std::move(b);
    joined.push_back(std::move(ring));
    a = std::move(joined);
    b.clear();
    return true;
}

void RemoveEmptyChains(std::vector<Chain>& chains)
{
    chains.erase(std::remove_if(chains.begin(), chains.end(), [](const Chain& c) { return c.empty(); }),
                 chains.end());
}

// Links the rings of a region and of everything inside it, innermost first. Child regions whose
// rings did not continue into this one's go to the collection as paths of their own.
void Link(Node& region, double joinDistance, std::vector<NodePtr>& collection)
{
    if (region.children.empty()) {
        for (CPolyline2d& ring : region.outer_chain)
            StartAtStraightestVertex(ring);
        for (Chain& chain : region.island_chains)
            for (CPolyline2d& ring : chain)
                StartAtStraightestVertex(ring);
        for (Chain& chain : region.island_chains)
            if (Join(chain, region.outer_chain, joinDistance))
                break;
        RemoveEmptyChains(region.island_chains);
        return;
    }
    for (const NodePtr& child : region.children)
        Link(*child, joinDistance, collection);
    // At most one inner region continues into the outer ring.
    for (const NodePtr& child : region.children)
        if (Join(child->outer_chain, region.outer_chain, joinDistance))
            break;
    for (Chain& island : region.island_chains) {
        if (island.size() != 1)
            continue;
        bool joined = false;
        for (const NodePtr& child : region.children) {
            for (Chain& inner : child->island_chains)
                if ((joined = Join(inner, island, joinDistance)))
                    break;
            if (joined)
                break;
        }
    }
    for (const NodePtr& child : region.children) {
        RemoveEmptyChains(child->island_chains);
        if (!child->outer_chain.empty() || !child->island_chains.empty())
            collection.push_back(child);
    }
    region.children.clear();
}

// A node for every outer contour of an offset's result, holding its holes; outer contours
// inside those holes get nodes of their own, depth-first.
void MakeNodes(const clip::FlaggedPaths& tree, std::vector<NodePtr>& out)
{
    std::vector<std::size_t> roots;
    const std::vector<std::vector<std::size_t>> children = ChildLists(tree, roots);
    std::vector<std::size_t> stack(roots.rbegin(), roots.rend());
    while (!stack.empty()) {
        const std::size_t outer = stack.back();
        stack.pop_back();
        if (tree.holes[outer])
            continue;
        auto node = std::make_shared<Node>();
        node->AddContour(tree.paths[outer]);
        std::vector<std::size_t> nested;
        for (std::size_t hole : children[outer]) {
            node->AddContour(tree.paths[hole]);
            nested.insert(nested.end(), children[hole].begin(), children[hole].end());
        }
        out.push_back(std::move(node));
        stack.insert(stack.end(), nested.rbegin(), nested.rend());
    }
}

// Offsets the region into generations of rings, breadth-first.
void OffsetIntoRings(const NodePtr& root, double firstOffset, double stepover, double tolerance)
{
    const bool retry = firstOffset > 0.0 && firstOffset < stepover;
    const clip::OffsetOptions options = FineOffsetOptions(tolerance);
    std::deque<NodePtr> queue{root};
    bool first = true;
    while (!queue.empty()) {
        NodePtr region = std::move(queue.front());
        queue.pop_front();
        const double distance = first ? firstOffset : stepover;
        first = false;
        clip::FlaggedPaths tree = clip::OffsetTree(region->paths, -distance * clip::kUnitsPerMm, options);
        if (tree.paths.empty() && retry)
            tree = clip::OffsetTree(region->paths, -firstOffset * clip::kUnitsPerMm, options);
        std::vector<NodePtr> made;
        MakeNodes(tree, made);
        for (NodePtr& node : made) {
            region->children.push_back(node);
            queue.push_back(std::move(node));
        }
    }
}

// The pockets of an even-odd nesting: each outer contour with its direct holes. Contours inside
// a hole are pockets again.
std::vector<clip::Paths> CollectPockets(const clip::FlaggedPaths& tree)
{
    std::vector<std::size_t> stack;
    const std::vector<std::vector<std::size_t>> children = ChildLists(tree, stack);
    std::vector<clip::Paths> pockets;
    while (!stack.empty()) {
        const std::size_t outer = stack.back();
        stack.pop_back();
        if (tree.holes[outer])
            continue;
        clip::Paths pocket;
        clip::Path boundary = tree.paths[outer];
        clip::OrientAs(boundary, false);
        pocket.push_back(std::move(boundary));
        for (std::size_t hole : children[outer]) {
            clip::Path island = tree.paths[hole];
            clip::OrientAs(island, true);
            pocket.push_back(std::move(island));
            if (!children[hole].empty()) {
                vx::LogInfo(fmt::format("Island with {} pockets", children[hole].size()));
                stack.insert(stack.end(), children[hole].begin(), children[hole].end());
            }
        }
        pockets.push_back(std::move(pocket));
    }
    return pockets;
}

// The rings of one pocket as paths, each running from its innermost ring outward.
Chain ClearPocket(const clip::Paths& pocket, double firstOffset, double stepover, double tolerance)
{
    auto root = std::make_shared<Node>();
    for (const clip::Path& path : pocket)
        root->AddContour(path);
    Chain paths;
    if (root->paths.empty())
        return paths;
    OffsetIntoRings(root, firstOffset, stepover, tolerance);
    const double joinDistance = kJoinFactor * stepover;
    std::vector<NodePtr> collection;
    for (const NodePtr& top : root->children) {
        if (top->outer_chain.empty() || top->outer_chain.front().Size() == 0)
            continue;
        collection.push_back(top);
        Link(*top, joinDistance, collection);
    }
    for (const NodePtr& region : collection) {
        if (!region->outer_chain.empty()) {
            CPolyline2d path;
            for (const CPolyline2d& ring : region->outer_chain)
                path.Append(ring);
            paths.push_back(std::move(path));
        }
        for (const Chain& chain : region->island_chains) {
            if (chain.empty())
                continue;
            CPolyline2d path;
            for (const CPolyline2d& ring : chain)
                path.Append(ring);
            paths.push_back(std::move(path));
        }
    }
    if (!paths.empty())
        SimpleLinker::OrderPoints(paths);
    return paths;
}

} // namespace

void StartAtStraightestVertex(CPolyline2d& ring)
{
    if (ring.Size() < 3)
        return;
    const std::size_t n = ring.Size() - 1;
    const std::vector<Point2d>& p = ring.GetPoints();
    std::size_t best = n; // none yet
    double bestValue = std::numeric_limits<double>::infinity();
    for (std::size_t k = 1; k <= n; ++k) {
        const std::size_t i = k % n;
        const Point2d u = p[(i + n - 1) % n] - p[i];
        const Point2d v = p[(i + 1) % n] - p[i];
        const double value = std::fabs(u.x * v.y - u.y * v.x) / (u.Length() * v.Length());
        if (value < bestValue) { // false for a value that is not a number
            bestValue = value;
            best = i;
        }
    }
    if (best < n)
        RotateClosed(ring, best);
}

PocketClearing::PocketClearing(const std::vector<CPolyline2d>& contours)
    : progress(std::make_shared<vx::progress>()), contours(contours)
{}

bool PocketClearing::Calculate()
{
    if (!progress)
        progress = std::make_shared<vx::progress>();
    // Taken before any child is reset: a reset clears a pending kill on that child.
    const std::shared_ptr<vx::kill_flag_t> kill = progress->GetKillFlag();
    auto killed = [&] { return kill->killed.load(std::memory_order_relaxed); };
    progress->SetChildCount(4);

    // A stepover that cannot move a ring by one integer unit would offset forever.
    if (!(stepover * clip::kUnitsPerMm >= 1.0)) {
        progress->SetComplete();
        return true;
    }

    std::vector<CPolyline> merged;
    merged.reserve(contours.size());
    for (const CPolyline2d& contour : contours)
        merged.emplace_back(contour);
    MergeOverlapping(merged, progress->GetChild(0));
    progress->GetChild(0)->SetComplete();
    if (killed())
        return false;

    const clip::Paths subjects = ContourPaths(merged, true, *progress->GetChild(1));
    if (killed())
        return false;
    const std::shared_ptr<vx::progress> boolean = progress->GetChild(2);
    boolean->Reset(1);
    const clip::FlaggedPaths tree =
        clip::BooleanTree(clip::ClipType::Xor, subjects, {}, clip::FillType::EvenOdd);
    boolean->SetComplete();

    const std::vector<clip::Paths> pockets = CollectPockets(tree);
    const std::shared_ptr<vx::progress> clearing = progress->GetChild(3);
    clearing->Reset(static_cast<std::int64_t>(pockets.size()));
    std::vector<Chain> groups;
    for (const clip::Paths& pocket : pockets) {
        Chain group = ClearPocket(pocket, first_offset, stepover, tolerance);
        if (!group.empty())
            groups.push_back(std::move(group));
        clearing->Step();
        if (killed() || clearing->IsKilled())
            return false;
    }
    clearing->SetComplete();
    SimpleLinker::OrderRegions(groups);
    for (Chain& group : groups)
        results.push_back(std::move(group));
    progress->SetComplete();
    return true;
}

} // namespace cam

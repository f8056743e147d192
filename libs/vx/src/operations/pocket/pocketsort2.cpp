#include "operations/pocket/pocketsort2.h"

#include "base/threads/progress.h"
#include "geom/Bounds.h"
#include "poly/clipper_poly2.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace {

// Boxes whose corners are this close (mm, in XY) may hold the same ring.
constexpr double kDuplicateBox = 0.1;

// The stages of a routine, one progress child each. The kill flag is taken before the children
// are reset, since a reset clears a pending kill on the child.
class Stages
{
public:
    Stages(std::shared_ptr<vx::progress> node, int count)
        : m_node(node ? std::move(node) : std::make_shared<vx::progress>())
    {
        m_kill = m_node->GetKillFlag();
        m_node->SetChildCount(count);
    }

    std::shared_ptr<vx::progress> Start(int stage, std::size_t items)
    {
        m_current = m_node->GetChild(stage);
        m_current->Reset(static_cast<std::int64_t>(items));
        return m_current;
    }
    std::shared_ptr<vx::progress> Child(int stage) { return m_node->GetChild(stage); }
    // One item of the current stage; false once killed.
    bool Step() { return m_current->Step() && !Killed(); }
    bool Killed() const { return m_kill->killed.load(std::memory_order_relaxed); }
    void Done() { m_current->SetComplete(); }
    void Finish() { m_node->SetComplete(); }

private:
    std::shared_ptr<vx::progress> m_node;
    std::shared_ptr<vx::progress> m_current;
    std::shared_ptr<vx::kill_flag_t> m_kill;
};

// Boxes come from the polylines in mm while the polygons sit on the 0.001 grid, truncated: the
// slack covers the truncation of both.
constexpr double kGridSlack = 0.002;

bool BoxWithin(const vx::Bounds& inner, const vx::Bounds& outer)
{
    return inner.min.x >= outer.min.x - kGridSlack && inner.min.y >= outer.min.y - kGridSlack &&
           inner.max.x <= outer.max.x + kGridSlack && inner.max.y <= outer.max.y + kGridSlack;
}

bool CornersClose(const Point& a, const Point& b)
{
    return std::hypot(a.x - b.x, a.y - b.y) <= kDuplicateBox;
}

// Exact predicates on the integer grid, to spare a boolean between rings that cannot meet.
using vx::clip::IntPoint;
using vx::clip::Path;

int Turn(const IntPoint& p, const IntPoint& q, const IntPoint& r)
{
    const __int128 v =
        static_cast<__int128>(q.X - p.X) * (r.Y - p.Y) - static_cast<__int128>(q.Y - p.Y) * (r.X - p.X);
    return (v > 0) - (v < 0);
}

bool Between(const IntPoint& p, const IntPoint& q, const IntPoint& r) // r on the line pq
{
    return std::min(p.X, q.X) <= r.X && r.X <= std::max(p.X, q.X) && std::min(p.Y, q.Y) <= r.Y &&
           r.Y <= std::max(p.Y, q.Y);
}

// Touching counts.
bool SegmentsMeet(const IntPoint& a, const IntPoint& b, const IntPoint& c, const IntPoint& d)
{
    const int t1 = Turn(a, b, c), t2 = Turn(a, b, d), t3 = Turn(c, d, a), t4 = Turn(c, d, b);
    if (t1 * t2 < 0 && t3 * t4 < 0)
        return true;
    return (t1 == 0 && Between(a, b, c)) || (t2 == 0 && Between(a, b, d)) || (t3 == 0 && Between(c, d, a)) ||
           (t4 == 0 && Between(c, d, b));
}

// Even-odd, for a point on no edge.
bool Inside(const IntPoint& p, const vx::clip::Paths& paths)
{
    bool in = false;
    for (const Path& path : paths)
        for (std::size_t k = 0; k < path.size(); ++k) {
            const IntPoint& a = path[k];
            const IntPoint& b = path[(k + 1) % path.size()];
            if ((a.Y > p.Y) != (b.Y > p.Y) && Turn(a, b, p) == (b.Y > a.Y ? 1 : -1))
                in = !in;
        }
    return in;
}

struct IntBox
{
    std::int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    void Add(const IntPoint& p)
    {
        x0 = std::min(x0, p.X), y0 = std::min(y0, p.Y), x1 = std::max(x1, p.X), y1 = std::max(y1, p.Y);
    }
    bool Meets(const IntPoint& p, const IntPoint& q) const
    {
        return std::max(p.X, q.X) >= x0 && std::min(p.X, q.X) <= x1 && std::max(p.Y, q.Y) >= y0 &&
               std::min(p.Y, q.Y) <= y1;
    }
};

// True only when the two sets share no point: no edges meet and neither holds a vertex of the
// other. Their union then has a contour of each.
bool Apart(const clipper_poly2& a, const clipper_poly2& b)
{
    IntBox boxA, boxB;
    for (const Path& path : a.GetPaths())
        for (const IntPoint& p : path)
            boxA.Add(p);
    for (const Path& path : b.GetPaths())
        for (const IntPoint& p : path)
            boxB.Add(p);
    IntBox common{std::max(boxA.x0, boxB.x0), std::max(boxA.y0, boxB.y0), std::min(boxA.x1, boxB.x1),
                  std::min(boxA.y1, boxB.y1)};
    if (common.x0 > common.x1 || common.y0 > common.y1)
        return true;
    auto edgesIn = [&](const clipper_poly2& set) {
        std::vector<std::pair<IntPoint, IntPoint>> edges;
        for (const Path& path : set.GetPaths())
            for (std::size_t k = 0; k < path.size(); ++k) {
                const IntPoint& p = path[k];
                const IntPoint& q = path[(k + 1) % path.size()];
                if (common.Meets(p, q))
                    edges.emplace_back(p, q);
            }
        return edges;
    };
    const auto ea = edgesIn(a), eb = edgesIn(b);
    for (const auto& e : ea)
        for (const auto& f : eb)
            if (SegmentsMeet(e.first, e.second, f.first, f.second))
                return false;
    for (const Path& path : a.GetPaths())
        if (!path.empty() && Inside(path[0], b.GetPaths()))
            return false;
    for (const Path& path : b.GetPaths())
        if (!path.empty() && Inside(path[0], a.GetPaths()))
            return false;
    return true;
}
} // namespace

std::int64_t MergeOverlapping(std::vector<CPolyline>& polylines, std::shared_ptr<vx::progress> progress)
{
    Stages stages(std::move(progress), 6);
    std::int64_t removed = 0;

    // 1. Rings with an inside.
    std::vector<CPolyline> work;
    stages.Start(0, polylines.size());
    for (const CPolyline& polyline : polylines) {
        if (!stages.Step())
            return 0;
        if (polyline.Size() == 0)
            continue;
        const clipper_poly2 ring(polyline);
        if (!clipper_poly2::Intersection(ring, ring).IsEmpty())
            work.push_back(polyline);
    }
    stages.Done();
    polylines.clear();

    // 2. Boxes.
    std::vector<vx::Bounds> boxes(work.size());
    stages.Start(1, work.size());
    for (std::size_t i = 0; i < work.size(); ++i) {
        boxes[i] = work[i].GetBounds();
        stages.Step();
    }
    stages.Done();

    // 3. Duplicates: of equal rings the first stays. Only rings whose minimum corners lie within
    // the box tolerance can match, so candidates come from a list sorted by minimum x.
    std::vector<std::size_t> byMinX(work.size());
    for (std::size_t i = 0; i < byMinX.size(); ++i)
        byMinX[i] = i;
    std::sort(byMinX.begin(), byMinX.end(),
              [&](std::size_t a, std::size_t b) { return boxes[a].min.x < boxes[b].min.x; });
    std::vector<std::size_t> candidates;
    stages.Start(2, work.size());
    for (std::size_t g = 0; g < work.size(); ++g) {
        if (!stages.Step())
            return 0;
        if (work[g].Size() == 0)
            continue;
        candidates.clear();
        auto lower = std::lower_bound(byMinX.begin(), byMinX.end(), boxes[g].min.x - kDuplicateBox,
                                      [&](std::size_t i, double x) { return boxes[i].min.x < x; });
        for (auto it = lower; it != byMinX.end() && boxes[*it].min.x <= boxes[g].min.x + kDuplicateBox; ++it)
            if (*it > g)
                candidates.push_back(*it);
        std::sort(candidates.begin(), candidates.end());
        std::unique_ptr<clipper_poly2> gPoly;
        for (std::size_t h : candidates) {
            if (work[h].Size() == 0 || !CornersClose(boxes[g].min, boxes[h].min) ||
                !CornersClose(boxes[g].max, boxes[h].max))
                continue;
            if (!gPoly)
                gPoly = std::make_unique<clipper_poly2>(work[g]);
            const clipper_poly2 hPoly(work[h]);
            if (clipper_poly2::IsEqual(hPoly, *gPoly) || clipper_poly2::IsEqual(*gPoly, hPoly)) {
                work[h].Clear();
                ++removed;
            }
        }
        polylines.push_back(work[g]);
    }
    stages.Done();

    // 4. Polygons and their boxes.
    std::vector<clipper_poly2> polys(polylines.size());
    boxes.assign(polylines.size(), vx::Bounds());
    stages.Start(3, polylines.size());
    for (std::size_t i = 0; i < polylines.size(); ++i) {
        polys[i] = clipper_poly2(polylines[i]);
        boxes[i] = polylines[i].GetBounds();
        stages.Step();
    }
    stages.Done();

    // 5. Merging. c's polygon and box grow as it absorbs, so a chain of overlaps ends as one
    // ring. A union of more than one contour (apart, or enclosing a hole) and nested rings stay
    // apart; a ring equal to c goes wherever it stands. Once c has grown, rings passed over
    // before may meet it now (c absorbs D, and C, earlier in the list, overlaps only D): the scan
    // runs again until a whole pass absorbs nothing, or two overlapping rings would be left.
    // c only grows, so a ring once found inside c stays inside it: settledFor[i] == c spares
    // that ring the union and containment tests in c's later passes.
    std::vector<std::size_t> settledFor(polys.size(), polys.size());
    stages.Start(4, polys.size());
    for (std::size_t c = 0; c < polys.size(); ++c) {
        if (!stages.Step())
            return 0;
        if (polys[c].IsEmpty())
            continue;
        for (bool grew = true; grew;) {
            grew = false;
            for (std::size_t i = 0; i < polys.size(); ++i) {
                if (stages.Killed())
                    return 0;
                if (i == c || settledFor[i] == c || polys[i].IsEmpty() || !boxes[i].Intersects(boxes[c]) ||
                    Apart(polys[i], polys[c]))
                    continue;
                clipper_poly2 united = clipper_poly2::Union(polys[i], polys[c]);
                if (united.Size() != 1)
                    continue;
                // A ring can only hold another whose box lies in its own; the boolean is asked
                // only then, which spares two runs over c, large once it has grown.
                const bool iHoldsC =
                    BoxWithin(boxes[c], boxes[i]) && clipper_poly2::Contains(polys[i], polys[c]);
                const bool cHoldsI =
                    BoxWithin(boxes[i], boxes[c]) && clipper_poly2::Contains(polys[c], polys[i]);
                if (iHoldsC != cHoldsI) {
                    if (cHoldsI)
                        settledFor[i] = c;
                    continue;
                }
                if (!iHoldsC) {
                    polys[c].swap(united);
                    boxes[c].Include(boxes[i]);
                    grew = true;
                }
                polys[i].Clear();
                ++removed;
            }
        }
    }
    stages.Done();

    // 6. Output: the outer contours.
    polylines.clear();
    stages.Start(5, polys.size());
    for (const clipper_poly2& poly : polys) {
        if (!stages.Step())
            return 0;
        for (int k = poly.begin(); k < poly.end(); ++k) {
            CPolyline ring;
            bool hole = false;
            if (poly.GetPolyline(k, ring, hole) && !hole)
                polylines.push_back(std::move(ring));
        }
    }
    stages.Done();
    stages.Finish();
    return removed;
}

namespace pocket_sort {

void CollectRegions(const vx::clip::FlaggedPaths& tree, const std::vector<std::vector<int>>& children,
                    int node, std::vector<region>& out)
{
    const auto k = static_cast<std::size_t>(node);
    if (!tree.holes[k]) {
        region r;
        r.contour = clipper_poly2::ToPolyline2d(tree.paths[k], true);
        for (int child : children[k])
            r.islands.push_back(
                clipper_poly2::ToPolyline2d(tree.paths[static_cast<std::size_t>(child)], true));
        out.push_back(std::move(r));
    }
    for (int child : children[k])
        CollectRegions(tree, children, child, out);
}

std::vector<region> BuildRegions(const std::vector<CPolyline>& polylines, int keepOverlaps,
                                 std::shared_ptr<vx::progress> progress, double tolerance)
{
    Stages stages(std::move(progress), 5);

    // 1. Cleaning.
    std::vector<CPolyline> work;
    stages.Start(0, polylines.size());
    for (const CPolyline& polyline : polylines) {
        CPolyline copy = polyline;
        if (!stages.Step())
            return {};
        copy.Simplify(tolerance);
        const clipper_poly2 cleaned = clipper_poly2::RemoveSmallAreas(copy, tolerance * tolerance);
        for (int k = cleaned.begin(); k < cleaned.end(); ++k) {
            CPolyline2d contour;
            cleaned.GetPolyline2d(k, contour);
            CPolyline ring(contour);
            ring.Simplify(tolerance);
            work.push_back(std::move(ring));
        }
    }
    stages.Done();
    if (stages.Killed())
        return {};

    // 2. Merging.
    if (!keepOverlaps)
        MergeOverlapping(work, stages.Child(1));
    stages.Child(1)->SetComplete();
    if (stages.Killed())
        return {};

    // 3. Loading.
    vx::clip::Paths subjects;
    subjects.reserve(work.size());
    stages.Start(2, work.size());
    for (const CPolyline& ring : work) {
        subjects.push_back(vx::clip::ToPath(ring));
        stages.Step();
    }
    stages.Done();
    if (stages.Killed())
        return {};

    // 4. Boolean: the even-odd fill of all rings at once.
    stages.Start(3, 1);
    const vx::clip::FlaggedPaths tree = vx::clip::BooleanTree(vx::clip::ClipType::Xor, subjects, {});
    stages.Done();
    if (stages.Killed())
        return {};

    // 5. Regions.
    std::vector<std::vector<int>> children(tree.paths.size());
    std::vector<int> top;
    for (std::size_t k = 0; k < tree.paths.size(); ++k) {
        if (tree.parents[k] < 0)
            top.push_back(static_cast<int>(k));
        else
            children[static_cast<std::size_t>(tree.parents[k])].push_back(static_cast<int>(k));
    }
    std::vector<region> regions;
    stages.Start(4, top.size());
    for (int node : top) {
        stages.Step();
        CollectRegions(tree, children, node, regions);
    }
    stages.Done();
    stages.Finish();
    return regions;
}

std::vector<region> BuildRegions(const std::vector<CPolyline2d>& polylines, int keepOverlaps,
                                 std::shared_ptr<vx::progress> progress, double tolerance)
{
    std::vector<CPolyline> rings;
    rings.reserve(polylines.size());
    for (const CPolyline2d& polyline : polylines)
        rings.emplace_back(polyline);
    return BuildRegions(rings, keepOverlaps, std::move(progress), tolerance);
}

} // namespace pocket_sort

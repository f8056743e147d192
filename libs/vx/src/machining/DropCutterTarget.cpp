/*
 * Builds path work on the single virtual Drop: a point's z is put back to startZ and Drop raises
 * it until the cutter touches the surface. The parallel forms hand out index ranges to workers
 * that share one progress node, through which a cancel is also seen. Refinement expects points
 * that are already dropped, drops midpoints between them and keeps those where the height profile
 * bends or climbs. Linked lists are refined in stretches between boundary nodes, and the
 * boundaries follow on the calling thread once the workers are done.
 */
#include "machining/DropCutterTarget.h"

#include "base/ArenaAllocator.h"
#include "base/threads/ThreadPool.h"
#include "base/threads/progress.h"
#include "geom/polyline/Polyline.h"
#include "machining/TuningValues.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace cam {

using vx::cl_point;
using node = vx::cl_point_list::node;

namespace {

constexpr double kPi = 3.14159265358979323846;

void RunParallel(vx::ThreadPool* pool, int n, std::function<void(int, int)> body, int chunk)
{
    if (pool)
        vx::parallel_for(*pool, n, std::move(body), chunk);
    else
        vx::parallel_for(n, std::move(body), chunk);
}

// The frame shared by the path drops. A cancel that came before the reset must not be wiped by
// it; cancelled or not, the answer is true and callers poll the progress node.
bool ParallelDrop(vx::progress& progress, vx::ThreadPool* pool, int n, int chunk,
                  std::function<void(int, int)> body)
{
    // A kill that lands between the look and the reset is kept.
    if (progress.IsKilled() || vx::ResetKeepingKill(progress, n))
        return true;
    RunParallel(pool, n, std::move(body), chunk);
    // Reached also when workers stopped early on a kill, so completion alone does not say that
    // every point was dropped.
    progress.SetComplete();
    return true;
}

// |cos| of the bend at Q in the vertical profile P -> Q -> R.
double ProfileCos(const Point& p, const Point& q, const Point& r)
{
    // The path is unrolled to XY distance against height, so a turn within the XY plane does not
    // count as a bend. Flat for 1 and then up 1 over 1 gives 1 / sqrt(2) = 0.707, a bend of 45
    // degrees; a straight profile gives 1.
    const double d1 = p.Distance2D(q), d2 = q.Distance2D(r);
    const double dz1 = q.z - p.z, dz2 = r.z - q.z;
    const double den = std::sqrt(d1 * d1 + dz1 * dz1) * std::sqrt(d2 * d2 + dz2 * dz2);
    // A side of no length has no direction; the bend then counts as straight.
    if (den == 0.0)
        return 1.0;
    return std::fabs((d1 * d2 + dz1 * dz2) / den);
}

int Sign(double v)
{
    return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0);
}

} // namespace

// Borrowed state of one RefinePath call: it holds references, so it must not outlive that call.
// Its constness does not cover the list and the arena, which workers change through it.
struct DropCutterTarget::RefineContext
{
    ArenaAllocator& arena;
    vx::cl_point_list& list;
    // Measured in XY; a side no longer than this is not split.
    double maxLength;
    const vx::drop_cutter& cutter;
    double startZ;
    // Height change per unit of XY distance, not an angle: 1.0 means 45 degrees.
    double slopeLimit;
    vx::progress& progress;
};

// The cosine is computed from the member angle, so m_refineAngle has to stay declared before
// m_refineCos. The tuning angle is read once here, whereas the slope limit is read anew for each
// refinement.
DropCutterTarget::DropCutterTarget()
    : m_refineAngle(vx::GetDropCutterTargetAngle() * kPi / 180.0), m_refineCos(std::cos(m_refineAngle))
{}

DropCutterTarget::~DropCutterTarget() = default;

// Only at's XY is used; its z gives way to startZ, which is also the result's height when Drop
// raises nothing.
cl_point DropCutterTarget::DropFresh(const Point& at, double startZ, const vx::drop_cutter& cutter) const
{
    cl_point p(Point(at.x, at.y, startZ));
    Drop(p, cutter, false);
    return p;
}

bool DropCutterTarget::DropPath(CPolyline& path, const vx::drop_cutter& cutter, double startZ,
                                const std::shared_ptr<vx::progress>& progress, vx::ThreadPool* pool) const
{
    std::vector<Point>& points = path.GetPoints();
    return ParallelDrop(*progress, pool, static_cast<int>(points.size()), 1000, [&](int begin, int end) {
        // Looked at once per chunk: a chunk already begun runs to its end, so a cancelled path can
        // mix dropped and untouched points.
        if (progress->IsKilled())
            return;
        for (int i = begin; i < end; ++i)
            DropPoint(points[i], startZ, cutter);
        // One step a chunk: the chunks share the node, and a step per point would queue the
        // workers on its lock.
        progress->Step(end - begin);
    });
}

void DropCutterTarget::DropPoint(Point& at, double startZ, const vx::drop_cutter& cutter) const
{
    cl_point p(Point(at.x, at.y, startZ));
    Drop(p, cutter, false);
    at = p.Position();
}

// The kill is noticed after a drop, so on false the current point is done and the later ones keep
// their old z.
bool DropCutterTarget::DropStretch(std::vector<Point>& points, std::size_t begin, std::size_t end,
                                   const vx::drop_cutter& cutter, double startZ, vx::progress& progress) const
{
    for (std::size_t i = begin; i < end; ++i) {
        DropPoint(points[i], startZ, cutter);
        if (!progress.Step())
            return false;
    }
    return true;
}

// `to` is only compared, not read, so it may be the list's end; it must be reachable from `from`.
bool DropCutterTarget::DropStretch(node* from, node* to, const vx::drop_cutter& cutter, double startZ,
                                   vx::progress& progress) const
{
    for (node* n = from; n != to; n = n->next) {
        // Drop only raises, so without this reset a point left high by an earlier drop would stay
        // there.
        n->value->pos.z = static_cast<float>(startZ);
        Drop(*n->value, cutter, false);
        if (!progress.Step())
            return false;
    }
    return true;
}

bool DropCutterTarget::DropPath(vx::cl_point_list& path, const vx::drop_cutter& cutter, double startZ,
                                const std::shared_ptr<vx::progress>& progress, vx::ThreadPool* pool) const
{
    return ParallelDrop(*progress, pool, static_cast<int>(path.size()), 1000, [&](int begin, int end) {
        // Nodes have no index, so each chunk walks from the head: for 2000 to 3000 it follows 2000
        // links to its first node and 1000 more to its end. The walk is sound because dropping
        // changes heights, not links.
        node* from = path.begin();
        for (int i = 0; i < begin; ++i)
            from = from->next;
        node* to = from;
        for (int i = begin; i < end; ++i)
            to = to->next;
        // The result can be ignored: a kill ends this stretch, and the other chunks meet it at
        // their own next step.
        DropStretch(from, to, cutter, startZ, *progress);
    });
}

bool DropCutterTarget::DropStretch(std::vector<cl_point>& path, std::size_t begin, std::size_t end,
                                   const vx::drop_cutter& cutter, double startZ, vx::progress& progress) const
{
    for (std::size_t i = begin; i < end; ++i) {
        path[i].pos.z = static_cast<float>(startZ);
        Drop(path[i], cutter, false);
        if (!progress.Step())
            return false;
    }
    return true;
}

bool DropCutterTarget::DropPath(std::vector<cl_point>& path, const vx::drop_cutter& cutter, double startZ,
                                const std::shared_ptr<vx::progress>& progress, vx::ThreadPool* pool) const
{
    return ParallelDrop(*progress, pool, static_cast<int>(path.size()), 0, [&](int begin, int end) {
        DropStretch(path, begin, end, cutter, startZ, *progress);
    });
}

bool DropCutterTarget::SubdividePath(const CPolyline& path, double step, CPolyline& out,
                                     std::vector<std::size_t>* origins, vx::progress* progress)
{
    const std::vector<Point>& in = path.GetPoints();
    // Pieces per segment, counted first: a long raster pass grows a hundredfold, and growing the
    // list point by point cost a cancel a tenth of a second before the drop could see it.
    const auto pieces = [&](std::size_t i) {
        const double length = in[i].Distance2D(in[i + 1]);
        if (!(length > step))
            return 1;
        // Rounded to the nearest count, so a piece may exceed step, though by less than half.
        // Length 10 with step 3 gives 3 pieces of 3.33; length 14 with step 10 stays whole. step
        // must be above zero.
        return std::max(1, static_cast<int>(std::floor(length / step + 0.5)));
    };
    std::size_t count = in.size();
    // Written as i + 1 < size because size - 1 would wrap around on an empty path.
    for (std::size_t i = 0; i + 1 < in.size(); ++i)
        count += static_cast<std::size_t>(pieces(i) - 1);
    if (progress && progress->IsKilled())
        return false;
    out = CPolyline();
    out.Reserve(count);
    if (origins) {
        origins->clear();
        origins->reserve(in.size());
    }
    for (std::size_t i = 0; i < in.size(); ++i) {
        // With the first segment cut in 3 and the second in 2, three input points land at places
        // 0, 3 and 5.
        if (origins)
            origins->push_back(out.Size());
        out.AddPoint(in[i]);
        if (i + 1 == in.size())
            break;
        const int n = pieces(i);
        if (n <= 1)
            continue;
        const double length = in[i].Distance2D(in[i + 1]);
        Point u = in[i + 1] - in[i];
        u.Normalize();
        // Stops short of n: the far end is added as the input point itself on the next turn, free
        // of rounding.
        for (int j = 1; j < n; ++j)
            out.AddPoint(in[i] + u * (j * length / n));
        if (progress && progress->IsKilled())
            return false;
    }
    return true;
}

bool DropCutterTarget::SubdivideAndDropPath(CPolyline& path, const vx::drop_cutter& cutter,
                                            const std::shared_ptr<vx::progress>& progress, double startZ,
                                            double step, vx::ThreadPool* pool,
                                            std::vector<std::size_t>* origins) const
{
    CPolyline out;
    // A kill during subdivision leaves path as it was, though origins may be partly filled. A kill
    // during the drop still replaces path, with some points not yet dropped.
    if (!SubdividePath(path, step, out, origins, progress.get()))
        return true;
    DropPath(out, cutter, startZ, progress, pool);
    path = std::move(out);
    progress->MarkComplete();
    return true;
}

// Samples both ends and keeps the spacing below step: length 10 with step 3 gives n = 5, so 6
// points 2 apart. Coincident ends give n = 1, which keeps the division by n valid. The points live
// in the arena, which must outlast the list.
void DropCutterTarget::DropLine(ArenaAllocator& arena, vx::cl_point_list& out, const Point& a, const Point& b,
                                double step, double startZ, const vx::drop_cutter& cutter) const
{
    const int n = static_cast<int>(std::ceil(a.Distance2D(b) / step + 1.0));
    for (int i = 0; i <= n; ++i) {
        const double f = double(i) / n;
        const Point at(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, startZ);
        out.push_back(vx::AllocatePoint(arena, DropFresh(at, startZ, cutter)));
    }
}

bool DropCutterTarget::RefineSegment(const RefineContext& ctx, node* prev, node* n, node* next) const
{
    // Positions, lengths and slopes are taken before anything is inserted, so the right side is
    // judged by the original three points even if the left side has just gained nodes.
    const Point p = prev->value->Position(), q = n->value->Position(), r = next->value->Position();
    const double d1 = p.Distance2D(q), d2 = q.Distance2D(r);
    if (d1 <= ctx.maxLength && d2 <= ctx.maxLength)
        return false;
    const double k = ctx.slopeLimit;
    // A side without XY length takes slope 1.0 in place of a division by zero.
    const double s1 = d1 == 0.0 ? 1.0 : std::fabs(p.z - q.z) / d1;
    const double s2 = d2 == 0.0 ? 1.0 : std::fabs(r.z - q.z) / d2;
    // A smaller cosine is a sharper bend. With a refine angle of 30 degrees the limit is 0.866, so
    // a 45 degree bend at 0.707 goes on, as does a gentler one with a steep side.
    if (!(ProfileCos(p, q, r) <= m_refineCos || s1 >= k || s2 >= k))
        return false;
    // Each long side gets its midpoint dropped, kept where the profile bends or climbs there, and
    // refined again around the new point.
    auto refineSide = [&](node* left, node* right, const Point& a, const Point& b, double slope) {
        const cl_point m = DropFresh((a + b) / 2.0, ctx.startZ, ctx.cutter);
        const Point mp = m.Position();
        // This cosine is a bend of about 0.008 degrees, so almost any departure from a straight
        // line keeps the midpoint.
        if (ProfileCos(a, mp, b) < 0.99999999 || slope > k) {
            node* inserted = ctx.list.insert(right, vx::AllocatePoint(ctx.arena, m));
            // The midpoint halves the side, so testing one half serves for both, and the halving
            // ends the recursion: with maxLength 1 a side of 5 goes to 2.5, 1.25 and 0.625.
            if (mp.Distance2D(b) > ctx.maxLength)
                RefineSegment(ctx, left, inserted, right);
        }
    };
    if (d1 > ctx.maxLength)
        refineSide(prev, n, p, q, s1);
    if (d2 > ctx.maxLength)
        refineSide(n, next, q, r, s2);
    return true;
}

// Inserts between existing nodes without visiting the new ones as centres itself. With `from` at
// index 0 and `to` at 100, nodes 1 to 98 are centres and 99 serves only as a neighbour.
bool DropCutterTarget::RefineStretch(const RefineContext& ctx, node* from, node* to) const
{
    node* n = from->next;
    if (n == to)
        return true;
    node* prev = from;
    node* next = n->next;
    // Only nodes strictly inside the stretch are centres, so a boundary is linked to from one
    // side by each of its two workers and never from both at the same place.
    while (next != to && next != ctx.list.end()) {
        RefineSegment(ctx, prev, n, next);
        if (!ctx.progress.Step())
            return false;
        // Read after RefineSegment, which may have put nodes between n and next; the nearest left
        // neighbour is then a new node rather than n.
        prev = next->prev;
        n = next;
        next = n->next;
    }
    return true;
}

bool DropCutterTarget::RefinePath(ArenaAllocator& arena, vx::cl_point_list& path, double maxLength,
                                  vx::drop_cutter cutter, double startZ,
                                  const std::shared_ptr<vx::progress>& progress, vx::ThreadPool* pool) const
{
    if (progress->IsKilled())
        return true;
    if (path.size() <= 3) {
        progress->SetComplete();
        return true;
    }
    // The first and last nodes have a neighbour on one side only and are never centres, so the
    // gaps beside them are halved here without a bend test.
    auto splitEnd = [&](node* a, node* b) {
        const Point pa = a->value->Position(), pb = b->value->Position();
        if (pa.DistanceSquared2D(pb) > maxLength * maxLength)
            path.insert(b, vx::AllocatePoint(arena, DropFresh((pa + pb) / 2.0, startZ, cutter)));
    };
    // The neighbour is fetched anew each turn, so the gap shrinks towards the end: with maxLength
    // 1, a gap of 8 becomes 4, 2, then 1.
    for (int i = 0; i < 3; ++i)
        splitEnd(path.first(), path.first()->next);
    for (int i = 0; i < 3; ++i)
        splitEnd(path.last()->prev, path.last());

    // Starts at the second node so that each boundary has a predecessor. For 250 nodes the
    // boundaries are 1, 101, 201 and the last, 249. More than three nodes are certain here, so the
    // list is not empty.
    std::vector<node*> bounds;
    int index = 0;
    for (node* n = path.first()->next; n != path.end(); n = n->next, ++index)
        if (index % 100 == 0)
            bounds.push_back(n);
    if (bounds.back() != path.last())
        bounds.push_back(path.last());

    // An upper bound on the steps: inserted nodes take none of their own.
    progress->Reset(static_cast<int64_t>(bounds.size() + path.size()));
    const RefineContext ctx{arena, path, maxLength, cutter, startZ, vx::GetRefineSlopeLimit(), *progress};
    RunParallel(
        pool, static_cast<int>(bounds.size()) - 1,
        [&](int begin, int end) {
            for (int i = begin; i < end; ++i)
                if (!RefineStretch(ctx, bounds[i], bounds[i + 1]))
                    return;
        },
        0);
    // Refining a boundary can insert on both its sides, in two workers' stretches, so it waits
    // until they have finished. Its neighbours are read now and may be nodes the workers added.
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        node* b = bounds[i];
        if (b->next == path.end())
            break;
        if (!progress->Step())
            break;
        RefineSegment(ctx, b->prev, b, b->next);
    }
    progress->SetComplete();
    return true;
}

// Keeps the exact step and so may stop short of end, unlike DropLine: length 10 with step 3 gives
// points at 0, 3, 6 and 9.
void DropCutterTarget::DropRow(std::vector<cl_point>& out, const Point& start, const Point& end, double step,
                               double startZ, const vx::drop_cutter& cutter) const
{
    const int n = static_cast<int>(start.Distance2D(end) / step + 1.0);
    Point u(end.x - start.x, end.y - start.y, 0.0);
    u.Normalize();
    u *= step;
    for (int i = 0; i < n; ++i)
        out.push_back(DropFresh(Point(start.x + u.x * i, start.y + u.y * i, startZ), startZ, cutter));
}

namespace {

struct RowContext
{
    const DropCutterTarget& target;
    std::vector<cl_point>& row;
    double minGap, startZ, flatTolerance, chordTolerance, slopeLimit;
    const vx::drop_cutter& cutter;
};

// Distance in 3D from c to the segment a-b, not to its endless line, hence the clamp. For a
// (0,0,0), b (4,0,0) and c (2,0,1), t is 0.5 and the result 1. The 1e-5 floor avoids dividing by
// zero when a and b coincide.
double ChordDeviation(const Point& c, const Point& a, const Point& b)
{
    const Point ab = b - a, ac = c - a;
    double t =
        (ac.x * ab.x + ac.y * ab.y + ac.z * ab.z) / std::max(ab.x * ab.x + ab.y * ab.y + ab.z * ab.z, 1e-5);
    t = std::clamp(t, 0.0, 1.0);
    return c.Distance(a + ab * t);
}

// Fills the gap between the row's last point and next. The row must not be empty, and every way
// out has next as its new last point, which is what the following call starts from.
int RefineRowSegment(const RowContext& ctx, const cl_point& next, int depth)
{
    // Bounds the recursion at cliffs, where halving does not flatten the profile: one input gap
    // becomes at most 2^14 = 16384.
    if (depth >= 14) {
        ctx.row.push_back(next);
        return depth;
    }
    const Point l = ctx.row.back().Position();
    const Point nx = next.Position();
    const double g = l.Distance2D(nx);
    if (g <= ctx.minGap) {
        ctx.row.push_back(next);
        return depth;
    }
    cl_point c(Point((l.x + nx.x) / 2.0, (l.y + nx.y) / 2.0, ctx.startZ));
    ctx.target.Drop(c, ctx.cutter, false);
    const Point cp = c.Position();
    const double zc = cp.z;
    const double dev = ChordDeviation(cp, l, nx);
    // The midpoint is discarded if it lies close to the chord. The flat tolerance applies only
    // where the height runs one way: 5, 4, 2 falls throughout, while 5, 7, 5 is a peak and must
    // meet the chord tolerance.
    if (dev < ctx.chordTolerance || (Sign(l.z - zc) == Sign(zc - nx.z) && dev < ctx.flatTolerance)) {
        ctx.row.push_back(next);
        return depth;
    }
    const double h = std::max(g / 2.0, 1e-8);
    const double k = ctx.slopeLimit;
    if (g / 2.0 > ctx.minGap && (dev > std::max(ctx.flatTolerance, 1e-8) || std::fabs(l.z - zc) / h > k ||
                                 std::fabs(nx.z - zc) / h > k)) {
        // Left has to come first: it leaves c at the end of the row, where the right half looks
        // for its starting point.
        const int left = RefineRowSegment(ctx, c, depth + 1);
        const int right = RefineRowSegment(ctx, next, depth + 1);
        return std::max(left, right);
    }
    // Off the chord, but too narrow or too gentle to split again: the midpoint is kept and the
    // halving stops.
    ctx.row.push_back(c);
    ctx.row.push_back(next);
    return depth;
}

} // namespace

// The row must already be dropped, since its heights are compared with fresh midpoints. All its
// points survive, and an empty row stays empty.
bool DropCutterTarget::RefineRow(std::vector<cl_point>& row, const std::shared_ptr<vx::progress>& progress,
                                 double minGap, double startZ, double flatTolerance, double chordTolerance,
                                 const vx::drop_cutter& cutter) const
{
    progress->Reset(static_cast<int64_t>(row.size()));
    std::vector<cl_point> refined;
    refined.reserve(row.size() * 2);
    const RowContext ctx{
        *this, refined, minGap, startZ, flatTolerance, chordTolerance, vx::GetRefineSlopeLimit(), cutter};
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (i == 0)
            refined.push_back(row[0]);
        else
            RefineRowSegment(ctx, row[i], 0);
        progress->Step();
    }
    progress->MarkComplete();
    row = std::move(refined);
    return true;
}

} // namespace cam

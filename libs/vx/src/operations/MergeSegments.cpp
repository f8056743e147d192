// The one unit that includes Boost.Polygon's Voronoi diagram.
#include "operations/MergeSegments.h"

#include "base/logging.h"
#include "base/threads/progress.h"
#include "poly/ClipperAdapter.h"

#include <boost/polygon/voronoi.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>

namespace bp = boost::polygon;

namespace {

using Diagram = bp::voronoi_diagram<double>;
using Vertex = Diagram::vertex_type;
using Edge = Diagram::edge_type;
using Cell = Diagram::cell_type;

// Colours kept in the diagram elements' user colour.
enum : std::size_t
{
    kUnclassified = 1,
    kCorner = 3,
    kOutside = 4,
    kInside = 5,
};
enum : std::size_t
{
    kNotAxis = 4,
    kAxis = 5,
    kWritten = 6,
    kPruned = 7,
};

// A vertex this close (grid units) to an end point of every surrounding segment sits on a corner.
constexpr double kCornerUnits = 10.0;
// cos 10°: joints straighter than this, or spikes sharper, carry no useful centre line.
constexpr double kStraightCos = 0.984807753012208;
// Corner branches whose tip lies less than this (mm) beyond the inscribed circle are dropped.
constexpr double kCornerGapMm = 0.05;
// Largest distance (grid units) of a sampled parabola chord from the arc.
constexpr double kArcDeviation = 10.0;
// Chains this short (grid units) are noise of the diagram.
constexpr double kShortChain = 0.5;
// Grid units: the clearance along a chain is never held closer than this.
constexpr double kLeastClearanceTolerance = 0.05;
// A parabola is never cut into more points than this, whatever the input.
constexpr std::size_t kMaxArcPoints = 100000;

struct Segment
{
    std::int32_t x0, y0, x1, y1;
};

struct IPoint
{
    std::int64_t x, y;
    bool operator==(const IPoint& o) const { return x == o.x && y == o.y; }
    bool operator!=(const IPoint& o) const { return !(*this == o); }
};

IPoint Start(const Segment& s)
{
    return {s.x0, s.y0};
}
IPoint End(const Segment& s)
{
    return {s.x1, s.y1};
}

// Rounds half up onto the grid; false for a value the diagram's 32-bit input cannot hold.
bool ToGrid(double v, std::int32_t& out)
{
    const double r = std::floor(v + 0.5);
    if (!(std::fabs(r) <= double(std::numeric_limits<std::int32_t>::max())))
        return false;
    out = static_cast<std::int32_t>(r);
    return true;
}

double Dist(double ax, double ay, double bx, double by)
{
    return std::hypot(ax - bx, ay - by);
}

double DistToSegment(double px, double py, const Segment& s)
{
    const double dx = double(s.x1) - s.x0, dy = double(s.y1) - s.y0;
    const double l2 = dx * dx + dy * dy;
    if (l2 == 0.0)
        return Dist(px, py, s.x0, s.y0);
    const double t = std::clamp(((px - s.x0) * dx + (py - s.y0) * dy) / l2, 0.0, 1.0);
    return Dist(px, py, s.x0 + t * dx, s.y0 + t * dy);
}

// ---- Crossing test -------------------------------------------------------------------------
// The diagram is only defined for segments that meet at shared end points. Rounding onto the grid
// or a self-crossing outline can break that, so every pair whose boxes overlap is tested exactly.

using Wide = __int128;

int Orient(const IPoint& a, const IPoint& b, const IPoint& c)
{
    const Wide v = Wide(b.x - a.x) * Wide(c.y - a.y) - Wide(b.y - a.y) * Wide(c.x - a.x);
    return (v > 0) - (v < 0);
}

bool OnSegment(const IPoint& a, const IPoint& b, const IPoint& p)
{
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

bool Touch(const IPoint& a, const IPoint& b, const IPoint& c, const IPoint& d)
{
    const int o1 = Orient(a, b, c), o2 = Orient(a, b, d), o3 = Orient(c, d, a), o4 = Orient(c, d, b);
    if (o1 * o2 < 0 && o3 * o4 < 0)
        return true;
    return (o1 == 0 && OnSegment(a, b, c)) || (o2 == 0 && OnSegment(a, b, d)) ||
           (o3 == 0 && OnSegment(c, d, a)) || (o4 == 0 && OnSegment(c, d, b));
}

// True when the two segments have a common point other than one shared end point.
bool Conflict(const Segment& s, const Segment& t)
{
    const IPoint a = Start(s), b = End(s), c = Start(t), d = End(t);
    const bool ac = a == c, ad = a == d, bc = b == c, bd = b == d;
    const int shared = int(ac) + int(ad) + int(bc) + int(bd);
    if (shared >= 2)
        return true;
    if (shared == 1) {
        const IPoint p = ac || ad ? a : b;
        const IPoint u = p == a ? b : a;
        const IPoint v = (ac || bc) ? d : c;
        const Wide cross = Wide(u.x - p.x) * Wide(v.y - p.y) - Wide(u.y - p.y) * Wide(v.x - p.x);
        const Wide dot = Wide(u.x - p.x) * Wide(v.x - p.x) + Wide(u.y - p.y) * Wide(v.y - p.y);
        return cross == 0 && dot > 0;
    }
    return Touch(a, b, c, d);
}

bool HasConflicts(const std::vector<Segment>& segments)
{
    std::vector<std::size_t> order(segments.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    auto minX = [&](std::size_t i) { return std::min(segments[i].x0, segments[i].x1); };
    auto maxX = [&](std::size_t i) { return std::max(segments[i].x0, segments[i].x1); };
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return minX(a) < minX(b); });
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Segment& s = segments[order[i]];
        const std::int32_t right = maxX(order[i]);
        const std::int32_t lo = std::min(s.y0, s.y1), hi = std::max(s.y0, s.y1);
        for (std::size_t j = i + 1; j < order.size() && minX(order[j]) <= right; ++j) {
            const Segment& t = segments[order[j]];
            if (std::max(t.y0, t.y1) < lo || std::min(t.y0, t.y1) > hi)
                continue;
            if (Conflict(s, t))
                return true;
        }
    }
    return false;
}

void AppendSegments(const vx::clip::Path& path, bool closed, std::vector<Segment>& out)
{
    const std::size_t n = path.size();
    const std::size_t count = closed ? n : (n > 0 ? n - 1 : 0);
    for (std::size_t k = 0; k < count; ++k) {
        const vx::clip::IntPoint& a = path[k];
        const vx::clip::IntPoint& b = path[(k + 1) % n];
        if (a.X == b.X && a.Y == b.Y)
            continue;
        out.push_back({std::int32_t(a.X), std::int32_t(a.Y), std::int32_t(b.X), std::int32_t(b.Y)});
    }
}

// The boundaries rounded onto the grid and cut into segments. False (with a logged reason) when
// they cannot make a valid diagram.
bool BuildSegments(const std::vector<CPolyline>& input, double scale, std::vector<Segment>& segments)
{
    vx::clip::Paths paths;
    std::vector<bool> closed;
    for (const CPolyline& polyline : input) {
        vx::clip::Path path;
        path.reserve(polyline.Size());
        for (const Point& p : polyline.GetPoints()) {
            std::int32_t x = 0, y = 0;
            if (!ToGrid(p.x * scale, x) || !ToGrid(p.y * scale, y)) {
                vx::LogError("MergeSegments: boundary point out of range, region skipped");
                return false;
            }
            if (!path.empty() && path.back().X == x && path.back().Y == y)
                continue;
            path.push_back({x, y, 0});
        }
        const bool isClosed =
            path.size() > 2 && path.front().X == path.back().X && path.front().Y == path.back().Y;
        if (isClosed)
            path.pop_back();
        AppendSegments(path, isClosed, segments);
        paths.push_back(std::move(path));
        closed.push_back(isClosed);
    }
    if (!HasConflicts(segments))
        return true;

    // Crossing or overlapping boundaries: the even-odd area they enclose, as simple polygons on
    // the same grid, has the same inside for every region that was clean to begin with.
    if (std::find(closed.begin(), closed.end(), false) != closed.end()) {
        vx::LogError("MergeSegments: open boundaries cross each other, region skipped");
        segments.clear();
        return false;
    }
    segments.clear();
    for (const vx::clip::Path& path : vx::clip::SimplifyPolygons(paths, vx::clip::FillType::EvenOdd))
        AppendSegments(path, true, segments);
    if (HasConflicts(segments)) {
        vx::LogError("MergeSegments: boundaries cross each other and could not be cleaned, region skipped");
        segments.clear();
        return false;
    }
    vx::LogInfo(fmt::format("MergeSegments: crossing boundaries cleaned into {} segments", segments.size()));
    return true;
}

// ---- Diagram helpers -----------------------------------------------------------------------

IPoint Truncated(const Vertex& v)
{
    auto t = [](double d) -> std::int64_t {
        if (!std::isfinite(d))
            return 0;
        return static_cast<std::int64_t>(std::clamp(d, -9.0e15, 9.0e15));
    };
    return {t(v.x()), t(v.y())};
}

template <class F> void ForEachAround(const Vertex& v, F&& f)
{
    const Edge* first = v.incident_edge();
    const Edge* e = first;
    do {
        if (!f(*e))
            return;
        e = e->rot_next();
    } while (e != first);
}

class Medial
{
public:
    Medial(const std::vector<Segment>& segments, const Diagram& diagram)
        : m_segments(segments), m_diagram(diagram)
    {}

    void Classify();
    // Grid units: the largest clearance of a vertex inside the area, 0 without any.
    double MaxClearance() const;
    void SelectAndPrune();
    // tolerance and levels in grid units.
    std::vector<CPolyline> Emit(double tolerance, const std::vector<double>& levels);

private:
    const Segment& SegmentOf(const Cell& c) const { return m_segments[c.source_index()]; }
    IPoint PointOf(const Cell& c) const
    {
        const Segment& s = SegmentOf(c);
        return c.source_category() == bp::SOURCE_CATEGORY_SEGMENT_START_POINT ? Start(s) : End(s);
    }
    double Clearance(const Cell& c, double x, double y) const
    {
        if (c.contains_point()) {
            const IPoint p = PointOf(c);
            return Dist(x, y, double(p.x), double(p.y));
        }
        return DistToSegment(x, y, SegmentOf(c));
    }
    bool IsCorner(const Vertex& v) const;

    const std::vector<Segment>& m_segments;
    const Diagram& m_diagram;
};

bool Medial::IsCorner(const Vertex& v) const
{
    const IPoint p = Truncated(v);
    const Segment& s0 = SegmentOf(*v.incident_edge()->cell());
    bool corner = true;
    double largest = 0.0;
    ForEachAround(v, [&](const Edge& e) {
        const Segment& s = SegmentOf(*e.cell());
        const IPoint a = Start(s), b = End(s);
        if (a != Start(s0) && a != End(s0) && b != Start(s0) && b != End(s0)) {
            corner = false;
            return false;
        }
        const double m = std::min(Dist(double(p.x), double(p.y), double(a.x), double(a.y)),
                                  Dist(double(p.x), double(p.y), double(b.x), double(b.y)));
        largest = std::max(largest, m);
        return true;
    });
    return corner && largest <= kCornerUnits;
}

double Medial::MaxClearance() const
{
    double largest = 0.0;
    for (const Vertex& v : m_diagram.vertices())
        if (v.color() == kInside) {
            const IPoint p = Truncated(v);
            largest = std::max(largest, Clearance(*v.incident_edge()->cell(), double(p.x), double(p.y)));
        }
    return largest;
}

void Medial::Classify()
{
    std::deque<const Vertex*> queue;
    for (const Vertex& v : m_diagram.vertices()) {
        v.color(kUnclassified);
        if (IsCorner(v)) {
            v.color(kCorner);
            continue;
        }
        bool infinite = false;
        ForEachAround(v, [&](const Edge& e) {
            infinite = infinite || e.is_infinite();
            return !infinite;
        });
        if (infinite) {
            v.color(kOutside);
            queue.push_back(&v);
        }
    }

    auto spread = [&queue](const Edge& e, std::size_t colour) {
        for (const Vertex* w : {e.vertex0(), e.vertex1()}) {
            if (w && w->color() == kUnclassified) {
                w->color(colour);
                queue.push_back(w);
            }
        }
    };
    while (!queue.empty()) {
        const Vertex* v = queue.front();
        queue.pop_front();
        ForEachAround(*v, [&](const Edge& e) {
            if (e.is_primary())
                spread(e, kOutside);
            return true;
        });
    }

    // The inside starts at the corners that face the outside.
    for (const Vertex& v : m_diagram.vertices()) {
        if (v.color() != kCorner)
            continue;
        bool seed = false;
        ForEachAround(v, [&](const Edge& e) {
            seed = seed || e.is_infinite() || e.vertex1()->color() == kOutside;
            return !seed;
        });
        if (seed)
            ForEachAround(v, [&](const Edge& e) {
                spread(e, kInside);
                return true;
            });
    }
    while (!queue.empty()) {
        const Vertex* v = queue.front();
        queue.pop_front();
        ForEachAround(*v, [&](const Edge& e) {
            spread(e, kInside);
            return true;
        });
    }
}

void Medial::SelectAndPrune()
{
    auto inner = [](const Vertex* v) { return v->color() == kCorner || v->color() == kInside; };
    for (const Edge& e : m_diagram.edges()) {
        const Vertex* v0 = e.vertex0();
        const Vertex* v1 = e.vertex1();
        const bool keep =
            v0 && v1 && inner(v0) && inner(v1) && !(v0->color() == kCorner && v1->color() == kCorner);
        e.color(keep ? kAxis : kNotAxis);
    }

    for (const Edge& e : m_diagram.edges()) {
        if (e.color() != kAxis || !e.is_linear() || !e.is_primary() || !e.is_finite())
            continue;
        const Segment& a = SegmentOf(*e.cell());
        const Segment& b = SegmentOf(*e.twin()->cell());
        IPoint p{}, pa{}, pb{};
        if (Start(a) == Start(b))
            p = Start(a), pa = End(a), pb = End(b);
        else if (Start(a) == End(b))
            p = Start(a), pa = End(a), pb = Start(b);
        else if (End(a) == Start(b))
            p = End(a), pa = Start(a), pb = End(b);
        else if (End(a) == End(b))
            p = End(a), pa = Start(a), pb = Start(b);
        else
            continue;
        const double ux = double(pa.x - p.x), uy = double(pa.y - p.y);
        const double vx = double(pb.x - p.x), vy = double(pb.y - p.y);
        const double c = (ux * vx + uy * vy) / (std::hypot(ux, uy) * std::hypot(vx, vy));
        bool prune = std::fabs(c) > kStraightCos;
        if (!prune && (e.vertex0()->color() == kCorner || e.vertex1()->color() == kCorner)) {
            const IPoint q0 = Truncated(*e.vertex0()), q1 = Truncated(*e.vertex1());
            const double r = std::max(Clearance(*e.cell(), double(q0.x), double(q0.y)),
                                      Clearance(*e.cell(), double(q1.x), double(q1.y)));
            // The corner's tip lies r / sin(θ/2) from the centre of the inscribed circle of radius r.
            const double g = r / 1000.0 * (1.0 / std::sin(std::acos(c) / 2.0) - 1.0);
            prune = g > 0.0 && g < kCornerGapMm;
        }
        if (prune) {
            e.color(kPruned);
            e.twin()->color(kPruned);
        }
    }
}

// One piece of the axis walked by a parameter: along a straight piece the fraction of its length,
// along a parabola the abscissa of its frame. Points are added between the given ones until the
// clearance, taken as linear between neighbours, stays within the tolerance of the true one all
// along the straight moves, and where the clearance passes one of the exact levels.
class PieceSampler
{
public:
    struct Node
    {
        double t;
        double x, y, z;
    };

    template <class PointAt, class ClearanceAt>
    PieceSampler(PointAt pointAt, ClearanceAt clearanceAt, double tolerance,
                 const std::vector<double>& levels)
        : m_pointAt(std::move(pointAt)), m_clearanceAt(std::move(clearanceAt)), m_tolerance(tolerance),
          m_levels(levels)
    {}

    Node At(double t) const
    {
        const Point2d p = m_pointAt(t);
        return {t, p.x, p.y, m_clearanceAt(p.x, p.y)};
    }

    // nodes: the piece's own points in order, first and last at its ends.
    std::vector<Node> Refine(const std::vector<Node>& nodes) const
    {
        std::vector<Node> out;
        if (nodes.empty())
            return out;
        out.push_back(nodes.front());
        for (std::size_t k = 1; k < nodes.size(); ++k)
            Split(nodes[k - 1], nodes[k], 0, out);
        if (m_levels.empty())
            return out;
        std::vector<Node> cut{out.front()};
        std::vector<Node> crossings;
        for (std::size_t k = 1; k < out.size(); ++k) {
            const Node& a = out[k - 1];
            crossings.clear();
            for (double level : m_levels)
                if ((a.z - level) * (out[k].z - level) < 0.0)
                    crossings.push_back(Crossing(a, out[k], level));
            // Several levels within one move come out in the order of the walk.
            std::sort(crossings.begin(), crossings.end(), [&](const Node& p, const Node& q) {
                return std::fabs(p.t - a.t) < std::fabs(q.t - a.t);
            });
            cut.insert(cut.end(), crossings.begin(), crossings.end());
            cut.push_back(out[k]);
        }
        return cut;
    }

private:
    // Largest |linear clearance - true clearance| along the straight move from a to b.
    double Deviation(const Node& a, const Node& b) const
    {
        double worst = 0.0;
        for (int j = 1; j < kProbes; ++j) {
            const double f = double(j) / kProbes;
            const double x = a.x + f * (b.x - a.x), y = a.y + f * (b.y - a.y);
            worst = std::max(worst, std::fabs(a.z + f * (b.z - a.z) - m_clearanceAt(x, y)));
        }
        return worst;
    }

    void Split(const Node& a, const Node& b, int depth, std::vector<Node>& out) const
    {
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        if (depth < kMaxDepth && length > kShortestMove && Deviation(a, b) > m_tolerance) {
            const Node m = At(0.5 * (a.t + b.t));
            Split(a, m, depth + 1, out);
            Split(m, b, depth + 1, out);
            return;
        }
        out.push_back(b);
    }

    // The point between a and b where the true clearance is the level, found by bisection; the
    // clearance is convex along every piece, so one end below and one above bracket one crossing.
    Node Crossing(Node a, Node b, double level) const
    {
        const bool rising = a.z < b.z;
        Node m = At(0.5 * (a.t + b.t));
        for (int i = 0; i < 60 && std::fabs(m.z - level) > 1e-9; ++i) {
            if ((m.z < level) == rising)
                a = m;
            else
                b = m;
            m = At(0.5 * (a.t + b.t));
        }
        m.z = level;
        return m;
    }

    static constexpr int kProbes = 8;
    static constexpr int kMaxDepth = 40;
    // Grid units; shorter moves are not split further.
    static constexpr double kShortestMove = 0.05;

    std::function<Point2d(double)> m_pointAt;
    std::function<double(double, double)> m_clearanceAt;
    double m_tolerance;
    const std::vector<double>& m_levels;
};

std::vector<CPolyline> Medial::Emit(double tolerance, const std::vector<double>& levels)
{
    std::vector<CPolyline> chains;
    for (const Edge& e : m_diagram.edges()) {
        if (e.color() != kAxis || !e.is_primary() || !e.is_finite())
            continue;
        e.color(kWritten);
        e.twin()->color(kWritten);
        const IPoint v0 = Truncated(*e.vertex0()), v1 = Truncated(*e.vertex1());
        const Cell& cell = *e.cell();
        const Cell& other = *e.twin()->cell();
        // Off the axis the nearer of the two sources is the clearance; on it they agree.
        auto clearance = [&](double x, double y) {
            return std::min(Clearance(cell, x, y), Clearance(other, x, y));
        };
        CPolyline chain;
        std::vector<PieceSampler::Node> nodes;
        if (e.is_linear()) {
            const double x0 = double(v0.x), y0 = double(v0.y), dx = double(v1.x) - x0, dy = double(v1.y) - y0;
            const PieceSampler sampler([=](double t) { return Point2d(x0 + t * dx, y0 + t * dy); }, clearance,
                                       tolerance, levels);
            nodes = sampler.Refine({sampler.At(0.0), sampler.At(1.0)});
        } else {
            const Cell& pointCell = cell.contains_point() ? cell : other;
            const Cell& segmentCell = cell.contains_point() ? other : cell;
            const IPoint f = PointOf(pointCell);
            const Segment& s = SegmentOf(segmentCell);
            const std::vector<Point2d> samples = vx::medial::SampleParabola(
                Point2d(double(f.x), double(f.y)), Point2d(s.x0, s.y0), Point2d(s.x1, s.y1),
                Point2d(double(v0.x), double(v0.y)), Point2d(double(v1.x), double(v1.y)), kArcDeviation);
            // The parabola's frame along the segment, as the sampling uses it.
            const double ux = double(s.x1) - s.x0, uy = double(s.y1) - s.y0;
            const double l2 = ux * ux + uy * uy;
            const double rx = ux * (f.x - s.x0) + uy * (f.y - s.y0);
            const double ry = ux * (f.y - s.y0) - uy * (f.x - s.x0);
            auto projection = [=](double x, double y) { return (x - s.x0) * ux + (y - s.y0) * uy; };
            const bool curved = l2 > 0.0 && ry != 0.0 && std::isfinite(ry);
            if (!curved) {
                for (const Point2d& q : samples)
                    chain.AddPoint(std::trunc(q.x), std::trunc(q.y),
                                   clearance(std::trunc(q.x), std::trunc(q.y)));
                chains.push_back(std::move(chain));
                continue;
            }
            const double ax = s.x0, ay = s.y0;
            const PieceSampler sampler(
                [=](double x) {
                    const double y = ((x - rx) * (x - rx) + ry * ry) / (2.0 * ry);
                    return Point2d((ux * x - uy * y) / l2 + ax, (ux * y + uy * x) / l2 + ay);
                },
                clearance, tolerance, levels);
            std::vector<PieceSampler::Node> given;
            for (std::size_t k = 0; k < samples.size(); ++k) {
                const bool end = k == 0 || k + 1 == samples.size();
                const double x = end ? samples[k].x : std::trunc(samples[k].x);
                const double y = end ? samples[k].y : std::trunc(samples[k].y);
                given.push_back({projection(x, y), x, y, clearance(x, y)});
            }
            nodes = sampler.Refine(given);
        }
        for (const PieceSampler::Node& n : nodes)
            chain.AddPoint(n.x, n.y, n.z);
        chains.push_back(std::move(chain));
    }
    return chains;
}

double MillisecondsSince(std::chrono::steady_clock::time_point t)
{
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t).count();
    return double(ns / 1000) / 1e6 * 1000.0;
}

} // namespace

namespace vx::medial {

std::vector<Point2d> SampleParabola(const Point2d& f, const Point2d& a, const Point2d& b, const Point2d& v0,
                                    const Point2d& v1, double deviation)
{
    std::vector<Point2d> out{v0};
    // Frame along the directrix, scaled by its length L: x = (Q - A)·u, y = u × (Q - A). A point of
    // the parabola is as far from F as from the line, which gives y = ((x - rx)² + ry²) / (2 ry).
    const double ux = b.x - a.x, uy = b.y - a.y;
    const double l2 = ux * ux + uy * uy;
    const double rx = ux * (f.x - a.x) + uy * (f.y - a.y);
    const double ry = ux * (f.y - a.y) - uy * (f.x - a.x);
    auto yOf = [&](double x) { return ((x - rx) * (x - rx) + ry * ry) / (2.0 * ry); };
    const double limit = deviation * deviation * l2;
    const double x0 = (v0.x - a.x) * ux + (v0.y - a.y) * uy;
    const double x1 = (v1.x - a.x) * ux + (v1.y - a.y) * uy;

    // A focus on the line or a chord of no length: the arc is its chord.
    if (l2 > 0.0 && ry != 0.0 && std::isfinite(x0) && std::isfinite(x1) && std::isfinite(ry) && x0 != x1) {
        double cx = x0, cy = yOf(x0);
        std::vector<double> stack{x1};
        while (!stack.empty() && out.size() < kMaxArcPoints) {
            const double x = stack.back();
            const double y = yOf(x);
            // Where the arc runs parallel to the chord: y'(xm) = (xm - rx) / ry = chord slope.
            const double xm = (y - cy) / (x - cx) * ry + rx;
            const double ym = yOf(xm);
            const double cross = (y - cy) * (xm - cx) - (x - cx) * (ym - cy);
            const double dev = cross * cross / ((y - cy) * (y - cy) + (x - cx) * (x - cx));
            // A split point that does not lie strictly inside the chord would never shrink it.
            const bool inside = (xm - cx) * (x - xm) > 0.0;
            if (dev <= limit || !std::isfinite(dev) || !inside) {
                stack.pop_back();
                out.emplace_back((ux * x - uy * y) / l2 + a.x, (ux * y + uy * x) / l2 + a.y);
                cx = x;
                cy = y;
            } else {
                stack.push_back(xm);
            }
        }
    } else {
        out.push_back(v1);
    }
    out.back() = v1;
    if (out.size() == 1)
        out.push_back(v1);
    return out;
}

int LinkChains(std::vector<CPolyline>& chains, std::vector<CPolyline>& closed, double distance)
{
    for (CPolyline& c : chains)
        if (c.Size() == 1)
            c.Clear();
    auto near = [distance](const Point& p, const Point& q) { return p.Distance2D(q) < distance; };

    bool changed = true;
    while (changed) {
        changed = false;
        for (std::size_t i = 0; i < chains.size(); ++i) {
            CPolyline& ci = chains[i];
            if (ci.Size() == 0)
                continue;
            if (ci.Front() == ci.Back() || (ci.Size() >= 3 && ci.Front().Distance2D(ci.Back()) < distance)) {
                closed.push_back(ci);
                ci.Clear();
                changed = true;
                continue;
            }
            for (std::size_t j = 0; j < chains.size(); ++j) {
                CPolyline& cj = chains[j];
                if (j == i || cj.Size() == 0)
                    continue;
                if (near(ci.Back(), cj.Front())) {
                } else if (near(ci.Back(), cj.Back())) {
                    cj.Reverse();
                } else if (near(ci.Front(), cj.Front())) {
                    ci.Reverse();
                } else if (near(ci.Front(), cj.Back())) {
                    ci.Reverse();
                    cj.Reverse();
                } else {
                    continue;
                }
                ci.Append(cj);
                cj.Clear();
                changed = true;
            }
        }
    }
    const std::size_t before = chains.size();
    chains.erase(
        std::remove_if(chains.begin(), chains.end(), [](const CPolyline& c) { return c.Size() == 0; }),
        chains.end());
    return int(before - chains.size());
}

} // namespace vx::medial

void MergeSegments(MergeSegmentsInput& input, std::shared_ptr<vx::progress> progress, double tolerance)
{
    if (!progress)
        progress = std::make_shared<vx::progress>();
    const double scale = input.scale;
    input.results.clear();
    input.maxClearance = -1.0;

    std::vector<Segment> segments;
    if (!BuildSegments(input.input, scale, segments) || segments.empty()) {
        progress->SetComplete();
        return;
    }

    progress->SetChildCount(1);
    const std::shared_ptr<vx::progress> build = progress->GetChild(0);
    // Three input events per segment: its two end points and the segment itself.
    const std::int64_t events = 3 * std::int64_t(segments.size());
    build->Reset(events);
    Diagram diagram;
    {
        bp::voronoi_builder<std::int32_t> builder;
        for (const Segment& s : segments)
            builder.insert_segment(s.x0, s.y0, s.x1, s.y1);
        builder.construct(&diagram);
    }
    build->SetStep(events);

    Medial medial(segments, diagram);
    medial.Classify();
    input.maxClearance = medial.MaxClearance() / scale;
    medial.SelectAndPrune();
    std::vector<double> levels;
    for (double c : input.exactClearances)
        if (c > 0.0 && std::isfinite(c))
            levels.push_back(c * scale);
    const double clearanceTolerance = std::max(input.clearanceTolerance * scale, kLeastClearanceTolerance);
    std::vector<CPolyline> chains = medial.Emit(clearanceTolerance, levels);

    const auto t0 = std::chrono::steady_clock::now();
    chains.erase(std::remove_if(chains.begin(), chains.end(),
                                [](const CPolyline& c) {
                                    return c.Size() == 1 ||
                                           (c.Size() == 2 && c.Front().Distance(c.Back()) < kShortChain);
                                }),
                 chains.end());
    RemoveDuplicatePolylines(chains, kShortChain);
    const float cleanMs = float(MillisecondsSince(t0));

    const auto t1 = std::chrono::steady_clock::now();
    std::vector<CPolyline> closed;
    const int m1 = vx::medial::LinkChains(chains, closed, 0.5);
    const int m2 = vx::medial::LinkChains(chains, closed, 0.25 * scale * tolerance);
    const int m3 = vx::medial::LinkChains(chains, closed, scale * tolerance);
    if (m1 != 0 || m2 != 0 || m3 != 0)
        vx::LogInfo(fmt::format("MergeSegments: m1={}, m2={}, m3={} in {} mS, linkMs={} mS", m1, m2, m3,
                                MillisecondsSince(t1), cleanMs));

    input.results = std::move(chains);
    input.results.insert(input.results.end(), closed.begin(), closed.end());
    for (CPolyline& c : input.results)
        c.Scale(1.0 / scale);
    progress->SetComplete();
}

void MergeSegmentsInput::Run(double tolerance)
{
    MergeSegments(*this, std::make_shared<vx::progress>(), tolerance);
}

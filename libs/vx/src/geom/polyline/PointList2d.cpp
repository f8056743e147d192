/*
 * Measures and reduces open 2D point sequences. The distance to a polyline and the chord measure
 * share one helper, the squared distance from a point to a segment. Simplify hands the chord type
 * to the shared Douglas-Peucker routine, which marks points, and then removes the marked ones.
 * Distance functions here return -1 when there are no points to measure, so test for a negative
 * result.
 */
#include "geom/polyline/PointList2d.h"

#include "geom/polyline/DouglasPeucker2d.h"
#include "geom/polyline/Polyline.h"
#include "geom/polyline/Polyline2d.h"

#include <algorithm>
#include <cmath>

namespace {

// The squared segment length is floored so that a zero-length segment projects onto its start.
constexpr double kMinSegmentSquared = 1e-5;

double Dot(const Point2d& a, const Point2d& b)
{
    return a.x * b.x + a.y * b.y;
}

// d is the vector from a to the segment's end, not the end itself. Clamping t keeps the nearest
// point on the segment: a (0, 0), d (10, 0), q (12, 1) gives t = 1.2, cut to 1, and the result 4 +
// 1 = 5.
double SegmentDistanceSquared(const Point2d& a, const Point2d& d, const Point2d& q)
{
    const double t = std::clamp(Dot(d, q - a) / std::max(Dot(d, d), kMinSegmentSquared), 0.0, 1.0);
    return q.DistanceSquared(a + d * t);
}

// Takes the root because the reduction compares with a plain distance. When both ends coincide,
// the distance from that shared point counts.
struct Chord
{
    Chord(const Point2d& a, const Point2d& b) : start(a), d(b - a), closed(a == b) {}

    double DistanceOf(const Point2d& p) const
    {
        return closed ? p.Distance(start) : std::sqrt(SegmentDistanceSquared(start, d, p));
    }

    Point2d start, d;
    bool closed;
};

} // namespace

double vx::DistanceToPolyline2d(const std::vector<Point2d>& points, const Point2d& q)
{
    if (points.empty())
        return -1.0;
    double best = q.DistanceSquared(points.front());
    for (std::size_t i = 1; i < points.size(); ++i)
        best = std::min(best, SegmentDistanceSquared(points[i - 1], points[i] - points[i - 1], q));
    return std::sqrt(best);
}

// The result is a distance, and segments count as well as vertices: for (0, 0), (10, 0) and p (5,
// 1) it is 1.
double NearestVertex2d(const std::vector<Point2d>& points, const Point2d& p)
{
    return vx::DistanceToPolyline2d(points, p);
}

PointList2d::PointList2d(const CPolyline2d& polyline) : points(polyline.GetPoints()) {}

PointList2d::PointList2d(const CPolyline& polyline)
{
    points.reserve(polyline.Size());
    for (const Point& p : polyline.GetPoints())
        points.emplace_back(p.x, p.y);
}

bool PointList2d::SetLast(const Point2d& p)
{
    if (points.empty())
        points.push_back(p);
    else
        points.back() = p;
    return true;
}

// An empty list also gives 0, so check for points before indexing. The first of equally near
// vertices wins.
std::size_t PointList2d::NearestVertexIndex(const Point2d& p) const
{
    std::size_t best = 0;
    for (std::size_t i = 1; i < points.size(); ++i)
        if (p.DistanceSquared(points[i]) < p.DistanceSquared(points[best]))
            best = i;
    return best;
}

// Only this list's vertices are measured against other, so swapping the lists can change the
// result.
double PointList2d::MaxDistanceTo(const PointList2d& other) const
{
    if (points.empty() || other.points.empty())
        return -1.0;
    double worst = 0.0;
    for (const Point2d& p : points)
        worst = std::max(worst, other.DistanceTo(p));
    return worst;
}

double PointList2d::DistanceToAny(const std::vector<PointList2d>& lists, const Point2d& p)
{
    double best = -1.0;
    for (const PointList2d& list : lists) {
        if (list.points.empty())
            continue;
        const double d = list.DistanceTo(p);
        if (best < 0.0 || d < best)
            best = d;
    }
    return best;
}

double PointList2d::Length() const
{
    double length = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i)
        length += points[i - 1].Distance(points[i]);
    return length;
}

Point2d PointList2d::PointAtFraction(double x) const
{
    if (points.empty())
        return {0.0, 0.0};
    x = std::clamp(x, 0.0, 1.0);
    if (x == 0.0)
        return points.front();
    if (x == 1.0)
        return points.back();
    const double target = x * Length();
    double walked = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const double c = points[i - 1].Distance(points[i]);
        // The strict test passes over zero-length segments, so c is above zero in the division.
        // Halfway along (0, 0), (4, 0), (4, 6) the target is 5 and walked is 4, which gives 1/6 of
        // the second segment: (4, 1).
        if (c > target - walked)
            return points[i - 1] + (points[i] - points[i - 1]) * ((target - walked) / c);
        walked += c;
    }
    return points.back(); // zero length, or rounding left the target past the end
}

CPolyline2d PointList2d::ToPolyline2d() const
{
    CPolyline2d out;
    out.GetPoints() = points;
    return out;
}

vx::Bounds PointList2d::GetBounds() const
{
    vx::Bounds b;
    for (const Point2d& p : points)
        b.Include(Point(p.x, p.y, 0.0));
    return b;
}

// Returns how many points were dropped; the first and last always stay. Between (0, 0) and (10,
// 0), the point (5, 0.1) goes at tolerance 0.2 and stays at 0.05.
std::int64_t PointList2d::Simplify(double tolerance)
{
    std::vector<bool> remove;
    const std::size_t removed = vx::detail::MarkDouglasPeucker<Chord>(points, tolerance, remove);
    if (removed > 0)
        vx::detail::DropMarked(points, remove);
    return std::int64_t(removed);
}

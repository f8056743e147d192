/*
 * Edits, measures and tests a 3D polyline held as a single point vector. The length,
 * nearest-vertex, distance and straying measures share template bodies that take a projection, so
 * their 3D and XY variants follow the same rule on different coordinates. A fraction becomes an XY
 * length, SegmentAtLength finds the segment holding it and InteriorPoint interpolates there, while
 * trimming walks by itself because it keeps z. Orientation and containment add an edge from the
 * last point to the first; lengths and distances treat the list as open. No result is cached, so a
 * changed point counts in the next call.
 */
#include "geom/polyline/Polyline.h"
#include "base/require.h"

#include "base/Exception.h"
#include "geom/Intersections.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Measures run in 3D or in XY with one body; a projection picks the coordinates.
Point In3D(const Point& p)
{
    return p;
}
Point2d InXY(const Point& p)
{
    return Point2d(p.x, p.y);
}

// The two overloads let DistanceToPath compile for either projection: its difference vectors are
// Point under In3D and Point2d under InXY.
double Dot(const Point& a, const Point& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
double Dot(const Point2d& a, const Point2d& b)
{
    return a.x * b.x + a.y * b.y;
}

// Fewer than two points give 0. For (0,0,0) and (3,4,12) the result is 13 with In3D and 5 with
// InXY.
template <class Proj> double PathLength(const std::vector<Point>& pts, Proj proj)
{
    double sum = 0.0;
    for (std::size_t i = 1; i < pts.size(); ++i)
        sum += proj(pts[i - 1]).Distance(proj(pts[i]));
    return sum;
}

// Squared distances suffice for ranking. On a contour that repeats its start exactly, the strict
// comparison reports index 0 and not the last index.
template <class Proj> std::size_t NearestVertex(const std::vector<Point>& pts, const Point& p, Proj proj)
{
    VX_REQUIRE(!pts.empty(), "no points");
    const auto q = proj(p);
    std::size_t best = 0;
    double bestSq = proj(pts[0]).DistanceSquared(q);
    for (std::size_t i = 1; i < pts.size(); ++i) {
        const double d = proj(pts[i]).DistanceSquared(q);
        if (d < bestSq) {
            bestSq = d;
            best = i;
        }
    }
    return best;
}

// Smallest distance to the segments. The parameter's denominator is held at 1e-5 or more, so a
// zero-length segment yields its start point instead of a division by zero. Minimising squared
// distances and taking one root gives the same value as comparing roots.
template <class Proj> double DistanceToPath(const std::vector<Point>& pts, const Point& point, Proj proj)
{
    if (pts.empty())
        return -1.0;
    const auto p = proj(point);
    // Starting from vertex 0 covers the single-point list, for which the loop does not run.
    double bestSq = proj(pts[0]).DistanceSquared(p);
    for (std::size_t i = 1; i < pts.size(); ++i) {
        const auto a = proj(pts[i - 1]);
        const auto d = proj(pts[i]) - a;
        // Clamping t keeps the foot between the end points. For a = (0,0), b = (10,0) and p =
        // (4,3), t = 40 / 100 = 0.4, the foot is (4,0) and the squared distance is 9.
        const double t = std::clamp(Dot(d, p - a) / std::max(1e-5, Dot(d, d)), 0.0, 1.0);
        bestSq = std::min(bestSq, (a + d * t).DistanceSquared(p));
    }
    return std::sqrt(bestSq);
}

// Measures vertices of pts against segments of other, so swapping the lists can change the answer,
// and the cost grows with the product of their sizes. With vertex distances 1, 4, 9 and limit 3
// the scan ends at the second vertex and returns 3; a limit of 0 or less gives the true maximum,
// 9.
template <class Proj>
double Straying(const std::vector<Point>& pts, const std::vector<Point>& other, double limit, Proj proj)
{
    if (pts.empty() || other.empty())
        return -1.0;
    double worst = 0.0;
    for (const Point& p : pts) {
        const double d = DistanceToPath(other, p, proj);
        if (limit > 0.0 && d > limit)
            return limit;
        worst = std::max(worst, d);
    }
    return worst;
}

// Shoelace sum: positive for a counter-clockwise outline (y up). The wrap edge closes an open
// list and has zero length on a closed one.
double ShoelaceSum(const std::vector<Point>& pts)
{
    // The sum is twice the signed area. For the square (0,0), (1,0), (1,1), (0,1) only the
    // right-hand edge contributes, (1 + 1) * 1 = 2.
    const std::size_t n = pts.size();
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const Point& a = pts[i];
        const Point& b = pts[i + 1 == n ? 0 : i + 1];
        sum += (a.x + b.x) * (b.y - a.y);
    }
    return sum;
}

// The sign is tested against exact zero with no tolerance, so an almost flat outline can still
// report a direction.
int OrientationOf(const std::vector<Point>& pts)
{
    if (pts.size() < 3)
        return 0;
    const double sum = ShoelaceSum(pts);
    return sum > 0.0 ? 1 : sum < 0.0 ? -1 : 0;
}

// The point at `along` of the XY length of the segment a-b (s long), interpolated in XY, z = 0.
Point InteriorPoint(const Point& a, const Point& b, double along, double s)
{
    // SegmentAtLength picks a segment strictly longer than the remainder, which keeps s above zero
    // here for a non-negative target.
    const double f = along / s;
    return Point(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, 0.0);
}

// Index i of the first segment (i - 1, i) whose XY length exceeds what is left of `target`, with
// that remainder; 0 when no segment does.
std::size_t SegmentAtLength(const std::vector<Point>& pts, double target, double& remainder)
{
    double acc = 0.0;
    for (std::size_t i = 1; i < pts.size(); ++i) {
        const double s = pts[i - 1].Distance2D(pts[i]);
        // The strict test passes over zero-length segments and moves a target lying on a vertex to
        // the next segment. With lengths 3 and 4 and target 3, the result is index 2 with
        // remainder 0. Index 0 is free to mean "none" because segments are numbered from 1.
        if (s > target - acc) {
            remainder = target - acc;
            return i;
        }
        acc += s;
    }
    return 0;
}

} // namespace

int Orientation(const std::vector<Point>& points)
{
    return OrientationOf(points);
}

bool CPolyline::RemoveLast()
{
    if (m_points.empty())
        return false;
    m_points.pop_back();
    return true;
}

// A closed contour stays closed and keeps its start point, but its orientation flips.
void CPolyline::Reverse()
{
    std::reverse(m_points.begin(), m_points.end());
}

void CPolyline::Append(const CPolyline& other)
{
    // A vector must not be given iterators into itself for a range insert, so self-append takes
    // its own path. Reserving first prevents a reallocation that would invalidate the iterator
    // copy_n reads from.
    if (&other == this) {
        m_points.reserve(m_points.size() * 2);
        std::copy_n(m_points.begin(), m_points.size(), std::back_inserter(m_points));
        return;
    }
    m_points.insert(m_points.end(), other.m_points.begin(), other.m_points.end());
}

vx::Bounds CPolyline::GetBounds() const
{
    vx::Bounds b;
    for (const Point& p : m_points)
        b.Include(p);
    return b;
}

// Counts the points in use, not the reserved capacity.
std::size_t CPolyline::GetMemorySize() const
{
    return 24 * m_points.size() + 24;
}

CPolyline& CPolyline::Scale(double factor)
{
    for (Point& p : m_points)
        p *= factor;
    return *this;
}

void CPolyline::Translate(const Point& offset)
{
    for (Point& p : m_points)
        p += offset;
}

void CPolyline::Translate(double dx, double dy)
{
    Translate(Point(dx, dy, 0.0));
}
void CPolyline::Translate(double dx, double dy, double dz)
{
    Translate(Point(dx, dy, dz));
}

void CPolyline::SetZ(double z)
{
    for (Point& p : m_points)
        p.z = z;
}

// With z = 2, heights -1, 2 and 5 become 2, 2 and 5.
void CPolyline::SetMinZ(double z)
{
    for (Point& p : m_points)
        p.z = std::max(p.z, z);
}

void CPolyline::Rotate(double degrees, double cx, double cy)
{
    const double radians = degrees * kPi / 180.0;
    const double c = std::cos(radians), s = std::sin(radians);
    for (Point& p : m_points) {
        // Both offsets are saved before p.x is overwritten, since the new y depends on the old x.
        // Turning (1,0) by 90 degrees about the origin gives (0,1) up to rounding.
        const double dx = p.x - cx, dy = p.y - cy;
        p.x = cx + dx * c - dy * s;
        p.y = cy + dx * s + dy * c;
    }
}

void CPolyline::InsertPoint(int index, const Point& p)
{
    const Point copy = p; // p may live in m_points, which the insertion moves
    const auto n = static_cast<std::int64_t>(m_points.size());
    const std::int64_t at = std::clamp<std::int64_t>(index, 0, n);
    m_points.insert(m_points.begin() + at, copy);
}

void CPolyline::InsertPointAfter(int index, Point p)
{
    // Widened before adding 1 so that INT_MAX still appends.
    InsertPoint(static_cast<int>(std::clamp<std::int64_t>(std::int64_t(index) + 1, 0, INT32_MAX)), p);
}

// Ends that are merely within the tolerance already satisfy IsClosed, yet still get an exact copy
// of the start and thus a very short last edge. A second call adds nothing.
void CPolyline::Close()
{
    if (m_points.size() >= 2 && !m_points.back().IsIdentical(m_points.front())) {
        const Point first = m_points.front();
        m_points.push_back(first);
    }
}

// Two coinciding points do not count as closed; the shortest closed run has the form A, B, A.
bool CPolyline::IsClosed() const
{
    return m_points.size() >= 3 && m_points.front() == m_points.back();
}

// Index 0 empties the polyline. The current size is refused too, so this cannot be called as a
// no-op, and on an empty polyline every index throws.
void CPolyline::Trim(std::int64_t index)
{
    if (index >= static_cast<std::int64_t>(m_points.size()))
        throw vx::Exception("CPolyline::Trim(), index >= size");
    // A negative index would turn into a huge size; refuse it like an index past the end.
    if (index < 0)
        throw vx::Exception("CPolyline::Trim(), index < 0");
    m_points.resize(static_cast<std::size_t>(index));
}

// A, B, C, D with index 2 becomes C, D, A, B. The closed run A, B, C, A with index 1 becomes B, C,
// A, A, leaving the repeated point inside the list and the ends apart. An index equal to the size
// changes nothing.
void CPolyline::SetStart(std::size_t index)
{
    VX_REQUIRE(index <= m_points.size(), "start index beyond the end");
    std::rotate(m_points.begin(), m_points.begin() + static_cast<std::ptrdiff_t>(index), m_points.end());
}

double CPolyline::Length() const
{
    return PathLength(m_points, In3D);
}
double CPolyline::Length2D() const
{
    return PathLength(m_points, InXY);
}

std::size_t CPolyline::ClosestPoint(const Point& p) const
{
    return NearestVertex(m_points, p, In3D);
}
std::size_t CPolyline::ClosestPoint2D(const Point& p) const
{
    return NearestVertex(m_points, p, InXY);
}

double CPolyline::DistanceTo(const Point& p) const
{
    return DistanceToPath(m_points, p, In3D);
}
double CPolyline::DistanceTo2D(const Point& p) const
{
    return DistanceToPath(m_points, p, InXY);
}

double CPolyline::Distance(const CPolyline& other, double limit) const
{
    return Straying(m_points, other.m_points, limit, In3D);
}

double CPolyline::Distance2D(const CPolyline& other, double limit) const
{
    return Straying(m_points, other.m_points, limit, InXY);
}

// A limit of 0 switches the early exit off, so the full maximum is returned.
double CPolyline::Distance2D(const CPolyline& other) const
{
    return Straying(m_points, other.m_points, 0.0, InXY);
}

double CPolyline::NearestPoint2D(const Point& point, Point& nearest, double& distance) const
{
    if (m_points.empty())
        return -1.0;
    const Point2d p = InXY(point);
    if (m_points.size() == 1) {
        distance = InXY(m_points[0]).Distance(p);
        nearest = m_points[0];
        return 1.0;
    }
    // Vertex 0 at position 0 is the first candidate, which keeps the outputs defined even when
    // every segment is skipped for having no XY length.
    double best = InXY(m_points[0]).Distance(p);
    Point2d bestPoint = InXY(m_points[0]);
    double position = 0.0;
    double acc = 0.0;
    for (std::size_t i = 1; i < m_points.size(); ++i) {
        const Point2d a = InXY(m_points[i - 1]), b = InXY(m_points[i]);
        const double s = a.Distance(b);
        if (s > 0.0) {
            Point2d q;
            const double d = vx::NearestPointOnSegment2d(a, b, p, &q);
            // The strict comparison keeps the earliest of equally near places. For (0,0), (10,0),
            // (10,10) and the point (12,5), the foot is (10,5) at distance 2 and position 10 + 5 =
            // 15, so the result is 15 / 20 = 0.75.
            if (d < best) {
                best = d;
                bestPoint = q;
                position = acc + a.Distance(q);
            }
        }
        acc += s;
    }
    distance = best;
    nearest = Point(bestPoint);
    const double total = Length2D();
    return total > 0.0 ? position / total : 0.0;
}

Point CPolyline::PointAtFraction(double fraction) const
{
    if (m_points.empty())
        return Point();
    fraction = std::clamp(fraction, 0.0, 1.0);
    // The ends are answered before the walk: at the full length no segment exceeds the remainder,
    // and interpolation would drop their z.
    if (fraction == 0.0)
        return m_points.front();
    if (fraction == 1.0)
        return m_points.back();
    double along = 0.0;
    const std::size_t i = SegmentAtLength(m_points, fraction * Length2D(), along);
    // No segment qualifies when there is no XY length, as with a single point or a purely vertical
    // run.
    if (i == 0)
        return Point();
    return InteriorPoint(m_points[i - 1], m_points[i], along, m_points[i - 1].Distance2D(m_points[i]));
}

std::int64_t CPolyline::InsertPointAtFraction(double fraction)
{
    if (m_points.empty())
        return -1;
    // Out-of-range fractions duplicate an end point with its z and do not fail.
    if (fraction <= 0.0) {
        InsertPoint(0, m_points.front());
        return 0;
    }
    if (fraction >= 1.0) {
        const Point last = m_points.back();
        m_points.push_back(last);
        return static_cast<std::int64_t>(m_points.size()) - 1;
    }
    if (m_points.size() < 2)
        return -1;
    double along = 0.0;
    const std::size_t i = SegmentAtLength(m_points, fraction * Length2D(), along);
    if (i == 0)
        return -1;
    const Point q =
        InteriorPoint(m_points[i - 1], m_points[i], along, m_points[i - 1].Distance2D(m_points[i]));
    // The new point takes index i and the old segment end moves to i + 1. For (0,0), (10,0),
    // (10,10) and fraction 0.75 the target is 15, i is 2 and (10,5) goes in at index 2. A fraction
    // that falls on a vertex adds a second point there with z = 0.
    m_points.insert(m_points.begin() + static_cast<std::ptrdiff_t>(i), q);
    return static_cast<std::int64_t>(i);
}

CPolyline CPolyline::TrimmedToLength(double length) const
{
    CPolyline out;
    if (m_points.empty())
        return out;
    // A negative length would interpolate with a negative (or, on a vertical segment, infinite)
    // factor.
    length = std::max(length, 0.0);
    out.m_points.push_back(m_points[0]);
    double acc = 0.0;
    for (std::size_t i = 1; i < m_points.size(); ++i) {
        const Point& a = m_points[i - 1];
        const Point& b = m_points[i];
        const double s = a.Distance2D(b);
        // Segments that fit are kept whole with their original points, including vertical ones,
        // which use up no XY length. A length at or beyond the total therefore copies the
        // polyline.
        if (acc + s <= length) {
            out.m_points.push_back(b);
            acc += s;
            continue;
        }
        // Here s is above zero, because acc is at most length and acc + s exceeds it. Cutting
        // (0,0,0) to (10,0,5) at length 4 gives (4,0,2).
        out.m_points.push_back(a + (b - a) * ((length - acc) / s));
        break;
    }
    return out;
}

void CPolyline::TrimToLength(double length)
{
    *this = TrimmedToLength(length);
}

int CPolyline::Orientation() const
{
    return OrientationOf(m_points);
}

// The sum is taken again after reversing because an outline with no area, or with fewer than 3
// points, cannot gain an orientation. Such input still comes back reversed, with false.
bool CPolyline::MakeCCW()
{
    if (!(m_points.size() >= 3 && ShoelaceSum(m_points) > 0.0))
        Reverse();
    return m_points.size() >= 3 && ShoelaceSum(m_points) > 0.0;
}

bool CPolyline::MakeCW()
{
    if (!(m_points.size() >= 3 && ShoelaceSum(m_points) < 0.0))
        Reverse();
    return m_points.size() >= 3 && ShoelaceSum(m_points) < 0.0;
}

// Crossings of the horizontal ray to the right of p: an upward edge with p on its left adds one, a
// downward edge with p on its right subtracts one. Half-open tests in y count a vertex once.
int CPolyline::ContainsPoint2D(const Point& p) const
{
    const std::size_t n = m_points.size();
    if (n < 3)
        return 0;
    int winding = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Point& a = m_points[i];
        const Point& b = m_points[i + 1 == n ? 0 : i + 1];
        const double side = (p.y - a.y) * (b.x - a.x) - (b.y - a.y) * (p.x - a.x);
        // For a counter-clockwise square from 0 to 10 and p = (5,5), the right edge gives side =
        // 50 and adds one while the left edge adds nothing, so the result is 1; clockwise it is
        // -1. Horizontal edges pass neither y test.
        if (a.y <= p.y) {
            if (p.y < b.y && side > 0.0)
                ++winding;
        } else if (p.y >= b.y && side < 0.0) {
            --winding;
        }
    }
    return winding;
}

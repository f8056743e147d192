/*
 * Holds an XY polyline as one point vector and provides its conversions, edits, measures and
 * position lookups. Two projections are in use: ProjectOnSegment floors its denominator and
 * accepts zero-length segments, while the code calling vx::NearestPointOnSegment2d skips those
 * first. Fraction methods multiply by Length and walk the segments until the target falls inside
 * one. Area, orientation and winding close the outline themselves, whereas length and distance
 * treat it as open unless the start point is repeated. IsPointNearSegment stands apart and works
 * on a bare segment.
 */
#include "geom/polyline/Polyline2d.h"
#include "base/require.h"

#include "base/Exception.h"
#include "geom/Bounds.h"
#include "geom/Intersections.h"
#include "geom/polyline/Polyline.h"
#include "geom/polyline/Polylinef.h"

#include <algorithm>
#include <cmath>

namespace {

// Floor of the squared segment length in the projections of NearestPoint, DistanceTo and
// HasPointNear: it keeps a zero-length segment from dividing by zero (its foot is its start).
constexpr double kProjectionFloor = 1e-5;

double Dot(const Point2d& a, const Point2d& b)
{
    return a.x * b.x + a.y * b.y;
}

// Foot of p on segment a-b with the floored projection; returns the squared distance.
double ProjectOnSegment(const Point2d& a, const Point2d& b, const Point2d& p, Point2d& foot)
{
    // The floor takes effect for segments shorter than about 0.0032, the root of 1e-5; for longer
    // ones t is the ordinary projection. With a = (0,0), b = (8,0) and p = (2,5), t = 16 / 64 =
    // 0.25 and the foot is (2,0).
    const Point2d d = b - a;
    const double t = std::clamp(Dot(d, p - a) / std::max(kProjectionFloor, Dot(d, d)), 0.0, 1.0);
    foot = a + d * t;
    return p.DistanceSquared(foot);
}

} // namespace

CPolyline2d::CPolyline2d(const CPolyline& polyline)
{
    m_points.reserve(polyline.Size());
    for (std::size_t i = 0; i < polyline.Size(); ++i)
        m_points.emplace_back(polyline[i].x, polyline[i].y);
}

// The conversions of the other polylines from a 2D one live beside the type they convert from.
CPolyline::CPolyline(const CPolyline2d& polyline)
{
    Reserve(polyline.Size());
    for (const Point2d& p : polyline.GetPoints())
        AddPoint(p);
}

// Narrowing to float loses digits, so converting to this type and back need not restore the same
// coordinates.
CPolylinef::CPolylinef(const CPolyline2d& polyline)
{
    Reserve(polyline.Size());
    for (const Point2d& p : polyline.GetPoints())
        AddPoint(static_cast<float>(p.x), static_cast<float>(p.y), 0.0f);
}

// The added points lie at the origin until they are set. The guard matters because a negative
// count cast to size_t would become a huge size.
CPolyline2d& CPolyline2d::Grow(int count)
{
    if (count > 0)
        m_points.resize(m_points.size() + static_cast<std::size_t>(count), Point2d(0.0, 0.0));
    return *this;
}

void CPolyline2d::Reverse()
{
    std::reverse(m_points.begin(), m_points.end());
}

CPolyline2d& CPolyline2d::Append(const CPolyline2d& other)
{
    if (&other == this) {
        // The count is fixed before the loop; testing the growing size instead would never end.
        // Reserving up front avoids reallocations while the vector is read and extended.
        const std::size_t n = m_points.size();
        m_points.reserve(2 * n);
        for (std::size_t i = 0; i < n; ++i)
            m_points.push_back(m_points[i]);
    } else {
        m_points.insert(m_points.end(), other.m_points.begin(), other.m_points.end());
    }
    return *this;
}

void CPolyline2d::Translate(const Point2d& offset)
{
    for (Point2d& p : m_points)
        p += offset;
}

void CPolyline2d::Translate(double dx, double dy)
{
    Translate(Point2d(dx, dy));
}

void CPolyline2d::Rotate(double degrees, double cx, double cy)
{
    const double a = degrees * M_PI / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    for (Point2d& p : m_points) {
        // The offsets are taken before p.x changes, because the second formula needs the old x.
        // Turning (3,1) by 90 degrees about (1,1) gives (1,3) up to rounding.
        const double dx = p.x - cx, dy = p.y - cy;
        p.x = dx * c - dy * s + cx;
        p.y = dx * s + dy * c + cy;
    }
}

vx::Bounds CPolyline2d::GetBounds() const
{
    vx::Bounds b;
    for (const Point2d& p : m_points)
        b.Include(Point(p.x, p.y, 0.0));
    return b;
}

vx::Bounds2d CPolyline2d::GetBounds2d() const
{
    vx::Bounds2d b;
    for (const Point2d& p : m_points)
        b.Include(p);
    return b;
}

// A unit square stored as four points measures 3; once Close has repeated the start it measures 4.
double CPolyline2d::Length() const
{
    double len = 0.0;
    for (std::size_t i = 1; i < m_points.size(); ++i)
        len += m_points[i - 1].Distance(m_points[i]);
    return len;
}

double CPolyline2d::Area() const
{
    const std::size_t n = m_points.size();
    if (n < 2)
        return 0.0;
    double sum = 0.0;
    // Starting prev at the last point brings in the closing edge, which adds nothing if the start
    // is already repeated. For the rectangle (0,0), (4,0), (4,3), (0,3) the sum is (4 + 4) * (0 -
    // 3) = -24, giving area 12. The absolute value hides the direction, and lobes traced in
    // opposite directions cancel.
    for (std::size_t i = 0, prev = n - 1; i < n; prev = i++)
        sum += (m_points[prev].x + m_points[i].x) * (m_points[prev].y - m_points[i].y);
    return std::fabs(0.5 * sum);
}

int CPolyline2d::Orientation() const
{
    const std::size_t n = m_points.size();
    if (n < 3)
        return 0;
    double s = 0.0;
    for (std::size_t i = 1; i <= n; ++i) {
        const Point2d& prev = m_points[i - 1];
        // The modulo turns i = n into index 0, so the last step is the closing edge.
        const Point2d& next = m_points[i % n];
        s += (next.y - prev.y) * (prev.x + next.x);
    }
    return s > 0.0 ? 1 : (s < 0.0 ? -1 : 0);
}

// Asking again after the reversal matters for flat or too short outlines: their orientation stays
// 0, so they end up reversed and the result is false.
bool CPolyline2d::MakeCCW()
{
    if (Orientation() != 1)
        Reverse();
    return Orientation() == 1;
}

bool CPolyline2d::MakeCW()
{
    if (Orientation() != -1)
        Reverse();
    return Orientation() == -1;
}

// An outline traced twice counts 2 or -2 around its inside, so test for non-zero to mean "inside".
int CPolyline2d::WindingNumber(const Point2d& p) const
{
    const std::size_t n = m_points.size();
    if (n < 3)
        return 0;
    int wn = 0;
    for (std::size_t i = 1; i <= n; ++i) {
        const Point2d& s = m_points[i - 1];
        const Point2d& e = m_points[i % n];
        const double side = (p.y - s.y) * (e.x - s.x) - (e.y - s.y) * (p.x - s.x);
        // An edge owns its lower end but not its upper one, so a ray through a shared vertex is
        // not counted twice. Horizontal edges satisfy neither condition.
        if (s.y <= p.y && p.y < e.y && side > 0.0)
            ++wn;
        else if (e.y <= p.y && p.y < s.y && side < 0.0)
            --wn;
    }
    return wn;
}

// Among equally low points the rightmost wins: (0,0), (5,0), (2,3) gives 1. Exact repeats keep the
// first index, and an empty list also gives 0.
std::size_t CPolyline2d::LowestPoint() const
{
    std::size_t best = 0;
    for (std::size_t i = 1; i < m_points.size(); ++i) {
        const Point2d& p = m_points[i];
        const Point2d& b = m_points[best];
        if (p.y < b.y || (p.y == b.y && p.x > b.x)) // exact ties by design
            best = i;
    }
    return best;
}

int CPolyline2d::ClosestPoint(const Point2d& p) const
{
    VX_REQUIRE(Size() > 0, "empty polyline");
    if (m_points.empty())
        return -1;
    int best = 0;
    double bestD = p.DistanceSquared(m_points[0]);
    for (std::size_t i = 1; i < m_points.size(); ++i) {
        const double d = p.DistanceSquared(m_points[i]);
        if (d < bestD) {
            bestD = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// Needs at least two points for a meaningful answer; a single point also gives (0,0). The first
// segment seeds the result, so best is set before any comparison.
Point2d CPolyline2d::NearestPoint(const Point2d& p) const
{
    if (m_points.size() < 2)
        return Point2d(0.0, 0.0);
    Point2d best;
    double bestD = ProjectOnSegment(m_points[0], m_points[1], p, best);
    for (std::size_t i = 2; i < m_points.size(); ++i) {
        Point2d foot;
        const double d = ProjectOnSegment(m_points[i - 1], m_points[i], p, foot);
        if (d < bestD) {
            bestD = d;
            best = foot;
        }
    }
    return best;
}

double CPolyline2d::NearestPoint(const Point2d& p, Point2d& nearest, double& distance) const
{
    if (m_points.empty())
        return -1.0;
    // The result stays in locals until the search is over, so p and nearest may be the same
    // object.
    double best = p.Distance(m_points[0]);
    Point2d bestPoint = m_points[0];
    if (m_points.size() == 1) {
        nearest = bestPoint;
        distance = best;
        return 1.0;
    }
    double walked = 0.0, at = 0.0;
    for (std::size_t k = 1; k < m_points.size(); ++k) {
        const Point2d& a = m_points[k - 1];
        const Point2d& b = m_points[k];
        if (!a.IsIdentical(b)) { // a zero-length segment has no usable foot
            Point2d q;
            const double e = vx::NearestPointOnSegment2d(a, b, p, &q, nullptr);
            // Equally near places keep the earlier one. For (0,0), (4,0), (4,4) and p = (6,1) the
            // foot is (4,1) at distance 2, at = 4 + 1 = 5, and the returned fraction is 5 / 8 =
            // 0.625.
            if (e < best) {
                best = e;
                bestPoint = q;
                at = walked + q.Distance(a);
            }
        }
        walked += b.Distance(a);
    }
    nearest = bestPoint;
    distance = best;
    // All points coincide: the nearest point is the start, so report fraction 0 rather than 0/0.
    return walked > 0.0 ? at / walked : 0.0;
}

// Squared distances are compared and one root is taken at the end; a lone point has no segment and
// is measured directly.
double CPolyline2d::DistanceTo(const Point2d& p) const
{
    if (m_points.empty())
        return -1.0;
    if (m_points.size() == 1)
        return p.Distance(m_points[0]);
    double best = p.DistanceSquared(m_points[0]);
    for (std::size_t i = 1; i < m_points.size(); ++i) {
        Point2d foot;
        best = std::min(best, ProjectOnSegment(m_points[i - 1], m_points[i], p, foot));
    }
    return std::sqrt(best);
}

// One-sided: from (0,0)-(1,0) to (0,0)-(10,0) the result is 0, the other way round it is 9. Take
// the larger of both calls for a symmetric measure.
double CPolyline2d::MaxDistanceTo(const CPolyline2d& other) const
{
    if (m_points.empty() || other.m_points.empty())
        return -1.0;
    double worst = 0.0;
    for (const Point2d& p : m_points)
        worst = std::max(worst, other.DistanceTo(p));
    return worst;
}

bool CPolyline2d::HasPointNear(const Point2d& p, double distance) const
{
    const double d2 = distance * distance;
    // The vertex pass also serves a single-point polyline, which has no segments. It includes the
    // exact distance, while the segment pass excludes it: with distance 2 and the segment
    // (0,0)-(10,0), p = (0,2) is near but p = (5,2) is not.
    for (const Point2d& v : m_points)
        if (p.DistanceSquared(v) <= d2)
            return true;
    for (std::size_t i = 1; i < m_points.size(); ++i) {
        Point2d foot;
        if (ProjectOnSegment(m_points[i - 1], m_points[i], p, foot) < d2)
            return true;
    }
    return false;
}

// The result k names the segment from point k - 1 to point k, and k = n is the closing edge. 0
// means that no segment came nearer than the first vertex. For (0,0), (10,0), (10,10) and p =
// (5,5), the answer is 3 when closed and 1 when open.
std::size_t CPolyline2d::NearestSegment(const Point2d& p, bool closed) const
{
    const std::size_t n = m_points.size();
    // An open run needs two points; a closed one passes with a single point, whose only edge is
    // then skipped as zero-length.
    if (n + (closed ? 1 : 0) < 2)
        return 0;
    double best = p.Distance(m_points[0]);
    std::size_t result = 0;
    const std::size_t last = closed ? n : n - 1;
    for (std::size_t k = 1; k <= last; ++k) {
        const Point2d& a = m_points[k - 1];
        const Point2d& b = m_points[k % n];
        if (a.IsIdentical(b))
            continue; // a zero-length segment is never chosen
        const double e = vx::NearestPointOnSegment2d(a, b, p, nullptr, nullptr);
        if (e < best) {
            best = e;
            result = k;
        }
    }
    return result;
}

Point2d CPolyline2d::PointAtFraction(double fraction) const
{
    if (m_points.empty())
        return Point2d(0.0, 0.0);
    const double f = std::clamp(fraction, 0.0, 1.0);
    if (f == 0.0)
        return m_points.front();
    if (f == 1.0)
        return m_points.back();
    const double target = f * Length();
    double walked = 0.0;
    for (std::size_t i = 1; i < m_points.size(); ++i) {
        const Point2d& a = m_points[i - 1];
        const Point2d& b = m_points[i];
        const double c = a.Distance(b);
        // The strict test makes c positive before it divides. With two segments of length 4 and
        // fraction 0.75 the target is 6, so the point lies 2 / 4 of the way along the second.
        if (c > target - walked)
            return a + (b - a) * ((target - walked) / c);
        walked += c;
    }
    return Point2d(0.0, 0.0);
}

// Returns the index of a vertex at the fraction, reusing one within tol before inserting. On
// (0,0)-(10,0) with tol 0.1, fraction 0.5 inserts (5,0) and returns 1; fraction 0.995 gives
// (9.95,0), so the existing end is returned as 1. Compare the size before and after to learn
// whether a point was added.
int CPolyline2d::SplitAtFraction(double fraction, double tol)
{
    if (!(fraction >= 0.0 && fraction <= 1.0) || m_points.size() < 2) // NaN is outside too
        return -1;
    const double target = fraction * Length();
    double walked = 0.0;
    for (std::size_t i = 1; i < m_points.size(); ++i) {
        const Point2d a = m_points[i - 1];
        const Point2d b = m_points[i];
        const double e = a.Distance(b);
        // A target exactly on a vertex stays in the segment ending there. Length adds the same
        // distances in the same order as this walk, so fraction 1 still finds a segment.
        if (target > walked + e) {
            walked += e;
            continue;
        }
        // A zero-length segment gives 0 instead of dividing by zero, and the clamp holds back
        // rounding.
        const double g = e > 0.0 ? std::clamp((target - walked) / e, 0.0, 1.0) : 0.0;
        const Point2d q = a + (b - a) * g;
        if (q.Distance(a) < tol)
            return static_cast<int>(i - 1);
        if (q.Distance(b) < tol)
            return static_cast<int>(i);
        m_points.insert(m_points.begin() + static_cast<std::ptrdiff_t>(i), q);
        return static_cast<int>(i);
    }
    return -1;
}

// Keeps the first index points. Both checks run before the erase, so a throw leaves the list
// unchanged.
void CPolyline2d::Trim(std::int64_t index)
{
    if (index >= static_cast<std::int64_t>(m_points.size()))
        throw vx::Exception("CPolyline2d::Trim(), index >= size");
    if (index < 0)
        throw vx::Exception("CPolyline2d::Trim(), index < 0");
    m_points.erase(m_points.begin() + static_cast<std::ptrdiff_t>(index), m_points.end());
}

void CPolyline2d::SetStart(std::size_t index)
{
    // An index past the end leaves the order as it is, whereas CPolyline::SetStart requires one no
    // greater than the size.
    if (index == 0 || index >= m_points.size())
        return;
    std::rotate(m_points.begin(), m_points.begin() + static_cast<std::ptrdiff_t>(index), m_points.end());
}

void CPolyline2d::Close()
{
    // The ends are compared exactly, so a tiny gap still gets a closing point. push_back may take
    // an element of its own vector even when the storage grows.
    if (m_points.size() >= 2 && !m_points.back().IsIdentical(m_points.front()))
        m_points.push_back(m_points.front());
}

bool IsPointNearSegment(const Point2d& a, const Point2d& b, const Point2d& p, double tol)
{
    // Coinciding ends have no direction, and Dot(d, d) would be zero for identical ones.
    if (a == b)
        return false;
    const Point2d d = b - a;
    const double t = Dot(p - a, d) / Dot(d, d);
    const Point2d q = a + d * t;
    // t is not clamped, so a point beyond an end is refused however near it is. For (0,0)-(10,0)
    // and tol 1, (5,0.5) passes with t = 0.5, while (-0.1,0) fails with t = -0.01.
    return p.Distance(q) < tol && t >= 0.0 && t <= 1.0;
}

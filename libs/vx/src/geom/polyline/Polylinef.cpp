/*
 * Stores a path as a flat list of single-precision points and edits, measures and thins it in
 * place. Orientation starts from the lowest vertex, and the two Make functions test it, reverse
 * and test again. Distances between polylines are one-sided: each vertex of one is measured
 * against the segments of the other, through one shared scan with an optional early stop.
 * Simplification, subdivision and duplicate removal work with a caller's tolerance or length, the
 * last two through shared helpers that also take other arguments from here.
 */
#include "geom/polyline/Polylinef.h"

#include "base/Exception.h"
#include "base/numeric.h"
#include "geom/Intersections.h"
#include "geom/Transform.h"
#include "geom/polyline/Polyline.h"
#include "geom/polyline/PolylineRules.h"

#include <algorithm>
#include <cmath>
#include <utility>

CPolylinef::CPolylinef(const Pointf& a, const Pointf& b) : m_points{a, b} {}
CPolylinef::CPolylinef(const Pointf& a, const Pointf& b, const Pointf& c) : m_points{a, b, c} {}
CPolylinef::CPolylinef(const Pointf& a, const Pointf& b, const Pointf& c, const Pointf& d)
    : m_points{a, b, c, d}
{}
CPolylinef::CPolylinef(const Pointf& a, const Pointf& b, const Pointf& c, const Pointf& d, const Pointf& e)
    : m_points{a, b, c, d, e}
{}

// Narrows each coordinate to single precision, so converting a CPolyline to this type and back can
// lose digits.
CPolylinef::CPolylinef(const CPolyline& p)
{
    m_points.reserve(p.Size());
    for (const Point& q : p.GetPoints())
        m_points.emplace_back(q);
}

CPolyline::CPolyline(const CPolylinef& p)
{
    m_points.reserve(p.Size());
    for (const Pointf& q : p.GetPoints())
        m_points.emplace_back(q);
}

void CPolylinef::Reverse()
{
    std::reverse(m_points.begin(), m_points.end());
}

// Both copy first when given the polyline itself: inserting a vector's own range is undefined.
CPolylinef& CPolylinef::Append(const CPolylinef& other)
{
    // The temporary copy has a different address, so the call recurses once at most.
    if (&other == this)
        return Append(CPolylinef(other));
    m_points.insert(m_points.end(), other.m_points.begin(), other.m_points.end());
    return *this;
}

void CPolylinef::Prepend(const CPolylinef& other)
{
    if (&other == this)
        return Prepend(CPolylinef(other));
    m_points.insert(m_points.begin(), other.m_points.begin(), other.m_points.end());
}

void CPolylinef::RemoveFirst()
{
    // An empty polyline stays empty. Erasing at the front shifts all remaining points, so its cost
    // grows with the length, unlike RemoveLast.
    if (!m_points.empty())
        m_points.erase(m_points.begin());
}

void CPolylinef::RemoveLast()
{
    if (!m_points.empty())
        m_points.pop_back();
}

void CPolylinef::Trim(int64_t index)
{
    // The sign has to be tested before the cast below: a negative index turned unsigned would be
    // huge and be reported as too large. Index 0 passes both tests for a non-empty polyline and
    // empties it.
    if (index < 0)
        throw vx::Exception("CPolylinef::Trim(), index < 0");
    if (uint64_t(index) >= m_points.size())
        throw vx::Exception("CPolylinef::Trim(), index >= size");
    m_points.resize(size_t(index));
}

void CPolylinef::Close()
{
    // A single point is not doubled, and a second call adds nothing. The exact comparison means
    // that a last point merely close to the first still gets a closing point after it.
    if (m_points.size() >= 2 && !m_points.back().IsIdentical(m_points.front()))
        m_points.push_back(m_points.front());
}

vx::Bounds CPolylinef::GetBounds() const
{
    vx::Bounds b;
    for (const Pointf& p : m_points)
        b.Include(Point(p));
    return b;
}

void CPolylinef::Translate(const Pointf& offset)
{
    for (Pointf& p : m_points)
        p += offset;
}

void CPolylinef::Translate(double dx, double dy)
{
    // The offset is rounded to single precision before it is added, so a step finer than float
    // resolution is lost.
    Translate(Pointf(Point(dx, dy, 0.0)));
}

void CPolylinef::Translate(double dx, double dy, double dz)
{
    Translate(Pointf(Point(dx, dy, dz)));
}

void CPolylinef::SetZ(double z)
{
    const float fz = static_cast<float>(z);
    for (Pointf& p : m_points)
        p.z = fz;
}

void CPolylinef::SetMinZ(float z)
{
    for (Pointf& p : m_points)
        if (p.z < z)
            p.z = z;
}

CPolylinef& CPolylinef::Scale(float factor)
{
    for (Pointf& p : m_points)
        p *= factor;
    return *this;
}

// Scales about the origin. When exactly one of sx and sy is negative the shape is mirrored in XY,
// which flips its turning direction while the point order stays.
void CPolylinef::Scale(double sx, double sy, double sz)
{
    const float fx = static_cast<float>(sx), fy = static_cast<float>(sy), fz = static_cast<float>(sz);
    for (Pointf& p : m_points) {
        p.x *= fx;
        p.y *= fy;
        p.z *= fz;
    }
}

void CPolylinef::Rotate(double angleDegrees)
{
    vx::Transform3d t;
    t.Rotate(Point(0, 0, 1), vx::DegToRad(angleDegrees));
    for (Pointf& p : m_points)
        p = t.Apply(p);
}

// Returns 0 for an empty polyline too, which is then no valid index. Of identical points the
// earliest wins, because the comparisons are strict.
size_t CPolylinef::GetLowestPointIndex() const
{
    size_t c = 0;
    for (size_t i = 1; i < m_points.size(); ++i) {
        const Pointf& p = m_points[i];
        const Pointf& best = m_points[c];
        if (p.y < best.y || (p.y == best.y && p.x > best.x))
            c = i;
    }
    return c;
}

// The lowest vertex of a simple polygon is convex, so the turn there gives the orientation. For a
// closed polyline the repeated point is skipped when the lowest vertex is the first or last one.
int CPolylinef::Orientation() const
{
    const size_t n = m_points.size();
    if (n < 3)
        return 0;
    // For the square (0,0), (1,0), (1,1), (0,1) the lowest vertex is (1,0), as the larger x breaks
    // the tie. Its neighbours (0,0) and (1,1) give a value of 1 below, so the result is +1.
    size_t c = GetLowestPointIndex();
    size_t prev = (c + n - 1) % n, next = (c + 1) % n;
    if (m_points[0] == m_points[n - 1] && (c == 0 || c == n - 1)) {
        c = 0;
        prev = n - 2;
        next = 1;
    }
    const Pointf &a = m_points[prev], &b = m_points[c], &d = m_points[next];
    const float value = (b.x - a.x) * (d.y - a.y) - (d.x - a.x) * (b.y - a.y);
    return value > 0 ? 1 : value < 0 ? -1 : 0;
}

bool CPolylinef::MakeCCW()
{
    // A result of 0, as for fewer than 3 points, also reverses the points. Reversing cannot give
    // such a polyline a direction, so the function then returns false.
    if (Orientation() <= 0)
        Reverse();
    return Orientation() > 0;
}

bool CPolylinef::MakeCW()
{
    if (Orientation() >= 0)
        Reverse();
    return Orientation() < 0;
}

int CPolylinef::ContainsPoint2D(const Pointf& p) const
{
    const size_t n = m_points.size();
    if (n < 3)
        return 0;
    int winding = 0;
    for (size_t i = 0; i < n; ++i) {
        const Pointf& a = m_points[i];
        // The modulo joins the last point to the first, so an open polyline counts as closed. If
        // it is already closed, this extra edge has no height and adds nothing.
        const Pointf& b = m_points[(i + 1) % n];
        const float side = (p.y - a.y) * (b.x - a.x) - (b.y - a.y) * (p.x - a.x);
        // Each edge includes its lower end and excludes its upper one, so a vertex level with p is
        // not counted twice and horizontal edges do not count. For (0.5,0.5) in the
        // counter-clockwise unit square, only the upward edge at x = 1 passes, giving 1.
        if (a.y <= p.y) {
            if (p.y < b.y && side > 0)
                ++winding;
        } else if (p.y >= b.y && side < 0) {
            --winding;
        }
    }
    return winding;
}

double CPolylinef::DistanceTo2D(const Pointf& p) const
{
    if (m_points.empty())
        return -1.0;
    const Point2d q(p.x, p.y);
    // Starting from the first vertex gives a polyline of one point, or of identical points, a
    // valid distance.
    double best = Point2d(m_points[0].x, m_points[0].y).Distance(q);
    for (size_t i = 1; i < m_points.size(); ++i) {
        const Point2d a(m_points[i - 1].x, m_points[i - 1].y), b(m_points[i].x, m_points[i].y);
        if (a.IsIdentical(b))
            continue; // a zero-length segment has no nearest point of its own
        best = std::min(best, vx::NearestPointOnSegment2d(a, b, q));
    }
    return best;
}

double CPolylinef::DistanceTo(const Pointf& p) const
{
    if (m_points.empty())
        return -1.0;
    double best = m_points[0].Distance(p);
    for (size_t i = 1; i < m_points.size(); ++i) {
        const Pointf& a = m_points[i - 1];
        const Pointf d = m_points[i] - a, ap = p - a;
        const float len2 = d.x * d.x + d.y * d.y + d.z * d.z;
        // The lower bound on the divisor avoids 0/0 for a zero-length segment, where t becomes 0
        // and the distance is taken to a. Clamping keeps the foot on the segment: from (0,0,0) to
        // (10,0,0) with p at (13,4,0), t is 1.3, cut to 1, and the distance is 5.
        float t = (d.x * ap.x + d.y * ap.y + d.z * ap.z) / std::max(1e-5f, len2);
        t = std::min(1.0f, std::max(0.0f, t));
        best = std::min(best, (a + d * t).Distance(p));
    }
    return best;
}

namespace {

// Only the vertices of `points` are measured, so swapping the polylines can change the result: a
// short piece lying on a long line strays by 0, the long line from the piece by much more.
template <class Measure>
double StrayDistance(const std::vector<Pointf>& points, const CPolylinef& other, double limit,
                     Measure measure)
{
    if (points.empty() || other.Size() == 0)
        return -1.0;
    double worst = 0.0;
    for (const Pointf& p : points) {
        const double d = measure(other, p);
        // With vertex distances 0.2, 0.7 and 0.1 the result is 0.7 without a limit, and 0.5 with a
        // limit of 0.5. A result equal to the limit can therefore mean exactly that far or
        // farther.
        if (limit > 0.0 && d > limit)
            return limit;
        worst = std::max(worst, d);
    }
    return worst;
}

} // namespace

double CPolylinef::Distance2D(const CPolylinef& other, double limit) const
{
    return StrayDistance(m_points, other, limit,
                         [](const CPolylinef& o, const Pointf& p) { return o.DistanceTo2D(p); });
}

double CPolylinef::Distance2D(const CPolylinef& other) const
{
    return Distance2D(other, 0.0);
}

double CPolylinef::Distance(const CPolylinef& other, double limit) const
{
    return StrayDistance(m_points, other, limit,
                         [](const CPolylinef& o, const Pointf& p) { return o.DistanceTo(p); });
}

// Douglas–Peucker over a list linked by index: erasing a run relinks its ends and moves no point.
int CPolylinef::Simplify(double tolerance)
{
    const size_t n = m_points.size();
    if (n < 3)
        return 0;
    std::vector<size_t> next(n);
    for (size_t i = 0; i < n; ++i)
        next[i] = i + 1;

    int erased = 0;
    // An explicit stack replaces recursion, so a long polyline cannot exhaust the call stack. The
    // ends of every span are kept points, hence the first and last point always survive.
    std::vector<std::pair<size_t, size_t>> spans{{0, n - 1}};
    while (!spans.empty()) {
        const auto [first, last] = spans.back();
        spans.pop_back();
        if (next[first] == last)
            continue;
        const Pointf& a = m_points[first];
        const Pointf& b = m_points[last];
        // When both ends coincide the chord has no direction, so the distance to the shared point
        // is used and the loop is split at its farthest vertex.
        const bool closed = Point(a) == Point(b);
        double best = 0.0;
        size_t candidate = n;
        for (size_t i = next[first]; i != last; i = next[i]) {
            const double u = closed ? m_points[i].Distance(a)
                                    : vx::NearestPointOnSegment(Point(a), Point(b), Point(m_points[i]));
            // Because best starts at 0, points exactly on the chord are removed even with a
            // tolerance of 0.
            if (u > best && u > tolerance) {
                best = u;
                candidate = i;
            }
        }
        if (candidate != n) {
            // For (0,0), (1,0.1), (2,0), (3,5) and tolerance 0.5, the third point lies farthest
            // from the chord, about 1.7, and splits the span. The second is then only 0.1 off its
            // new chord and goes, so the result is 1.
            spans.emplace_back(first, candidate);
            spans.emplace_back(candidate, last);
        } else {
            // The run must be counted before the relink below, which makes its points unreachable.
            for (size_t i = next[first]; i != last; i = next[i])
                ++erased;
            next[first] = last;
        }
    }
    if (erased == 0)
        return 0;
    std::vector<Pointf> kept;
    kept.reserve(n - size_t(erased));
    // The last point links to n, which ends the walk.
    for (size_t i = 0; i < n; i = next[i])
        kept.push_back(m_points[i]);
    m_points.swap(kept);
    return erased;
}

void CPolylinef::Subdivide(bool closed, double maxLength)
{
    vx::detail::SubdividePoints(m_points, closed, maxLength);
}

namespace {

// Takes the choice of measure as an argument, so both duplicate removals below can pass the same
// function.
double PolylinefDistance(const CPolylinef& b, const CPolylinef& j, bool xy, double limit)
{
    return xy ? b.Distance2D(j, limit) : b.Distance(j, limit);
}

} // namespace

void RemoveDuplicatePolylines(std::vector<CPolylinef>& list, double tolerance)
{
    vx::detail::RemoveDuplicates(list, true, tolerance, PolylinefDistance);
}

void RemoveDuplicatePolylines3D(std::vector<CPolylinef>& list, double tolerance)
{
    vx::detail::RemoveDuplicates(list, false, tolerance, PolylinefDistance);
}

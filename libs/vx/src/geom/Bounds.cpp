/*
 * Axis-aligned boxes in 3D and 2D that start empty and grow by including points, axis values or
 * other boxes. The first point sets both corners and the validity, and later ones only widen the
 * range. The containment, overlap, intersection and sum rules are templates shared by both
 * classes, and they check validity before they trust the corners. For the 3D box, overlap and
 * intersection look at x and y alone; only the Contains forms also compare z.
 */
#include "geom/Bounds.h"

#include <algorithm>
#include <cmath>

namespace vx {

namespace {

// Widens [lo, hi] to v; strict tests, max before min.
void Widen(double& lo, double& hi, double v)
{
    // A NaN fails both tests and leaves the range as it was.
    if (v > hi)
        hi = v;
    if (v < lo)
        lo = v;
}

void IncludeAxis(double& lo, double& hi, bool& valid, double v)
{
    if (!valid) {
        // The first value becomes both ends, so whatever the empty range held does not leak into
        // the result.
        lo = hi = v;
        valid = true;
    } else {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
}

bool Inside(double lo, double hi, double v)
{
    // Both borders belong to the range, so a point on the edge of a box is inside it.
    return lo <= v && v <= hi;
}

// Two ranges overlap when their half-widths reach across the distance of their centres.
bool Overlap(double aLo, double aHi, double bLo, double bHi)
{
    const double ca = (aHi + aLo) / 2.0, cb = (bHi + bLo) / 2.0;
    // Both sides are doubled to compare full widths. Touching counts: [0, 2] and [2, 5] give 2 + 3
    // >= 2 * |1 - 3.5|, that is 5 >= 5. With [0, 2] and [3, 5] it is 4 against 6, so no overlap.
    return (aHi - aLo) + (bHi - bLo) >= 2.0 * std::fabs(ca - cb);
}

// The same XY footprint, compared exactly.
template <class B> bool SameFootprint(const B& a, const B& b)
{
    return a.min.x == b.min.x && a.min.y == b.min.y && a.max.x == b.max.x && a.max.y == b.max.y;
}

template <class B, class P> bool HoldsXY(const B& a, const P& p)
{
    return a.IsValid() && Inside(a.min.x, a.max.x, p.x) && Inside(a.min.y, a.max.y, p.y);
}

template <class B> bool HoldsBoxXY(const B& a, const B& b)
{
    return a.IsValid() && b.IsValid() && a.min.x <= b.min.x && b.max.x <= a.max.x && a.min.y <= b.min.y &&
           b.max.y <= a.max.y;
}

template <class B> bool OverlapXY(const B& a, const B& b)
{
    return a.IsValid() && b.IsValid() && Overlap(a.min.x, a.max.x, b.min.x, b.max.x) &&
           Overlap(a.min.y, a.max.y, b.min.y, b.max.y);
}

// Box of the larger minimum and the smaller maximum, ordered by Include.
template <class B, class P> B IntersectXY(const B& a, const B& b, const P& lo, const P& hi)
{
    // An empty box sets no limit here: the other box is returned whole, with its own z range.
    if (!a.IsValid())
        return b;
    if (!b.IsValid() || SameFootprint(a, b))
        return a;
    B result;
    // Include sorts the corners, so disjoint ranges such as [0, 2] and [3, 5] give lo 3 and hi 2
    // and end as the gap [2, 3], not as an empty box.
    result.Include(lo);
    result.Include(hi);
    return result;
}

template <class B> B Sum(const B& a, const B& b)
{
    if (!a.IsValid())
        return b;
    B result = a;
    result.Include(b);
    return result;
}

} // namespace

Bounds::Bounds(const Point& a, const Point& b)
{
    // Going through Include lets the two corners come in any order.
    Include(a);
    Include(b);
}

void Bounds::Include(const Point& p)
{
    if (!IsValid()) {
        min = max = p;
        validX = validY = validZ = true;
        return;
    }
    Widen(min.x, max.x, p.x);
    Widen(min.y, max.y, p.y);
    Widen(min.z, max.z, p.z);
}

void Bounds::Include(const Bounds& b)
{
    // The corners of an empty box are no real points and must not widen this one.
    if (!b.IsValid())
        return;
    Include(b.min);
    Include(b.max);
}

Bounds Bounds::operator+(const Bounds& b) const
{
    return Sum(*this, b);
}

// Sets up or widens this axis alone; the flags of the other two stay as they are.
void Bounds::IncludeX(double v)
{
    IncludeAxis(min.x, max.x, validX, v);
}
void Bounds::IncludeY(double v)
{
    IncludeAxis(min.y, max.y, validY, v);
}
void Bounds::IncludeZ(double v)
{
    IncludeAxis(min.z, max.z, validZ, v);
}

bool Bounds::Contains(const Point& p) const
{
    return ContainsXY(p) && Inside(min.z, max.z, p.z);
}

bool Bounds::ContainsXY(const Point& p) const
{
    return HoldsXY(*this, p);
}

bool Bounds::Contains(const Bounds& b) const
{
    // ContainsXY comes first because it also refuses empty boxes, whose z values mean nothing.
    return ContainsXY(b) && min.z <= b.min.z && b.max.z <= max.z;
}

bool Bounds::ContainsXY(const Bounds& b) const
{
    return HoldsBoxXY(*this, b);
}

bool Bounds::Intersects(const Bounds& b) const
{
    return OverlapXY(*this, b);
}

Bounds Bounds::Intersection(const Bounds& b) const
{
    // The z of both corners is 0, so a newly built intersection is flat. IntersectXY drops these
    // points when either box is empty.
    return IntersectXY(*this, b, Point(std::max(min.x, b.min.x), std::max(min.y, b.min.y), 0.0),
                       Point(std::min(max.x, b.max.x), std::min(max.y, b.max.y), 0.0));
}

void Bounds::InflateXY(double d)
{
    if (!IsValid())
        return;
    min.x -= d;
    min.y -= d;
    max.x += d;
    max.y += d;
}

void Bounds::Scale(double s)
{
    // Scales about the origin, not the centre, so a box away from the origin also moves.
    min *= s;
    max *= s;
}

bool Bounds::operator==(const Bounds& b) const
{
    return max == b.max && min == b.min && IsValid() == b.IsValid();
}

Bounds2d::Bounds2d(const Point2d& a, const Point2d& b)
{
    Include(a);
    Include(b);
}

void Bounds2d::Include(const Point2d& p)
{
    if (!valid) {
        min = max = p;
        valid = true;
        return;
    }
    Widen(min.x, max.x, p.x);
    Widen(min.y, max.y, p.y);
}

void Bounds2d::Include(const Bounds2d& b)
{
    if (!b.valid)
        return;
    Include(b.min);
    Include(b.max);
}

Bounds2d Bounds2d::operator+(const Bounds2d& b) const
{
    return Sum(*this, b);
}

bool Bounds2d::Contains(const Point2d& p) const
{
    return HoldsXY(*this, p);
}

bool Bounds2d::Contains(const Bounds2d& b) const
{
    return HoldsBoxXY(*this, b);
}

bool Bounds2d::Intersects(const Bounds2d& b) const
{
    return OverlapXY(*this, b);
}

Bounds2d Bounds2d::Intersection(const Bounds2d& b) const
{
    return IntersectXY(*this, b, Point2d(std::max(min.x, b.min.x), std::max(min.y, b.min.y)),
                       Point2d(std::min(max.x, b.max.x), std::min(max.y, b.max.y)));
}

void Bounds2d::Inflate(double d)
{
    // Inflating an empty box leaves it empty.
    if (!valid)
        return;
    min -= Point2d(d, d);
    max += Point2d(d, d);
}

void Bounds2d::Scale(double s)
{
    min *= s;
    max *= s;
}

bool Bounds2d::operator==(const Bounds2d& b) const
{
    return max == b.max && min == b.min && valid == b.valid;
}

} // namespace vx

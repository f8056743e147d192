/*
 * Solves nearest-point and crossing problems for lines, segments, triangles, circles and the Z
 * axis. Most public functions are thin wrappers over three helpers: NearestOnSegment clamps to the
 * ends, ClosestApproach solves for two lines, and MeetTriangle cuts a triangle's plane. Positions
 * are given as parameters along a line, 0 at its first point and 1 at its second, and the wrappers
 * differ mainly in whether they hold these to the range 0 to 1. Degenerate input is mostly refused
 * with false or 0.
 */
#include "geom/Intersections.h"

#include <cmath>

namespace vx {

namespace {

double Dot(const Point& a, const Point& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

double Dot(const Point2d& a, const Point2d& b)
{
    return a.x * b.x + a.y * b.y;
}

double SquaredLength(const Point& d)
{
    return Dot(d, d);
}
// The 2D form squares the length itself.
double SquaredLength(const Point2d& d)
{
    const double len = d.Length();
    return len * len;
}

// Parameter of the foot of p on the line p1-p2; a zero-length line gives NaN.
template <class P> double LineParameter(const P& p1, const P& p2, const P& p)
{
    const P d = p2 - p1;
    return Dot(p - p1, d) / SquaredLength(d);
}

template <class P> double NearestOnSegment(const P& p1, const P& p2, const P& p, P* nearest, double* t)
{
    // Takes the foot on the endless line first and replaces it by an end when it lies outside.
    // From (0, 0) to (10, 0) with p = (13, 4), tt is 1.3, so the result is the end (10, 0), t = 1
    // and distance 5. A NaN from a zero-length segment passes both tests and reaches the results.
    double tt = LineParameter(p1, p2, p);
    P q = p1 + (p2 - p1) * tt;
    double dist = p.Distance(q);
    if (tt < 0.0) {
        tt = 0.0;
        q = p1;
        dist = p.Distance(p1);
    } else if (tt > 1.0) {
        tt = 1.0;
        q = p2;
        dist = p.Distance(p2);
    }
    if (nearest)
        *nearest = q;
    if (t)
        *t = tt;
    return dist;
}

// The limits themselves do not count as zero, and neither does NaN.
bool NearZero(double v)
{
    return v > -kDegenerateTolerance && v < kDegenerateTolerance;
}
bool NearZero(const Point& v)
{
    return NearZero(v.x) && NearZero(v.y) && NearZero(v.z);
}

// Parameters of the closest approach of the lines p1-p2 and p3-p4: minimise |Pa - Pb|² over mua
// and mub; the two normal equations give the closed form below (denom is |p21|²|p43|² - (p43·p21)²,
// zero for parallel lines).
bool ClosestApproach(const Point& p1, const Point& p2, const Point& p3, const Point& p4, double& mua,
                     double& mub)
{
    const Point p13 = p1 - p3;
    const Point p43 = p4 - p3;
    if (NearZero(p43))
        return false;
    const Point p21 = p2 - p1;
    if (NearZero(p21))
        return false;
    const double d1343 = Dot(p13, p43);
    const double d4321 = Dot(p43, p21);
    const double d1321 = Dot(p13, p21);
    const double d4343 = Dot(p43, p43);
    const double d2121 = Dot(p21, p21);
    const double denom = d2121 * d4343 - d4321 * d4321;
    // Must precede the division: parallel lines, including two that coincide, have no single
    // closest pair.
    if (NearZero(denom))
        return false;
    // For (0, 0, 0)-(10, 0, 0) and (5, -5, 2)-(5, 5, 2), d1321 is -50, d1343 is 50, d4321 is 0 and
    // both squared lengths are 100: mua = 5000 / 10000 = 0.5 and mub = 50 / 100 = 0.5.
    mua = (d1343 * d4321 - d1321 * d4343) / denom;
    mub = (d1343 + mua * d4321) / d4343;
    return true;
}

bool InUnitRange(double v)
{
    return v >= 0.0 && v <= 1.0;
}

constexpr double kTriangleSlack = 0.0001;

bool MeetTriangle(const Point& a, const Point& b, const Point& c, const Point& p0, const Point& p1,
                  bool segmentOnly, Point& intersection)
{
    const Point u = b - a;
    const Point v = c - a;
    const Point n = (c - b).Cross(a - b);
    const Point dir = p1 - p0;
    const Point w0 = p0 - a;
    const double nd = Dot(n, dir);
    // Catches a line parallel to the plane and also a triangle without area, whose normal is zero.
    if (std::fabs(nd) < kDegenerateTolerance)
        return false;
    // Solves n · (p0 + r · dir - a) = 0 for r. With the triangle (0, 0, 0), (1, 0, 0), (0, 1, 0)
    // and the line from (0.25, 0.25, 1) to (0.25, 0.25, -1), nd is -2, r is 0.5, and s and t below
    // both become 0.25, which is inside.
    const double r = -Dot(n, w0) / nd;
    if (segmentOnly && (r < -kTriangleSlack || r > 1.0 + kTriangleSlack))
        return false;
    // The point is stored before the inside test, so after a false result it may hold a hit on the
    // plane outside the triangle.
    const Point hit = p0 + dir * r;
    intersection = hit;
    // Barycentric coordinates of the hit in the basis u, v.
    const Point w = hit - a;
    const double uu = Dot(u, u), uv = Dot(u, v), vv = Dot(v, v);
    const double wu = Dot(w, u), wv = Dot(w, v);
    const double d = uv * uv - uu * vv;
    const double s = (uv * wv - vv * wu) / d;
    const double t = (uv * wu - uu * wv) / d;
    // The slack is a fraction of the edge vectors, not a distance. It keeps a line through an edge
    // shared by two triangles from slipping between them; such a line may count as meeting both.
    if (s < -kTriangleSlack || s > 1.0 + kTriangleSlack)
        return false;
    return t >= -kTriangleSlack && s + t <= 1.0 + kTriangleSlack;
}

} // namespace

double NearestPointOnSegment(const Point& p1, const Point& p2, const Point& p, Point* nearest, double* t)
{
    return NearestOnSegment(p1, p2, p, nearest, t);
}

double NearestPointOnSegment2d(const Point2d& p1, const Point2d& p2, const Point2d& p, Point2d* nearest,
                               double* t)
{
    return NearestOnSegment(p1, p2, p, nearest, t);
}

bool NearestPointOnLine(const Point& p1, const Point& p2, const Point& p, bool segmentOnly, double& distance,
                        Point* nearest, double& t)
{
    t = LineParameter(p1, p2, p);
    // t is already written when this refuses. A NaN from a zero-length line fails the range test
    // too, so it is refused here only with segmentOnly.
    if (segmentOnly && !InUnitRange(t))
        return false;
    const Point q = p1 + (p2 - p1) * t;
    distance = p.Distance(q);
    if (nearest)
        *nearest = q;
    return true;
}

void NearestPointOnLine2d(const Point2d& p1, const Point2d& p2, const Point2d& p, double& distance,
                          Point2d* nearest, double* t)
{
    // No clamping: the foot may lie beyond either point.
    const double tt = LineParameter(p1, p2, p);
    const Point2d q = p1 + (p2 - p1) * tt;
    distance = p.Distance(q);
    if (nearest)
        *nearest = q;
    if (t)
        *t = tt;
}

bool IntersectSegments2d(const Point2d& p1, const Point2d& p2, const Point2d& p3, const Point2d& p4,
                         Point2d& crossing, double* mua, double* mub)
{
    // Treats both pairs as endless lines: the crossing can lie outside the segments, and only mua
    // and mub, each within 0 to 1, show that it is on both.
    double a = 0.0, b = 0.0;
    if (!ClosestApproach(Point(p1), Point(p2), Point(p3), Point(p4), a, b))
        return false;
    crossing = p1 + (p2 - p1) * a;
    if (mua)
        *mua = a;
    if (mub)
        *mub = b;
    return true;
}

bool IntersectLines3d(const Point& p1, const Point& p2, const Point& p3, const Point& p4, Point& pa,
                      double& mua, double& mub)
{
    double a = 0.0, b = 0.0;
    if (!ClosestApproach(p1, p2, p3, p4, a, b))
        return false;
    // This is the point of the first line nearest to the second. Skew lines also return true, so
    // success does not mean that they touch.
    pa = p1 + (p2 - p1) * a;
    mua = a;
    mub = b;
    return true;
}

bool IntersectSegments3d(const Point& p1, const Point& p2, const Point& p3, const Point& p4, Point& pa,
                         double& mua, double& mub)
{
    // Works in locals so that the outputs stay untouched when either parameter is out of range.
    Point q;
    double a = 0.0, b = 0.0;
    if (!IntersectLines3d(p1, p2, p3, p4, q, a, b) || !InUnitRange(a) || !InUnitRange(b))
        return false;
    pa = q;
    mua = a;
    mub = b;
    return true;
}

bool ClosestPointsOfLines(const Point& p1, const Point& p2, const Point& p3, const Point& p4, Point& pa,
                          Point& pb, double& mua, double& mub)
{
    double a = 0.0, b = 0.0;
    if (!ClosestApproach(p1, p2, p3, p4, a, b))
        return false;
    pa = p1 + (p2 - p1) * a;
    pb = p3 + (p4 - p3) * b;
    mua = a;
    mub = b;
    return true;
}

bool LineLineDistance(const Point& p1, const Point& p2, const Point& p3, const Point& p4, double& distance)
{
    Point pa, pb;
    double a = 0.0, b = 0.0;
    // Parallel lines give false and leave the distance unset, even though they have one.
    if (!ClosestPointsOfLines(p1, p2, p3, p4, pa, pb, a, b))
        return false;
    distance = pa.Distance(pb);
    return true;
}

int IntersectLineCircle(Point p1, Point p2, const Point& centre, double radius, double& t1, double& t2,
                        Point& i1, Point& i2)
{
    const Point dir = p2 - p1;
    const double x1 = p1.x - centre.x, y1 = p1.y - centre.y;
    const double a = dir.x * dir.x + dir.y * dir.y;
    // Only X and Y count for the circle, so a line parallel to Z ends here like one of zero
    // length.
    if (NearZero(a)) {
        t1 = t2 = 0.0;
        return 0;
    }
    const double b = 2.0 * (dir.x * x1 + dir.y * y1);
    const double c = x1 * x1 + y1 * y1 - radius * radius;
    const double disc = b * b - 4.0 * a * c;
    if (disc < 0.0) {
        t1 = t2 = 0.0;
        return 0;
    }
    const double root = std::sqrt(disc);
    // t1 is the hit farther along the direction. From x = -10 to x = 10 through a circle of radius
    // 5 at the origin, a is 400, b is -400 and the root is 200, giving t1 = 0.75 (x = 5) and t2 =
    // 0.25 (x = -5).
    t1 = (-b + root) / (2.0 * a);
    t2 = (-b - root) / (2.0 * a);
    // The full 3D direction is used, so the points carry the line's own z at that place.
    i1 = p1 + dir * t1;
    i2 = p1 + dir * t2;
    return NearZero(disc) ? 1 : 2;
}

bool IntersectSegmentTriangle(const Point& a, const Point& b, const Point& c, const Point& p0,
                              const Point& p1, Point& intersection)
{
    return MeetTriangle(a, b, c, p0, p1, true, intersection);
}

bool IntersectLineTriangle(const Point& a, const Point& b, const Point& c, const Point& p0, const Point& p1,
                           Point& intersection)
{
    return MeetTriangle(a, b, c, p0, p1, false, intersection);
}

// Minimising x(t)² + y(t)² over t along p1 + t·d gives t = -(dx·x1 + dy·y1) / (dx² + dy²); both
// sums are formed from the 3D dot products minus their z terms.
bool NearestPointToZAxis(const Point& p1, const Point& p2, Point& nearest, double& t)
{
    const Point d = p2 - p1;
    if (NearZero(d))
        return false;
    const double dd = Dot(d, d) - d.z * d.z;
    // A line parallel to the Z axis is equally far from it everywhere, so no point is nearest.
    if (NearZero(dd))
        return false;
    // From (-3, 4, 0) to (3, 4, 6), t is 18 / 36 = 0.5 and the nearest point is (0, 4, 3).
    t = (d.z * p1.z - Dot(d, p1)) / dd;
    nearest = p1 + d * t;
    return true;
}

bool NearestPointToZAxis(const Pointf& p1, const Pointf& p2, Point& nearest, double& t)
{
    const Pointf d = p2 - p1;
    if (NearZero(Point(d)))
        return false;
    // Computed in float throughout and widened only at the end, so the results can differ slightly
    // from the double overload.
    const float dd = (d.x * d.x + d.y * d.y + d.z * d.z) - d.z * d.z;
    if (NearZero(double(dd)))
        return false;
    const float tf = (d.z * p1.z - (d.x * p1.x + d.y * p1.y + d.z * p1.z)) / dd;
    nearest = Point(p1 + d * tf);
    t = tf;
    return true;
}

} // namespace vx

namespace vx {

bool ClosestPointOnSegment(const Point& a, const Point& b, Point& point, double& t)
{
    const Point v = b - a;
    const double xy = v.x * v.x + v.y * v.y;
    if ((std::fabs(v.x) < 1e-8 && std::fabs(v.y) < 1e-8 && std::fabs(v.z) < 1e-8) || std::fabs(xy) < 1e-8)
        return false;
    // Finds the point nearest to the Z axis, with t not held to the segment: a = (1, 2, 0) and b =
    // (2, 2, 4) give t = -1 and the point (0, 2, -4), which lies before a.
    t = -(a.x * v.x + a.y * v.y) / xy;
    point = a + v * t;
    return true;
}

} // namespace vx

/*
 * Works out how a cutter, standing still or moving along a straight segment, lowers a stock point.
 * Each cut takes the point with its present height in z, lowers it to the cutter's surface if that
 * is not higher, and returns whether it did; it never raises z. The segment stamps try the lower
 * end, then the upper end, then the body swept between them, and each step compares with the
 * height the one before it left. Moves straight up or down stop after the lower end, which already
 * reaches deepest.
 */
#include "simulation/cutting/CutterStamps.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace sim {

namespace {

double dist2d(const Point& a, const Point& p)
{
    const double dx = p.x - a.x;
    const double dy = p.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

// Without clamping, t shows whether p lies before a or past b. For a = (0, 0), b = (10, 0) and p =
// (12, 3), t is 1.2 and the distance 3; clamped, t is 1 and the distance about 3.61. A line of no
// length gives t = 0 and the distance to a.
double closestPointOnLine2d(const Point& a, const Point& b, const Point& p, Point2d* foot, double& t,
                            bool clamp)
{
    const double vx = b.x - a.x;
    const double vy = b.y - a.y;
    const double len2 = vx * vx + vy * vy;
    t = len2 > 0 ? ((p.x - a.x) * vx + (p.y - a.y) * vy) / len2 : 0.0;
    if (clamp)
        t = std::min(std::max(t, 0.0), 1.0);
    const Point2d f(a.x + t * vx, a.y + t * vy);
    if (foot)
        *foot = f;
    return f.Distance(Point2d(p));
}

// A tip exactly at the point's height counts as a cut.
bool endmill::cut(Point& p) const
{
    if (m_p.z > p.z || dist2d(m_p, p) > m_r)
        return false;
    p.z = m_p.z;
    return true;
}

void endmill::extent(double& xmin, double& ymin, double& xmax, double& ymax) const
{
    xmin = m_p.x - m_r;
    ymin = m_p.y - m_r;
    xmax = m_p.x + m_r;
    ymax = m_p.y + m_r;
}

bool ballmill::cut(Point& p) const
{
    const double d = dist2d(m_p, p);
    if (m_p.z > p.z || d > m_r)
        return false;
    // Underside of the ball: with radius 5 and d = 3 it is 5 - 4 = 1 above the tip. The distance
    // test above keeps the root real.
    const double z = m_p.z + m_r - std::sqrt(m_r * m_r - d * d);
    if (z > p.z)
        return false;
    p.z = z;
    return true;
}

void ballmill::extent(double& xmin, double& ymin, double& xmax, double& ymax) const
{
    xmin = m_p.x - m_r;
    ymin = m_p.y - m_r;
    xmax = m_p.x + m_r;
    ymax = m_p.y + m_r;
}

// Swapping puts the lower end in m_a, so the slope is never negative and t grows uphill. The swept
// shape is the same in either direction.
segment_stamp::segment_stamp(const Point& a, const Point& b, double reach) : m_a(a), m_b(b), m_reach(reach)
{
    if (m_a.z > m_b.z)
        std::swap(m_a, m_b);
    m_vertical = m_a.x == m_b.x && m_a.y == m_b.y;
    m_horizontal = m_a.z == m_b.z;
    m_length = dist2d(m_a, m_b);
    if (!m_vertical)
        m_slope = (m_b.z - m_a.z) / m_length;
}

void segment_stamp::extent(double& xmin, double& ymin, double& xmax, double& ymax) const
{
    xmin = std::min(m_a.x, m_b.x) - m_reach;
    xmax = std::max(m_a.x, m_b.x) + m_reach;
    ymin = std::min(m_a.y, m_b.y) - m_reach;
    ymax = std::max(m_a.y, m_b.y) + m_reach;
}

endmill_segment::endmill_segment(const Point& a, const Point& b, double r)
    : segment_stamp(a, b, r), m_r(r), m_r2(r * r)
{}

bool endmill_segment::cut(Point& p) const
{
    if (m_a.z > p.z)
        return false;
    // Nothing in the move reaches lower than this end, so the other steps can be skipped.
    if (dist2d(m_a, p) <= m_r) {
        p.z = m_a.z;
        return true;
    }
    if (m_vertical)
        return false;
    bool result = false;
    const double dB = dist2d(m_b, p);
    if (m_b.z <= p.z && dB <= m_r) {
        p.z = m_b.z;
        result = true;
    }
    double t = 0;
    const double e = closestPointOnLine2d(m_a, m_b, p, nullptr, t, false);
    if (e > m_r || t < 0 || (t > 1 && dB > m_r))
        return result;
    if (m_horizontal) {
        p.z = m_a.z;
        return true;
    }
    // The lowest disc over p is the one whose centre lies g further down the move, with p on its
    // rim. From (0, 0, 0) to (10, 0, 5) with radius 3, p = (6, 0) has g = 3 and z = 3 - 3 * 0.5 =
    // 1.5. Points within reach of the lower end were handled above, so z does not fall below
    // m_a.z.
    const double g = e < m_r ? std::sqrt(m_r2 - e * e) : 0.0;
    const double z = m_a.z + t * (m_b.z - m_a.z) - g * m_slope;
    if (z >= p.z)
        return result;
    p.z = z;
    return true;
}

ballmill_segment::ballmill_segment(const Point& a, const Point& b, double r)
    : segment_stamp(a, b, r), m_r(r), m_r2(r * r)
{
    const double dz = m_b.z - m_a.z;
    const double l3 = std::sqrt(m_length * m_length + dz * dz);
    // m_h is the cosine of the climb angle. It is 0 for a vertical move, which cut leaves before
    // dividing by it.
    if (l3 > 0)
        m_h = m_length / l3;
}

bool ballmill_segment::cut(Point& p) const
{
    if (m_a.z > p.z)
        return false;
    bool result = false;
    const double dA = dist2d(m_a, p);
    if (dA <= m_r) {
        const double z = m_a.z + m_r - std::sqrt(m_r2 - dA * dA);
        if (z <= p.z) {
            p.z = z;
            result = true;
        }
    }
    if (m_vertical)
        return result;
    const double dB = dist2d(m_b, p);
    if (m_b.z <= p.z && dB <= m_r) {
        const double z = m_b.z + m_r - std::sqrt(m_r2 - dB * dB);
        if (z <= p.z) {
            p.z = z;
            result = true;
        }
    }
    double t = 0;
    const double e = closestPointOnLine2d(m_a, m_b, p, nullptr, t, false);
    if (e > m_r || t <= 0 || (m_horizontal && t >= 1))
        return result;
    const double s = std::sqrt(m_r2 - e * e);
    const double z = (m_b.z - m_a.z) * t + (m_r + m_a.z) - s / m_h;
    // z is the underside of the tilted cylinder swept by the ball. The first two tests accept it
    // only between the cylinder's end sections; beyond them the end balls above shape the stock.
    // For a climb of 3 over 4 with radius 1, midway on the line gives 1.5 + 1 - 1 / 0.8 = 1.25,
    // within 0.2 and 3.2.
    if (z < m_r + m_a.z - m_h * s || z > m_r + m_b.z - m_h * s || z >= p.z)
        return result;
    p.z = z;
    return true;
}

bullmill_segment::bullmill_segment(const Point& a, const Point& b, double r, double c)
    : segment_stamp(a, b, r), m_r(r), m_c(c), m_f(r - c)
{}

// Callers must pass d no larger than m_r, or the root turns negative, and an end below p, as the
// flat part sets z without comparing. With radius 5 and corner 2, d = 4.2 lies 1.2 into the
// corner, so z is 2 - 1.6 = 0.4 above the end.
bool bullmill_segment::cutEnd(const Point& end, double d, Point& p) const
{
    if (d <= m_f) {
        p.z = end.z;
        return true;
    }
    const double v = d - m_f;
    const double z = end.z + m_c - std::sqrt(m_c * m_c - v * v);
    if (z < p.z) {
        p.z = z;
        return true;
    }
    return false;
}

bool bullmill_segment::cut(Point& p) const
{
    if (m_a.z >= p.z)
        return false;
    bool result = false;
    const double dA = dist2d(m_a, p);
    if (dA <= m_r && cutEnd(m_a, dA, p))
        result = true;
    if (m_vertical)
        return result;
    const double dB = dist2d(m_b, p);
    if (m_b.z < p.z && dB <= m_r && cutEnd(m_b, dB, p))
        result = true;
    double t = 0;
    const double e = closestPointOnLine2d(m_a, m_b, p, nullptr, t, false);
    if (e >= m_r || t <= 0)
        return result;

    // Bisection for the axis offset u behind p whose torus slope matches the move's.
    const double c2 = m_c * m_c;
    // The torus slope k is zero where the flat ends (or at u = 0 when e is past the flat) and
    // grows without limit towards the rim, so the wanted offset lies between lo and hi. A level
    // move cannot meet the early exit and uses all 25 halvings to close in on lo.
    double lo = e < m_f ? std::sqrt(std::max(m_f * m_f - e * e, 0.0)) : 0.0;
    double hi = std::sqrt(m_r * m_r - e * e);
    double u = (lo + hi) / 2;
    double v = 0;
    for (int round = 0; round < 25; ++round) {
        const double s = std::sqrt(u * u + e * e);
        v = s - m_f;
        const double k = std::fabs((m_f - s) * u / std::sqrt((u * u + e * e) * (c2 - v * v)));
        if (std::fabs(k - m_slope) < 0.005 * m_slope)
            break;
        if (k > m_slope)
            hi = u;
        else
            lo = u;
        u = (lo + hi) / 2;
    }
    // Past the upper end, the axis position u behind p must still lie on the move.
    if (t > 1 && m_length * (t - 1) > u)
        return result;
    const double hc = m_c - std::sqrt(std::max(c2 - v * v, 0.0));
    const double z = m_a.z + t * (m_b.z - m_a.z) + hc - u * m_slope;
    if (z < m_a.z + hc || z > m_b.z + hc || z >= p.z)
        return result;
    p.z = z;
    return true;
}

// Both ends are lifted by d, so m_a and m_b stand for the centre of the cone's base and not the
// tip. Only the cone is cut here.
taper_segment::taper_segment(const Point& a, const Point& b, double e, double topRadius, double d, double h)
    : segment_stamp(a.z <= b.z ? Point(a.x, a.y, a.z + d) : Point(b.x, b.y, b.z + d),
                    a.z <= b.z ? Point(b.x, b.y, b.z + d) : Point(a.x, a.y, a.z + d), topRadius),
      m_e(e), m_top(topRadius), m_h(h), m_flank(h / (topRadius - e))
{
    if (m_vertical)
        return;
    m_ux = (m_b.x - m_a.x) / m_length;
    m_uy = (m_b.y - m_a.y) / m_length;
    // The free minimum lies where flank * q / rho equals the slope, so q = off * m / sqrt(1 - m²).
    // With m = 0.6 and off = 2, q is 1.5 and rho 2.5, and 1.5 / 2.5 is 0.6 again. From m = 1 on
    // there is no such point.
    const double m = m_slope / m_flank;
    m_steep = !(m < 1);
    if (!m_steep)
        m_trail = m / std::sqrt(1 - m * m);
}

// Inside the base circle z is set without comparing, so callers first make sure that the end is
// not above p.
bool taper_segment::cutEnd(const Point& end, double d, Point& p) const
{
    if (d > m_top)
        return false;
    if (d < m_e) {
        p.z = end.z;
        return true;
    }
    const double z = end.z + m_h * (d - m_e) / (m_top - m_e);
    if (z < p.z) {
        p.z = z;
        return true;
    }
    return false;
}

bool taper_segment::cut(Point& p) const
{
    if (m_a.z >= p.z)
        return false;
    bool result = cutEnd(m_a, dist2d(m_a, p), p);
    if (m_vertical)
        return result;
    if (m_b.z <= p.z && cutEnd(m_b, dist2d(m_b, p), p))
        result = true;
    // Between the ends the cone's axis trails p by q along the move. The height it reaches over p,
    // A.z + slope·(along − q) + flank·(√(off² + q²) − e), is convex in q; q is bounded by the move's
    // ends and by the rim, which a free minimum beyond it would cut under.
    const double dx = p.x - m_a.x;
    const double dy = p.y - m_a.y;
    const double along = dx * m_ux + dy * m_uy;
    const double off = std::fabs(dx * m_uy - dy * m_ux);
    if (off >= m_top)
        return result;
    const double rim = std::sqrt(m_top * m_top - off * off);
    // A negative q puts the axis ahead of p. If lo exceeds hi, no axis position on the move brings
    // the rim over p.
    const double lo = std::max(along - m_length, -rim);
    const double hi = std::min(along, rim);
    if (lo > hi)
        return result;
    // Steeper than the flank, the height falls all the way back.
    const double q = m_steep ? hi : std::min(std::max(off * m_trail, lo), hi);
    const double rho2 = off * off + q * q;
    // Inside the cone's base the lowest cone point is on the base circle, where the end reaches too.
    if (rho2 < m_e * m_e)
        return result;
    const double z = m_a.z + m_slope * (along - q) + m_flank * (std::sqrt(rho2) - m_e);
    if (z < p.z) {
        p.z = z;
        return true;
    }
    return result;
}

} // namespace sim

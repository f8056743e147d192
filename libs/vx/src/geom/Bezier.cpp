#include "geom/Bezier.h"

#include "geom/polyline/Polyline2d.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vx {

namespace {

double Dot(const Point2d& a, const Point2d& b)
{
    return a.x * b.x + a.y * b.y;
}

// Squared distance of c from the chord p0 + t (p3 - p0), t in [0, 1]. The floor on the squared
// chord length keeps a zero chord finite: t becomes 0 and the distance is the one from p0.
double ChordDistanceSquared(const Point2d& p0, const Point2d& p3, const Point2d& c)
{
    const Point2d d = p3 - p0;
    const double t = std::clamp(Dot(c - p0, d) / std::max(Dot(d, d), 1e-5), 0.0, 1.0);
    return c.DistanceSquared(p0 + d * t);
}

} // namespace

bool Bezier::IsFlat(const Point2d& p0, const Point2d& p1, const Point2d& p2, const Point2d& p3,
                    double tolerance)
{
    const double limit = tolerance * tolerance;
    return ChordDistanceSquared(p0, p3, p1) <= limit && ChordDistanceSquared(p0, p3, p2) <= limit;
}

Point2d Bezier::PointAt(const Point2d& p0, const Point2d& p1, const Point2d& p2, const Point2d& p3, double t)
{
    // de Casteljau: exact at both ends, unlike the expanded polynomial.
    const Point2d a = p0 + (p1 - p0) * t;
    const Point2d b = p1 + (p2 - p1) * t;
    const Point2d c = p2 + (p3 - p2) * t;
    const Point2d d = a + (b - a) * t;
    const Point2d e = b + (c - b) * t;
    return d + (e - d) * t;
}

Point2d Bezier::Derivative(const Point2d& p0, const Point2d& p1, const Point2d& p2, const Point2d& p3,
                           double t)
{
    const double u = 1.0 - t;
    return ((p1 - p0) * (u * u) + (p2 - p1) * (2.0 * t * u) + (p3 - p2) * (t * t)) * 3.0;
}

Point2d Bezier::SecondDerivative(const Point2d& p0, const Point2d& p1, const Point2d& p2, const Point2d& p3,
                                 double t)
{
    return ((p0 - p1 * 2.0 + p2) * (1.0 - t) + (p1 - p2 * 2.0 + p3) * t) * 6.0;
}

void Bezier::CoordinateRange(double c0, double c1, double c2, double c3, double& lo, double& hi)
{
    lo = std::min(c0, c3);
    hi = std::max(c0, c3);
    // B'(t) / 3 = (1-t)^2 a + 2 (1-t) t b + t^2 c with a, b, c the control differences, that is
    // A t^2 + B t + C below. The roots come from q = -(B + sign(B) sqrt(D)) / 2 as q / A and C / q,
    // which stays exact when A vanishes (a quadratic raised to a cubic) and never subtracts near
    // equals.
    const double a = c1 - c0, b = c2 - c1, c = c3 - c2;
    const double qa = a - 2.0 * b + c, qb = 2.0 * (b - a), qc = a;
    const double discriminant = qb * qb - 4.0 * qa * qc;
    if (!(discriminant >= 0.0))
        return;
    const double q = -0.5 * (qb + std::copysign(std::sqrt(discriminant), qb));
    const auto take = [&](double t) {
        if (!(t > 0.0 && t < 1.0))
            return; // also refuses the infinite and NaN quotients of a zero denominator
        const double u = 1.0 - t;
        // de Casteljau in one coordinate.
        const double ab = c0 * u + c1 * t, bc = c1 * u + c2 * t, cd = c2 * u + c3 * t;
        const double abc = ab * u + bc * t, bcd = bc * u + cd * t;
        const double v = abc * u + bcd * t;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    };
    if (q != 0.0) {
        take(q / qa);
        take(qc / q);
    }
}

std::vector<Point2d> Bezier::Flatten(const Point2d& p0, const Point2d& p1, const Point2d& p2,
                                     const Point2d& p3, int count)
{
    std::vector<Point2d> out;
    if (count <= 0)
        return out;
    out.reserve(size_t(count));
    if (count == 1) { // the step would be 0/0
        out.push_back(p0);
        return out;
    }
    for (int i = 0; i < count; ++i)
        out.push_back(PointAt(p0, p1, p2, p3, double(i) / double(count - 1)));
    return out;
}

CPolyline2d Bezier::FlattenPolyline(const Point2d& p0, const Point2d& p1, const Point2d& p2,
                                    const Point2d& p3, int count)
{
    CPolyline2d out;
    out.GetPoints() = Flatten(p0, p1, p2, p3, count);
    return out;
}

Point2d Bezier::NearestPoint(const Point2d& p0, const Point2d& p1, const Point2d& p2, const Point2d& p3,
                             const Point2d& p, double& tOut, int iterations)
{
    double bestDistance = std::numeric_limits<double>::max();
    Point2d best(0.0, 0.0);
    double bestT = 0.0;
    for (int i = 0; i <= 15; ++i) {
        const double start = i / 15.0;
        double t = start;
        // Newton on f(t) = (B(t) - p) . B'(t), the half-derivative of the squared distance:
        // f'(t) = B'.B' + (B - p).B''.
        for (int step = 0; step < iterations; ++step) {
            const Point2d w = PointAt(p0, p1, p2, p3, t) - p;
            const Point2d d1 = Derivative(p0, p1, p2, p3, t);
            const Point2d d2 = SecondDerivative(p0, p1, p2, p3, t);
            const double den = 2.0 * (Dot(d1, d1) + Dot(w, d2));
            if (std::fabs(den) < 1e-6)
                break;
            const double next = std::max(0.0, std::min(1.0, t - 2.0 * Dot(w, d1) / den));
            if (std::fabs(next - t) < 1e-6)
                break;
            t = next;
        }
        // Newton heads for any stationary point, a farthest one included: from an end where the
        // distance is still falling it can climb away from the true answer. A refinement that ends
        // farther than its start is not taken.
        Point2d q = PointAt(p0, p1, p2, p3, t);
        double distance = std::hypot(q.x - p.x, q.y - p.y);
        if (t != start) {
            const Point2d s = PointAt(p0, p1, p2, p3, start);
            const double d = std::hypot(s.x - p.x, s.y - p.y);
            if (d < distance) {
                q = s;
                distance = d;
                t = start;
            }
        }
        if (distance < bestDistance) { // ties keep the earlier start
            bestDistance = distance;
            best = q;
            bestT = t;
        }
    }
    tOut = bestT;
    return best;
}

void Bezier::Split(double x, Bezier& left, Bezier& right) const
{
    const Point2d m01 = (p0 + p1) * 0.5, m12 = (p1 + p2) * 0.5, m23 = (p2 + p3) * 0.5;
    const Point2d m012 = (m01 + m12) * 0.5, m123 = (m12 + m23) * 0.5;
    const Point2d m = (m012 + m123) * 0.5;
    const double tm = t0 + (t1 - t0) * std::clamp(x, 0.0, 1.0);
    const Bezier l{p0, m01, m012, m, t0, tm};
    const Bezier r{m, m123, m23, p3, tm, t1};
    left = l; // through copies: `left` or `right` may be this record
    right = r;
}

} // namespace vx

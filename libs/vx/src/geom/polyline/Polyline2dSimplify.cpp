// Point reduction, resampling and smoothing of CPolyline2d.

#include "geom/polyline/Polyline2d.h"

#include "geom/polyline/DouglasPeucker2d.h"
#include "geom/polyline/PolylineRules.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The reduction's measure: from the start when the span closes on itself (within the point
// tolerance) or has no length, otherwise from the segment between the span's ends.
struct Chord
{
    Chord(const Point2d& a, const Point2d& b) : start(a), d(b - a), dd(d.x * d.x + d.y * d.y), closed(a == b)
    {}

    double DistanceOf(const Point2d& p) const
    {
        if (closed || dd == 0.0)
            return p.Distance(start);
        const Point2d w = p - start;
        const double t = std::clamp((w.x * d.x + w.y * d.y) / dd, 0.0, 1.0);
        return p.Distance(start + d * t);
    }

    Point2d start, d;
    double dd;
    bool closed;
};

} // namespace

std::int64_t CPolyline2d::Simplify(double tolerance)
{
    std::int64_t removed = 0;
    if (m_points.size() > 2) {
        std::vector<bool> remove;
        removed = std::int64_t(vx::detail::MarkDouglasPeucker<Chord>(m_points, tolerance, remove));
        if (removed > 0)
            vx::detail::DropMarked(m_points, remove);
    }
    // Two points closer than the tolerance are one.
    if (m_points.size() == 2 && m_points[0].Distance(m_points[1]) < tolerance) {
        m_points.pop_back();
        ++removed;
    }
    return removed;
}

void CPolyline2d::Subdivide(bool closed, double maxStep)
{
    if (m_points.empty())
        return;
    // The open form leaves out the last point: callers append point 0 to a ring and get the ring
    // back resampled without a repeated end. It does so even when no step can be met.
    if (maxStep > 0.0)
        vx::detail::SubdividePoints(m_points, closed, maxStep);
    else if (!closed)
        m_points.pop_back();
}

bool CPolyline2d::Smooth(std::int64_t passes, double minMove, double maxDeviation, double keep)
{
    const std::size_t n = m_points.size();
    if (n < 3)
        return true;
    std::vector<Point2d>& p = m_points;
    const std::vector<Point2d> orig = p;
    std::vector<double> ratio(n, 0.0); // the ends stay 0
    std::vector<Point2d> candidate(n);
    for (std::int64_t pass = 0; pass < passes; ++pass) {
        for (std::size_t i = 1; i + 1 < n; ++i) {
            // The chord point that divides p[i-1]..p[i+1] in the ratio of the two edges at p[i].
            const double a = p[i].Distance(p[i - 1]);
            const double b = p[i].Distance(p[i + 1]);
            const double m = (a + b) / 2.0;
            const Point2d q = (p[i + 1] * (a / m) + p[i - 1] * (b / m)) / 2.0;
            const Point2d c = q + (p[i] - q) * keep;
            candidate[i] = p[i].Distance(c) < minMove ? p[i] : c;
            ratio[i] = c.Distance(p[i]) / p[i - 1].Distance(p[i + 1]);
        }
        // Only strict local maxima of the ratio move, so no two neighbours move in one pass;
        // NaN ratios (all three points together) compare false and stay.
        double moved = 0.0;
        for (std::size_t i = 1; i + 1 < n; ++i) {
            if (ratio[i] > ratio[i - 1] && ratio[i] > ratio[i + 1] &&
                candidate[i].Distance(orig[i]) < maxDeviation) {
                moved += candidate[i].Distance(p[i]);
                p[i] = candidate[i];
            }
        }
        if (moved < minMove / 10000.0)
            break;
    }
    return true;
}

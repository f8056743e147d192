/*
 * Scores candidate centres with the caller's measure, keeps the best, and takes the mean distance
 * of the points from it as the radius. The cheap refusals come first (too few points, unequal
 * extents), then the search, the tolerance test and the gap test, and each exit returns whatever
 * the result holds by then.
 */
#include "geom/CircleFit.h"

#include <algorithm>
#include <cmath>

namespace vx {

namespace {

double MeanDistance(const std::vector<Point2d>& points, const Point2d& centre)
{
    double sum = 0.0;
    for (const Point2d& p : points)
        sum += p.Distance(centre);
    return sum / double(points.size());
}

} // namespace

double CircleErrorWithMidpoints(const std::vector<Point2d>& points, const Point2d& centre)
{
    const std::size_t n = points.size();
    if (n == 0)
        return 0.0;
    const double r = MeanDistance(points, centre);
    // For the square with corners at (±1, ±1) and centre (0, 0), r is 1.414: the vertices are off
    // by 0, the midpoints by 0.414, and the score is 0.207.
    double mid = 0.0, vertex = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const Point2d m = (points[i] + points[(i + 1) % n]) / 2.0;
        mid += std::fabs(m.Distance(centre) - r);
        vertex += std::fabs(points[i].Distance(centre) - r);
    }
    return 0.5 * (mid / double(n) + vertex / double(n));
}

CircleFitResult FitCircleOnGrid(const std::vector<Point2d>& points, double tolerance,
                                const CircleFitRules& rules)
{
    CircleFitResult result;
    const std::size_t n = points.size();
    // Guards points[0] below and the call of an empty std::function, which would throw.
    if (n == 0 || n < rules.minPoints || !rules.error)
        return result;
    double minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
    for (const Point2d& p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const double step = 0.25 * tolerance;
    // With tolerance 0.1 the step is 0.025, so extents may differ by up to 0.25.
    if (std::fabs((maxX - minX) - (maxY - minY)) > 10.0 * step)
        return result;
    const Point2d middle((minX + maxX) / 2.0, (minY + maxY) / 2.0);

    Point2d best = middle;
    double bestError = rules.error(points, middle);
    for (int j = -10; j < 10; ++j) {
        for (int i = -10; i < 10; ++i) {
            const Point2d c(middle.x + i * step, middle.y + j * step);
            const double e = rules.error(points, c);
            if (e < bestError) {
                bestError = e;
                best = c;
            }
        }
    }
    result.error = bestError;
    // Written so that a NaN error is no circle either.
    if (!(bestError <= tolerance))
        return result;

    result.fitted = true;
    result.centre = best;
    result.radius = MeanDistance(points, best);
    // 3.14159 rather than pi: the limit that designs were always checked against.
    const double limit = 2.0 * result.radius * 3.14159 * rules.gapFactor / double(n);
    // With radius 10, 20 points and factor 1.75 the limit is about 5.5, against a mean side of
    // 3.14.
    for (std::size_t i = 0; i < n; ++i) {
        if (points[i].Distance(points[(i + 1) % n]) > limit)
            return result;
    }
    result.isCircle = true;
    return result;
}

} // namespace vx

#include "richtrace/OptimizePolygon.h"

#include "base/logging.h"
#include "geom/Intersections.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace RichTrace {

namespace {

// Chamfers up to 2.1 pixel diagonals are corners the pixel grid cut off.
constexpr double kCornerChamfer = 2.9698484809835;
constexpr double kCornerEdge = 5.0;
constexpr double kCornerSine = 0.9848080090061556; // sin 80°: edges within about 10° of perpendicular
constexpr double kRefitReach2 = 0.25;              // a refitted vertex moves less than 0.5
constexpr double kVerticalSlope = 10000.0;
constexpr double kMinChord2 = 1e-5;

double SegmentDistance2(const Point2d& p, const Point2d& a, const Point2d& b)
{
    if (a == b)
        return p.DistanceSquared(a);
    const Point2d ab = b - a;
    const double t = std::clamp(((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) /
                                    std::max(ab.x * ab.x + ab.y * ab.y, kMinChord2),
                                0.0, 1.0);
    return p.DistanceSquared(a + ab * t);
}

// Steps from index a forward to index b; a wrap counts one step more than the points it passes.
std::int32_t SpanSteps(std::int32_t a, std::int32_t b, std::int32_t n)
{
    return b > a ? b - a : b - a + n + 1;
}

double TotalPenalty(const std::vector<Point2d>& p, const std::vector<std::int32_t>& kept)
{
    double total = 0.0;
    const std::size_t c = kept.size();
    for (std::size_t i = 0; i < c; ++i)
        total += SpanPenalty(p, kept[i], kept[(i + 1) % c]);
    return total;
}

// Moves each vertex one index back or forward when that lowers the penalty of its two edges.
void ShiftVertices(const std::vector<Point2d>& p, std::vector<std::int32_t>& kept)
{
    const std::int32_t n = std::int32_t(p.size());
    const std::size_t c = kept.size();
    for (std::size_t o = 0; o < c; ++o) {
        const std::int32_t N = kept[o];
        std::int32_t& O = kept[(o + 1) % c];
        const std::int32_t M = kept[(o + 2) % c];
        if (SpanSteps(N, O, n) < 2 || SpanSteps(O, M, n) < 2)
            continue;
        const std::int32_t before = O == 0 ? n - 1 : O - 1;
        const std::int32_t after = (O + 1) % n;
        const double current = SpanPenalty(p, N, O) + SpanPenalty(p, O, M);
        const double previous = SpanPenalty(p, N, before) + SpanPenalty(p, before, M);
        const double next = SpanPenalty(p, N, after) + SpanPenalty(p, after, M);
        if (next < previous && next < current)
            O = after;
        else if (previous < next && previous < current)
            O = before;
    }
}

// Where two long, nearly perpendicular edges are joined by a short chamfer, the chamfer's end
// vertex moves to the edges' corner and its start vertex goes.
void RestoreCorners(std::vector<Point2d>& p, std::vector<std::int32_t>& kept)
{
    const std::size_t c = kept.size();
    if (c < 4)
        return;
    std::vector<bool> marked(c, false);
    for (std::size_t k = 0; k < c;) {
        const Point2d a = p[std::size_t(kept[k])];
        const Point2d b = p[std::size_t(kept[(k + 1) % c])];
        Point2d& corner = p[std::size_t(kept[(k + 2) % c])];
        const Point2d d = p[std::size_t(kept[(k + 3) % c])];
        const double ab = a.Distance(b);
        const double cd = corner.Distance(d);
        Point2d crossing;
        if (b.Distance(corner) <= kCornerChamfer && ab >= kCornerEdge && cd >= kCornerEdge &&
            std::abs((a - b).Cross(d - corner)) / (ab * cd) >= kCornerSine &&
            vx::IntersectSegments2d(a, b, d, corner, crossing)) {
            const Point2d mid = (b + corner) / 2.0;
            corner = crossing.Distance(mid) < kCornerChamfer ? crossing : mid;
            marked[(k + 1) % c] = true;
            k += 2;
        } else {
            k += 1;
        }
    }
    std::vector<std::int32_t> remaining;
    remaining.reserve(c);
    for (std::size_t i = 0; i < c; ++i)
        if (!marked[i])
            remaining.push_back(kept[i]);
    kept = std::move(remaining);
}

// Least-squares slope of the polygon points from a to b, or the chord's slope for short spans;
// kVerticalSlope stands for a fit without spread in x.
double EdgeSlope(const std::vector<Point2d>& p, std::int32_t a, std::int32_t b)
{
    const std::int32_t n = std::int32_t(p.size());
    const std::int32_t s = SpanSteps(a, b, n);
    const Point2d& pa = p[std::size_t(a)];
    const Point2d& pb = p[std::size_t(b)];
    if (s < 3)
        return (pb.y - pa.y) / (pb.x - pa.x);
    double mx = 0.0, my = 0.0;
    for (std::int32_t w = 0; w <= s; ++w) {
        const Point2d& q = p[std::size_t((a + w) % n)];
        mx += q.x;
        my += q.y;
    }
    mx /= double(s + 1);
    my /= double(s + 1);
    double sxx = 0.0, sxy = 0.0;
    for (std::int32_t w = 0; w <= s; ++w) {
        const Point2d& q = p[std::size_t((a + w) % n)];
        sxx += (q.x - mx) * (q.x - mx);
        sxy += (q.x - mx) * (q.y - my);
    }
    return std::abs(sxx) <= 1e-4 ? kVerticalSlope : sxy / sxx;
}

// Moves each vertex onto the crossing of the lines fitted through its two edges when that is
// nearby. Equal slopes or a vertical chord give a non-finite crossing, which the distance test
// refuses.
void RefitVertices(std::vector<Point2d>& p, const std::vector<std::int32_t>& kept)
{
    const std::size_t c = kept.size();
    std::vector<double> slopes(c);
    for (std::size_t k = 0; k < c; ++k)
        slopes[k] = EdgeSlope(p, kept[k], kept[(k + 1) % c]);
    for (std::size_t k = 0; k < c; ++k) {
        const double s1 = slopes[k];
        const double s2 = slopes[(k + 1) % c];
        if (s1 >= kVerticalSlope || s2 >= kVerticalSlope)
            continue;
        const Point2d w = p[std::size_t(kept[k])];
        Point2d& v = p[std::size_t(kept[(k + 1) % c])];
        const Point2d z = p[std::size_t(kept[(k + 2) % c])];
        const double x = (w.x * s1 - w.y + z.y - s2 * z.x) / (s1 - s2);
        const double y = w.y + s1 * (x - w.x);
        if ((v.x - x) * (v.x - x) + (v.y - y) * (v.y - y) < kRefitReach2)
            v = Point2d(x, y);
    }
}

} // namespace

void SmoothPolygon(std::vector<Point2d>& polygon, double weight)
{
    const std::size_t n = polygon.size();
    if (n < 3)
        return;
    const double w = std::clamp(weight, 0.0, 1.0);
    const std::vector<Point2d> before = polygon;
    for (std::size_t i = 0; i < n; ++i) {
        const Point2d& prev = before[(i + n - 1) % n];
        const Point2d& next = before[(i + 1) % n];
        polygon[i] = before[i] * (1.0 - w) + (prev + next) * (w / 2.0);
    }
}

bool SimplifyPolygon(const std::vector<Point2d>& polygon, double tolerance, std::vector<std::int32_t>& kept)
{
    kept.clear();
    const std::int32_t n = std::int32_t(polygon.size());
    if (n < 3)
        return false;
    // A closing point that repeats the first is never kept.
    const std::int32_t e = polygon.back() == polygon.front() ? n - 1 : n;
    const double tol2 = tolerance * tolerance;
    std::vector<bool> marked(std::size_t(e), false);
    std::vector<std::pair<std::int32_t, std::int32_t>> stack{{0, e - 1}};
    while (!stack.empty()) {
        const auto [l, m] = stack.back();
        stack.pop_back();
        if (m - l < 2)
            continue;
        std::int32_t split = -1;
        double worst = tol2;
        for (std::int32_t k = l + 1; k < m; ++k) {
            const double d2 =
                SegmentDistance2(polygon[std::size_t(k)], polygon[std::size_t(l)], polygon[std::size_t(m)]);
            if (d2 > worst) {
                worst = d2;
                split = k;
            }
        }
        if (split >= 0) {
            stack.emplace_back(l, split);
            stack.emplace_back(split, m);
        } else {
            for (std::int32_t k = l + 1; k < m; ++k)
                marked[std::size_t(k)] = true;
        }
    }
    for (std::int32_t i = 0; i < e; ++i)
        if (!marked[std::size_t(i)])
            kept.push_back(i);
    // The start of the walk is an arbitrary point, often in the middle of a straight edge.
    const std::size_t c = kept.size();
    if (c > 2 && SegmentDistance2(polygon[std::size_t(kept[0])], polygon[std::size_t(kept[1])],
                                  polygon[std::size_t(kept[c - 1])]) <= tol2)
        kept.erase(kept.begin());
    return true;
}

double SpanPenalty(const std::vector<Point2d>& polygon, std::int32_t a, std::int32_t b)
{
    const std::int32_t n = std::int32_t(polygon.size());
    if (n <= 2)
        return 0.0;
    const std::int32_t steps = SpanSteps(a, b, n);
    if (steps < 3)
        return 0.0;
    const Point2d& pa = polygon[std::size_t(a)];
    const Point2d& pb = polygon[std::size_t(b)];
    double sum = 0.0;
    for (std::int32_t k = a + 1; k < a + steps; ++k)
        sum += SegmentDistance2(polygon[std::size_t(k % n)], pa, pb);
    return std::sqrt(sum / double(steps + 1));
}

bool OptimizePolygon(std::vector<Point2d>& polygon, OptimizeOptions options)
{
    for (std::int32_t i = 0; i < options.smoothingPasses; ++i)
        SmoothPolygon(polygon, options.smoothing);
    std::vector<std::int32_t> kept;
    if (!SimplifyPolygon(polygon, options.tolerance, kept) || kept.size() < 3)
        return false;
    const double penalty1 = TotalPenalty(polygon, kept);
    ShiftVertices(polygon, kept);
    const double penalty2 = TotalPenalty(polygon, kept);
    RestoreCorners(polygon, kept);
    const double penalty3 = TotalPenalty(polygon, kept);
    RefitVertices(polygon, kept);
    const double penalty4 = TotalPenalty(polygon, kept);
    vx::LogInfo(fmt::format("Total Penalty: {} -> {} -> {} ->{}", penalty1, penalty2, penalty3, penalty4));
    std::vector<Point2d> vertices;
    vertices.reserve(kept.size());
    for (const std::int32_t i : kept)
        vertices.push_back(polygon[std::size_t(i)]);
    polygon = std::move(vertices);
    return true;
}

} // namespace RichTrace

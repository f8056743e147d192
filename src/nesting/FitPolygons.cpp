#include "nesting/FitPolygons.h"

#include "geom/polyline/Polyline2d.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace micronest {

namespace {

constexpr std::size_t kDirectSumLimit = 256;

double cross(const Point64& o, const Point64& a, const Point64& b)
{
    return (double(a.X) - double(o.X)) * (double(b.Y) - double(o.Y)) -
           (double(a.Y) - double(o.Y)) * (double(b.X) - double(o.X));
}

// cross(b - a, d - c)
double crossOf(const Point64& a, const Point64& b, const Point64& c, const Point64& d)
{
    return (double(b.X) - double(a.X)) * (double(d.Y) - double(c.Y)) -
           (double(b.Y) - double(a.Y)) * (double(d.X) - double(c.X));
}

bool isConvex(const Path64& a)
{
    const std::size_t n = a.size();
    bool positive = false, negative = false;
    for (std::size_t i = 0; i < n; ++i) {
        const double c = crossOf(a[i], a[(i + 1) % n], a[(i + 1) % n], a[(i + 2) % n]);
        positive = positive || c > 0;
        negative = negative || c < 0;
    }
    return !(positive && negative);
}

std::vector<Path64> earClip(const Path64& a)
{
    std::vector<std::size_t> ring(a.size());
    for (std::size_t i = 0; i < ring.size(); ++i)
        ring[i] = i;
    std::vector<Path64> triangles;
    while (ring.size() > 3) {
        const std::size_t m = ring.size();
        bool found = false;
        for (std::size_t k = 0; k < m && !found; ++k) {
            const std::size_t kp = (k + m - 1) % m, kn = (k + 1) % m;
            const Point64& p = a[ring[kp]];
            const Point64& c = a[ring[k]];
            const Point64& q = a[ring[kn]];
            if (!(cross(p, c, q) > 0))
                continue;
            bool empty = true;
            for (std::size_t j = 0; j < m && empty; ++j) {
                if (j == kp || j == k || j == kn)
                    continue;
                const Point64& t = a[ring[j]];
                const double d1 = cross(p, c, t), d2 = cross(c, q, t), d3 = cross(q, p, t);
                if ((d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0))
                    empty = false;
            }
            if (!empty)
                continue;
            triangles.push_back({p, c, q});
            ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(k));
            found = true;
        }
        if (!found)
            break;
    }
    if (ring.size() == 3)
        triangles.push_back({a[ring[0]], a[ring[1]], a[ring[2]]});
    return triangles;
}

// Convex with one turn about its inside: every corner turns left or goes straight, and the
// turns add up to one full circle (a star whose corners all turn left goes round twice).
bool isSimpleConvex(const Path64& a)
{
    const std::size_t n = a.size();
    if (n < 3 || !(signedArea(a) > 0))
        return false;
    double turning = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const Point64& p = a[i];
        const Point64& q = a[(i + 1) % n];
        const Point64& r = a[(i + 2) % n];
        if (p.X == q.X && p.Y == q.Y)
            return false; // an edge of no length has no direction to merge by
        const double c = crossOf(p, q, q, r);
        const double dot = (double(q.X) - double(p.X)) * (double(r.X) - double(q.X)) +
                           (double(q.Y) - double(p.Y)) * (double(r.Y) - double(q.Y));
        if (c < 0 || (c == 0 && dot < 0))
            return false;
        turning += std::atan2(c, dot);
    }
    return std::fabs(turning - 2 * M_PI) < 1e-6;
}

// The sum of two convex counter-clockwise polygons by merging their edges in angle order:
// linear in their sizes, where a union of swept quadrilaterals grows with their product.
Path64 convexSum(const Path64& a, const Path64& b)
{
    const auto lowest = [](const Path64& p) {
        std::size_t k = 0;
        for (std::size_t i = 1; i < p.size(); ++i)
            if (p[i].Y < p[k].Y || (p[i].Y == p[k].Y && p[i].X < p[k].X))
                k = i;
        return k;
    };
    const std::size_t n = a.size(), m = b.size(), ia = lowest(a), ib = lowest(b);
    Path64 out;
    out.reserve(n + m);
    std::size_t i = 0, j = 0;
    while (i < n || j < m) {
        const Point64& p = a[(ia + i) % n];
        const Point64& q = b[(ib + j) % m];
        const Point64 s{p.X + q.X, p.Y + q.Y, 0};
        if (out.empty() || out.back().X != s.X || out.back().Y != s.Y)
            out.push_back(s);
        const double c =
            i < n && j < m ? crossOf(p, a[(ia + i + 1) % n], q, b[(ib + j + 1) % m]) : (i < n ? 1.0 : -1.0);
        if (c >= 0 && i < n)
            ++i;
        if (c <= 0 && j < m)
            ++j;
    }
    if (out.size() > 1 && out.front().X == out.back().X && out.front().Y == out.back().Y)
        out.pop_back();
    return out;
}

// The corners of the convex hull, counter-clockwise (monotone chain).
Path64 convexHull(Path64 points)
{
    std::sort(points.begin(), points.end(),
              [](const Point64& a, const Point64& b) { return a.X != b.X ? a.X < b.X : a.Y < b.Y; });
    if (points.size() < 3)
        return points;
    Path64 hull(2 * points.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    for (std::size_t i = points.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], points[i - 1]) <= 0)
            --k;
        hull[k++] = points[i - 1];
    }
    hull.resize(k - 1);
    return hull;
}

} // namespace

Path64 toPath64(const CPolyline2d& polyline)
{
    Path64 out;
    out.reserve(polyline.Size());
    for (const Point2d& p : polyline.GetPoints())
        out.push_back({roundAway(1000.0 * p.x), roundAway(1000.0 * p.y), 0});
    if (out.size() > 1 && out.front().X == out.back().X && out.front().Y == out.back().Y)
        out.pop_back();
    return out;
}

Path64 rotatePath(const Path64& path, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    Path64 out;
    out.reserve(path.size());
    for (const Point64& p : path) {
        const double x = double(p.X), y = double(p.Y);
        out.push_back({roundAway(c * x - s * y), roundAway(s * x + c * y), 0});
    }
    return out;
}

Paths64 innerFitPolygon(const Path64& container, const Path64& part)
{
    if (container.empty() || part.empty())
        return {};
    // A part wider or taller than its container fits at no position.
    const PathBox outer = PathBox::of(container), inner = PathBox::of(part);
    if (inner.x1 - inner.x0 > outer.x1 - outer.x0 || inner.y1 - inner.y0 > outer.y1 - outer.y0)
        return {};
    // In a convex container the part's hull corners decide: the rest lie between them.
    const bool convex = isSimpleConvex(container);
    const Path64 corners = convex ? convexHull(part) : part;
    Paths64 acc{container};
    for (const Point64& q : corners) {
        Path64 moved = container;
        for (Point64& p : moved) {
            p.X -= q.X;
            p.Y -= q.Y;
        }
        acc = intersection(acc, Paths64{moved});
        if (acc.empty())
            return {};
    }
    Paths64 out;
    for (Path64& p : acc)
        if (signedArea(p) >= 0.0)
            out.push_back(std::move(p));
    return out;
}

Paths64 noFitPolygon(const Path64& stationary, const Path64& moving)
{
    Path64 reflected = moving;
    for (Point64& p : reflected) {
        p.X = -p.X;
        p.Y = -p.Y;
    }
    makePositive(reflected);
    const bool movingConvex = isSimpleConvex(reflected);
    if (movingConvex && isSimpleConvex(stationary))
        return {convexSum(stationary, reflected)};
    if (stationary.size() < 4 || isConvex(stationary))
        return minkowskiSum(stationary, reflected);
    // The sum is one region however it is cut: small pairs are cheaper in one union of all their
    // swept quadrilaterals than in one union per triangle.
    if (stationary.size() * reflected.size() <= kDirectSumLimit)
        return minkowskiSum(stationary, reflected);
    const std::vector<Path64> triangles = earClip(stationary);
    if (triangles.empty())
        return minkowskiSum(stationary, reflected);
    std::vector<Paths64> sums;
    sums.reserve(triangles.size());
    for (const Path64& t : triangles) {
        Path64 turned = t;
        makePositive(turned);
        sums.push_back(movingConvex && isSimpleConvex(turned) ? Paths64{convexSum(turned, reflected)}
                                                              : minkowskiSum(t, reflected));
    }
    if (sums.size() == 1)
        return std::move(sums.front());
    // United pairwise, neighbours first: ear clipping yields neighbouring triangles close together
    // in the list, whose sums overlap most, so each round's union has far fewer crossings than
    // one union of everything.
    while (sums.size() > 1) {
        std::vector<Paths64> next;
        next.reserve((sums.size() + 1) / 2);
        for (std::size_t i = 0; i + 1 < sums.size(); i += 2) {
            Paths64 both = std::move(sums[i]);
            both.insert(both.end(), std::make_move_iterator(sums[i + 1].begin()),
                        std::make_move_iterator(sums[i + 1].end()));
            next.push_back(unite(both));
        }
        if (sums.size() % 2)
            next.push_back(std::move(sums.back()));
        sums = std::move(next);
    }
    return std::move(sums.front());
}

} // namespace micronest

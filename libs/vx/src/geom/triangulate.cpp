#include "geom/triangulate.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

namespace {

bool Finite(const Point& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Refuses what the sweep cannot triangulate, on the x-sorted copy, before the caller's points
// change: every point on one line (no triangle exists) and two points at the same place (the
// second would build triangles with a zero-length edge and an undefined circle).
int CheckInput(const std::vector<Point>& sorted)
{
    const Point2d first(sorted.front());
    Point2d far = first;
    double farDistance = 0.0;
    for (const Point& p : sorted) {
        const double d = first.Distance(Point2d(p));
        if (d > farDistance) {
            farDistance = d;
            far = Point2d(p);
        }
    }
    if (farDistance <= vx::kPointTolerance)
        return kTriangulateCollinear;
    const Point2d axis = far - first;
    bool collinear = true;
    for (const Point& p : sorted) {
        if (std::fabs(axis.Cross(Point2d(p) - first)) / farDistance > vx::kPointTolerance) {
            collinear = false;
            break;
        }
    }
    if (collinear)
        return kTriangulateCollinear;

    for (size_t i = 0; i < sorted.size(); ++i) {
        const Point2d p(sorted[i]);
        for (size_t j = i + 1; j < sorted.size() && sorted[j].x - p.x <= vx::kPointTolerance; ++j)
            if (p == Point2d(sorted[j]))
                return kTriangulateDuplicatePoints;
    }
    return kTriangulateOk;
}

bool SameEdge(const delaunay_edge& a, const delaunay_edge& b)
{
    return (a.p1 == b.p1 && a.p2 == b.p2) || (a.p1 == b.p2 && a.p2 == b.p1);
}

bool UsesCorner(const delaunay_triangle& t, std::int64_t n)
{
    return t.p1 >= n || t.p2 >= n || t.p3 >= n;
}

double Orient(const Point& a, const Point& b, const Point& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Whether p lies strictly inside the circle through the triangle's corners (on it counts as
// outside). The determinant is taken relative to p, so its rounding scales with the distances to
// p and not with the radius: a sliver by the hull, whose circle is huge, decides as reliably as
// any other triangle, where comparing with its stored centre and radius would be noise.
bool InCircle(const std::vector<Point>& pts, const delaunay_triangle& t, const Point& p)
{
    const Point& a = pts[size_t(t.p1)];
    const Point& b = pts[size_t(t.p2)];
    const Point& c = pts[size_t(t.p3)];
    const double adx = a.x - p.x, ady = a.y - p.y;
    const double bdx = b.x - p.x, bdy = b.y - p.y;
    const double cdx = c.x - p.x, cdy = c.y - p.y;
    const double alift = adx * adx + ady * ady, blift = bdx * bdx + bdy * bdy, clift = cdx * cdx + cdy * cdy;
    const double det = adx * (bdy * clift - cdy * blift) - ady * (bdx * clift - cdx * blift) +
                       alift * (bdx * cdy - cdx * bdy);
    const double turn = Orient(a, b, c);
    return turn > 0 ? det > 0 : turn < 0 && det < 0;
}

// The circumcircle, computed relative to a so that only the triangle's own size matters. Unlike
// BuildCircumCircle it refuses only points on one line: a thin triangle along a nearly straight
// hull edge has a circle, just a large one.
bool Circle(const Point& a, const Point& b, const Point& c, double& xc, double& yc, double& r)
{
    const double bx = b.x - a.x, by = b.y - a.y, cx = c.x - a.x, cy = c.y - a.y;
    const double d = 2.0 * (bx * cy - by * cx);
    if (d == 0.0)
        return false;
    const double bl = bx * bx + by * by, cl = cx * cx + cy * cy;
    const double ux = (cy * bl - by * cl) / d, uy = (bx * cl - cx * bl) / d;
    const double radius = std::hypot(bx - ux, by - uy);
    if (!std::isfinite(ux) || !std::isfinite(uy) || !std::isfinite(radius))
        return false;
    xc = a.x + ux;
    yc = a.y + uy;
    r = radius;
    return true;
}

using EdgeKey = std::pair<std::int64_t, std::int64_t>;

EdgeKey Undirected(std::int64_t a, std::int64_t b)
{
    return {std::min(a, b), std::max(a, b)};
}

// A counter-clockwise triangle with its circle; false when the circle cannot be built.
bool MakeTriangle(const std::vector<Point>& pts, std::int64_t a, std::int64_t b, std::int64_t c,
                  delaunay_triangle& t)
{
    t = {a, b, c};
    return Circle(pts[size_t(a)], pts[size_t(b)], pts[size_t(c)], t.xc, t.yc, t.r);
}

// The enclosing triangle is finite, so a triangle by the hull whose circle reaches one of its
// corners (a point close to a long hull edge makes such a circle) goes with the corner triangles,
// leaving notches between the triangulation and the convex hull. The notches are filled with ears
// cut from the boundary, then the new triangles are flipped until every edge between them is
// locally Delaunay. The kept triangles have empty circles, so edges between them and the new ones
// need no flip. Boundaries that are not one simple loop are left as they are.
// The boundary of the triangles as one counter-clockwise loop of point indices; false when it is
// not one simple loop.
bool BoundaryLoop(const std::vector<Point>& pts, const std::vector<delaunay_triangle>& tris,
                  std::vector<std::int64_t>& loop)
{
    loop.clear();
    std::set<EdgeKey> directed;
    for (const delaunay_triangle& t : tris) {
        const bool ccw = Orient(pts[size_t(t.p1)], pts[size_t(t.p2)], pts[size_t(t.p3)]) > 0;
        const std::int64_t b = ccw ? t.p2 : t.p3, c = ccw ? t.p3 : t.p2;
        directed.insert({t.p1, b});
        directed.insert({b, c});
        directed.insert({c, t.p1});
    }
    // Boundary edges run counter-clockwise around the triangulated region.
    std::map<std::int64_t, std::int64_t> next;
    for (const EdgeKey& e : directed)
        if (!directed.count({e.second, e.first}) && !next.emplace(e.first, e.second).second)
            return false; // two boundary edges leave one vertex: a pinched region
    if (next.size() < 3)
        return false;
    for (std::int64_t v = next.begin()->first; loop.size() <= next.size();) {
        loop.push_back(v);
        const auto it = next.find(v);
        if (it == next.end())
            return false;
        v = it->second;
        if (v == loop.front())
            break;
    }
    return loop.size() == next.size();
}

void FillHullNotches(const std::vector<Point>& pts, std::vector<delaunay_triangle>& tris,
                     std::vector<delaunay_edge>* outline)
{
    std::vector<std::int64_t> loop;
    if (!BoundaryLoop(pts, tris, loop))
        return;

    auto P = [&](std::int64_t i) -> const Point& { return pts[size_t(i)]; };
    std::vector<delaunay_triangle> added;
    std::vector<EdgeKey> newEdges;
    for (bool changed = true; changed && loop.size() > 3;) {
        changed = false;
        for (size_t k = 0; k < loop.size() && loop.size() > 3;) {
            const size_t m = loop.size();
            const std::int64_t a = loop[(k + m - 1) % m], b = loop[k], c = loop[(k + 1) % m];
            // A right turn at b is a notch: the triangle a, c, b lies outside the region.
            bool ear = Orient(P(a), P(b), P(c)) < 0;
            for (size_t j = 0; ear && j < m; ++j) {
                const std::int64_t v = loop[j];
                if (v != a && v != b && v != c && Orient(P(a), P(c), P(v)) >= 0 &&
                    Orient(P(c), P(b), P(v)) >= 0 && Orient(P(b), P(a), P(v)) >= 0)
                    ear = false;
            }
            delaunay_triangle t;
            if (ear && MakeTriangle(pts, a, c, b, t)) {
                added.push_back(t);
                newEdges.push_back(Undirected(a, c));
                loop.erase(loop.begin() + std::ptrdiff_t(k));
                changed = true;
                if (k > 0)
                    --k;
                continue;
            }
            ++k;
        }
    }
    if (added.empty())
        return;

    // Lawson flips among the new triangles, each counter-clockwise; `owner` maps a directed edge
    // to the new triangle that has it.
    std::map<EdgeKey, size_t> owner;
    auto own = [&](size_t i) {
        const delaunay_triangle& t = added[i];
        owner[{t.p1, t.p2}] = i;
        owner[{t.p2, t.p3}] = i;
        owner[{t.p3, t.p1}] = i;
    };
    auto disown = [&](size_t i) {
        const delaunay_triangle& t = added[i];
        owner.erase({t.p1, t.p2});
        owner.erase({t.p2, t.p3});
        owner.erase({t.p3, t.p1});
    };
    std::vector<EdgeKey> stack;
    for (size_t i = 0; i < added.size(); ++i) {
        own(i);
        const delaunay_triangle& t = added[i];
        stack.insert(stack.end(), {{t.p1, t.p2}, {t.p2, t.p3}, {t.p3, t.p1}});
    }
    // Each flip strictly improves the triangulation, so the cap is only a guard against rounding.
    for (size_t budget = 16 * added.size() * added.size() + 64; !stack.empty() && budget > 0;) {
        const EdgeKey e = stack.back();
        stack.pop_back();
        const auto i1 = owner.find(e), i2 = owner.find({e.second, e.first});
        if (i1 == owner.end() || i2 == owner.end())
            continue;
        const size_t t1 = i1->second, t2 = i2->second;
        const std::int64_t u = e.first, v = e.second;
        const delaunay_triangle& a1 = added[t1];
        const delaunay_triangle& a2 = added[t2];
        const std::int64_t w = a1.p1 != u && a1.p1 != v ? a1.p1 : a1.p2 != u && a1.p2 != v ? a1.p2 : a1.p3;
        const std::int64_t x = a2.p1 != u && a2.p1 != v ? a2.p1 : a2.p2 != u && a2.p2 != v ? a2.p2 : a2.p3;
        if (!InCircle(pts, a1, P(x)) || !(Orient(P(u), P(x), P(w)) > 0) || !(Orient(P(x), P(v), P(w)) > 0))
            continue;
        delaunay_triangle n1, n2;
        if (!MakeTriangle(pts, u, x, w, n1) || !MakeTriangle(pts, x, v, w, n2))
            continue;
        --budget;
        disown(t1);
        disown(t2);
        added[t1] = n1;
        added[t2] = n2;
        own(t1);
        own(t2);
        stack.insert(stack.end(), {{u, x}, {x, v}, {v, w}, {w, u}});
    }
    tris.insert(tris.end(), added.begin(), added.end());

    if (outline) {
        std::set<EdgeKey> hull;
        for (size_t k = 0; k < loop.size(); ++k)
            hull.insert(Undirected(loop[k], loop[(k + 1) % loop.size()]));
        std::vector<delaunay_edge> kept;
        for (const delaunay_edge& e : *outline)
            if (hull.erase(Undirected(e.p1, e.p2)))
                kept.push_back(e);
        for (const EdgeKey& e : newEdges)
            if (hull.erase(e))
                kept.push_back({e.first, e.second});
        outline->swap(kept);
    }
}

// Area of the convex hull of the x-then-y sorted points (monotone chain).
double HullArea(const std::vector<Point>& sorted, size_t n)
{
    std::vector<const Point*> hull(2 * n);
    size_t k = 0;
    for (size_t i = 0; i < n; ++i) {
        while (k >= 2 && Orient(*hull[k - 2], *hull[k - 1], sorted[i]) <= 0)
            --k;
        hull[k++] = &sorted[i];
    }
    for (size_t i = n - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && Orient(*hull[k - 2], *hull[k - 1], sorted[i]) <= 0)
            --k;
        hull[k++] = &sorted[i];
    }
    double area = 0.0;
    for (size_t i = 0; i + 1 < k; ++i)
        area += hull[i]->x * hull[i + 1]->y - hull[i + 1]->x * hull[i]->y;
    return area / 2.0;
}

// The sweep trusts rounded in-circle tests: with many points on one circle they can disagree, the
// hole a point opens is then not star-shaped and the new triangles fold over each other. The sweep
// builds every triangle with the same turn, so a folded one turns the other way.
bool SameTurn(const std::vector<Point>& pts, const std::vector<delaunay_triangle>& tris)
{
    int sign = 0;
    for (const delaunay_triangle& t : tris) {
        const double o = Orient(pts[size_t(t.p1)], pts[size_t(t.p2)], pts[size_t(t.p3)]);
        const int s = o > 0 ? 1 : o < 0 ? -1 : 0;
        if (s != 0 && sign != 0 && s != sign)
            return false;
        if (s != 0)
            sign = s;
    }
    return true;
}

// Triangles that overlap cover more than the hull.
bool WithinHull(const std::vector<Point>& pts, size_t n, const std::vector<delaunay_triangle>& tris)
{
    double area = 0.0;
    for (const delaunay_triangle& t : tris)
        area += std::fabs(Orient(pts[size_t(t.p1)], pts[size_t(t.p2)], pts[size_t(t.p3)])) / 2.0;
    return area <= HullArea(pts, n) * (1.0 + 1e-9) + 1e-12;
}

// The triangles cover the convex hull and use every point: their boundary is one convex loop and
// their number is what a triangulation of n points with that many on its boundary has.
bool CoversHull(const std::vector<Point>& pts, size_t n, const std::vector<delaunay_triangle>& tris)
{
    std::vector<std::int64_t> loop;
    if (!BoundaryLoop(pts, tris, loop))
        return false;
    const size_t m = loop.size();
    for (size_t k = 0; k < m; ++k)
        if (Orient(pts[size_t(loop[k])], pts[size_t(loop[(k + 1) % m])], pts[size_t(loop[(k + 2) % m])]) < 0)
            return false;
    return tris.size() + m + 2 == 2 * n;
}

} // namespace

bool BuildCircumCircle(const Point& a, const Point& b, const Point& c, double& xc, double& yc, double& r)
{
    const double eps = vx::kDegenerateTolerance;
    if (std::fabs(a.y - b.y) < eps && std::fabs(b.y - c.y) < eps)
        return false;
    // The centre is where the perpendicular bisectors of ab and bc meet; m1 and m2 are their
    // slopes. A horizontal edge has a vertical bisector, which fixes xc directly.
    double x, y;
    if (std::fabs(b.y - a.y) < eps) {
        const double m2 = -(c.x - b.x) / (c.y - b.y);
        x = (a.x + b.x) / 2.0;
        y = m2 * (x - (b.x + c.x) / 2.0) + (b.y + c.y) / 2.0;
    } else if (std::fabs(c.y - b.y) < eps) {
        const double m1 = -(b.x - a.x) / (b.y - a.y);
        x = (b.x + c.x) / 2.0;
        y = m1 * (x - (a.x + b.x) / 2.0) + (a.y + b.y) / 2.0;
    } else {
        const double m1 = -(b.x - a.x) / (b.y - a.y);
        const double m2 = -(c.x - b.x) / (c.y - b.y);
        const double mx1 = (a.x + b.x) / 2.0, my1 = (a.y + b.y) / 2.0;
        const double mx2 = (b.x + c.x) / 2.0, my2 = (b.y + c.y) / 2.0;
        x = (m1 * mx1 - m2 * mx2 + my2 - my1) / (m1 - m2);
        y = m1 * (x - mx1) + my1;
    }
    const double dx = b.x - x, dy = b.y - y;
    const double radius = std::sqrt(dx * dx + dy * dy);
    // Collinear points on a sloped line make the bisectors parallel (m1 == m2): no circle.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(radius))
        return false;
    xc = x;
    yc = y;
    r = radius;
    return true;
}

int Triangulate(std::vector<Point>& points, std::vector<delaunay_triangle>& triangles, std::int64_t& count,
                std::vector<delaunay_edge>* outline)
{
    triangles.clear();
    count = 0;
    if (outline)
        outline->clear();

    const size_t n = points.size();
    if (n < 3)
        return kTriangulateTooFewPoints;
    if (!std::all_of(points.begin(), points.end(), Finite))
        return kTriangulateNotFinite;

    std::vector<Point> sorted = points;
    std::sort(sorted.begin(), sorted.end(),
              [](const Point& a, const Point& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });

    double xmin = sorted.front().x, xmax = sorted.back().x;
    double ymin = sorted.front().y, ymax = ymin;
    for (const Point& p : sorted) {
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
    }
    const double dmax = std::max(xmax - xmin, ymax - ymin);
    const double xmid = (xmin + xmax) / 2.0, ymid = (ymin + ymax) / 2.0;
    const Point corners[3] = {{xmid - 20.0 * dmax, ymid - dmax, 0.0},
                              {xmid, ymid + 20.0 * dmax, 0.0},
                              {xmid + 20.0 * dmax, ymid - dmax, 0.0}};
    // The in-circle test squares radii of about 20 * dmax: an extent that overflows is refused.
    if (!std::isfinite(40.0 * dmax * 40.0 * dmax) ||
        !std::all_of(std::begin(corners), std::end(corners), Finite))
        return kTriangulateNotFinite;
    if (const int status = CheckInput(sorted); status != kTriangulateOk)
        return status;

    // The work runs on coordinates relative to the middle of the points' box: far from the origin,
    // absolute coordinates would spend the digits that the circles need on the offset.
    std::vector<Point> local;
    local.reserve(n + 3);
    for (const Point& p : sorted)
        local.emplace_back(p.x - xmid, p.y - ymid, 0.0);
    local.emplace_back(-20.0 * dmax, -dmax, 0.0);
    local.emplace_back(0.0, 20.0 * dmax, 0.0);
    local.emplace_back(20.0 * dmax, -dmax, 0.0);

    points.swap(sorted);
    points.insert(points.end(), std::begin(corners), std::end(corners));
    const auto ni = static_cast<std::int64_t>(n);

    auto fail = [&](int status) {
        triangles.clear();
        count = 0;
        if (outline)
            outline->clear();
        return status;
    };

    delaunay_triangle enclosing;
    if (!MakeTriangle(local, ni, ni + 1, ni + 2, enclosing))
        return fail(kTriangulateNoCircle);

    // `triangles` is the working list; triangles that the sweep has passed wait in `done`.
    std::vector<delaunay_triangle> done;
    std::vector<delaunay_edge> edges;
    triangles.reserve(3 * n);
    edges.reserve(200);
    triangles.push_back(enclosing);
    // A triangle retires a little after the sweep passes its circle, so that rounding in its
    // centre never retires one that a later point still falls into.
    const double retireMargin = 1e-9 * dmax;

    for (size_t i = 0; i < n; ++i) {
        const Point& p = local[i];
        edges.clear();

        // Stable in-place filter: survivors keep their order.
        size_t kept = 0;
        for (size_t k = 0; k < triangles.size(); ++k) {
            delaunay_triangle& t = triangles[k];
            if (p.x - t.xc > t.r * (1.0 + 1e-9) + retireMargin) {
                t.complete = true;
                done.push_back(t);
                continue;
            }
            if (InCircle(local, t, p)) {
                edges.push_back({t.p1, t.p2});
                edges.push_back({t.p2, t.p3});
                edges.push_back({t.p3, t.p1});
                continue;
            }
            triangles[kept++] = t;
        }
        triangles.resize(kept);

        // An edge shared by two removed triangles lies inside the hole: drop both copies.
        for (size_t j = 0; j < edges.size(); ++j)
            for (size_t k = j + 1; k < edges.size(); ++k)
                if (SameEdge(edges[j], edges[k])) {
                    edges[j] = {-1, -1};
                    edges[k] = {-1, -1};
                }

        const auto ii = static_cast<std::int64_t>(i);
        for (const delaunay_edge& e : edges) {
            if (e.p1 < 0 || e.p2 < 0)
                continue;
            if (triangles.size() >= 4 * n)
                return fail(kTriangulateTooManyTriangles);
            delaunay_triangle t;
            if (!MakeTriangle(local, e.p1, e.p2, ii, t))
                return fail(kTriangulateNoCircle);
            triangles.push_back(t);
        }
    }

    triangles.insert(triangles.end(), done.begin(), done.end());

    size_t kept = 0;
    for (size_t k = 0; k < triangles.size(); ++k) {
        const delaunay_triangle& t = triangles[k];
        if (!UsesCorner(t, ni)) {
            triangles[kept++] = t;
            continue;
        }
        if (outline) {
            for (const delaunay_edge e :
                 {delaunay_edge{t.p1, t.p2}, delaunay_edge{t.p2, t.p3}, delaunay_edge{t.p3, t.p1}})
                if (e.p1 < ni && e.p2 < ni)
                    outline->push_back(e);
        }
    }
    triangles.resize(kept);
    if (!SameTurn(local, triangles))
        return fail(kTriangulateInconsistent);
    FillHullNotches(local, triangles, outline);
    if (!WithinHull(local, n, triangles))
        return fail(kTriangulateInconsistent);
    if (!CoversHull(local, n, triangles))
        return fail(kTriangulateHullGap);
    for (delaunay_triangle& t : triangles) {
        t.xc += xmid;
        t.yc += ymid;
    }
    count = static_cast<std::int64_t>(triangles.size());
    return kTriangulateOk;
}

#include "machining/Rect2.h"

#include "geom/polyline/Polyline.h"
#include "geom/polyline/Polyline2d.h"
#include "geom/tolerance.h"
#include "poly/clipper_poly2.h"

#include <algorithm>
#include <utility>

namespace {

// Where a segment s + t(e - s) meets the border: the parameter and the edge (x = edge for a
// vertical edge, else y = edge).
struct Crossing
{
    double t = 0;
    bool vertical = false;
    double edge = 0;
};

// Crossings with t in (0, 1), largest t (nearest e) first. A line meets a convex border at most
// twice; a corner, reached from both of its edges, is counted once so that a path leaving through
// it still gets its one exit point.
int BorderCrossings(const Rect2& r, const Point2d& s, const Point2d& e, Crossing out[2])
{
    Crossing found[4];
    int n = 0;
    if (s.y != e.y) {
        for (double edge : {r.max.y, r.min.y}) {
            const double t = (edge - s.y) / (e.y - s.y);
            const double x = s.x + t * (e.x - s.x);
            if (x >= r.min.x && x <= r.max.x)
                found[n++] = {t, false, edge};
        }
    }
    if (s.x != e.x) {
        for (double edge : {r.max.x, r.min.x}) {
            const double t = (edge - s.x) / (e.x - s.x);
            const double y = s.y + t * (e.y - s.y);
            if (y >= r.min.y && y <= r.max.y)
                found[n++] = {t, true, edge};
        }
    }
    std::sort(found, found + n, [](const Crossing& a, const Crossing& b) { return a.t > b.t; });
    const double length = s.Distance(e);
    int count = 0;
    for (int i = 0; i < n && count < 2; ++i) {
        if (found[i].t <= 0.0 || found[i].t >= 1.0)
            continue;
        if (count > 0 && (out[count - 1].t - found[i].t) * length <= vx::kPointTolerance)
            continue;
        out[count++] = found[i];
    }
    return count;
}

template <class P> int CrossingPoints(const Rect2& r, const P& s, const P& e, P& first, P& second)
{
    Crossing crossings[2];
    const int count = BorderCrossings(r, Point2d(s.x, s.y), Point2d(e.x, e.y), crossings);
    P* outs[2] = {&first, &second};
    for (int i = 0; i < count; ++i) {
        // Interpolation may miss the edge by an ulp; a crossing lies on it exactly.
        P q = s + (e - s) * crossings[i].t;
        (crossings[i].vertical ? q.x : q.y) = crossings[i].edge;
        q.x = std::clamp(q.x, r.min.x, r.max.x);
        q.y = std::clamp(q.y, r.min.y, r.max.y);
        *outs[i] = q;
    }
    return count;
}

template <class Polyline> int ContainsPoints(const Rect2& r, const Polyline& polyline)
{
    if (!r.valid)
        return 1;
    std::size_t inside = 0;
    for (std::size_t i = 0; i < polyline.Size(); ++i)
        inside += r.Contains(polyline[i]) ? 1 : 0;
    if (inside == 0)
        return -1;
    return inside == polyline.Size() ? 1 : 0;
}

// Cuts one path into its pieces inside the rectangle, appended to out.
template <class Polyline> void ClipPath(const Rect2& r, const Polyline& input, std::vector<Polyline>& out)
{
    using P = std::decay_t<decltype(input[0])>;
    Polyline path = input;
    const std::size_t size = path.Size();
    if (size >= 2 && path.GetFront() == path.GetBack()) {
        std::size_t outside = 1;
        while (outside < size && r.Contains(path[outside]))
            ++outside;
        if (outside == size) {
            out.push_back(path);
            return;
        }
        // Start the ring at a point outside so that no piece is split at the seam. The old
        // closing point goes first: kept, it would leave a zero-length step in the cut.
        path.GetPoints().pop_back();
        path.SetStart(outside % path.Size());
        path.Close();
    }

    Polyline piece;
    P a, b;
    for (std::size_t k = 0; k < path.Size(); ++k) {
        const P& p = path[k];
        if (r.Contains(p)) {
            if (piece.Size() == 0 && k > 0 && r.IntersectSegment(path[k - 1], p, a, b) == 1)
                piece.AddPoint(a);
            piece.AddPoint(p);
        } else if (piece.Size() > 0) {
            if (r.IntersectSegment(piece.GetBack(), p, a, b) == 1)
                piece.AddPoint(a);
            out.push_back(piece);
            piece.Clear();
        } else if (k > 0 && r.IntersectSegment(path[k - 1], p, a, b) == 2) {
            // Passes straight through: from the crossing nearer the previous point to the other.
            Polyline through;
            through.AddPoint(b);
            through.AddPoint(a);
            out.push_back(through);
        }
    }
    if (piece.Size() > 0)
        out.push_back(piece);
}

template <class Polyline> void ClipAll(const Rect2& r, std::vector<Polyline>& paths)
{
    if (!r.valid)
        return;
    std::vector<Polyline> pieces;
    for (const Polyline& path : paths)
        ClipPath(r, path, pieces);
    paths.swap(pieces);
}

} // namespace

void Rect2::Clear()
{
    min = Point2d();
    max = Point2d();
    valid = false;
}

void Rect2::Set(const Point2d& a, const Point2d& b)
{
    min = Point2d(std::min(a.x, b.x), std::min(a.y, b.y));
    max = Point2d(std::max(a.x, b.x), std::max(a.y, b.y));
    valid = true;
}

bool Rect2::operator==(const Rect2& other) const
{
    return min.IsIdentical(other.min) && max.IsIdentical(other.max) && valid == other.valid;
}

bool Rect2::Contains(double x, double y) const
{
    if (!valid)
        return true;
    return x >= min.x && x <= max.x && y >= min.y && y <= max.y;
}

int Rect2::ContainsPolyline(const CPolyline& polyline) const
{
    return ContainsPoints(*this, polyline);
}

int Rect2::ContainsPolyline(const CPolyline2d& polyline) const
{
    return ContainsPoints(*this, polyline);
}

int Rect2::IntersectSegment(const Point& s, const Point& e, Point& first, Point& second) const
{
    return valid ? CrossingPoints(*this, s, e, first, second) : 0;
}

int Rect2::IntersectSegment(const Point2d& s, const Point2d& e, Point2d& first, Point2d& second) const
{
    return valid ? CrossingPoints(*this, s, e, first, second) : 0;
}

double Rect2::CrossingParameter(double x0, double y0, double x1, double y1) const
{
    if (x0 == x1 && y0 == y1)
        return 0.0;
    if (Contains(x0, y0) == Contains(x1, y1))
        return -1.0;
    Crossing crossings[2];
    // One crossing unless the inside end lies on the border and the segment leaves from there.
    return BorderCrossings(*this, Point2d(x0, y0), Point2d(x1, y1), crossings) == 1 ? crossings[0].t : -1.0;
}

void Rect2::ClipPolylines(std::vector<CPolyline>& paths) const
{
    ClipAll(*this, paths);
}

void Rect2::ClipPolylines(std::vector<CPolyline2d>& paths) const
{
    ClipAll(*this, paths);
}

void Rect2::ClipRegions(std::vector<CPolyline2d>& regions) const
{
    if (!valid)
        return;
    CPolyline2d corners;
    corners.Add(min.x, min.y).Add(max.x, min.y).Add(max.x, max.y).Add(min.x, max.y);
    const clipper_poly2 tile(corners);
    std::vector<CPolyline2d> clipped;
    for (const CPolyline2d& region : regions) {
        const clipper_poly2 inside = clipper_poly2::Intersection(clipper_poly2(region), tile);
        for (int i = inside.begin(); i < inside.end(); ++i) {
            CPolyline2d contour;
            inside.GetPolyline2d(i, contour);
            clipped.push_back(std::move(contour));
        }
    }
    regions.swap(clipped);
}

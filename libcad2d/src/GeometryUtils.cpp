#include "cad2d/GeometryUtils.h"

#include "cad2d/PathEndGrid.h"

#include "geom/Bezier.h"
#include "geom/CircleFit.h"
#include "geom/polyline/PolylineRules.h"

#include <algorithm>
#include <cmath>

namespace {

// A tangent that could not be normalised stays the zero vector, which no unit vector equals.
Point2d Direction(const Point2d& v)
{
    Point2d t = v;
    t.Normalize();
    return t;
}

bool HasDirection(const Point2d& t)
{
    return t.x != 0.0 || t.y != 0.0;
}

double SegmentDistance2(const Point2d& p, const Point2d& a, const Point2d& b)
{
    const Point2d ab = b - a;
    const double len2 = ab.x * ab.x + ab.y * ab.y;
    if (len2 == 0.0)
        return p.DistanceSquared(a);
    const double t = std::clamp(((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / len2, 0.0, 1.0);
    return p.DistanceSquared(a + ab * t);
}

struct Piece
{
    int first;
    int last;
    Point2d t1; // into the curve at first
    Point2d t2; // into the curve at last
};

void AppendSegment(std::vector<Point2d>& out, const Point2d& b0, const Point2d& b1, const Point2d& b2,
                   const Point2d& b3)
{
    out.push_back(b0);
    out.push_back(b1);
    out.push_back(b2);
    out.push_back(b3);
}

// The chord with its control points at the thirds; returns how far the piece's points stray.
double AppendStraight(const std::vector<Point2d>& d, const Piece& piece, std::vector<Point2d>& out)
{
    const Point2d& a = d[std::size_t(piece.first)];
    const Point2d& b = d[std::size_t(piece.last)];
    AppendSegment(out, a, a + (b - a) / 3.0, a + (b - a) * (2.0 / 3.0), b);
    double error = 0.0;
    for (int i = piece.first + 1; i < piece.last; ++i)
        error = std::max(error, SegmentDistance2(d[std::size_t(i)], a, b));
    return error;
}

// Least-squares cubic with fixed end tangents over chord-length parameters (Schneider's fit
// without reparameterisation), split at the worst point until within the tolerance. Runs on an
// explicit stack: a long run of points would otherwise recurse as deep as it is long.
double FitCubic(const std::vector<Point2d>& d, Piece whole, double tolerance, std::vector<Point2d>& out)
{
    const double tol2 = tolerance * tolerance;
    double worst = 0.0;
    std::vector<Piece> stack{whole};
    std::vector<double> u;
    while (!stack.empty()) {
        const Piece piece = stack.back();
        stack.pop_back();
        const int first = piece.first;
        const int last = piece.last;
        const Point2d& d0 = d[std::size_t(first)];
        const Point2d& d3 = d[std::size_t(last)];
        if (!HasDirection(piece.t1) || !HasDirection(piece.t2)) {
            worst = std::max(worst, AppendStraight(d, piece, out));
            continue;
        }
        const double seg = d3.Distance(d0);
        if (last == first + 1) {
            AppendSegment(out, d0, d0 + piece.t1 * (seg / 3.0), d3 + piece.t2 * (seg / 3.0), d3);
            continue;
        }

        const int count = last - first + 1;
        u.assign(std::size_t(count), 0.0);
        for (int i = 1; i < count; ++i)
            u[std::size_t(i)] =
                u[std::size_t(i - 1)] + d[std::size_t(first + i)].Distance(d[std::size_t(first + i - 1)]);
        const double total = u.back();
        if (total == 0.0) { // every point of the piece coincides
            worst = std::max(worst, AppendStraight(d, piece, out));
            continue;
        }
        for (double& x : u)
            x /= total;

        double c00 = 0.0, c01 = 0.0, c11 = 0.0, x0 = 0.0, x1 = 0.0;
        for (int i = 0; i < count; ++i) {
            const double t = u[std::size_t(i)];
            const double s = 1.0 - t;
            const double b0 = s * s * s, b1 = 3.0 * t * s * s, b2 = 3.0 * t * t * s, b3 = t * t * t;
            const Point2d a0 = piece.t1 * b1;
            const Point2d a1 = piece.t2 * b2;
            const Point2d r = d[std::size_t(first + i)] - (d0 * (b0 + b1) + d3 * (b2 + b3));
            c00 += a0.x * a0.x + a0.y * a0.y;
            c01 += a0.x * a1.x + a0.y * a1.y;
            c11 += a1.x * a1.x + a1.y * a1.y;
            x0 += a0.x * r.x + a0.y * r.y;
            x1 += a1.x * r.x + a1.y * r.y;
        }
        const double det = c00 * c11 - c01 * c01;
        double alphaL = det == 0.0 ? 0.0 : (x0 * c11 - x1 * c01) / det;
        double alphaR = det == 0.0 ? 0.0 : (c00 * x1 - c01 * x0) / det;
        // A negative or vanishing handle folds the curve back; one longer than the chord makes it
        // loop between the points it was fitted to (three points fit exactly with any handles,
        // and the error is measured at the points only). Either way: the chord's third.
        if (alphaL < 1e-6 * seg || alphaR < 1e-6 * seg || alphaL > seg || alphaR > seg)
            alphaL = alphaR = seg / 3.0;
        const Point2d p1 = d0 + piece.t1 * alphaL;
        const Point2d p2 = d3 + piece.t2 * alphaR;

        double error = 0.0;
        int split = first + 1;
        for (int i = first + 1; i < last; ++i) {
            const double e = d[std::size_t(i)].DistanceSquared(
                vx::Bezier::PointAt(d0, p1, p2, d3, u[std::size_t(i - first)]));
            if (e >= error) { // ties go to the later point
                error = e;
                split = i;
            }
        }
        if (tol2 > error) {
            AppendSegment(out, d0, p1, p2, d3);
            worst = std::max(worst, error);
            continue;
        }
        const Point2d& before = d[std::size_t(split - 1)];
        const Point2d& at = d[std::size_t(split)];
        const Point2d& after = d[std::size_t(split + 1)];
        const Point2d centre = Direction(((before - at) + (at - after)) / 2.0);
        // Popped in reverse: the left half comes out first.
        stack.push_back({split, last, centre * -1.0, piece.t2});
        stack.push_back({first, split, piece.t1, centre});
    }
    return worst;
}

} // namespace

CurveFit rebuildCurveRange(const std::vector<Point2d>& points, int first, int last, double tolerance)
{
    CurveFit fit;
    if (points.size() < 2 || first < 0 || last <= first || std::size_t(last) >= points.size())
        return fit;
    const Point2d t1 = Direction(points[std::size_t(first + 1)] - points[std::size_t(first)]);
    const Point2d t2 = Direction(points[std::size_t(last - 1)] - points[std::size_t(last)]);
    fit.error = FitCubic(points, {first, last, t1, t2}, tolerance, fit.points);
    return fit;
}

CurveFit rebuildCurve(const std::vector<Point2d>& points, double tolerance)
{
    return rebuildCurveRange(points, 0, int(points.size()) - 1, tolerance);
}

CPolyline polylineFromPolygon(const QPolygonF& polygon)
{
    CPolyline out;
    out.Reserve(std::size_t(polygon.size()));
    for (const QPointF& p : polygon)
        out.AddPoint(p.x(), p.y(), 0.0);
    return out;
}

namespace {

template <class Points> QPolygonF polygonOf(const Points& points)
{
    QPolygonF out;
    out.reserve(int(points.size()));
    for (const auto& p : points)
        out.append(QPointF(p.x, p.y));
    return out;
}

} // namespace

QPolygonF polygonFromPolyline(const CPolyline& polyline)
{
    return polygonOf(polyline.GetPoints());
}

QPolygonF polygonFromCPolyline(const CPolyline2d& polyline)
{
    return polygonOf(polyline.GetPoints());
}

CPolyline2d cpolylineFromPolygon(const QPolygonF& polygon)
{
    CPolyline2d out;
    for (const QPointF& p : polygon)
        out.AddPoint(p.x(), p.y());
    return out;
}

bool polylinesOverlap(const CPolyline& a, const CPolyline& b, double d)
{
    // The cap ends each scan at the first vertex beyond it, so a pair far apart costs little.
    const double cap = 2.0 * d;
    return a.Distance2D(b, cap) < d || b.Distance2D(a, cap) < d;
}

namespace {

double EndDistance2(const Point& a, const Point& b)
{
    return Point2d(a).DistanceSquared(Point2d(b));
}

// The polyline with points at a quarter, half and three quarters of every edge: what lies on
// another polyline at all of them lies along it, short of a contrived drawing.
CPolyline withEdgePoints(const CPolyline& p)
{
    CPolyline out;
    out.Reserve(4 * p.Size());
    for (std::size_t i = 0; i < p.Size(); ++i) {
        if (i > 0)
            for (const double t : {0.25, 0.5, 0.75})
                out.AddPoint(p[i - 1] + (p[i] - p[i - 1]) * t);
        out.AddPoint(p[i]);
    }
    return out;
}

// The vertex test alone calls the last side of a ring "along" the rest of it, since both its ends
// touch the rest: the ring then never closes. Points along the edges settle it; they are only
// looked at once the vertices already agree. Midpoints alone did not: a bow-tie's closing
// diagonal crosses the other one at its midpoint.
bool liesAlong(const CPolyline& a, const CPolyline& b, double d)
{
    return polylinesOverlap(a, b, d) && polylinesOverlap(withEdgePoints(a), withEdgePoints(b), d);
}

// How far apart two polylines lie in XY, taken both ways round and along the edges too: one is a
// duplicate of another only when the two lie on each other along their whole length. The points
// of one alone on the other took a triangle's closing edge, whose ends lie on its two other
// sides, for a copy of them.
double mutualDistance(const CPolyline& a, const CPolyline& b, bool, double limit)
{
    const double ends = std::max(a.Distance2D(b, limit), b.Distance2D(a, limit));
    if (!(ends < limit))
        return ends;
    return std::max(withEdgePoints(a).Distance2D(b, limit), withEdgePoints(b).Distance2D(a, limit));
}

void FileEnds(PathEndGrid& grid, const std::vector<CPolyline>& open, std::size_t k)
{
    grid.remove(static_cast<int>(k));
    if (open[k].Size() > 0)
        grid.insert(static_cast<int>(k), Point2d(open[k].Front()), Point2d(open[k].Back()));
}

// One pass over the open polylines; true when it joined or closed anything. Every polyline is
// tried against every other in index order, against a as it has grown by then; the grid, which
// holds the current ends of every open polyline, only skips those whose ends cannot meet a's.
bool JoinPass(std::vector<CPolyline>& open, std::vector<CPolyline>& closed, double tol, PathEndGrid& grid)
{
    const double tol2 = tol * tol;
    bool changed = false;
    std::vector<int> near;
    for (std::size_t i = 0; i < open.size(); ++i) {
        CPolyline& a = open[i];
        if (a.Size() == 0)
            continue;
        // Ends that already meet (in 3D, within the point tolerance) are kept as they are; ends
        // within the join tolerance get a closing point.
        const bool meets = a.Front() == a.Back();
        if (meets || (a.Size() >= 3 && EndDistance2(a.Front(), a.Back()) < tol2)) {
            if (!meets)
                a.Close();
            closed.push_back(a);
            a.Clear();
            grid.remove(static_cast<int>(i));
            changed = true;
            continue;
        }
        std::size_t from = 0;
        bool joined = true;
        while (joined) {
            joined = false;
            grid.candidates(Point2d(a.Front()), Point2d(a.Back()), near);
            for (const int c : near) {
                const std::size_t k = static_cast<std::size_t>(c);
                if (k < from || k == i || open[k].Size() == 0)
                    continue;
                if (joinPolylineEnds(a, open[k], tol)) {
                    grid.remove(c);
                    FileEnds(grid, open, i);
                    from = k + 1;
                    joined = changed = true;
                    break;
                }
            }
        }
    }
    return changed;
}

} // namespace

void removeDuplicateOutlines(std::vector<CPolyline>& list, double tolerance)
{
    vx::detail::RemoveDuplicates(list, true, tolerance, mutualDistance);
}

bool joinPolylineEnds(CPolyline& a, CPolyline& b, double tol)
{
    const double tol2 = tol * tol;
    const bool aLast = EndDistance2(a.Back(), b.Front()) < tol2 || EndDistance2(a.Back(), b.Back()) < tol2;
    const bool bFirst =
        aLast ? EndDistance2(a.Back(), b.Front()) < tol2 : EndDistance2(a.Front(), b.Front()) < tol2;
    if (!aLast && !bFirst && !(EndDistance2(a.Front(), b.Back()) < tol2))
        return false;
    // A polyline lying along another is a duplicate stroke, not its continuation.
    if (liesAlong(a, b, 10.0 * tol))
        return false;
    if (!aLast)
        a.Reverse();
    if (!bFirst)
        b.Reverse();
    a.Append(b);
    b.Clear();
    return true;
}

void checkVectors(QVector<QPolygonF>& open, QVector<QPolygonF>& closed, double tolerance)
{
    if (open.isEmpty() && closed.isEmpty())
        return;
    std::vector<CPolyline> a, b;
    a.reserve(std::size_t(open.size()));
    for (const QPolygonF& p : open)
        a.push_back(polylineFromPolygon(p));
    b.reserve(std::size_t(closed.size()));
    for (const QPolygonF& p : closed)
        b.push_back(polylineFromPolygon(p));
    removeDuplicateOutlines(b, tolerance);
    removeDuplicateOutlines(a, tolerance);

    // The rule squares the tolerance, so a negative one joins like its absolute value.
    PathEndGrid grid(std::fabs(tolerance));
    grid.reserve(static_cast<int>(a.size()));
    for (std::size_t k = 0; k < a.size(); ++k)
        FileEnds(grid, a, k);
    while (JoinPass(a, b, tolerance, grid)) {
    }
    a.erase(std::remove_if(a.begin(), a.end(), [](const CPolyline& p) { return p.Size() == 0; }), a.end());
    removeDuplicateOutlines(b, tolerance);
    removeDuplicateOutlines(a, tolerance);

    open.clear();
    closed.clear();
    auto write = [tolerance](const std::vector<CPolyline>& from, QVector<QPolygonF>& to) {
        for (CPolyline p : from) {
            p.Simplify(tolerance / 5.0);
            to.append(polygonFromPolyline(p));
        }
    };
    write(a, open);
    write(b, closed);
}

bool detectCircle(const QPolygonF& polygon, double& centreX, double& centreY, double& radius,
                  double tolerance)
{
    std::vector<Point2d> points;
    points.reserve(std::size_t(polygon.size()));
    for (const QPointF& p : polygon)
        points.emplace_back(p.x(), p.y());
    vx::CircleFitRules rules;
    rules.error = vx::CircleErrorWithMidpoints;
    rules.minPoints = 16;
    rules.gapFactor = 1.75;
    const vx::CircleFitResult fit = vx::FitCircleOnGrid(points, tolerance, rules);
    if (fit.fitted) {
        centreX = fit.centre.x;
        centreY = fit.centre.y;
        radius = fit.radius;
    }
    return fit.isCircle;
}

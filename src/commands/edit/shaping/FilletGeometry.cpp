#include "commands/edit/shaping/FilletGeometry.h"

#include "cad2d/GeometryUtils.h"

#include "geom/polyline/Polyline.h"
#include "operations/PolygonOffset.h"

#include <QVector>

#include <algorithm>
#include <cmath>

namespace fillet {

namespace {

// a·x + b·y + c = 0 through the segment's ends; (a, b) is its normal, pointing to the right of
// the direction of travel.
struct Line
{
    double a;
    double b;
    double c;

    Line(const Point2d& s, const Point2d& e) : a(e.y - s.y), b(s.x - e.x), c(e.x * s.y - s.x * e.y) {}
    double norm() const { return std::sqrt(a * a + b * b); }

    // The foot of the perpendicular from o.
    Point2d foot(const Point2d& o) const
    {
        const double n = a * a + b * b;
        const double d = a * o.y - b * o.x;
        return {(-a * c - b * d) / n, (a * d - b * c) / n};
    }
};

bool onSegment(const Point2d& t, const Point2d& s, const Point2d& e)
{
    const Point2d along = e - s;
    const double u = ((t.x - s.x) * along.x + (t.y - s.y) * along.y) /
                     std::max(0.001, along.x * along.x + along.y * along.y);
    return u >= 0.0 && u <= 1.0;
}

pathNode lineNode(const Point2d& from, const Point2d& to)
{
    pathNode n;
    n.type = pathNode::LINETO;
    n.behaviour = pathNode::SHARP;
    n.cp1 = from;
    n.cp2 = to;
    n.point = to;
    return n;
}

void appendArc(QVector<pathNode>& out, const path& arc)
{
    for (int k = 1; k < arc.nodeCount(); ++k)
        out.push_back(arc.node(k));
}

bool samePoint(const Point2d& a, const Point2d& b)
{
    return fuzzyEqual(a.x, b.x) && fuzzyEqual(a.y, b.y);
}

} // namespace

bool fuzzyEqual(double a, double b)
{
    if (a == 0.0 || b == 0.0)
        return std::fabs(a - b) <= 1e-12;
    return std::fabs(a - b) * 1e12 <= std::min(std::fabs(a), std::fabs(b));
}

bool cornerGeometry(const Point2d& a, const Point2d& b, const Point2d& c, const Point2d& d, double r,
                    CornerFit& fit)
{
    const Line l1(a, b);
    const Line l2(c, d);
    const double det = l1.a * l2.b - l2.a * l1.b;
    // Exactly parallel only: nearly parallel lines still meet, far away, and the segment test
    // below then refuses the corner.
    if (det == 0.0)
        return false;
    const double m1 = l1.norm();
    const double m2 = l2.norm();
    if (m1 == 0.0 || m2 == 0.0)
        return false;
    const Point2d mid2 = (c + d) / 2.0;
    const Point2d mid1 = (a + b) / 2.0;
    const double s1 = (l1.a * mid2.x + l1.b * mid2.y + l1.c) / m1;
    const double s2 = (l2.a * mid1.x + l2.b * mid1.y + l2.c) / m2;
    if (s1 == 0.0 || s2 == 0.0)
        return false;
    // The centre lies on the side of line 1 where the second segment is; for two segments that
    // follow each other that is the same side of line 2 as the first, so one sign serves both.
    const double k = s1 <= 0.0 ? r : -r;
    const double c1 = l1.c + k * m1;
    const double c2 = l2.c + k * m2;
    fit.centre = Point2d((c2 * l1.b - c1 * l2.b) / det, (c1 * l2.a - c2 * l1.a) / det);
    fit.tangent1 = l1.foot(fit.centre);
    fit.tangent2 = l2.foot(fit.centre);
    return onSegment(fit.tangent1, a, b) && onSegment(fit.tangent2, c, d);
}

path cornerArc(const CornerFit& fit, double r)
{
    const Point2d u = fit.tangent1 - fit.centre;
    const Point2d v = fit.tangent2 - fit.centre;
    const bool clockwise = u.x * v.y - u.y * v.x < 0.0;
    path arc;
    arc.moveTo(fit.tangent1.x, fit.tangent1.y);
    arc.addArc(clockwise, false, fit.tangent2.x, fit.tangent2.y, r);
    return arc;
}

path filletedPath(const path& source, int node, int next, const path& arc)
{
    const QVector<pathNode>& src = source.data();
    const bool closed = source.isClosed();
    const Point2d arcEnd = arc.lastPoint();
    QVector<pathNode> out;
    out.reserve(src.size() + arc.nodeCount());
    for (int j = 0; j < src.size(); ++j) {
        if (j == node) {
            out.push_back(lineNode(out.isEmpty() ? arc.firstPoint() : out.last().point, arc.firstPoint()));
            appendArc(out, arc);
            continue;
        }
        pathNode copy = src[j];
        if (j == next)
            copy.cp1 = arcEnd;
        out.push_back(copy);
    }
    if (closed && out.size() >= 3) {
        // The last drawn node and the start are one vertex: the start follows the arc's end.
        const Point2d oldStart = src[0].point;
        const Point2d newStart = out[out.size() - 2].point;
        out[0].point = newStart;
        if (samePoint(out[1].cp1, oldStart))
            out[1].cp1 = newStart;
        pathNode& close = out.last();
        close.cp1 = close.cp2 = close.point = newStart;
    }
    return path(out);
}

std::vector<Corner> findCorners(const path& p, double r)
{
    std::vector<Corner> corners;
    const int n = p.nodeCount();
    const bool closed = p.isClosed();
    for (int i = 0; i < n; ++i) {
        // A closed path holds its start vertex twice, and the last drawn node is the record whose
        // segment really arrives there: the start's own handles say nothing of that segment, so
        // a curve into the start would pass for a line. The path's navigation takes the last
        // drawn node for the start's neighbour in any case.
        if (closed && i == 0)
            continue;
        int next = i;
        int prev = i;
        if (!p.nextNode(next) || !p.previousNode(prev))
            continue;
        if (!p.isStraight(i) || !p.isStraight(next))
            continue;
        const Point2d before = p.node(prev).point;
        const Point2d corner = p.node(i).point;
        const Point2d after = p.node(next).point;
        Corner found;
        if (!cornerGeometry(before, corner, corner, after, r, found.fit))
            continue;
        found.node = i;
        found.point = corner;
        found.arc = cornerArc(found.fit, r);
        found.filleted = filletedPath(p, i, next, found.arc);
        corners.push_back(std::move(found));
    }
    return corners;
}

std::vector<CPolyline2d> smoothedContours(CPolyline2d outline, double r)
{
    if (outline.Size() < 3)
        return {};
    outline.Close();
    std::vector<CPolyline2d> current{outline};
    for (const double distance : {-r, 2.0 * r, -r}) {
        PolygonOffset offset(kSmoothOffsetTolerance);
        for (const CPolyline2d& contour : current)
            offset.AddContour(contour);
        offset.Calculate(nullptr, distance);
        current.clear();
        for (const CPolyline& result : offset.GetResult())
            if (result.Size() >= 3)
                current.emplace_back(result);
        if (current.empty())
            break;
    }
    return current;
}

bool fitClosedCurve(CPolyline2d contour, path& out)
{
    contour.Close();
    contour.Subdivide(true, kSmoothMaxStep);
    const CurveFit fit = rebuildCurve(contour.GetPoints(), kSmoothFitTolerance);
    const std::vector<Point2d>& points = fit.points;
    // Four points a segment; anything else would be read past its end.
    if (points.empty() || points.size() % 4 != 0)
        return false;
    path curve;
    curve.moveTo(points[0].x, points[0].y);
    for (std::size_t k = 0; k < points.size(); k += 4)
        curve.cubicTo(points[k + 3].x, points[k + 3].y, points[k + 1].x, points[k + 1].y, points[k + 2].x,
                      points[k + 2].y);
    curve.close();
    out = curve;
    return true;
}

std::vector<path> smoothGeometry(const ElementGeometry& geometry, double r, int& counted)
{
    std::vector<path> out;
    counted = 0;
    for (int k = 0; k < geometry.pathCount(); ++k) {
        bool closed = false;
        const std::vector<CPolyline2d> contours = smoothedContours(geometry.polyline(k, closed), r);
        if (contours.empty())
            continue;
        ++counted;
        for (const CPolyline2d& contour : contours) {
            path curve;
            if (fitClosedCurve(contour, curve))
                out.push_back(std::move(curve));
        }
    }
    return out;
}

} // namespace fillet

// A path as polyline, painter path, SVG path data, log listing and box, and paths made from those.
#include "cad2d/path.h"

#include "base/logging.h"
#include "geom/Bezier.h"

#include <QPainterPath>
#include <QTransform>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Subdivision levels of toPolyline: the whole curve is level 1.
constexpr int kMaxDepth = 12;
// The deepest level that is still tested is 13, a piece covering 1/4096 of the parameter range. A
// left half stops there because it would be called with depth 13, over kMaxDepth, and a right half
// because ++level reaches 14. Change both limits together, this one staying two above the other,
// or the two halves stop at different depths.
constexpr int kMaxLevel = 14;
constexpr double kHandleFactor = 3.0;

double dot(const Point2d& a, const Point2d& b)
{
    return a.x * b.x + a.y * b.y;
}

// fromPolygon, fromPolyline and fromPoints all end up here. The first point becomes the MOVETO and
// each later one a line; equal neighbours are passed on as they come.
path pathThrough(const std::vector<Point2d>& points)
{
    path p;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i == 0)
            p.moveTo(points[i].x, points[i].y);
        else
            p.lineTo(points[i].x, points[i].y);
    }
    p.closeIfEndsMeet(pathtol::kCoincide);
    return p;
}

} // namespace

// The curve starts at the last vertex already in the polyline, not at a point handed in, so the
// order of builder calls matters. With an empty polyline it starts at the origin.
void PolylineBuilder::cubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y)
{
    const Point2d start = polyline.Size() ? polyline.GetBack() : Point2d();
    subdivide(start, {c1x, c1y}, {c2x, c2y}, {x, y}, 0);
}

// p0, p1 and p2 are copies because the loop overwrites them while it walks to the right; p3 is the
// end of every right half and never changes. Left halves are finished first, by recursion, which
// puts the vertices in curve order.
void PolylineBuilder::subdivide(Point2d p0, Point2d p1, Point2d p2, const Point2d& p3, int depth)
{
    if (depth > kMaxDepth)
        return;
    // Squared once here so that the distance test below needs no square root.
    const double limit = tolerance * tolerance;
    int level = depth + 1;
    for (;;) {
        // De Casteljau at one half. With x values 0, 0, 4, 4 this gives 0, 2, 4, then 1 and 3,
        // then m = 2; the left half is 0, 0, 1, 2 and the right half 2, 3, 4, 4.
        const Point2d p01 = (p0 + p1) / 2.0, p12 = (p1 + p2) / 2.0, p23 = (p2 + p3) / 2.0;
        const Point2d p012 = (p01 + p12) / 2.0, p123 = (p12 + p23) / 2.0;
        const Point2d m = (p012 + p123) / 2.0;
        // The whole curve is always split once: a symmetric S has its midpoint on the chord.
        if (level != 1) {
            const Point2d c = p3 - p0;
            const double cc = dot(c, c);
            // Position along the chord of the point nearest to m, kept between its ends. For a
            // chord from (0,0) to (4,0) and m = (2,0.5), s is 8/16 = 0.5 and the squared distance
            // 0.25. When both ends coincide, dividing by 1 gives s = 0, so the distance is
            // measured to p0.
            const double s = std::clamp(dot(m - p0, c) / (cc == 0.0 ? 1.0 : cc), 0.0, 1.0);
            const Point2d e = p0 + c * s - m;
            // The midpoint alone also passes any smaller S (handles on opposite sides, midpoint on
            // the chord), which then became one straight step 0.013 mm off a random cubic. Handles
            // within 3 tolerances of the chord bound those; a piece bent to one side that passes
            // the midpoint test has its handles within 8/3 tolerances anyway, so it is unaffected.
            if (double(float(dot(e, e))) <= limit &&
                vx::Bezier::IsFlat(p0, p1, p2, p3, kHandleFactor * tolerance)) {
                // Only the end is added, since the start of the piece is already the last vertex.
                polyline.AddPoint(p3);
                return;
            }
        }
        // The current level goes in as the depth, so the left half is tested at level + 1, the
        // same level the right half gets from ++level.
        subdivide(p0, p01, p012, m, level);
        if (++level == kMaxLevel)
            return;
        p0 = m;
        p1 = p123;
        p2 = p23;
    }
}

void PolylineBuilder::arcTo(double x, double y, double w, double h, double startAngle, double sweepAngle)
{
    const double rx = w / 2.0, ry = h / 2.0;
    const double m = std::min(rx, ry);
    // The angle whose chord deviates the fine tolerance from a circle of the smaller radius; an
    // ellipse too small for that gets the fewest steps.
    const double t = pathtol::kFlatten;
    // The clamp keeps acos defined when the radius is less than half the tolerance. A radius 1000
    // times the tolerance gives acos(0.999), about 0.0447 radians, so a full circle comes to 140.5
    // + 1 steps, cut to 141.
    const double step = m > 0.0 ? std::acos(std::clamp((m - t) / m, -1.0, 1.0)) : kPi;
    const double f = -sweepAngle * kPi / 180.0;
    const double steps = step > 0.0 ? std::fabs(f / step) + 1.0 : 6.0;
    // The cap keeps the conversion to int in range, and a sweep that is not finite falls back to 5
    // steps. When the radius is so large that the step rounds to zero, the 6.0 above applies.
    int n = std::isfinite(steps) ? int(std::min(steps, 1e7)) : 5;
    if (n < 6)
        n = 5;
    const double a0 = startAngle * kPi / 180.0;
    for (int i = 0; i <= n; ++i) {
        // Angles are negated because y grows downwards: with start 0 and sweep 90 the arc runs
        // from the right middle of the box to its top middle, as in QPainterPath. Both ends are
        // included, so n steps give n + 1 vertices.
        const double a = i * f / n - a0;
        polyline.AddPoint(x + rx + rx * std::cos(a), y + ry + ry * std::sin(a));
    }
}

void PolylineBuilder::close()
{
    // Repeating the first vertex makes the closing edge a real segment of the polyline; an empty
    // one stays empty.
    if (polyline.Size())
        polyline.AddPoint(polyline.GetFront());
}

QPolygonF PolylineBuilder::toPolygon() const
{
    QPolygonF out;
    out.reserve(int(polyline.Size()));
    for (const Point2d& p : polyline.GetPoints())
        out.append(QPointF(p.x, p.y));
    return out;
}

// The tolerance given here only drives the final Simplify. Curves are split with the builder's own
// tolerance, so a smaller argument keeps more of the vertices but does not create finer ones.
CPolyline2d path::toPolyline(double tolerance) const
{
    if (!hasPoints())
        return {};
    PolylineBuilder b;
    b.polyline.Reserve(std::size_t(m_nodes.size()) * 8);
    // Gives the first record a start point even if it is not a MOVETO.
    b.moveTo(m_nodes[0].point.x, m_nodes[0].point.y);
    for (const pathNode& n : m_nodes) {
        switch (n.type) {
        case pathNode::MOVETO:
            b.moveTo(n.point.x, n.point.y);
            break;
        case pathNode::CUBICTO:
            b.cubicTo(n.cp1.x, n.cp1.y, n.cp2.x, n.cp2.y, n.point.x, n.point.y);
            break;
        case pathNode::CLOSE:
            b.close();
            break;
        case pathNode::LINETO:
        // Type 2 is drawn as a line here and in toPainterPath, while toSvg and dump pass over it.
        case 2:
            b.lineTo(n.point.x, n.point.y);
            break;
        default:
            break;
        }
    }
    CPolyline2d out = std::move(b.polyline);
    out.Simplify(tolerance);
    return out;
}

QPainterPath path::toPainterPath() const
{
    QPainterPath out;
    if (!hasPoints())
        return out;
    // c is the last point really drawn. It stays put when a segment is skipped, so tiny steps add
    // up: of two steps of 0.0006 in one direction the first is dropped, and the second, now 0.0012
    // from c, is drawn.
    Point2d c = m_nodes[0].point;
    out.moveTo(c.x, c.y);
    for (const pathNode& n : m_nodes) {
        switch (n.type) {
        case pathNode::MOVETO:
            out.moveTo(n.point.x, n.point.y);
            c = n.point;
            break;
        case pathNode::CUBICTO:
            // The handles must coincide too, because a curve that returns to its start can still
            // enclose a loop.
            if (pointsCoincide(n.point, c) && pointsCoincide(n.cp1, c) && pointsCoincide(n.cp2, c))
                break;
            out.cubicTo(n.cp1.x, n.cp1.y, n.cp2.x, n.cp2.y, n.point.x, n.point.y);
            c = n.point;
            break;
        case pathNode::CLOSE:
            out.closeSubpath();
            break;
        case pathNode::LINETO:
        case 2:
            if (pointsCoincide(n.point, c))
                break;
            out.lineTo(n.point.x, n.point.y);
            c = n.point;
            break;
        default:
            break;
        }
    }
    return out;
}

std::vector<path> pathsFromPainterPath(const QPainterPath& painterPath)
{
    std::vector<path> out;
    path current;
    const int count = painterPath.elementCount();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = painterPath.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            // A new subpath begins, so the one collected so far is stored first; the last one has
            // no move after it and is stored behind the loop.
            if (!current.isEmpty())
                out.push_back(current);
            current = path();
            current.moveTo(e.x, e.y);
            break;
        case QPainterPath::LineToElement:
            current.straightCubicTo(e.x, e.y);
            break;
        case QPainterPath::CurveToElement:
            // A curve takes three elements: its first handle, its second handle and its end. They
            // are read together and i skips the last two; path::cubicTo wants the end first.
            if (i + 2 < count) {
                const QPainterPath::Element c2 = painterPath.elementAt(i + 1);
                const QPainterPath::Element end = painterPath.elementAt(i + 2);
                current.cubicTo(end.x, end.y, e.x, e.y, c2.x, c2.y);
                i += 2;
            }
            break;
        default: // curve data without its curve-to
            break;
        }
    }
    if (!current.isEmpty())
        out.push_back(current);
    // QPainterPath has no close element, closing a subpath merely leads back to its start, so
    // closedness has to be found again from the ends.
    for (path& p : out)
        p.closeIfEndsMeet(0.01);
    return out;
}

path path::fromPolygon(const QPolygonF& polygon)
{
    std::vector<Point2d> points;
    points.reserve(std::size_t(polygon.size()));
    for (const QPointF& q : polygon)
        points.emplace_back(q.x(), q.y());
    return pathThrough(points);
}

path path::fromPolyline(const CPolyline2d& polyline)
{
    return fromPoints(polyline.GetPoints());
}

path path::fromPoints(const std::vector<Point2d>& points)
{
    return pathThrough(points);
}

bezierPoints path::toBezierPoints() const
{
    // The layout is one start point followed by three points per segment, so a MOVETO and two
    // curves give 7 points. Lines are written with their handles as well, and fromBezierPoints
    // returns them as curves.
    bezierPoints out;
    for (const pathNode& n : m_nodes) {
        if (n.type == pathNode::CLOSE) {
            out.closed = true;
        } else if (n.type == pathNode::MOVETO) {
            out.points.append(QPointF(n.point.x, n.point.y));
        } else {
            out.points.append(QPointF(n.cp1.x, n.cp1.y));
            out.points.append(QPointF(n.cp2.x, n.cp2.y));
            out.points.append(QPointF(n.point.x, n.point.y));
        }
    }
    return out;
}

path path::fromBezierPoints(const bezierPoints& b)
{
    path p;
    const int size = b.points.size();
    if (size == 0)
        return p;
    p.moveTo(b.points[0].x(), b.points[0].y());
    // An incomplete last group has no end point: it is left out.
    for (int k = 1; k + 2 < size; k += 3) {
        // With 8 points the groups at 1 and 4 are used and point 7 is dropped.
        const QPointF &c1 = b.points[k], &c2 = b.points[k + 1], &end = b.points[k + 2];
        p.cubicTo(end.x(), end.y(), c1.x(), c1.y(), c2.x(), c2.y());
    }
    if (b.closed)
        p.close();
    return p;
}

// Points are mapped before they are turned into text, so the scale of t decides how much detail
// survives the six digits: 1234.5678 is written as 1234.57. A path without points still yields an
// element, with empty data.
QString path::toSvg(const QTransform& t) const
{
    auto mapped = [&](const Point2d& p) { return t.map(QPointF(p.x, p.y)); };
    // QString::arg(double): 'g' with six significant digits, C locale digits.
    auto pair = [](const QString& pattern, const QPointF& p) { return pattern.arg(p.x()).arg(p.y()); };
    QString d;
    if (hasPoints()) {
        for (const pathNode& n : m_nodes) {
            switch (n.type) {
            case pathNode::MOVETO:
                d += pair(QStringLiteral("M%1 %2 "), mapped(n.point));
                break;
            case pathNode::LINETO:
                d += pair(QStringLiteral("L%1 %2 "), mapped(n.point));
                break;
            case pathNode::CUBICTO:
                d += pair(QStringLiteral("C%1 %2, "), mapped(n.cp1));
                d += pair(QStringLiteral("%1 %2, "), mapped(n.cp2));
                d += pair(QStringLiteral("%1 %2 "), mapped(n.point));
                break;
            case pathNode::CLOSE:
                d += QStringLiteral("Z ");
                break;
            default:
                break;
            }
        }
    }
    return QStringLiteral("<path d=\"") + d + QStringLiteral("\" ") +
           QStringLiteral("stroke=\"black\" stroke-width=\"1\" fill=\"none\"") + QStringLiteral(" />");
}

void path::dump(const QString& name) const
{
    vx::LogInfo(fmt::format("--- Start Path {}---", name.toStdString()));
    int i = 0;
    for (const pathNode& n : m_nodes) {
        switch (n.type) {
        case pathNode::MOVETO:
            vx::LogInfo(fmt::format("\t{}: MOVETO: {}, {}", i, n.point.x, n.point.y));
            break;
        case pathNode::LINETO:
            vx::LogInfo(fmt::format("\t{}: LINETO: {}, {}", i, n.point.x, n.point.y));
            break;
        case pathNode::CUBICTO:
            vx::LogInfo(fmt::format("\t{}: CUBICTO: ({}, {}) ({}, {}) {}, {}", i, n.cp1.x, n.cp1.y, n.cp2.x,
                                    n.cp2.y, n.point.x, n.point.y));
            break;
        case pathNode::CLOSE:
            vx::LogInfo(fmt::format("\t{}: CLOSE", i));
            break;
        default:
            break;
        }
        // Counts records of unprinted types too, so the numbers in the log are indexes into
        // m_nodes.
        ++i;
    }
}

// The box holds the handles, so it encloses the curve but may be larger: a curve from (0,0) to
// (4,0) with handles (0,4) and (4,4) rises to y = 3, the box to 4.
vx::Bounds path::controlBounds() const
{
    vx::Bounds box;
    for (const pathNode& n : m_nodes) {
        // The point of a CLOSE record is no vertex and would pull the box towards it.
        if (n.type == pathNode::CLOSE)
            continue;
        if (n.type == pathNode::CUBICTO) {
            box.Include(n.cp1.x, n.cp1.y, 0.0);
            box.Include(n.cp2.x, n.cp2.y, 0.0);
        }
        box.Include(n.point.x, n.point.y, 0.0);
    }
    return box;
}

PathMeasure::PathMeasure(const path& p, double tol) : tolerance(tol), closed(p.isClosed())
{
    Point2d c;
    for (const pathNode& n : p.data()) {
        switch (n.type) {
        case pathNode::MOVETO: {
            CPolyline2d piece;
            // A piece of one vertex has no length but lets the distance queries find a path that
            // is only a point.
            piece.AddPoint(n.point);
            pieces.push_back(piece);
            break;
        }
        case pathNode::LINETO: {
            CPolyline2d piece;
            piece.AddPoint(c);
            piece.AddPoint(n.point);
            pieces.push_back(piece);
            break;
        }
        case pathNode::CUBICTO: {
            CPolyline2d piece;
            if (vx::Bezier::IsFlat(c, n.cp1, n.cp2, n.point, tolerance)) {
                piece.AddPoint(c);
                piece.AddPoint(n.point);
            } else {
                piece = vx::Bezier::FlattenPolyline(c, n.cp1, n.cp2, n.point, 100);
                piece.Simplify(tolerance);
            }
            pieces.push_back(piece);
            break;
        }
        default:
            break;
        }
        c = n.point;
    }
    // A CLOSE adds no piece, and so no length: in a closed path the record before it already leads
    // back to the start.
    for (const CPolyline2d& piece : pieces)
        totalLength += piece.Length();
}

double PathMeasure::distanceTo(double x, double y) const
{
    // Negative means that nothing has been measured yet, and is also the result for a path without
    // pieces, so callers must check the sign before they compare.
    double best = -1.0;
    for (const CPolyline2d& piece : pieces) {
        if (!piece.Size())
            continue;
        const double d = piece.DistanceTo({x, y});
        if (best < 0.0 || d < best)
            best = d;
    }
    return best;
}

// Measures to the vertices of the flattened pieces, which include points inside a curve and not
// just the nodes.
double PathMeasure::nearestVertexDistance(double x, double y) const
{
    double best = -1.0;
    const Point2d q(x, y);
    for (const CPolyline2d& piece : pieces)
        for (const Point2d& v : piece.GetPoints()) {
            const double d = v.Distance(q);
            if (best < 0.0 || d < best)
                best = d;
        }
    return best;
}

bool pointsCoincide(const Point2d& a, const Point2d& b, double& distanceSquared)
{
    distanceSquared = a.DistanceSquared(b);
    // The limit is on the squared distance, so points less than 0.001 apart coincide: 0.0005 gives
    // 2.5e-7 and passes, 0.002 gives 4e-6 and fails.
    return distanceSquared < 1e-6;
}

bool pointsCoincide(const Point2d& a, const Point2d& b)
{
    double d2 = 0.0;
    return pointsCoincide(a, b, d2);
}

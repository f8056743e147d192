/*
 * Builds a path node by node, turns arcs into cubic segments, closes and reopens it, walks its
 * drawn nodes and derives each joint's behaviour from its handles. The segment appenders pass
 * through startOrRefuse or test for a closed path themselves, so a CLOSE record stays last. Both
 * arc methods find a centre and a signed sweep, split the sweep into pieces of at most a quarter
 * turn and append them with cubicTo. Closing adds a second record of the start vertex, which is
 * why navigation and classification treat index 0 and index count-2 specially.
 */
#include "cad2d/path.h"

#include <QPointF>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfPi = kPi / 2.0;

pathNode makeNode(std::int32_t type, std::int32_t behaviour, const Point2d& c1, const Point2d& c2,
                  const Point2d& p)
{
    pathNode n;
    n.cp1 = c1;
    n.cp2 = c2;
    n.point = p;
    n.type = type;
    n.behaviour = behaviour;
    return n;
}

double dot(const Point2d& a, const Point2d& b)
{
    return a.x * b.x + a.y * b.y;
}

// Half-angle form of the unit arc from -beta to +beta; counter-clockwise unless `clockwise`,
// which runs the same arc from +beta to -beta.
unitArc unitArcHalf(double beta, bool clockwise)
{
    const double c = std::cos(beta), s = std::sin(beta);
    // (4/3) tan(beta/2), written without the tangent: q1 = 1 and q2 = 1 + cos 2beta, so
    // sqrt(2 q1 q2) - q2 = 2 cos beta (1 - cos beta).
    const double q1 = c * c + s * s;
    const double q2 = q1 + c * c - s * s;
    // This comes to (4/3) (1 - c) / s, about 0.5523 for a quarter turn (beta = 45 degrees). It
    // divides by both sine and cosine, so beta must lie strictly between 0 and 90 degrees; addArc
    // passes more than 0 and at most 45.
    const double k = 4.0 / 3.0 * (std::sqrt(2.0 * q1 * q2) - q2) / (2.0 * c * s);
    if (clockwise)
        return {{c + k * s, s - k * c}, {c + k * s, -s + k * c}, {c, -s}};
    return {{c + k * s, -s + k * c}, {c + k * s, s - k * c}, {c, s}};
}

} // namespace

unitArc unitArcControlPoints(double angle)
{
    return unitArcHalf(angle / 2.0, false);
}

// Counts the records that carry a vertex, so without CLOSE. The start vertex of a closed path
// counts twice, as node 0 and as the node before CLOSE.
int path::pointCount() const
{
    const int n = m_nodes.size();
    return isClosed() ? n - 1 : n;
}

Point2d path::firstPoint() const
{
    return hasPoints() ? m_nodes[0].point : Point2d();
}

Point2d path::lastPoint() const
{
    const int n = m_nodes.size();
    if (n == 0)
        return {};
    if (!isClosed())
        return m_nodes[n - 1].point;
    // The node before CLOSE ends the closing segment, so for a path closed by close() this is the
    // start point again, up to rounding.
    return n < 3 ? Point2d() : m_nodes[n - 2].point;
}

int path::lastNodeIndex() const
{
    const int n = m_nodes.size();
    return isClosed() ? n - 2 : n - 1;
}

// False covers two cases, a closed path and a path this call has just started, and in both the
// caller must append nothing. So lineTo(5, 5) on an empty path leaves a single MOVETO at (5, 5)
// and no segment.
bool path::startOrRefuse(double x, double y, std::int32_t firstBehaviour)
{
    if (isClosed())
        return false;
    if (m_nodes.isEmpty()) {
        const Point2d p(x, y);
        m_nodes.push_back(makeNode(pathNode::MOVETO, firstBehaviour, p, p, p));
        return false;
    }
    return true;
}

void path::pushCubic(const Point2d& c1, const Point2d& c2, const Point2d& p)
{
    m_nodes.push_back(makeNode(pathNode::CUBICTO, pathNode::SMOOTH, c1, c2, p));
}

void path::moveTo(double x, double y)
{
    if (m_nodes.isEmpty())
        startOrRefuse(x, y, pathNode::SMOOTH);
}

void path::lineTo(double x, double y)
{
    if (!startOrRefuse(x, y, pathNode::SHARP))
        return;
    const Point2d p0 = m_nodes.last().point;
    const Point2d p(x, y);
    // A straight segment stores its handles on its own two ends, so they have zero length when the
    // joints are classified.
    m_nodes.push_back(makeNode(pathNode::LINETO, pathNode::SHARP, p0, p, p));
}

void path::straightCubicTo(double x, double y)
{
    if (!startOrRefuse(x, y, pathNode::SMOOTH))
        return;
    const Point2d p0 = m_nodes.last().point;
    const Point2d p(x, y);
    // From (0, 0) to (3, 0) the handles are at (1, 0) and (2, 0).
    const Point2d d = (p - p0) / 3.0;
    pushCubic(p0 + d, p - d, p);
}

void path::smoothCubicTo(double x, double y)
{
    if (!startOrRefuse(x, y, pathNode::SMOOTH))
        return;
    const pathNode& last = m_nodes.last();
    // Mirroring cp2 through the node gives 2 point - cp2. The arguments are computed before the
    // list grows, because the append may move the nodes and leave `last` dangling.
    pushCubic(last.point * 2.0 - last.cp2, Point2d(x, y), Point2d(x, y));
}

void path::cubicTo(double x, double y, double c1x, double c1y, double c2x, double c2y)
{
    // smoothCubicTo adds nothing to a closed path, so without this test the assignments below
    // would overwrite the CLOSE record's handles.
    if (isClosed())
        return;
    // Used only to append the node; both of its handles are replaced. On an empty path it adds the
    // MOVETO alone, and the handles are then stored on that record.
    smoothCubicTo(x, y);
    pathNode& last = m_nodes.last();
    last.cp1 = Point2d(c1x, c1y);
    last.cp2 = Point2d(c2x, c2y);
}

void path::arcTo(bool largeArc, bool sweep, double x, double y, double rx, double ry, double rotation)
{
    if (m_nodes.isEmpty()) {
        moveTo(x, y);
        return;
    }
    if (isClosed())
        return;
    const Point2d p1 = m_nodes.last().point;
    const Point2d p2(x, y);
    if (p1.Distance(p2) < 1e-9)
        return;
    if (std::fabs(rx) < 1e-9 || std::fabs(ry) < 1e-9) {
        lineTo(x, y);
        return;
    }

    // Endpoint to centre parameterisation, as the SVG implementation notes give it.
    const double phi = rotation * kPi / 180.0;
    const double cphi = std::cos(phi), sphi = std::sin(phi);
    const double dx = (p1.x - p2.x) / 2.0, dy = (p1.y - p2.y) / 2.0;
    // Half the chord, turned into the ellipse's own axes, where the centre can be found without
    // the rotation.
    const double x1 = cphi * dx + sphi * dy;
    const double y1 = -sphi * dx + cphi * dy;
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
    // Radii too small to span the chord grow by one common factor until the ellipse just reaches
    // both ends, which keeps its proportions.
    if (lambda > 1.0) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double rx2 = rx * rx, ry2 = ry * ry;
    const double num = rx2 * ry2 - rx2 * y1 * y1 - ry2 * x1 * x1;
    const double den = rx2 * y1 * y1 + ry2 * x1 * x1;
    // The clamp catches a numerator that rounding has made slightly negative, as happens when the
    // radii just fit and the centre is the chord's midpoint.
    double coef = den > 0.0 ? std::sqrt(std::max(0.0, num / den)) : 0.0;
    // Two ellipses pass through both ends. Equal flags choose one centre, different flags the
    // other.
    if (largeArc == sweep)
        coef = -coef;
    const double cxp = coef * rx * y1 / ry;
    const double cyp = -coef * ry * x1 / rx;
    const Point2d centre(cphi * cxp - sphi * cyp + (p1.x + p2.x) / 2.0,
                         sphi * cxp + cphi * cyp + (p1.y + p2.y) / 2.0);

    // The start and end as seen from the centre, scaled to the unit circle, so that their angles
    // are the ellipse's parameter angles.
    const Point2d u((x1 - cxp) / rx, (y1 - cyp) / ry);
    const Point2d v((-x1 - cxp) / rx, (-y1 - cyp) / ry);
    const double lu = u.Length(), luv = lu * v.Length();
    double theta1 = 0.0;
    if (lu != 0.0) {
        theta1 = std::acos(std::clamp(u.x / lu, -1.0, 1.0));
        if (u.y < 0.0)
            theta1 = -theta1;
    }
    double delta = 0.0;
    if (luv != 0.0) {
        delta = std::acos(std::clamp(dot(u, v) / luv, -1.0, 1.0));
        if (u.x * v.y - u.y * v.x < 0.0)
            delta = -delta;
    }
    // acos gives at most a half turn, so the flag decides the direction: with sweep off, a turn of
    // +90 degrees becomes -270.
    if (!sweep && delta > 0.0)
        delta -= 2.0 * kPi;
    else if (sweep && delta < 0.0)
        delta += 2.0 * kPi;

    // A 200 degree sweep gives three pieces of about 66.7 degrees. At least one piece keeps the
    // division below valid.
    const int n = std::max(1, int(std::ceil(std::fabs(delta) / kHalfPi)));
    const double step = delta / n;
    auto at = [&](double t) {
        return centre + Point2d(rx * cphi * std::cos(t) - ry * sphi * std::sin(t),
                                rx * sphi * std::cos(t) + ry * cphi * std::sin(t));
    };
    auto tangent = [&](double t) {
        return Point2d(-rx * cphi * std::sin(t) - ry * sphi * std::cos(t),
                       -rx * sphi * std::sin(t) + ry * cphi * std::cos(t));
    };
    for (int k = 0; k < n; ++k) {
        const double t1 = theta1 + k * step;
        const double t2 = t1 + step;
        // The handle length of a cubic that follows an arc of this step; it carries the sign of
        // the step, so the handles point the right way in both directions.
        const double alpha = 4.0 / 3.0 * std::tan((t2 - t1) / 4.0);
        const Point2d e = at(t2);
        const Point2d c1 = at(t1) + tangent(t1) * alpha;
        const Point2d c2 = e - tangent(t2) * alpha;
        cubicTo(e.x, e.y, c1.x, c1.y, c2.x, c2.y);
    }
}

void path::addArc(bool clockwise, bool largeArc, double x, double y, double radius)
{
    if (m_nodes.isEmpty() || isClosed())
        return;
    if (radius <= 0.0) {
        lineTo(x, y);
        return;
    }
    const Point2d p0 = m_nodes.last().point;
    const Point2d p1(x, y);
    const Point2d chord = p1 - p0;
    const double d = chord.Length();
    // An arc back to its own start has no defined centre.
    if (d == 0.0)
        return;
    const Point2d mid = (p0 + p1) / 2.0;
    Point2d centre = mid;
    if (radius <= d / 2.0) {
        radius = d / 2.0;
    } else {
        // The centre lies on the chord's perpendicular bisector, sqrt(r^2 - d^2/4) from its
        // middle. Clockwise from (0, 0) to (2, 0) with radius 2, w is (0, -1) and the centre (1,
        // -1.732); the large arc takes the other side, (1, 1.732).
        const Point2d w = Point2d(chord.y, -chord.x) / d;
        const double h = radius * radius - d * d / 4.0;
        Point2d offset = h > 0.0 ? w * std::sqrt(h) : Point2d();
        if (!clockwise)
            offset = offset * -1.0;
        if (largeArc)
            offset = offset * -1.0;
        centre = mid + offset;
    }

    auto angleOf = [&](const Point2d& p) {
        double a = std::atan2(p.y - centre.y, p.x - centre.x);
        return a < 0.0 ? a + 2.0 * kPi : a;
    };
    const double a0 = angleOf(p0), a1 = angleOf(p1);
    double s;
    // Both angles lie in one turn from 0, so a sweep that passes angle 0 needs a full turn added.
    // In the example above the small arc goes from 120 to 60 degrees, s = -60; the large one goes
    // from 240 to 300, s = -300.
    if (clockwise)
        s = a0 > a1 ? -(a0 - a1) : -(2.0 * kPi - a1 + a0);
    else
        s = a0 > a1 ? 2.0 * kPi - a0 + a1 : a1 - a0;
    if (s == 0.0)
        return;
    // A turn within a tenth of a degree of a quarter is drawn as one exact quarter. The tenth of a
    // degree is the one stored designs were made with: pi taken as 3.14159.
    if (std::fabs(std::fabs(s) - kHalfPi) < 0.0017453277777777778)
        s = s < 0.0 ? -kHalfPi : kHalfPi;

    // The comparison is strict so that an exact quarter stays one piece; -300 degrees becomes four
    // pieces of -75.
    const int n = std::fabs(s) > kHalfPi ? int(std::ceil(std::fabs(s) / kHalfPi)) : 1;
    const double delta = s / n;
    const unitArc unit = unitArcHalf(std::fabs(delta) / 2.0, clockwise);
    for (int i = 1; i <= n; ++i) {
        // The unit arc is symmetric about the x axis, so each piece is turned to its middle angle,
        // not to its start.
        const double mida = a0 + i * delta - delta / 2.0;
        auto place = [&](const Point2d& q) {
            Point2d r = q * radius;
            r.Rotate(mida);
            return r + centre;
        };
        const Point2d e = place(unit.end), c1 = place(unit.cp1), c2 = place(unit.cp2);
        cubicTo(e.x, e.y, c1.x, c1.y, c2.x, c2.y);
    }
}

// Needs a MOVETO and at least two segments; a shorter path stays open. A closing segment is added
// only if the end is not already at the start.
void path::close()
{
    const int n = m_nodes.size();
    if (n < 3 || isClosed())
        return;
    const Point2d start = m_nodes[0].point;
    const Point2d end = m_nodes[n - 1].point;
    // Qt's fuzzy point equality: stored designs were closed under it.
    if (QPointF(start.x, start.y) != QPointF(end.x, end.y))
        straightCubicTo(start.x, start.y);
    m_nodes.push_back(makeNode(pathNode::CLOSE, pathNode::SMOOTH, start, start, start));
    // Done after CLOSE is in place, since only then does nextNode wrap from this node to the first
    // segment and find the joint's outgoing handle.
    updateBehaviour(m_nodes.size() - 2);
}

// Removes only the CLOSE record. A closing segment stays, so the opened path still ends where it
// starts.
void path::open()
{
    if (isClosed())
        m_nodes.removeLast();
}

void path::reset()
{
    m_nodes.clear();
}

void path::setCircle(double r)
{
    // The ten-digit constant of stored circles, not the full 4/3 (sqrt 2 - 1).
    const double k = 0.5522847498 * r;
    const Point2d o;
    // Six records: the start at (-r, 0), four quarter cubics by way of (0, r), (r, 0) and (0, -r),
    // and CLOSE. That is clockwise with y up.
    m_nodes.clear();
    m_nodes.reserve(6);
    m_nodes.push_back(makeNode(pathNode::MOVETO, pathNode::SMOOTH, o, o, {-r, 0}));
    pushCubic({-r, k}, {-k, r}, {0, r});
    pushCubic({k, r}, {r, k}, {r, 0});
    pushCubic({r, -k}, {k, -r}, {0, -r});
    pushCubic({-k, -r}, {-r, -k}, {-r, 0});
    m_nodes.push_back(makeNode(pathNode::CLOSE, pathNode::SMOOTH, o, o, o));
    close();
}

path path::circle(double radius)
{
    path p;
    p.setCircle(radius);
    return p;
}

bool path::nextNode(int& i) const
{
    const int n = m_nodes.size();
    if (n == 0 || i < 0 || i >= n)
        return false;
    if (!isClosed()) {
        if (i + 1 >= n)
            return false;
        ++i;
        return true;
    }
    // With five records, MOVETO, three segments and CLOSE, index 3 passes over 4 and 0 and arrives
    // at 1. The index is left alone when no other drawn node exists.
    for (int c = (i + 1) % n; c != i; c = (c + 1) % n) {
        const std::int32_t t = m_nodes[c].type;
        if (t != pathNode::MOVETO && t != pathNode::CLOSE) {
            i = c;
            return true;
        }
    }
    return false;
}

bool path::previousNode(int& i) const
{
    const int n = m_nodes.size();
    if (n == 0 || i < 0 || i >= n)
        return false;
    const bool closed = isClosed();
    if (!closed && i == 0)
        return false;
    int c = i - 1;
    // Node 0 and node n-2 are one vertex when they coincide, so the step starts at n-3; starting
    // at n-2 would return the same vertex. Otherwise -1 makes the loop wrap to n-2.
    if (closed && n >= 3 && i == 0)
        c = m_nodes[0].point.IsIdentical(m_nodes[n - 2].point) ? n - 3 : -1;
    // Each pass moves one record back; two rounds see every record, so the guard only stops a
    // path that holds nothing but MOVETO and CLOSE records.
    for (int guard = 0; guard <= 2 * n; ++guard) {
        if (c == i)
            return false;
        if (c >= 0) {
            const std::int32_t t = m_nodes[c].type;
            if (t == pathNode::CLOSE || (closed && t == pathNode::MOVETO)) {
                --c;
                continue;
            }
            i = c;
            return true;
        }
        if (!closed)
            return false;
        c = n - 2;
        if (c < 0)
            return false;
    }
    return false;
}

// Compares the handle arriving at the node, its own cp2, with the one leaving it, which is stored
// as cp1 of the next drawn node. An index out of range and the end of a straight segment count as
// SHARP.
int path::classifyNode(int i, double tolerance) const
{
    const int n = m_nodes.size();
    if (i < 0 || i >= n || m_nodes[i].type == pathNode::LINETO)
        return pathNode::SHARP;
    if (isClosed() && i == 0)
        i = n - 2;
    // A closed path holding only its CLOSE record has no vertex to classify.
    if (i < 0)
        return pathNode::SHARP;
    int j = i;
    const bool hasNext = nextNode(j);
    if (i == 0)
        return pathNode::SMOOTH;

    const pathNode& node = m_nodes[i];
    // The end of an open path has no outgoing handle, so its own segment decides: SHARP only if
    // both handles lie on the node.
    if (!hasNext) {
        const bool retracted =
            node.cp1.Distance(node.point) < tolerance && node.cp2.Distance(node.point) < tolerance;
        return retracted ? pathNode::SHARP : pathNode::SMOOTH;
    }
    const Point2d in = node.cp2 - node.point;
    const Point2d out = m_nodes[j].cp1 - node.point;
    const double lin = in.Length(), lout = out.Length();
    if (lin < tolerance && lout < tolerance)
        return pathNode::SHARP;
    if (lin < tolerance || lout < tolerance)
        return pathNode::CUSP;
    // Collinear through the node: the handles point apart and the sine of the angle between them
    // is within the tolerance. The sine, not the raw cross product, so that the test means the
    // same for short and long handles. A dot-product test here once called two equal perpendicular
    // handles smooth, and re-applying behaviours then bent corners nobody had touched.
    const bool collinear = dot(in, out) < 0.0 && std::fabs(in.Cross(out)) / (lin * lout) < tolerance;
    if (!collinear)
        return pathNode::CUSP;
    // With in = (-3, 0), an out of (3, 0) is SMOOTH and (5, 0) is ALIGNED, while (0, 3) has a dot
    // product of 0 and was already a CUSP.
    return std::fabs(lin - lout) < tolerance ? pathNode::SMOOTH : pathNode::ALIGNED;
}

void path::updateBehaviour(int i)
{
    const int n = m_nodes.size();
    if (i < 0 || i >= n || m_nodes[i].type == pathNode::CLOSE)
        return;
    // The start vertex is classified once, through node n-2 whose cp2 is the arriving handle, and
    // the result goes to both of its records.
    if (isClosed() && i == 0) {
        const int b = classifyNode(n - 2, pathtol::kBehaviour);
        m_nodes[0].behaviour = b;
        m_nodes[n - 2].behaviour = b;
        return;
    }
    m_nodes[i].behaviour = classifyNode(i, pathtol::kBehaviour);
}

// The order does not matter, because classification reads positions and types but no stored
// behaviour.
void path::updateBehaviours()
{
    for (int i = 0; i < m_nodes.size(); ++i)
        updateBehaviour(i);
}

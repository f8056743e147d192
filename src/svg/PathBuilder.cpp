/*
 * Turns SVG path commands into runs of cubic points and finally into mapped paths with bounds.
 * appendPathData parses the text and calls the drawing methods; lines, quadratics and arcs end in
 * cubicTo, which appends to the open path. endPath moves that path to the finished list, and
 * takePaths flushes the last one, maps the points and measures them. An open path holds one start
 * point plus three points per cubic, and takePaths relies on that layout. Points are paid for
 * through spend before they are stored.
 */
#include "svg/PathBuilder.h"

#include "svg/PathDataCursor.h"

#include "geom/Bezier.h"

#include <algorithm>
#include <cmath>

namespace svg {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Signed angle from u to v, from the cross and dot products, so neither vector needs unit length.
// The result lies within -pi to pi: from (1, 0) to (0, 1) it is pi/2.
double vectorAngle(double ux, double uy, double vx, double vy)
{
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
}

// The letter e is left out because it belongs to number exponents; standing where a command should
// be, it ends the data.
bool isCommandLetter(char c)
{
    return ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && c != 'e' && c != 'E';
}

} // namespace

void Box::add(const QPointF& p)
{
    minX = std::min(minX, p.x());
    minY = std::min(minY, p.y());
    maxX = std::max(maxX, p.x());
    maxY = std::max(maxY, p.y());
}

void Box::add(const Box& other)
{
    // Without this test the corner values of an empty box would be taken for real points.
    if (other.isEmpty())
        return;
    add(QPointF(other.minX, other.minY));
    add(QPointF(other.maxX, other.maxY));
}

Box Image::bounds() const
{
    Box box;
    for (const Shape& shape : shapes)
        box.add(shape.bounds);
    return box;
}

bool PathBuilder::spend(std::size_t points)
{
    // Testing before subtracting keeps the unsigned budget from wrapping. A refusal is final for
    // this builder: with 2 points left, a request for 3 fails and so does a later one for 1, while
    // the 2 stay in the shared budget for other builders.
    if (m_overBudget || m_budget < points) {
        m_overBudget = true;
        return false;
    }
    m_budget -= points;
    return true;
}

void PathBuilder::endPath()
{
    // Four points are a start and one cubic, the least that draws something. A lone moveTo is
    // dropped here.
    if (m_isOpen && m_open.points.size() >= 4)
        m_paths.push_back(std::move(m_open));
    m_open = Path();
    m_isOpen = false;
}

void PathBuilder::ensureOpen()
{
    if (m_isOpen)
        return;
    // On refusal the path stays closed, which is why cubicTo tests m_isOpen again after calling
    // this.
    if (!spend(1))
        return;
    m_open.points.push_back(m_current);
    m_start = m_current;
    m_isOpen = true;
}

void PathBuilder::moveTo(QPointF p)
{
    endPath();
    m_current = p;
    ensureOpen();
}

void PathBuilder::cubicTo(QPointF c1, QPointF c2, QPointF p)
{
    ensureOpen();
    // A cubic goes in whole or not at all, so the count stays at 1 + 3n, and m_current moves only
    // when the points were stored.
    if (!m_isOpen || !spend(3))
        return;
    m_open.points.insert(m_open.points.end(), {c1, c2, p});
    m_current = p;
}

void PathBuilder::lineTo(QPointF p)
{
    const QPointF a = m_current;
    // Control points at the thirds give even speed along the line: (0, 0) to (9, 0) gets (3, 0)
    // and (6, 0).
    cubicTo(a + (p - a) / 3.0, a + (p - a) * (2.0 / 3.0), p);
}

void PathBuilder::quadTo(QPointF c, QPointF p)
{
    // A quadratic is a cubic whose control points lie two thirds of the way to its control point.
    const QPointF a = m_current;
    cubicTo(a + (c - a) * (2.0 / 3.0), p + (c - p) * (2.0 / 3.0), p);
}

void PathBuilder::arcTo(double rx, double ry, double rotationDeg, bool largeArc, bool sweep, QPointF p)
{
    const QPointF a = m_current;
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    if (a == p)
        return; // an arc to its own start point draws nothing
    if (rx < 1e-12 || ry < 1e-12) {
        lineTo(p);
        return;
    }
    // Endpoint to centre parameterisation, with radii grown when they cannot reach the end point.
    const double phi = rotationDeg * kPi / 180.0;
    const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    // Half the chord, turned into the ellipse's own axes. With the chord's midpoint as origin, the
    // start is (x1, y1) and the end is (-x1, -y1).
    const double dx = (a.x() - p.x()) / 2.0, dy = (a.y() - p.y()) / 2.0;
    const double x1 = cosPhi * dx + sinPhi * dy;
    const double y1 = -sinPhi * dx + cosPhi * dy;
    // Above 1 the ellipse is too small to span the chord. Radii of 5 with ends 20 apart give 100 /
    // 25 = 4, so both radii double to 10.
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    if (lambda > 1.0) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // After the radii have grown, num should be zero but may round to just below it; the clamp
    // keeps the square root from giving NaN.
    double coef = den > 0.0 ? std::sqrt(std::max(0.0, num / den)) : 0.0;
    // Two ellipses of this size pass through both ends, with centres on opposite sides of the
    // chord; the two flags together choose one.
    if (largeArc == sweep)
        coef = -coef;
    const double cx1 = coef * rx * y1 / ry;
    const double cy1 = -coef * ry * x1 / rx;
    const double cx = cosPhi * cx1 - sinPhi * cy1 + (a.x() + p.x()) / 2.0;
    const double cy = sinPhi * cx1 + cosPhi * cy1 + (a.y() + p.y()) / 2.0;
    const double ux = (x1 - cx1) / rx, uy = (y1 - cy1) / ry;
    const double vx = (-x1 - cx1) / rx, vy = (-y1 - cy1) / ry;
    const double theta1 = vectorAngle(1.0, 0.0, ux, uy);
    double delta = vectorAngle(ux, uy, vx, vy);
    if (!std::isfinite(theta1) || !std::isfinite(delta)) {
        lineTo(p); // radii near zero against far end points overflow the centre
        return;
    }
    // vectorAngle gives the short way round, and the sweep flag fixes the sign. A delta of pi/2
    // without sweep becomes -3pi/2, which is then cut into three pieces.
    if (!sweep && delta > 0.0)
        delta -= 2.0 * kPi;
    else if (sweep && delta < 0.0)
        delta += 2.0 * kPi;

    // Quarter turns at most per cubic (a half turn computes a hair over pi, hence the slack); the handle
    // length 4/3 tan(t/4) keeps the radial error below 3e-4 of the radius.
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(delta) / (kPi / 2.0) - 1e-7)));
    const double step = delta / pieces;
    const double handle = 4.0 / 3.0 * std::tan(step / 4.0);
    // Gives the point at angle t and the derivative there. The derivative keeps its length, since
    // the handle factor is meant to multiply it as it is.
    auto onEllipse = [&](double t, double& ex, double& ey, double& tx, double& ty) {
        const double c = std::cos(t), s = std::sin(t);
        ex = cx + rx * c * cosPhi - ry * s * sinPhi;
        ey = cy + rx * c * sinPhi + ry * s * cosPhi;
        tx = -rx * s * cosPhi - ry * c * sinPhi;
        ty = -rx * s * sinPhi + ry * c * cosPhi;
    };
    double t = theta1;
    double x0, y0, tx0, ty0;
    onEllipse(t, x0, y0, tx0, ty0);
    for (int i = 0; i < pieces; ++i) {
        const double t1 = (i + 1 == pieces) ? theta1 + delta : t + step;
        double x3, y3, tx3, ty3;
        onEllipse(t1, x3, y3, tx3, ty3);
        // The last piece ends exactly on p, not on a computed point, so rounding does not leak
        // into m_current or the test in close.
        const QPointF end = (i + 1 == pieces) ? p : QPointF(x3, y3);
        cubicTo(QPointF(x0 + handle * tx0, y0 + handle * ty0), QPointF(x3 - handle * tx3, y3 - handle * ty3),
                end);
        x0 = x3, y0 = y3, tx0 = tx3, ty0 = ty3;
        t = t1;
    }
}

void PathBuilder::close()
{
    if (m_isOpen) {
        if (m_current != m_start)
            lineTo(m_start);
        m_open.closed = true;
        endPath();
    }
    // Drawing may go on after a close without a new move: in "M5 5h10zv10" the last line starts a
    // new path at (5, 5).
    m_current = m_start;
}

void PathBuilder::appendPathData(std::string_view data)
{
    PathDataCursor cursor(data);
    char previous = 0;
    QPointF lastControl;
    while (!m_overBudget) {
        cursor.skipSeparators();
        if (cursor.atEnd())
            break;
        char command = cursor.peek();
        if (isCommandLetter(command)) {
            cursor.advance();
        } else if (previous && previous != 'Z' && previous != 'z' && cursor.numberFollows()) {
            // Numbers without a letter repeat the last command, but further pairs after a move are
            // lines: "M0 0 9 0 9 9" is one move and two lines.
            command = previous == 'M' ? 'L' : previous == 'm' ? 'l' : previous;
        } else {
            break;
        }
        const bool relative = command >= 'a' && command <= 'z';
        // Taken once before the command draws, so all points of a relative curve are measured from
        // its start.
        const QPointF base = relative ? m_current : QPointF();
        double v[7] = {};
        auto read = [&](int count) {
            for (int i = 0; i < count; ++i)
                if (!cursor.readNumber(v[i]))
                    return false;
            return true;
        };
        bool ok = true;
        switch (command) {
        case 'M':
        case 'm':
            if ((ok = read(2)))
                moveTo(base + QPointF(v[0], v[1]));
            break;
        case 'L':
        case 'l':
            if ((ok = read(2)))
                lineTo(base + QPointF(v[0], v[1]));
            break;
        case 'H':
        case 'h':
            if ((ok = read(1)))
                lineTo(QPointF(v[0] + (relative ? m_current.x() : 0.0), m_current.y()));
            break;
        case 'V':
        case 'v':
            if ((ok = read(1)))
                lineTo(QPointF(m_current.x(), v[0] + (relative ? m_current.y() : 0.0)));
            break;
        case 'C':
        case 'c':
            if ((ok = read(6))) {
                lastControl = base + QPointF(v[2], v[3]);
                cubicTo(base + QPointF(v[0], v[1]), lastControl, base + QPointF(v[4], v[5]));
            }
            break;
        case 'S':
        case 's':
            if ((ok = read(4))) {
                const bool smooth = previous == 'C' || previous == 'c' || previous == 'S' || previous == 's';
                // Mirrors the previous second control point in the current point: at (10, 0), a
                // control of (8, 3) gives (12, -3).
                const QPointF c1 = smooth ? m_current * 2.0 - lastControl : m_current;
                lastControl = base + QPointF(v[0], v[1]);
                cubicTo(c1, lastControl, base + QPointF(v[2], v[3]));
            }
            break;
        case 'Q':
        case 'q':
            if ((ok = read(4))) {
                lastControl = base + QPointF(v[0], v[1]);
                quadTo(lastControl, base + QPointF(v[2], v[3]));
            }
            break;
        case 'T':
        case 't':
            if ((ok = read(2))) {
                const bool smooth = previous == 'Q' || previous == 'q' || previous == 'T' || previous == 't';
                // The mirrored point is stored so that a following T can mirror it in turn. With
                // no quadratic before, it is the current point and the curve is a straight line.
                lastControl = smooth ? m_current * 2.0 - lastControl : m_current;
                quadTo(lastControl, base + QPointF(v[0], v[1]));
            }
            break;
        case 'A':
        case 'a': {
            bool large = false, sweep = false;
            ok = read(3) && cursor.readFlag(large) && cursor.readFlag(sweep) && cursor.readNumber(v[3]) &&
                 cursor.readNumber(v[4]);
            if (ok)
                arcTo(v[0], v[1], v[2], large, sweep, base + QPointF(v[3], v[4]));
            break;
        }
        case 'Z':
        case 'z':
            close();
            break;
        default:
            ok = false; // an unknown command ends the data, as a renderer does
            break;
        }
        // This break leaves the while loop, whereas those inside the switch only leave the switch.
        if (!ok)
            break;
        previous = command;
    }
}

std::vector<Path> PathBuilder::takePaths(const QTransform& transform)
{
    endPath();
    std::vector<Path> paths;
    paths.reserve(m_paths.size());
    for (Path& path : m_paths) {
        bool finite = true;
        for (QPointF& point : path.points) {
            point = transform.map(point);
            finite = finite && std::isfinite(point.x()) && std::isfinite(point.y());
        }
        // Huge coordinates can overflow under a transform; such a path has no place to be drawn.
        if (!finite)
            continue;
        // An affine map takes a cubic to the cubic of its mapped points, so the curves' own bounds
        // are taken here, after the transform. Control points stand off the curve: an import placed
        // by them sat too high wherever a curve made the drawing's edge.
        const std::vector<QPointF>& p = path.points;
        // endPath kept only paths of four points or more, so front() exists.
        path.bounds.add(p.front());
        // Neighbouring cubics share a point: seven points give curves starting at 0 and 3.
        for (std::size_t i = 0; i + 3 < p.size(); i += 3) {
            double minX, maxX, minY, maxY;
            vx::Bezier::CoordinateRange(p[i].x(), p[i + 1].x(), p[i + 2].x(), p[i + 3].x(), minX, maxX);
            vx::Bezier::CoordinateRange(p[i].y(), p[i + 1].y(), p[i + 2].y(), p[i + 3].y(), minY, maxY);
            path.bounds.add(QPointF(minX, minY));
            path.bounds.add(QPointF(maxX, maxY));
        }
        paths.push_back(std::move(path));
    }
    m_paths.clear();
    return paths;
}

} // namespace svg

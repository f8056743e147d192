// Cutting, joining, reversing and transforming whole paths.
#include "cad2d/path.h"

#include "base/Exception.h"

#include <QTransform>

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// End distances of the join test are taken in single precision, as the join tool always has.
float floatDistance(const Point2d& a, const Point2d& b)
{
    // Each coordinate is narrowed before the subtraction, so small gaps vanish far from the
    // origin: x = 16777217 against 16777216 gives a distance of 0.
    const float dx = float(a.x) - float(b.x);
    const float dy = float(a.y) - float(b.y);
    return std::sqrt(dx * dx + dy * dy);
}

void makeStart(pathNode& n)
{
    // A first node has no incoming segment, so handles left over from its former place in the path
    // are collapsed onto its point.
    n.type = pathNode::MOVETO;
    n.cp1 = n.point;
    n.cp2 = n.point;
}

template <class F> void mapEveryPoint(QVector<pathNode>& nodes, F f)
{
    // Handles go through the same f as the points; for an affine map this yields exactly the
    // mapped curve.
    for (pathNode& n : nodes) {
        n.cp1 = f(n.cp1);
        n.cp2 = f(n.cp2);
        n.point = f(n.point);
    }
}

} // namespace

bool path::openAt(int index)
{
    if (!isClosed())
        return false;
    const int n = m_nodes.size();
    // Cutting at the start vertex needs no reordering: without its CLOSE node the path already
    // begins and ends there. Indices out of range are treated the same way.
    if (index <= 0 || index >= n - 1) {
        m_nodes.removeLast();
        return true;
    }
    // The nodes are read cyclically from the cut. With M0 L1 L2 L3 Z and index 2, the loop
    // collects L2 L3 L1, and the lines below turn that into M2 L3 L1 L2.
    QVector<pathNode> out;
    out.reserve(n);
    for (int k = 0; k < n; ++k) {
        const pathNode& node = m_nodes[(index + k) % n];
        if (node.type != pathNode::MOVETO && node.type != pathNode::CLOSE)
            out.push_back(node);
    }
    // The closing segment lies on the start vertex (close sees to it), so dropping the MOVETO
    // loses no segment; the node cut at ends the path again.
    if (out.isEmpty())
        return false;
    // Copied before makeStart runs, because the closing copy still needs the type and handles of
    // the segment leading into the cut vertex.
    out.push_back(out[0]);
    makeStart(out[0]);
    m_nodes = out;
    return true;
}

path path::splitAt(int index)
{
    const int n = m_nodes.size();
    // A cut at either end would leave one part without a segment: refused, the path left whole.
    if (n == 0 || isClosed() || index <= 0 || index >= n - 1)
        return {};
    // The cut node goes into both parts: with 5 nodes and index 2, this path keeps nodes 0 to 2
    // and the second gets 2 to 4, its copy turned into a MOVETO. The tail must be taken before the
    // resize drops it.
    path second(m_nodes.mid(index));
    makeStart(second.m_nodes[0]);
    m_nodes.resize(index + 1);
    return second;
}

bool path::reverse()
{
    const int n = m_nodes.size();
    if (n < 2)
        return true;
    const QVector<pathNode> src = m_nodes;
    QVector<pathNode> out;
    out.reserve(n);
    bool closed = false;
    // A node describes the segment arriving at it, so travelling backwards each vertex takes its
    // segment from the node that followed it in the old order.
    const pathNode* successor = nullptr;
    for (int k = n - 1; k >= 0; --k) {
        const pathNode& node = src[k];
        // Skipped without becoming the successor, so the last real vertex still becomes the
        // MOVETO; the CLOSE is put back at the end.
        if (node.type == pathNode::CLOSE) {
            closed = true;
            continue;
        }
        pathNode r;
        r.point = node.point;
        // A vertex keeps its joint: reversing swaps its handles but not the kind of corner.
        r.behaviour = node.behaviour;
        if (!successor) {
            r.type = pathNode::MOVETO;
            r.cp1 = node.point;
            r.cp2 = node.point;
        } else {
            // For M A, cubic B (c1, c2), line C, the result is M C, line B, cubic A (c2, c1).
            r.type = successor->type;
            r.cp1 = successor->cp2;
            r.cp2 = successor->cp1;
        }
        out.push_back(r);
        successor = &node;
    }
    if (closed) {
        pathNode c;
        c.type = pathNode::CLOSE;
        c.behaviour = pathNode::SMOOTH;
        out.push_back(c);
    }
    m_nodes = out;
    return true;
}

void path::append(const path& other)
{
    // Copied first: other may be this path.
    const QVector<pathNode> tail = other.m_nodes;
    if (!m_nodes.isEmpty()) {
        m_nodes.last().behaviour = pathNode::CUSP;
        vx::LogFixme(2090, "libcad2d/src/path", "path::append node type");
    }
    if (tail.size() < 2)
        return;
    // The tail's first node is left out, since this path's last point takes over as the start of
    // the tail's first segment. Paths of 3 and 4 nodes give 6, and a small gap between the ends is
    // absorbed by that segment.
    m_nodes.reserve(m_nodes.size() + tail.size() - 1);
    for (int k = 1; k < tail.size(); ++k)
        m_nodes.push_back(tail[k]);
}

bool path::canJoin(const path& other, double tolerance, double& distance) const
{
    bool reverseOther = false, appendOther = false;
    return canJoin(other, tolerance, distance, reverseOther, appendOther);
}

bool path::canJoin(const path& other, double tolerance, double& distance, bool& reverseOther,
                   bool& appendOther) const
{
    // Refused here, the output arguments stay untouched; past this point they are filled even when
    // the ends turn out to be too far apart.
    if (m_nodes.size() < 2 || other.m_nodes.size() < 2 || isClosed() || other.isClosed())
        return false;
    const Point2d a0 = firstPoint(), a1 = lastPoint();
    const Point2d b0 = other.firstPoint(), b1 = other.lastPoint();
    struct Candidate
    {
        float d;
        bool reverseOther;
        bool appendOther;
    };
    // Earlier candidates win ties.
    const Candidate candidates[] = {{floatDistance(a0, b0), true, false},
                                    {floatDistance(a1, b1), true, true},
                                    {floatDistance(a0, b1), false, false},
                                    {floatDistance(a1, b0), false, true}};
    // The flags describe how join must arrange the other path so that the chosen ends touch. If
    // both paths start at the same place, for example, the other is reversed and put in front.
    Candidate best = candidates[0];
    for (const Candidate& c : candidates)
        if (c.d < best.d)
            best = c;
    reverseOther = best.reverseOther;
    appendOther = best.appendOther;
    distance = best.d;
    return best.d < tolerance;
}

bool path::join(const path& other, double tolerance)
{
    double distance = 0.0;
    bool reverseOther = false, appendOther = false;
    if (!canJoin(other, tolerance, distance, reverseOther, appendOther))
        return false;
    path o = other;
    // Reversal and appending work on the copy, which lets either path come first in the result.
    if (reverseOther)
        o.reverse();
    if (appendOther) {
        append(o);
    } else {
        o.append(*this);
        *this = o;
    }
    // One pair of ends is joined by now; if the remaining pair meets too, as with two half
    // circles, the result becomes a closed path.
    if (floatDistance(firstPoint(), lastPoint()) <= tolerance)
        close();
    return true;
}

bool path::closeIfEndsMeet(double tolerance)
{
    if (m_nodes.isEmpty())
        return false;
    if (isClosed())
        return true;
    if (m_nodes.size() <= 2)
        return false;
    const Point2d start = m_nodes[0].point;
    pathNode& last = m_nodes.last();
    if (!(start.Distance(last.point) < tolerance))
        return false;
    // The arriving handle moves with the end point, which keeps the direction at the end. With
    // start (0,0), end (0.3,0) and handle (0.3,1), the handle becomes (0,1).
    const Point2d shift = start - last.point;
    last.point = start;
    last.cp2 += shift;
    close();
    return true;
}

void path::smoothClosure()
{
    const int n = m_nodes.size();
    if (n < 3)
        return;
    const int last = isClosed() ? n - 2 : n - 1;
    const int first = m_nodes[0].type == pathNode::MOVETO ? 1 : 0;
    // A single segment has no second one to be smoothed against.
    if (last <= first)
        return;
    pathNode& l = m_nodes[last];
    // The arriving handle becomes the mirror image of the first segment's leaving handle: end
    // (10,10) and cp1 (13,10) give cp2 (7,10).
    l.cp2 = l.point * 2.0 - m_nodes[first].cp1;
}

void path::translate(double dx, double dy)
{
    const Point2d d(dx, dy);
    mapEveryPoint(m_nodes, [&](const Point2d& p) { return p + d; });
}

void path::scale(double factor, double cx, double cy)
{
    const Point2d c(cx, cy);
    // The centre stays put: factor 2 about (1,1) takes (3,1) to (5,1). A negative factor also
    // turns the path through half a circle.
    mapEveryPoint(m_nodes, [&](const Point2d& p) { return (p - c) * factor + c; });
}

void path::rotate(double degrees, double cx, double cy)
{
    mapEveryPoint(m_nodes, [&](const Point2d& p) { return rotatePointDeg(p.x, p.y, cx, cy, degrees); });
}

void path::transform(const QTransform& t)
{
    mapEveryPoint(m_nodes, [&](const Point2d& p) {
        const QPointF q = t.map(QPointF(p.x, p.y));
        return Point2d(q.x(), q.y());
    });
}

Point2d rotatePointRad(double x, double y, double cx, double cy, double radians)
{
    const double c = std::cos(radians), s = std::sin(radians);
    // Positive angles turn the x axis towards the y axis: (2,1) about (1,1) by 90 degrees goes to
    // (1,2).
    return {(x - cx) * c - (y - cy) * s + cx, (x - cx) * s + (y - cy) * c + cy};
}

Point2d rotatePointDeg(double x, double y, double cx, double cy, double degrees)
{
    return rotatePointRad(x, y, cx, cy, degrees * kPi / 180.0);
}

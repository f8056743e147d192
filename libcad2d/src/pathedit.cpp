// Node editing: what the node editor of the canvas does to one path.

#include "cad2d/path.h"

#include "geom/Bezier.h"

#include <algorithm>
#include <cmath>

namespace {

// Handles of a straight segment at the thirds (as the editor has always placed them).
void straighten(pathNode& node, const Point2d& from)
{
    const Point2d d = node.point - from;
    // From (0,0) to (100,0) the handles lie at 33 and 66, both on the chord, so isStraight accepts
    // the result.
    node.cp1 = from + d * 0.33;
    node.cp2 = from + d * 0.66;
}

// Any other type counts as drawn, including type 2, which has no name here.
bool isDrawn(std::int32_t type)
{
    return type != pathNode::MOVETO && type != pathNode::CLOSE;
}

// In these two behaviours the handles on both sides of a node depend on each other, so moveHandle
// has to move the opposite one as well.
bool keepsHandles(std::int32_t behaviour)
{
    return behaviour == pathNode::ALIGNED || behaviour == pathNode::SMOOTH;
}

} // namespace

// A closed path stores its start vertex twice, as record 0 and as the record before the CLOSE,
// which holds the segment arriving there. A closed square has six records and its copy is number
// 4. The result is -1 for an open path or a lone CLOSE, and the editing methods use it to keep
// both records equal.
int path::startCopy() const
{
    return isClosed() && m_nodes.size() >= 2 ? m_nodes.size() - 2 : -1;
}

int path::kindChangeIndex(int i) const
{
    if (!validIndex(i) || m_nodes[i].type == pathNode::CLOSE)
        return -1;
    // The handle arriving at the start vertex is stored in the copy, so a change of kind has to
    // work there; makeSharp and curveJoint then pass the behaviour back to record 0.
    if (isClosed() && i == 0 && m_nodes.size() > 3)
        i = m_nodes.size() - 2;
    return i;
}

void path::applyBehaviour(int i)
{
    // A CLOSE record has no handles: its zero point would drag node 1's handle to the origin.
    if (m_nodes.size() < 2 || !validIndex(i) || m_nodes[i].type == pathNode::CLOSE)
        return;
    // A record holds the segment that arrives at its point. The two handles around node i are
    // therefore its own cp2 and the cp1 of the next record, which is why each case below writes to
    // two records.
    int j = i;
    const bool hasNext = nextNode(j);
    pathNode& node = m_nodes[i];
    const Point2d q = node.point;

    if (node.type == pathNode::LINETO) {
        int p = i;
        if (previousNode(p)) {
            straighten(node, m_nodes[p].point);
        } else {
            node.cp1 = q;
            node.cp2 = q;
        }
        // A line has no handles to shape, so they are rebuilt on the chord and any other behaviour
        // is dropped.
        node.behaviour = pathNode::SHARP;
        return;
    }
    switch (node.behaviour) {
    case pathNode::SHARP:
        node.cp2 = q;
        if (hasNext)
            m_nodes[j].cp1 = q;
        break;
    case pathNode::ALIGNED:
        if (hasNext) {
            const Point2d e = m_nodes[j].cp1 - q;
            const Point2d f = q - node.cp2;
            // Both handles are turned onto their mean direction and keep their own lengths. With
            // the node at (0,0), the outgoing handle at (4,0) and the incoming at (0,-2), g is
            // (2,1); the handles become (3.58,1.79), still 4 long, and (-1.79,-0.89), still 2
            // long.
            const Point2d g = (e + f) / 2.0;
            const double h = g.Length();
            // There is no common direction when both handles lie on the same spot. g is then zero,
            // both move onto the node, and the division by h is avoided.
            if (h == 0.0) {
                m_nodes[j].cp1 = q + g;
                node.cp2 = q - g;
            } else {
                m_nodes[j].cp1 = q + g * (e.Length() / h);
                node.cp2 = q - g * (f.Length() / h);
            }
        }
        break;
    case pathNode::SMOOTH:
        if (hasNext) {
            // Here the lengths are averaged too: the handles (4,0) and (0,-2) around (0,0) become
            // (2,1) and (-2,-1).
            const Point2d e = ((m_nodes[j].cp1 - q) + (q - node.cp2)) / 2.0;
            m_nodes[j].cp1 = q + e;
            node.cp2 = q - e;
        }
        break;
    default: // CUSP keeps its handles; unknown values are left alone
        break;
    }
}

void path::applyBehaviours()
{
    // The ascending order matters: a node sets the cp1 of the record after it, and if that record
    // is a line it then puts its own handles back on the chord.
    for (int i = 0; i < m_nodes.size(); ++i)
        applyBehaviour(i);
}

void path::makeCubicNodesSymmetric()
{
    for (pathNode& node : m_nodes) {
        if (node.type == pathNode::CUBICTO)
            node.behaviour = pathNode::SMOOTH;
    }
    // Runs after the loop so that each node is fitted with its final behaviour; lines among them
    // turn SHARP.
    applyBehaviours();
}

void path::makeSharp(int i)
{
    i = kindChangeIndex(i);
    if (i < 0)
        return;
    pathNode& node = m_nodes[i];
    node.behaviour = pathNode::SHARP;
    node.cp2 = node.point;
    int j = i;
    if (nextNode(j))
        m_nodes[j].cp1 = m_nodes[i].point;
    if (i == startCopy())
        m_nodes[0].behaviour = pathNode::SHARP;
}

// Shared last step of makeCusp and makeSmooth. Both segments at the node become curves, since a
// LINETO is drawn without its handles and the new ones would have no effect. A negative next means
// that no segment leaves the node, and handleOut is then ignored.
void path::curveJoint(int i, std::int32_t behaviour, const Point2d& handleIn, int next,
                      const Point2d& handleOut)
{
    pathNode& node = m_nodes[i];
    node.behaviour = behaviour;
    // A MOVETO keeps its type, because it starts the path and has no segment arriving.
    if (node.type != pathNode::MOVETO)
        node.type = pathNode::CUBICTO;
    node.cp2 = handleIn;
    if (next >= 0) {
        m_nodes[next].cp1 = handleOut;
        if (isDrawn(m_nodes[next].type))
            m_nodes[next].type = pathNode::CUBICTO;
    }
    if (i == startCopy())
        m_nodes[0].behaviour = behaviour;
}

void path::makeCusp(int i)
{
    i = kindChangeIndex(i);
    if (i < 0)
        return;
    const Point2d q = m_nodes[i].point;
    int p = i, j = i;
    const Point2d prev = previousNode(p) ? m_nodes[p].point : q;
    const bool hasNext = nextNode(j);
    const Point2d out = hasNext ? q + (m_nodes[j].point - q) * 0.33 : Point2d();
    // Each handle points at its own neighbour, so the corner stays. With neighbours (0,0) and
    // (100,100) around (100,0) they land on (67,0) and (100,33). Without a previous node the
    // incoming handle lies on the node.
    curveJoint(i, pathNode::CUSP, q - (q - prev) * 0.33, hasNext ? j : -1, out);
}

void path::makeSmooth(int i)
{
    i = kindChangeIndex(i);
    if (i < 0)
        return;
    const Point2d q = m_nodes[i].point;
    int j = i, p = i;
    const bool hasNext = nextNode(j);
    const Point2d g = hasNext ? m_nodes[j].point - q : Point2d();
    const Point2d h = previousNode(p) ? q - m_nodes[p].point : Point2d();
    const double avg = (g.Length() + h.Length()) / 2.0;
    // The handle length is a fifth of the mean distance to the neighbours. With neighbours (0,0)
    // and (100,100) around (100,0) that is 20 along the diagonal, giving handles at (85.86,-14.14)
    // and (114.14,14.14). The fixed 0.2 keeps them apart from the node when both distances are
    // zero.
    const double t = avg == 0.0 ? 0.2 : 0.2 * avg;
    const Point2d dir = g + h;
    const double l = dir.Length();
    // If both neighbours lie on the same spot their directions cancel out, and the handles are
    // laid along the x axis instead.
    const Point2d handle = l == 0.0 ? Point2d(t, 0.0) : dir * (t / l);
    curveJoint(i, pathNode::SMOOTH, q - handle, hasNext ? j : -1, q + handle);
}

bool path::makeLine(int i)
{
    // The MOVETO has no segment to straighten, and must stay the MOVETO.
    if (!validIndex(i) || !isDrawn(m_nodes[i].type))
        return false;
    int p = i;
    // A previous node that is the node itself gives no chord to lay the handles on.
    if (!previousNode(p) || p == i)
        return false;
    straighten(m_nodes[i], m_nodes[p].point);
    m_nodes[i].type = pathNode::LINETO;
    return true;
}

bool path::isSmooth(int i) const
{
    if (!validIndex(i))
        return false;
    // The start vertex is answered from its copy, the record whose behaviour kindChangeIndex makes
    // the editor change.
    if (isClosed() && i == 0 && m_nodes.size() >= 4)
        i = m_nodes.size() - 2;
    return keepsHandles(m_nodes[i].behaviour);
}

// Judged by geometry and not by type: a CUBICTO with both handles on its chord counts as straight,
// and findOrInsertNode then splits it into two lines.
bool path::isStraight(int i) const
{
    if (!validIndex(i) || m_nodes[i].type == pathNode::CLOSE)
        return false;
    int p = i;
    if (!previousNode(p) || p == i)
        return false;
    const Point2d a = m_nodes[p].point;
    const Point2d d = m_nodes[i].point - a;
    // The lower bound avoids a division by zero when both ends coincide.
    const double len2 = std::max(d.x * d.x + d.y * d.y, 1e-5);
    for (const Point2d& c : {m_nodes[i].cp1, m_nodes[i].cp2}) {
        const Point2d rel = c - a;
        // The clamp rejects handles that lie beyond the ends: on the chord from (0,0) to (10,0) a
        // handle at (12,0) gives t = 1.2, cut to 1, and is 2 away.
        const double t = std::clamp((rel.x * d.x + rel.y * d.y) / len2, 0.0, 1.0);
        if (c.Distance(a + d * t) >= 1e-8)
            return false;
    }
    return true;
}

void path::setSelected(int i, bool selected)
{
    if (!validIndex(i))
        return;
    const int copy = startCopy();
    // Both records of the start vertex are marked, since deleteNodes looks at the flag of each
    // record by itself.
    if (copy >= 0 && (i == 0 || i == copy)) {
        m_nodes[0].selected = selected;
        m_nodes[copy].selected = selected;
        return;
    }
    m_nodes[i].selected = selected;
}

bool path::isSelected(int i) const
{
    if (!validIndex(i))
        return false;
    const int copy = startCopy();
    if (copy >= 0 && (i == 0 || i == copy))
        return m_nodes[0].selected || m_nodes[copy].selected;
    return m_nodes[i].selected;
}

void path::selectAllNodes()
{
    for (pathNode& node : m_nodes)
        node.selected = node.type != pathNode::CLOSE;
}

void path::clearSelection()
{
    for (pathNode& node : m_nodes)
        node.selected = false;
}

// An invalid index and the CLOSE record both give the zero point, which cannot be told from a
// vertex at the origin.
Point2d path::nodePoint(int i) const
{
    if (!validIndex(i) || (isClosed() && i >= m_nodes.size() - 1))
        return {};
    return m_nodes[i].point;
}

void path::setNodePoint(int i, double x, double y)
{
    if (!validIndex(i))
        return;
    const Point2d p(x, y);
    if (isClosed()) {
        const int copy = startCopy();
        // In a closed path of six records the indexes 0, 4 and 5 all mean the start vertex, and
        // both of its records must move or the outline would no longer meet. Handles stay where
        // they are; moveNodeBy takes them along.
        if (i == 0 || i >= m_nodes.size() - 2) {
            // A path holding only its CLOSE record has no vertex to move.
            if (copy >= 0) {
                m_nodes[0].point = p;
                m_nodes[copy].point = p;
            }
            return;
        }
    }
    m_nodes[i].point = p;
}

Point2d path::controlPoint(int i, bool first) const
{
    if (!validIndex(i))
        return {};
    if (isClosed()) {
        const int n = m_nodes.size();
        if (n < 3 || i >= n - 1)
            return {};
        // Record 0 has no segment arriving, so the start vertex is read from its copy.
        if (i == 0)
            i = n - 2;
    }
    return first ? m_nodes[i].cp1 : m_nodes[i].cp2;
}

void path::setControlPoint(int i, bool first, double x, double y)
{
    if (!validIndex(i))
        return;
    const Point2d c(x, y);
    auto write = [&](int k) { (first ? m_nodes[k].cp1 : m_nodes[k].cp2) = c; };
    const int copy = startCopy();
    // Inner nodes and open paths need one write. At the ends of a closed path both records get the
    // handle and stay equal.
    if (!isClosed() || (i > 0 && i < m_nodes.size() - 2)) {
        write(i);
    } else if (copy >= 0) {
        write(0);
        write(copy);
    }
}

void path::moveNodeBy(int i, double dx, double dy)
{
    if (!validIndex(i) || m_nodes[i].type == pathNode::CLOSE)
        return;
    const Point2d d(dx, dy);
    const Point2d p = m_nodes[i].point + d;
    const int copy = startCopy();
    // Read from the copy for the start vertex, whose own record may hold an outdated handle. The
    // writes go through the setters, which keep both records in step.
    const Point2d c2 = (i == 0 && copy >= 0 ? m_nodes[copy].cp2 : m_nodes[i].cp2) + d;
    setNodePoint(i, p.x, p.y);
    setControlPoint(i, false, c2.x, c2.y);
    int j = i;
    if (nextNode(j)) {
        // The outgoing handle is stored in the next record and has to move by the same amount to
        // keep the shape around the node.
        const Point2d c1 = m_nodes[j].cp1 + d;
        setControlPoint(j, true, c1.x, c1.y);
    }
}

void path::moveHandle(int i, bool incoming, double x, double y)
{
    if (!validIndex(i) || m_nodes[i].type == pathNode::CLOSE)
        return;
    const Point2d c(x, y);
    // The incoming handle is cp2 and belongs to node i; the other is cp1 and belongs to the node
    // before, so the mirroring happens around a different node in each case.
    if (incoming) {
        const Point2d q = m_nodes[i].point;
        const bool mirror = keepsHandles(m_nodes[i].behaviour);
        setControlPoint(i, false, x, y);
        int j = i;
        if (mirror && nextNode(j)) {
            // Reflects the handle through the node: with the node at (10,10) and the handle at
            // (7,9) the opposite one goes to (13,11). An ALIGNED node thus gets equal lengths as
            // well.
            const Point2d m = q * 2.0 - c;
            setControlPoint(j, true, m.x, m.y);
        }
        return;
    }
    setControlPoint(i, true, x, y);
    int p = i;
    if (previousNode(p) && keepsHandles(m_nodes[p].behaviour)) {
        const Point2d m = m_nodes[p].point * 2.0 - c;
        setControlPoint(p, false, m.x, m.y);
    }
}

bool path::segmentMidpoint(int i, Point2d& out) const
{
    if (!validIndex(i) || i == 0 || m_nodes[i].type == pathNode::CLOSE)
        return false;
    int p = i;
    if (!previousNode(p))
        return false;
    const pathNode& node = m_nodes[i];
    // This is the point at half the parameter, which on an uneven curve is not half the length.
    // out is left untouched when the result is false.
    out = vx::Bezier::PointAt(m_nodes[p].point, node.cp1, node.cp2, node.point, 0.5);
    return true;
}

int path::findOrInsertNode(double x, double y, double tolerance)
{
    const int n = m_nodes.size();
    if (n < 2)
        return -1;
    const Point2d q(x, y);
    if (tolerance > 0.0) {
        for (int k = 0; k < n; ++k) {
            if (m_nodes[k].type != pathNode::CLOSE &&
                m_nodes[k].point.DistanceSquared(q) < tolerance * tolerance)
                return k;
        }
    }
    int best = -1;
    // This wide limit only starts the search; the test after the loop still demands that the curve
    // passes within the tolerance. A tolerance of zero finds nothing.
    double bestDistance = 100.0 * tolerance;
    double bestT = 0.0;
    for (int i = 1; i < n && m_nodes[i].type != pathNode::CLOSE; ++i) {
        const pathNode& node = m_nodes[i];
        double t = 0.0;
        const Point2d near =
            vx::Bezier::NearestPoint(m_nodes[i - 1].point, node.cp1, node.cp2, node.point, q, t, 15);
        const double d = near.Distance(q);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
            bestT = t;
        }
    }
    if (best < 0 || bestDistance > tolerance)
        return -1;

    const int i = best;
    const double t = bestT;
    const Point2d p0 = m_nodes[i - 1].point;
    pathNode inserted;
    inserted.behaviour = pathNode::SMOOTH;
    if (isStraight(i)) {
        const Point2d s = p0 + (m_nodes[i].point - p0) * t;
        inserted.type = pathNode::LINETO;
        inserted.point = inserted.cp1 = inserted.cp2 = s;
        m_nodes.insert(i, inserted);
        // After the insertion i is the new node and i + 1 the old one; each gets handles on its
        // own shorter chord.
        makeLine(i);
        makeLine(i + 1);
        return i;
    }
    // De Casteljau at t: the new node takes the first half, node i keeps the second.
    pathNode& node = m_nodes[i];
    // With (0,0), (0,4), (4,4), (4,0) and t = 0.5 the new node is (2,3) with handles (0,2) and
    // (1,3), and the old one keeps (3,3) and (4,2), so the shape does not change. All points are
    // computed before node is overwritten, and node is not used after the insertion, which may
    // move the records.
    const Point2d a = p0 + (node.cp1 - p0) * t;
    const Point2d b = node.cp1 + (node.cp2 - node.cp1) * t;
    const Point2d c = node.cp2 + (node.point - node.cp2) * t;
    const Point2d d = a + (b - a) * t;
    const Point2d e = b + (c - b) * t;
    node.cp1 = e;
    node.cp2 = c;
    inserted.type = pathNode::CUBICTO;
    inserted.cp1 = a;
    inserted.cp2 = d;
    inserted.point = d + (e - d) * t;
    m_nodes.insert(i, inserted);
    return i;
}

int path::insertNodeAt(double x, double y, double tolerance)
{
    const int j = findOrInsertNode(x, y, tolerance);
    if (j >= 0) {
        pathNode& node = m_nodes[j];
        // The vertex ends up exactly at (x, y) and not on the nearest point of the curve, also
        // when an existing node was found.
        const Point2d d = Point2d(x, y) - node.point;
        node.point += d;
        node.cp1 += d;
        node.cp2 += d;
    }
    return j;
}

// False only when a path with records has nothing selected and stays as it was. True also covers a
// path that was or has become empty, so callers have to check for that.
bool path::deleteNodes()
{
    if (m_nodes.isEmpty())
        return true;
    if (std::none_of(m_nodes.begin(), m_nodes.end(), [](const pathNode& node) { return node.selected; }))
        return false;
    const bool closed = isClosed();
    // With the CLOSE gone the last record is the copy of the start, which the loop below can then
    // drop together with the first; the CLOSE is put back at the end.
    if (closed)
        m_nodes.removeLast();

    // Selected start vertices go one at a time, because each removal makes the next node the
    // start. The new copy takes over its selected flag, so a run of selected nodes is removed pair
    // by pair.
    while (m_nodes.size() >= 2 && m_nodes[0].selected) {
        m_nodes.removeFirst();
        if (closed)
            m_nodes.removeLast();
        if (m_nodes.isEmpty())
            return true;
        if (closed) {
            // The new start vertex needs its second record to close on.
            pathNode copy;
            copy.type = pathNode::CUBICTO;
            copy.behaviour = pathNode::SMOOTH;
            copy.cp1 = copy.cp2 = copy.point = m_nodes[0].point;
            copy.selected = m_nodes[0].selected;
            m_nodes.push_back(copy);
        }
        m_nodes[0].type = pathNode::MOVETO;
        applyBehaviour(0);
    }
    if (m_nodes.isEmpty())
        return true;
    m_nodes.erase(
        std::remove_if(m_nodes.begin(), m_nodes.end(), [](const pathNode& node) { return node.selected; }),
        m_nodes.end());
    if (m_nodes.isEmpty())
        return true;
    if (closed) {
        pathNode end;
        end.type = pathNode::CLOSE;
        end.behaviour = pathNode::SMOOTH;
        m_nodes.push_back(end);
        if (m_nodes.size() == 1) {
            m_nodes.clear();
            return true;
        }
    }
    m_nodes[0].type = pathNode::MOVETO;
    for (int i = 0; i < m_nodes.size(); ++i) {
        int j = i;
        // Neighbours of a removed node still have handles fitted to the old outline, so the
        // behaviours are applied again once all records are in place.
        if (isDrawn(m_nodes[i].type) && nextNode(j))
            applyBehaviour(j);
    }
    return true;
}

// Removes the bare record: unlike deleteNodes it renews no start copy and refits no handles, which
// is left to the caller.
void path::removeNodeAt(int i)
{
    if (validIndex(i))
        m_nodes.remove(i);
}

void path::removeLast()
{
    // On a closed path this takes away the CLOSE and leaves the copy of the start as the last
    // vertex.
    if (!m_nodes.isEmpty())
        m_nodes.removeLast();
}

/*
 * Builds the path of one run from clicks, pointer moves and drags. Between placements the last
 * node of m_path trails the pointer; a placement fixes that node, tries to close the path on it,
 * and otherwise appends the next one. A curve drag arrives as begin, pull and end, and a pulled
 * handle is stored as the mirror image of the pointer until the next segment turns it back.
 * Tangents taken from neighbours go into copies, so m_path keeps what was placed.
 */
#include "commands/draw/CurveDrawing.h"

void CurveDrawing::start(const Point2d& p)
{
    m_path.reset();
    m_path.moveTo(p.x, p.y);
    m_path.straightCubicTo(p.x, p.y);
}

void CurveDrawing::moveRubberBand(const Point2d& p)
{
    if (m_path.nodeCount() < 2 || m_path.isClosed())
        return;
    pathNode& last = m_path.lastNode();
    last.point = p;
    // The outgoing handle collapses onto the point, unlike in follow(), which carries it along.
    // The incoming handle cp1 is left as it was.
    last.cp2 = p;
}

bool CurveDrawing::tryClose(const Point2d& p)
{
    // The rubber-band node counts here: with three nodes, two are fixed and the third is the one
    // that may land on the first.
    if (m_path.nodeCount() <= 2)
        return false;
    moveRubberBand(p);
    if (!m_path.closeIfEndsMeet(kCloseTolerance))
        return false;
    // Mirroring the handles across the join would bend a polyline's closing segment.
    if (!m_polyline)
        m_path.smoothClosure();
    tidy();
    return true;
}

void CurveDrawing::tidy()
{
    m_path.updateBehaviours();
}

namespace {

// Neither handle of drawn node i leaves its point: the node was placed by a click.
bool withoutHandles(const path& p, int i)
{
    // On a closed path the handle that enters the first point is stored on the node before the
    // closing entry, so the test starts there.
    if (p.isClosed() && i == 0)
        i = p.nodeCount() - 2;
    const pathNode& node = p.node(i);
    if (i > 0 && node.cp2.Distance(node.point) >= pathtol::kBehaviour)
        return false;
    int next = i;
    return !p.nextNode(next) || p.node(next).cp1.Distance(node.point) < pathtol::kBehaviour;
}

} // namespace

path CurveDrawing::smoothed(path p) const
{
    if (m_polyline)
        return p;
    // Every tangent from the nodes as placed, so that none follows from another's.
    const path placed = p;
    for (int i = 0; i < placed.pointCount(); ++i) {
        if (withoutHandles(placed, i))
            p.makeSmooth(i);
    }
    p.updateBehaviours();
    return p;
}

bool CurveDrawing::click(const Point2d& p)
{
    if (m_path.isEmpty()) {
        start(p);
        return false;
    }
    if (tryClose(p))
        return true;
    // Needed although tryClose() also moves the node: with two nodes or fewer it returns before
    // doing so.
    moveRubberBand(p);
    m_path.straightCubicTo(p.x, p.y);
    return false;
}

void CurveDrawing::follow(const Point2d& q)
{
    if (m_path.pointCount() < 2 || m_path.isClosed())
        return;
    pathNode& last = m_path.lastNode();
    const Point2d offset = q - last.point;
    last.point = q;
    // The handle shifts with its node: point (10,0) with cp2 (12,0), moved to (15,3), gives cp2
    // (17,3).
    last.cp2 += offset;
    tidy();
}

bool CurveDrawing::lastFixedNode(Point2d& out) const
{
    if (m_path.nodeCount() < 2)
        return false;
    out = m_path.node(m_path.nodeCount() - 2).point;
    return true;
}

bool CurveDrawing::beginPolylineDrag(const Point2d& m)
{
    if (m_path.isEmpty()) {
        start(m);
        return false;
    }
    moveRubberBand(m);
    if (tryClose(m))
        return true;
    m_path.straightCubicTo(m.x, m.y);
    return false;
}

void CurveDrawing::beginFirstCurveDrag(const Point2d& m)
{
    m_path.reset();
    m_path.moveTo(m.x, m.y);
}

void CurveDrawing::pullFirstHandle(const Point2d& q)
{
    if (m_path.isEmpty())
        return;
    pathNode& first = m_path.nodeRef(0);
    // Point (10,10) with the pointer at (13,14) stores (7,6).
    first.cp2 = first.point * 2.0 - q;
}

void CurveDrawing::endFirstCurveDrag(const Point2d& r)
{
    // Mirrors the first node's handle back: the segment leaves along the pull.
    m_path.smoothCubicTo(r.x, r.y);
}

void CurveDrawing::beginCurveDrag(const Point2d& m)
{
    // A started path can hold a single node and no rubber band, as endCurveDrag() leaves it on an
    // empty path.
    if (m_path.nodeCount() <= 1)
        m_path.smoothCubicTo(m.x, m.y);
    moveRubberBand(m);
    tryClose(m);
}

void CurveDrawing::pullHandle(const Point2d& q)
{
    const int n = m_path.nodeCount();
    const int i = m_path.isClosed() ? n - 2 : n - 1;
    if (i <= 0)
        return;
    pathNode& node = m_path.nodeRef(i);
    node.cp2 = node.point * 2.0 - q;
    // The first segment leaves the join, and its starting control is node 1's cp1, so it takes the
    // pointer itself, unmirrored.
    if (m_path.isClosed() && n > 1)
        m_path.nodeRef(1).cp1 = q;
}

bool CurveDrawing::endCurveDrag(const Point2d& r)
{
    if (m_path.isClosed())
        return false;
    if (m_path.isEmpty()) {
        m_path.moveTo(r.x, r.y);
        return true;
    }
    const pathNode& last = m_path.node(m_path.nodeCount() - 1);
    // Undoes the mirroring of pullHandle(): point (10,10) and cp2 (7,6) give (13,14), where the
    // pointer was.
    const Point2d c1 = last.point * 2.0 - last.cp2;
    m_path.cubicTo(r.x, r.y, c1.x, c1.y, r.x, r.y);
    return true;
}

path CurveDrawing::finished() const
{
    path out = m_path;
    // Dropped before smoothing, so the pointer's last position does not bend the tangent of the
    // last placed node.
    out.removeLast();
    return smoothed(out);
}

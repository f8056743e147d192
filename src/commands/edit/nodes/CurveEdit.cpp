/*
 * Keeps an editable copy of one element's outline, draws its nodes and handles, and turns edits
 * into undo entries. Edits reach the working path first. Drag steps go to the element at once and
 * give their entry at the end, while smooth, cusp, sharp and insert leave the element alone until
 * their entry runs. The geometry object last loaded shows whether the element was changed
 * elsewhere. A node drag needs beginDrag, then moveSelected, then resetAndGetUndo, in that order.
 */
#include "commands/edit/nodes/CurveEdit.h"

#include "actions/ElementActions.h"
#include "actions/ReplaceElementPath.h"
#include "commands/edit/nodes/NodeDragTargets.h"

#include "cad2d/PathGeometry.h"

#include <QBrush>
#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <cmath>

namespace {

// Above the elements and the commands' previews.
constexpr double kOverlayZ = 300.0;

// Stored data may hold 2 for a straight segment.
bool isStraightType(std::int32_t type)
{
    return type == pathNode::LINETO || type == 2;
}

QRectF square(const Point2d& p, double side)
{
    return QRectF(p.x - side / 2.0, p.y - side / 2.0, side, side);
}

} // namespace

CurveEdit::CurveEdit(CADDoc* document, std::shared_ptr<DocElementEx> element)
    : m_document(document), m_element(std::move(element))
{
    setZValue(kOverlayZ);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    syncFromElement();
    // Node flags travel inside the geometry, so the outline just loaded may bring an old
    // selection; a new overlay starts with none.
    m_path.clearSelection();
}

CurveEdit::~CurveEdit() = default;

// Compares geometry objects, not their contents. An undo that puts an earlier geometry back thus
// counts as a change, whereas a drag step does not, because applyWorkingPath has already noted the
// object it set. A null geometry after a loaded one leaves an empty path.
void CurveEdit::syncFromElement()
{
    const ElementGeometryPtr geometry = m_element ? m_element->geometry() : nullptr;
    if (geometry == m_loaded)
        return;
    m_loaded = geometry;
    m_path = geometry ? geometry->firstPath() : path();
    m_path.updateBehaviours();
    pathChanged();
}

// Needed after a change to node positions, or distanceToCurve would go on measuring the old
// outline. A change of selection alone needs just a repaint.
void CurveEdit::pathChanged()
{
    m_hitCache.reset();
    refreshBounds();
}

void CurveEdit::refreshBounds()
{
    m_closed = m_path.isClosed();
    QRectF bounds;
    for (const pathNode& node : m_path.data()) {
        // A closing record carries no point of its own.
        if (node.type == pathNode::CLOSE)
            continue;
        bounds |= square(node.point, m_markerSize);
        bounds |= square(node.cp1, m_markerSize);
        bounds |= square(node.cp2, m_markerSize);
    }
    if (bounds != m_bounds) {
        prepareGeometryChange();
        m_bounds = bounds;
    }
    update();
}

void CurveEdit::pixelSizeChanged(double pixelSize)
{
    const double size = kMarkerPixels * pixelSize;
    if (!(size > 0.0) || size == m_markerSize)
        return;
    prepareGeometryChange();
    m_markerSize = size;
    refreshBounds();
}

bool CurveEdit::anySelected() const
{
    for (const pathNode& node : m_path.data())
        if (node.selected && node.type != pathNode::CLOSE)
            return true;
    return false;
}

bool CurveEdit::isNodeSelected(int i) const
{
    return m_path.isSelected(i);
}

// best is both limit and result, so a caller can pass one variable through several overlays and
// end with the nearest node of them all. Where the last drawn node of a closed path lies on node
// 0, the strict comparison yields index 0, the one moveSelected moves.
int CurveEdit::nodeAt(double x, double y, double& best) const
{
    const Point2d q(x, y);
    int found = -1;
    for (int i = 0; i < m_path.nodeCount(); ++i) {
        const pathNode& node = m_path.node(i);
        if (node.type == pathNode::CLOSE)
            continue;
        const double d = node.point.Distance(q);
        if (d < best) {
            best = d;
            found = i;
        }
    }
    return found;
}

void CurveEdit::toggleNodeAt(double x, double y)
{
    double best = m_markerSize;
    const int i = nodeAt(x, y, best);
    if (i >= 0)
        m_path.setSelected(i, !m_path.isSelected(i));
    update();
}

void CurveEdit::clearSelection()
{
    m_path.clearSelection();
    update();
}

void CurveEdit::selectAll()
{
    m_path.selectAllNodes();
    update();
}

void CurveEdit::selectInRect(bool add, const QRectF& rect)
{
    for (int i = 0; i < m_path.nodeCount(); ++i) {
        const pathNode& node = m_path.node(i);
        if (node.type == pathNode::CLOSE)
            continue;
        // Points on the edge count as inside, but a rectangle without width or height contains
        // nothing; without add it therefore clears the selection.
        const bool inside = rect.contains(QPointF(node.point.x, node.point.y));
        if (inside || !add)
            m_path.setSelected(i, inside);
    }
    update();
}

double CurveEdit::distanceToCurve(double x, double y) const
{
    if (!m_hitCache)
        m_hitCache.emplace(m_path, kHitFlatten);
    return m_hitCache->distanceTo(x, y);
}

// Two snapshots are taken: the geometry is what undo returns to, the path is what moveSelected
// restarts from.
void CurveEdit::beginDrag()
{
    m_dragStartGeometry = m_element ? m_element->geometry() : nullptr;
    m_dragStartPath = m_path;
}

// Tabs are carried from the element's present outline to the working path, so this has to run
// before the element receives the new geometry.
ElementGeometryPtr CurveEdit::workingGeometry() const
{
    const ElementGeometryPtr current = m_element ? m_element->geometry() : nullptr;
    std::vector<Tab> tabs = current ? current->tabs() : std::vector<Tab>();
    if (!tabs.empty())
        moveTabsAlongPath(current->firstPath(), m_path, tabs);
    return PathGeometry::create(m_path, tabs);
}

void CurveEdit::applyWorkingPath()
{
    if (!m_element)
        return;
    const ElementGeometryPtr geometry = workingGeometry();
    m_element->setGeometry(geometry);
    // The working path already is that outline, with its selection.
    m_loaded = geometry;
}

// dx and dy are the whole distance since beginDrag, not since the last call, because the path is
// first put back to the drag start. Without a beginDrag before it, this would bring back a stale
// or empty path.
void CurveEdit::moveSelected(double dx, double dy)
{
    m_path = m_dragStartPath;
    m_hitCache.reset();
    const int n = m_path.nodeCount();
    // The last drawn node and the closing record of a closed path follow node 0.
    const int end = m_path.isClosed() ? n - 2 : n;
    bool moved = false;
    // With five records, nodes 0 to 3 and the closing one, end is 3: the loop visits 0, 1 and 2
    // and leaves node 3 to node 0.
    for (int i = 0; i < end; ++i) {
        if (m_path.node(i).selected && m_path.node(i).type != pathNode::CLOSE) {
            m_path.moveNodeBy(i, dx, dy);
            moved = true;
        }
    }
    if (!moved)
        return;
    refreshBounds();
    applyWorkingPath();
}

void CurveEdit::moveHandle(int node, bool first, double x, double y)
{
    m_path.moveHandle(node, !first, x, y);
    pathChanged();
    applyWorkingPath();
}

// Takes the first handle found within reach, not the nearest one. The drag start is stored as soon
// as a handle is hit, so the returned target can be dragged straight away.
DragTargetPtr CurveEdit::beginHandleDrag(const QPointF& at)
{
    const Point2d q(at.x(), at.y());
    const double reach = handleRadius();
    auto within = [&](int i, bool first) { return m_path.controlPoint(i, first).Distance(q) < reach; };
    auto start = [&](int i, bool first) -> DragTargetPtr {
        beginDrag();
        return std::make_shared<DragHandle>(m_document, this, i, first);
    };
    const int n = m_path.nodeCount();
    // In a closed path node 0 has the last segment's handles, and that segment's type sits on the
    // last drawn node, node 3 of five records. The loop below starts at 1, so node 0 is handled
    // here.
    if (m_path.isClosed() && n >= 4) {
        int before = 0;
        const bool previous = m_path.previousNode(before);
        const int last = n - 2;
        if (!isStraightType(m_path.node(last).type) &&
            (m_path.isSelected(0) || (previous && m_path.isSelected(before)))) {
            for (bool first : {true, false})
                if (within(0, first))
                    return start(0, first);
        }
    }
    for (int i = 1; i < n; ++i) {
        const pathNode& node = m_path.node(i);
        if (node.type == pathNode::CLOSE || isStraightType(node.type))
            continue;
        if (!m_path.isSelected(i) && !m_path.isSelected(i - 1))
            continue;
        for (bool first : {true, false})
            if (within(i, first))
                return start(i, first);
    }
    return nullptr;
}

bool CurveEdit::dragPending() const
{
    return m_dragStartGeometry && m_element && m_element->geometry() != m_dragStartGeometry;
}

// The lambdas hold the element and both geometries by shared pointer, so the entry does not depend
// on the overlay staying alive.
UndoActionPtr CurveEdit::changeEntry(const QString& name, ElementGeometryPtr before,
                                     ElementGeometryPtr after) const
{
    std::shared_ptr<DocElementEx> element = m_element;
    return CreateUndoRedo(
        name, [element, after] { element->setGeometry(after); },
        [element, before] { element->setGeometry(before); });
}

// The start is dropped before the checks, so a second call returns null. The element already has
// its final outline here.
UndoActionPtr CurveEdit::resetAndGetUndo()
{
    const ElementGeometryPtr start = m_dragStartGeometry;
    m_dragStartGeometry.reset();
    if (!m_element || !start || m_element->geometry() == start)
        return nullptr;
    return changeEntry(QStringLiteral("Node edit"), start, m_element->geometry());
}

// Three outcomes: a failed deletion restores the working path and returns null, one that leaves no
// point becomes the deletion of the whole element, and otherwise the element gets the new outline
// at once.
UndoActionPtr CurveEdit::deleteSelected()
{
    if (!m_element || !anySelected())
        return nullptr;
    prepareGeometryChange();
    const ElementGeometryPtr before = m_element->geometry();
    const path kept = m_path;
    if (!m_path.deleteNodes()) {
        m_path = kept;
        return nullptr;
    }
    if (m_path.pointCount() == 0) {
        // The element keeps its outline until the entry runs (and again after its undo).
        m_path = kept;
        pathChanged();
        return DocActions::deleteElement(m_element, m_document);
    }
    const ElementGeometryPtr after = workingGeometry();
    UndoActionPtr entry = changeEntry(QStringLiteral("Node edit"), before, after);
    m_element->setGeometry(after);
    syncFromElement();
    return entry;
}

// Closing records are skipped even when flagged. An entry comes back whenever a drawn node is
// selected, even if change leaves that node as it was.
template <class Fn> UndoActionPtr CurveEdit::changeSelectedNodes(Fn change)
{
    if (!m_element || !anySelected())
        return nullptr;
    const ElementGeometryPtr before = m_element->geometry();
    for (int i = 0; i < m_path.nodeCount(); ++i)
        if (m_path.node(i).selected && m_path.node(i).type != pathNode::CLOSE)
            change(m_path, i);
    pathChanged();
    // The element changes when the entry runs; the overlay shows the change already.
    return changeEntry(QStringLiteral("Node edit"), before, workingGeometry());
}

UndoActionPtr CurveEdit::setSmooth()
{
    return changeSelectedNodes([](path& p, int i) { p.makeSmooth(i); });
}

UndoActionPtr CurveEdit::setCusp()
{
    return changeSelectedNodes([](path& p, int i) { p.makeCusp(i); });
}

UndoActionPtr CurveEdit::setSharp()
{
    return changeSelectedNodes([](path& p, int i) { p.makeSharp(i); });
}

UndoActionPtr CurveEdit::insertAtPoint(const QPointF& at)
{
    if (!m_element || !m_element->geometry())
        return nullptr;
    const int i = m_path.findOrInsertNode(at.x(), at.y(), m_markerSize);
    if (i < 0)
        return nullptr;
    // Set before the geometry is made, so that the flag goes into the entry along with the new
    // outline.
    m_path.setSelected(i, true);
    pathChanged();
    const ElementGeometryPtr before = m_element->geometry();
    return changeEntry(QStringLiteral("Insert node"), before, PathGeometry::create(m_path, before->tabs()));
}

UndoActionPtr CurveEdit::cutAtPoint(const QPointF& at)
{
    return replaceElementPathAction(m_element, at.x(), at.y(), m_markerSize);
}

void CurveEdit::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    QPen pen(Qt::black, 1.0, Qt::SolidLine);
    pen.setCosmetic(true);
    painter->setPen(pen);
    const double h = m_markerSize / 2.0;
    const double dot = m_markerSize / 4.0;
    const int n = m_path.nodeCount();
    for (int i = 0; i < n; ++i) {
        const pathNode& node = m_path.node(i);
        if (node.type == pathNode::CLOSE)
            continue;
        const bool selected = m_path.isSelected(i);
        painter->setBrush(selected ? QBrush(Qt::black) : QBrush(Qt::NoBrush));
        const QPointF p(node.point.x, node.point.y);
        // Node 0 of a closed path takes its marker shape from the last drawn node, node 3 of five
        // records, because that record describes the segment arriving at node 0.
        switch (m_path.isClosed() && i == 0 && n >= 4 ? m_path.node(n - 2).behaviour : node.behaviour) {
        case pathNode::ALIGNED:
        case pathNode::SMOOTH:
            painter->drawEllipse(p, h, h);
            break;
        case pathNode::CUSP:
            painter->drawPolygon(QPolygonF(QVector<QPointF>{
                {p.x(), p.y() - h}, {p.x() + h, p.y()}, {p.x(), p.y() + h}, {p.x() - h, p.y()}}));
            break;
        default:
            painter->drawRect(QRectF(p.x() - h, p.y() - h, m_markerSize, m_markerSize));
            break;
        }

        // The handles of the segment that ends here.
        if (i == 0 && !m_path.isClosed())
            continue;
        // The arriving segment's type is on this record; a negative index means there is no such
        // segment.
        const int own = m_path.isClosed() && i == 0 ? n - 2 : i;
        if (own < 0 || isStraightType(m_path.node(own).type))
            continue;
        int prev = i;
        if (!m_path.previousNode(prev))
            continue;
        if (!selected && !m_path.isSelected(prev))
            continue;
        const Point2d c1 = m_path.controlPoint(i, true);
        const Point2d c2 = m_path.controlPoint(i, false);
        const Point2d from = m_path.node(prev).point;
        painter->setBrush(QBrush(Qt::black));
        painter->drawLine(QPointF(c1.x, c1.y), QPointF(from.x, from.y));
        painter->drawEllipse(QPointF(c1.x, c1.y), dot, dot);
        painter->drawLine(QPointF(c2.x, c2.y), p);
        painter->drawEllipse(QPointF(c2.x, c2.y), dot, dot);
    }
}

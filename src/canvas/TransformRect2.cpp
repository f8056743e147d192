/*
 * Turns presses and moves on nine child handles into changes of the item's own transform. setMode
 * chooses which handles show and what a drag does; beginDrag records the grabbed handle, start
 * point, pivot and transform, drag works out a new transform from them, and endDrag reports the
 * result. The rectangle and handle positions are in item coordinates, while drag points and
 * m_centrePoint are in scene coordinates. TransformRectModel feeds mouse events into this sequence
 * and passes the final transform to its component.
 */
#include "canvas/TransformRect2.h"

#include "canvas/DragNode.h"

#include "relief/Component.h"
#include "relief/qvArtDoc.h"
#include "relief/shapes/ModelShape.h"

#include <QCursor>
#include <QPainter>
#include <QPen>
#include <QVector2D>

#include <cmath>

namespace {

// The cursors of handles 0 to 8 in Move and Scale mode.
const Qt::CursorShape kMoveCursors[] = {Qt::SizeAllCursor, Qt::SizeHorCursor, Qt::SizeAllCursor,
                                        Qt::SizeVerCursor, Qt::SizeAllCursor, Qt::SizeHorCursor,
                                        Qt::SizeAllCursor, Qt::SizeVerCursor, Qt::SizeAllCursor};
// With y up, handles 2 and 6 are the top right and bottom left corners and take the rising
// diagonal; 4 and 8 take the falling one.
const Qt::CursorShape kScaleCursors[] = {Qt::SizeAllCursor,   Qt::SizeHorCursor,   Qt::SizeBDiagCursor,
                                         Qt::SizeVerCursor,   Qt::SizeFDiagCursor, Qt::SizeHorCursor,
                                         Qt::SizeBDiagCursor, Qt::SizeVerCursor,   Qt::SizeFDiagCursor};

bool isEdgeHandle(int i)
{
    return i == 1 || i == 3 || i == 5 || i == 7;
}

enum Axis
{
    Both,
    Horizontal,
    Vertical
};

} // namespace

TransformRect2::TransformRect2(qvArtDoc* doc) : m_doc(doc)
{
    for (int i = 0; i < kHandleCount; ++i) {
        // The node's index must equal its place in m_handles, because beginDrag stores
        // node->index() and the drag methods choose by it. As child items the nodes are deleted
        // with the frame.
        auto* node = new DragNode2(i, 0, 0, kHandleSize);
        node->setParentItem(this);
        m_handles.push_back(node);
    }
    setZValue(kZValue);
}

TransformRect2::~TransformRect2() = default;

QPointF TransformRect2::handlePoint(int index) const
{
    const double x = m_rect.x(), y = m_rect.y(), w = m_rect.width(), h = m_rect.height();
    switch (index) {
    case 1:
        return {x + w, y + h / 2};
    case 2:
        return {x + w, y + h};
    case 3:
        return {x + w / 2, y + h};
    case 4:
        return {x, y + h};
    case 5:
        return {x, y + h / 2};
    case 6:
        return {x, y};
    case 7:
        return {x + w / 2, y};
    case 8:
        return {x + w, y};
    default:
        return m_rect.center();
    }
}

void TransformRect2::setTransform(const QTransform& t, const QRectF& rect)
{
    // The bounding rectangle is m_rect, so the scene is told before it changes. The new rectangle
    // must be in place before updateHandles reads it.
    prepareGeometryChange();
    m_rect = rect;
    QGraphicsItem::setTransform(t);
    updateHandles();
    // Drops a running drag without a signal: the following endDrag returns false and emits no
    // endTransform.
    m_dragging = false;
}

void TransformRect2::updateHandles()
{
    prepareGeometryChange();
    // In Rotate mode the stored scene point leads and handle 0 follows it, so a pivot the user has
    // moved stays put. In the other modes the rectangle's centre leads and the stored point is
    // refreshed from it.
    if (m_mode == Rotate) {
        m_handles[0]->setPos(mapFromScene(m_centrePoint));
    } else {
        m_handles[0]->setPos(m_rect.center());
        m_centrePoint = mapToScene(m_rect.center());
    }
    for (int i = 1; i < kHandleCount; ++i)
        m_handles[i]->setPos(handlePoint(i));
    update();
}

void TransformRect2::setMode(int mode)
{
    m_mode = mode;
    for (DragNode2* node : m_handles) {
        node->unsetCursor();
        node->setShapeKind(0);
        node->setSelected(false);
        node->show();
    }
    m_handles[0]->setPos(m_rect.center());
    // Puts the pivot back at the centre on every mode change. This must precede updateHandles,
    // which in Rotate mode places handle 0 from this point.
    m_centrePoint = mapToScene(m_rect.center());
    if (mode == Rotate) {
        m_handles[0]->setCursor(Qt::SizeAllCursor);
        m_handles[0]->setShapeKind(2);
        for (int i = 1; i < kHandleCount; ++i) {
            // Hidden handles cannot be grabbed, since beginDrag skips them; only the corners and
            // the pivot remain. The show() above brings the edge handles back when the mode
            // changes.
            if (isEdgeHandle(i))
                m_handles[i]->hide();
            else
                m_handles[i]->setShapeKind(1);
        }
    } else if (mode == Scale || mode == Move) {
        const Qt::CursorShape* cursors = mode == Scale ? kScaleCursors : kMoveCursors;
        for (int i = 0; i < kHandleCount; ++i)
            m_handles[i]->setCursor(cursors[i]);
    }
    updateHandles();
}

bool TransformRect2::beginDrag(QPointF& p)
{
    if (!isVisible())
        return false;
    // The first handle in index order within reach wins, not the nearest, so on a very small frame
    // the centre is grabbed before a corner.
    for (DragNode2* node : m_handles) {
        if (!node->isVisible())
            continue;
        const QPointF at = node->scenePos();
        const QVector2D d(float(at.x() - p.x()), float(at.y() - p.y()));
        if (d.length() >= kGrabRadius)
            continue;
        p = at;
        m_dragging = true;
        emit beginTransform();
        m_activeHandle = node->index();
        // Later moves are measured from these press values and not from the previous move, so
        // rounding errors do not add up over a drag.
        m_dragStart = p;
        m_pivotAtPress = m_handles[0]->scenePos();
        m_startTransform = transform();
        return true;
    }
    return false;
}

bool TransformRect2::drag(const QPointF& p)
{
    if (!m_dragging)
        return false;
    switch (m_mode) {
    case Move:
        translateTo(p);
        break;
    case Scale:
        dragScale(p);
        break;
    case Rotate:
        dragRotate(p);
        break;
    default:
        break;
    }
    return true;
}

bool TransformRect2::endDrag()
{
    if (!m_dragging)
        return false;
    for (DragNode2* node : m_handles)
        node->setHovered(false);
    updateHandles();
    m_activeHandle = -1;
    // Cleared before the signal, so that slots of endTransform find the drag finished.
    m_dragging = false;
    emit endTransform(transform());
    return true;
}

void TransformRect2::translateTo(const QPointF& c)
{
    // The shift is taken in item coordinates and applied before the start transform. With a start
    // scale of 2, a pointer move of 10 scene units gives 5 here, which the transform turns back
    // into 10.
    const QPointF d = mapFromScene(c) - mapFromScene(m_dragStart);
    if (d.x() == 0 && d.y() == 0)
        return;
    applyTransform(QTransform::fromTranslate(d.x(), d.y()) * m_startTransform);
}

void TransformRect2::scaleAbout(const QPointF& anchor, const QPointF& c, int axis)
{
    const QPointF s = m_dragStart - anchor;
    const double ss = QPointF::dotProduct(s, s);
    if (ss == 0)
        return;
    // Projects the pointer onto the line from the anchor through the press point. With the anchor
    // at (0, 0), the press at (100, 50) and the pointer at (150, 50), t is 17500 / 12500 = 1.4,
    // and so is the factor.
    const double t = QPointF::dotProduct(c - anchor, s) / ss;
    const QPointF p = anchor + t * s;
    const double dP = std::hypot(anchor.x() - p.x(), anchor.y() - p.y());
    const double dS = std::sqrt(ss);
    if (dP == 0 || dS == 0)
        return;
    // A ratio of distances is not negative: dragging past the anchor enlarges the frame again and
    // does not mirror it.
    double f = dP / dS;
    double sx = f, sy = f;
    if (axis != Both) {
        f = std::max(f, kMinAxisFactor);
        sx = axis == Horizontal ? f : 1.0;
        sy = axis == Horizontal ? 1.0 : f;
    }
    const QPointF a = mapFromScene(anchor);
    // QTransform applies the last call first: the anchor goes to the origin, the scale acts, and
    // the anchor returns to its place. Multiplying on the left of the start transform scales along
    // the frame's own sides, even when it is rotated.
    QTransform m;
    m.translate(a.x(), a.y());
    m.scale(sx, sy);
    m.translate(-a.x(), -a.y());
    applyTransform(m * m_startTransform);
}

void TransformRect2::dragScale(const QPointF& c)
{
    // The anchor of each handle is the point of the rectangle opposite it.
    static const int opposite[kHandleCount] = {0, 5, 6, 7, 8, 1, 2, 3, 4};
    const int i = m_activeHandle;
    if (i < 0 || i >= kHandleCount)
        return;
    // The centre handle has no opposite point, so in Scale mode it moves the frame.
    if (i == 0) {
        translateTo(c);
        return;
    }
    const QPointF anchor = mapToScene(handlePoint(opposite[i]));
    if (i == 1 || i == 5)
        scaleAbout(anchor, c, Horizontal);
    else if (i == 3 || i == 7)
        scaleAbout(anchor, c, Vertical);
    else
        scaleAbout(anchor, c, Both);
}

void TransformRect2::dragRotate(const QPointF& c)
{
    const int i = m_activeHandle;
    if (i == 2 || i == 4 || i == 6 || i == 8) {
        rotateTo(c);
    } else if (i == 0) {
        // Moving the pivot leaves the frame's transform alone and emits nothing; the next press on
        // a corner picks the new pivot up from handle 0.
        m_centrePoint = c;
        m_handles[0]->setPos(mapFromScene(c));
    }
}

void TransformRect2::rotateTo(const QPointF& c)
{
    const QPointF o = m_pivotAtPress;
    const QVector2D u(m_dragStart - o);
    const QVector2D v(c - o);
    if (u.length() == 0 || v.length() == 0)
        return;
    // The turn is the difference between the pointer's and the press's directions from the pivot:
    // a press at (10, 0) and a pointer at (0, 10) about (0, 0) give 90 degrees.
    const double angle = double(std::atan2(v.y(), v.x())) - double(std::atan2(u.y(), u.x()));
    // The transform acts before pos() is added, so the pivot is expressed relative to pos().
    // Multiplying on the right turns the already placed frame.
    const QPointF p = pos() - o;
    QTransform r;
    r.translate(-p.x(), -p.y());
    r.rotateRadians(angle);
    r.translate(p.x(), p.y());
    applyTransform(m_startTransform * r);
    // Handle 0 is a child and was carried along by the turn, so it is set back on the pivot.
    m_handles[0]->setPos(mapFromScene(o));
}

void TransformRect2::applyTransform(const QTransform& t)
{
    QGraphicsItem::setTransform(t);
    emit updateTransform(t);
    // Measures how far the item's x axis is turned in the scene and turns each handle back by that
    // angle: a frame at 30 degrees gives its handles -30, which keeps them upright.
    const QVector2D axis(mapToScene(QPointF(1, 0)) - mapToScene(QPointF(0, 0)));
    if (axis.length() == 0)
        return;
    const float angle = std::atan2(axis.y(), axis.x());
    QTransform counter;
    counter.rotateRadians(-angle, Qt::ZAxis);
    for (DragNode2* node : m_handles)
        node->setTransform(counter);
}

void TransformRect2::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    QPen pen(Qt::black, 2);
    pen.setCosmetic(true);
    // Dash lengths count in pen widths: at 2 pixels wide, dashes are 12 pixels long and gaps 18,
    // at any zoom.
    pen.setDashPattern({6, 9});
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(m_rect);
}

TransformRectModel::TransformRectModel(qvArtDoc* doc, std::shared_ptr<art::Component> component)
    : TransformRect2(doc), m_model(doc), m_component(std::move(component))
{
    QRectF extent;
    if (m_component) {
        const vx::Bounds2d b = m_component->localBounds();
        extent = QRectF(QPointF(b.min.x, b.min.y), QPointF(b.max.x, b.max.y)).normalized();
        setTransform(toQTransform(m_component->transform()), extent);
    }
    // Only the end of a drag is connected, so the component is not touched while the frame is
    // still moving.
    connect(this, &TransformRect2::endTransform, this, &TransformRectModel::placementChanged);
}

TransformRectModel::~TransformRectModel() = default;

bool TransformRectModel::handleMouseEvent(CADMouseEvent ev)
{
    switch (ev.type) {
    case CADMouseEvent::Release:
        return endDrag();
    case CADMouseEvent::LeftPress: {
        QPointF p(ev.x, ev.y);
        // A left press counts as handled even when it misses the handles; the owner learns of the
        // miss through clickedAway.
        if (!beginDrag(p))
            emit clickedAway();
        return true;
    }
    case CADMouseEvent::Move:
        return drag(QPointF(ev.x, ev.y));
    default:
        return false;
    }
}

void TransformRectModel::placementChanged(const QTransform& t)
{
    if (!m_model || !m_component)
        return;
    // Null when the placement did not change: a click on a handle leaves no entry.
    replaceMatrixAction(*m_model, m_component, fromQTransform(t));
}

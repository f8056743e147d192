/*
 * Draws the square and round handles of the canvas and reacts to hovering, moving and selecting
 * them. Both node classes pass their bounds, colour and state to one painting function, so a
 * change there shows on both. Setters that alter the bounds announce it to Qt before they write
 * the new value, because the scene still has the item filed under the old bounds. DragNode also
 * reports to its owner through itemChange.
 */
#include "canvas/DragNode.h"

#include <QCursor>
#include <QPainter>
#include <QPen>

namespace {

// Both kinds of node share one paint table; inset is the gap of the inner circle of kinds 2 and 5.
void paintNode(QPainter* painter, const QRectF& r, QColor c, int state, bool selected, bool hovered,
               int shapeKind, double inset)
{
    // Hovering fills a node just as these two states do. Selection is applied last, so a selected
    // node in state 4 is red, not blue.
    const bool filled = state == 4 || state == 5;
    if (state == 4)
        c = Qt::blue;
    if (selected)
        c = Qt::red;

    // Kinds 3 and 4 use this pen and brush instead, so state, colour and hover do not show on
    // them; selection swaps black and white.
    QPen invertedPen(selected ? Qt::white : Qt::black, 2);
    invertedPen.setCosmetic(true);
    const QBrush invertedBrush(selected ? Qt::black : Qt::white, Qt::SolidPattern);
    QPen pen(c, 2);
    // Cosmetic pens stay 2 pixels wide at any zoom; otherwise the outline of a DragNode would
    // thicken as the view zooms in.
    pen.setCosmetic(true);
    painter->setPen(pen);
    if (hovered || filled)
        painter->setBrush(QBrush(c, Qt::SolidPattern));

    // With r from -4 to 4, an inset of 2 gives a circle from -2 to 2. An inset above half the
    // width turns the rectangle inside out, and normalized() makes its size positive again.
    const QRectF inner = r.adjusted(inset, inset, -inset, -inset).normalized();
    switch (shapeKind) {
    case 0:
        painter->drawRect(r);
        break;
    case 1:
        painter->drawEllipse(r);
        break;
    case 2:
        painter->drawEllipse(inner);
        painter->drawEllipse(r);
        break;
    case 3:
        painter->setPen(invertedPen);
        painter->setBrush(invertedBrush);
        painter->drawEllipse(r);
        break;
    case 4:
        painter->setPen(invertedPen);
        painter->setBrush(invertedBrush);
        painter->drawRect(r);
        break;
    case 5:
        painter->setBrush(QBrush(c, Qt::SolidPattern));
        painter->drawEllipse(inner);
        break;
    default:
        break;
    }
}

} // namespace

DragNode2::DragNode2(int index, double x, double y, double size) : m_size(size), m_index(index)
{
    setPos(x, y);
    setAcceptHoverEvents(true);
    setCursor(Qt::CrossCursor);
    setFlag(ItemIgnoresTransformations, true);
}

void DragNode2::setHovered(bool hovered)
{
    m_hovered = hovered;
    update();
}

QRectF DragNode2::boundingRect() const
{
    return QRectF(-m_size, -m_size, 2 * m_size, 2 * m_size);
}

void DragNode2::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    paintNode(painter, boundingRect(), m_color, m_state, isSelected(), m_hovered, m_shapeKind, 2 * m_size);
}

void DragNode2::setShapeKind(int kind)
{
    prepareGeometryChange();
    m_shapeKind = kind;
    update();
}

void DragNode2::setSize(double size)
{
    prepareGeometryChange();
    m_size = size;
    update();
}

void DragNode2::setState(int state)
{
    // The bounds do not depend on the state; this call also asks for the repaint, as no update()
    // follows.
    prepareGeometryChange();
    m_state = state;
}

void DragNode2::hoverEnterEvent(QGraphicsSceneHoverEvent*)
{
    setHovered(true);
}

void DragNode2::hoverLeaveEvent(QGraphicsSceneHoverEvent*)
{
    setHovered(false);
}

DragNodeOwner::~DragNodeOwner() = default;

DragNode::DragNode(void* user, DragNodeOwner* owner, int index, double x, double y, double pixelSize)
    : m_owner(owner), m_user(user), m_pixelSize(pixelSize), m_index(index)
{
    setPos(x, y);
    setAcceptHoverEvents(true);
    setCursor(Qt::CrossCursor);
    setFlag(ItemIsMovable, true);
    setFlag(ItemIsSelectable, true);
    // Qt sends ItemPositionHasChanged only with this flag; without it the owner would hear of no
    // move.
    setFlag(ItemSendsGeometryChanges, true);
}

void DragNode::setHovered(bool hovered)
{
    m_hovered = hovered;
    update();
}

double DragNode::radius() const
{
    // At 0.5 scene units per pixel the radius is 2.
    return m_fixedRadius > 0 ? m_fixedRadius : 4 * m_pixelSize;
}

QRectF DragNode::boundingRect() const
{
    const double r = radius();
    return QRectF(-r, -r, 2 * r, 2 * r);
}

void DragNode::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    paintNode(painter, boundingRect(), m_color, m_state, isSelected(), m_hovered, m_shapeKind,
              2 * m_pixelSize);
}

void DragNode::setFixedRadius(double radius)
{
    prepareGeometryChange();
    m_fixedRadius = radius;
    update();
}

void DragNode::setShapeKind(int kind)
{
    prepareGeometryChange();
    m_shapeKind = kind;
    update();
}

void DragNode::setState(int state)
{
    prepareGeometryChange();
    m_state = state;
}

void DragNode::pixelSizeChanged(double pixelSize)
{
    // A fixed radius keeps the bounds as they are, but the inset of the inner circle still follows
    // the pixel size.
    prepareGeometryChange();
    m_pixelSize = pixelSize;
    update();
}

void DragNode::hoverEnterEvent(QGraphicsSceneHoverEvent*)
{
    setHovered(true);
}

void DragNode::hoverLeaveEvent(QGraphicsSceneHoverEvent*)
{
    setHovered(false);
}

QVariant DragNode::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // Placing a node before it joins a scene is not reported. Both changes arrive after the fact,
    // so the owner reads the new position or selection from the node.
    if (scene() && m_owner) {
        if (change == ItemPositionHasChanged)
            m_owner->nodeMoved(this);
        else if (change == ItemSelectedHasChanged)
            m_owner->nodeSelectionChanged(this);
    }
    return QGraphicsItem::itemChange(change, value);
}

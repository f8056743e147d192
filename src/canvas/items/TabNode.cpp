/*
 * Draws a crossed square centred on the item's position and keeps it at a constant screen size by
 * scaling it with the pixel size. That size has to be passed in after a zoom, because nothing here
 * watches the view. Hover events go through the virtual setter, and painting depends on selection,
 * not on hover.
 */
#include "canvas/items/TabNode.h"

#include <QPainter>
#include <QPen>

TabNode::TabNode(double x, double y, double pixelSize) : m_pixelSize(pixelSize)
{
    setPos(x, y);
    setFlag(ItemIsMovable, true);
    setFlag(ItemIsSelectable, true);
    setFlag(ItemSendsGeometryChanges, true);
    setAcceptHoverEvents(true);
}

void TabNode::setHovered(bool hovered)
{
    m_hovered = hovered;
    update();
}

void TabNode::setPixelSize(double pixelSize)
{
    prepareGeometryChange();
    m_pixelSize = pixelSize;
    update();
}

QRectF TabNode::boundingRect() const
{
    // At 0.5 scene units per pixel the half side is 12 / 2 × 0.5 = 3, a square of 6 units.
    const double half = kSizePixels / 2 * m_pixelSize;
    return QRectF(-half, -half, 2 * half, 2 * half);
}

void TabNode::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    QPen pen(isSelected() ? Qt::red : Qt::black);
    pen.setCosmetic(true);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    const QRectF r = boundingRect();
    painter->drawRect(r);
    painter->drawLine(QPointF(r.x(), r.y() + r.height()), QPointF(r.x() + r.width(), r.y()));
    painter->drawLine(QPointF(r.x() + r.width(), r.y() + r.height()), QPointF(r.x(), r.y()));
}

void TabNode::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    setHovered(true);
    QGraphicsItem::hoverEnterEvent(event);
}

void TabNode::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    setHovered(false);
    QGraphicsItem::hoverLeaveEvent(event);
}

QVariant TabNode::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // A dragged handle reports to no one.
    return QGraphicsItem::itemChange(change, value);
}

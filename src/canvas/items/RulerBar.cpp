/*
 * Keeps one rectangle as both the item's bounds and its painted area; the cosmetic outline keeps
 * its pixel width at any zoom.
 */
#include "canvas/items/RulerBar.h"

#include <QPainter>
#include <QPen>

void RulerBar::setRect(const QRectF& rect)
{
    prepareGeometryChange();
    m_rect = rect;
}

QRectF RulerBar::boundingRect() const
{
    return m_rect;
}

void RulerBar::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    QPen pen(Qt::red);
    pen.setCosmetic(true);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(m_rect);
    painter->fillRect(m_rect, Qt::red);
}

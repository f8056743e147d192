/*
 * Draws a marker centred on its local origin whose side is a pixel count times the scene length of
 * one pixel, so it keeps its screen size as the zoom changes.
 */
#include "canvas/items/Zero.h"

#include <QBrush>
#include <QPainter>
#include <QPen>

Zero::Zero()
{
    setZValue(kZValue);
    setFlag(ItemIsMovable, false);
    setFlag(ItemIsSelectable, false);
}

QRectF Zero::boundingRect() const
{
    const double d = m_size * m_pixelSize;
    return QRectF(-d / 2, -d / 2, d, d);
}

void Zero::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QRectF r = boundingRect();
    QPen pen(QBrush(Qt::red, Qt::SolidPattern), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    pen.setCosmetic(true);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(r);
    painter->setBrush(QBrush(Qt::red, Qt::SolidPattern));
    // Angles in sixteenths of a degree: the quarters from 0 to 90 and from 180 to 270 degrees.
    painter->drawPie(r, 0, 1440);
    painter->drawPie(r, 2880, 1440);
}

void Zero::pixelSizeChanged(double pixelSize)
{
    // Has to come before m_pixelSize changes: boundingRect is computed from it, and the scene must
    // still see the old rectangle here.
    prepareGeometryChange();
    m_pixelSize = pixelSize;
}

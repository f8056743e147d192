/*
 * Draws a circle half a unit across at the item's origin, with a flipped text child beside it.
 */
#include "canvas/items/Cursor.h"

#include <QBrush>
#include <QGraphicsSimpleTextItem>
#include <QPainter>
#include <QPen>

Cursor::Cursor() : m_text(new QGraphicsSimpleTextItem(QStringLiteral("Cursor"), this))
{
    m_text->setBrush(QBrush(Qt::blue));
    // The view's y axis points up: flip the text upright and put its corner beside the point.
    QTransform t;
    // The translation acts on the text first: its corner (0, 0) moves to (5, -5), and the scale
    // then takes it to (0.5, 0.5), up and right of the circle.
    t.scale(0.1, -0.1);
    t.translate(5, -5);
    m_text->setTransform(t);
    setAcceptedMouseButtons(Qt::NoButton);
    setZValue(kZValue);
}

void Cursor::setLabel(const QString& text)
{
    m_text->setText(text);
}

QString Cursor::label() const
{
    return m_text->text();
}

QRectF Cursor::boundingRect() const
{
    return QRectF(-0.25, -0.25, 0.5, 0.5);
}

void Cursor::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    QPen pen(Qt::blue);
    pen.setCosmetic(true);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(boundingRect());
}

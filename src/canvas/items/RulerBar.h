#pragma once
// The thin red bar with which a ruler marks the pointer's position. The ruler makes it its child,
// sets its rectangle and moves, shows and hides it.

#include <QGraphicsItem>

class RulerBar : public QGraphicsItem
{
public:
    static constexpr double kZValue = 326;

    RulerBar() = default;

    QRectF rect() const { return m_rect; }
    // Announces the geometry change before it is made.
    void setRect(const QRectF& rect);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QRectF m_rect;
};

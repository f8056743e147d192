#pragma once
// The snap marker: a small blue circle with the kind of the snapped point written beside it. The
// view scales it by ten pixel sizes, so it keeps its screen size at every zoom.

#include <QGraphicsItem>

class QGraphicsSimpleTextItem;

class Cursor : public QGraphicsItem
{
public:
    static constexpr double kZValue = 335;

    Cursor();

    void setLabel(const QString& text);
    QString label() const;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QGraphicsSimpleTextItem* m_text;
};

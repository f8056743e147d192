#pragma once
// A movable handle on one tab of a toolpath: a 12 pixel square with its diagonals, red while
// selected. Moving it tells the toolpath nothing; the tabs command places tabs.

#include <QGraphicsItem>

class TabNode : public QGraphicsItem
{
public:
    // Side of the handle in screen pixels.
    static constexpr double kSizePixels = 12;

    TabNode(double x, double y, double pixelSize);

    virtual bool isHovered() const { return m_hovered; }
    virtual void setHovered(bool hovered);

    void setPixelSize(double pixelSize);
    double pixelSize() const { return m_pixelSize; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    double m_pixelSize;
    bool m_hovered = false;
};

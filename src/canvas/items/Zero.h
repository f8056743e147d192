#pragma once
// The program-zero marker: a red circle with two filled quarters, 14 pixels wide at every zoom.

#include "canvas/NeedsPixelSize.h"

#include <QGraphicsItem>

class Zero : public QGraphicsItem, public NeedsPixelSize
{
public:
    static constexpr double kZValue = 305;
    // Diameter in screen pixels.
    static constexpr double kSize = 14;

    Zero();

    double size() const { return m_size; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void pixelSizeChanged(double pixelSize) override;

private:
    double m_size = kSize;
    double m_pixelSize = 1.0;
};

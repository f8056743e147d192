#pragma once
// The document's background picture under the design: half transparent inside a dashed grey
// frame. One scene unit is one picture pixel before the scene applies the document's scale.

#include <QGraphicsRectItem>

class QGraphicsPixmapItem;
class QImage;

class BackgroundImage : public QGraphicsRectItem
{
public:
    static constexpr double kZValue = 10;

    BackgroundImage();

    // Shows the picture with its first row at the top of the y-up canvas; a picture that makes no
    // pixmap changes nothing.
    void setImage(const QImage& image);

    QGraphicsPixmapItem* pixmapItem() const { return m_pixmapItem; }

private:
    QGraphicsPixmapItem* m_pixmapItem;
};

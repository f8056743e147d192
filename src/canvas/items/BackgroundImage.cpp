/*
 * Draws a dashed frame with a half-transparent pixmap child, and resizes the frame to each new
 * picture's pixel size. Until one arrives, a placeholder frame of 100 by 100 shows.
 */
#include "canvas/items/BackgroundImage.h"

#include <QGraphicsPixmapItem>
#include <QImage>
#include <QPen>
#include <QPixmap>

BackgroundImage::BackgroundImage() : m_pixmapItem(new QGraphicsPixmapItem(this))
{
    setZValue(kZValue);
    setFlag(ItemIsMovable, false);
    setFlag(ItemIsSelectable, false);
    setFlag(ItemSendsGeometryChanges, false);
    m_pixmapItem->setVisible(true);
    m_pixmapItem->setShapeMode(QGraphicsPixmapItem::BoundingRectShape);
    m_pixmapItem->setOpacity(0.5);
    setRect(10, 10, 100, 100);
    QPen pen(Qt::gray);
    pen.setStyle(Qt::DashLine);
    pen.setCosmetic(true);
    setPen(pen);
}

void BackgroundImage::setImage(const QImage& image)
{
    // Image rows run downwards, the canvas's y upwards.
    const QPixmap pixmap = QPixmap::fromImage(image.mirrored(false, true));
    if (pixmap.isNull())
        return;
    // The child sits at the item's origin, so a frame starting at (0, 0) encloses the picture
    // exactly.
    setRect(0, 0, pixmap.width(), pixmap.height());
    m_pixmapItem->setPixmap(pixmap);
    update();
}

#include "canvas/items/CompositeModel.h"

#include <QGraphicsPixmapItem>
#include <QPixmap>

CompositeModel::CompositeModel() : m_pixmapItem(new QGraphicsPixmapItem(this))
{
    m_pixmapItem->setVisible(true);
    setZValue(kZValue);
    setFlag(ItemIsMovable, false);
    setFlag(ItemIsSelectable, false);
    setOpacity(0.5);
}

QRectF CompositeModel::boundingRect() const
{
    return QRectF(0, 0, m_width, m_height).normalized();
}

void CompositeModel::paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*)
{
    // The child shows the picture.
}

void CompositeModel::setDocumentSize(double width, double height)
{
    prepareGeometryChange();
    m_width = width;
    m_height = height;
    fitPicture();
}

void CompositeModel::setPixmap(const QPixmap& pixmap)
{
    m_pixmapItem->setPixmap(pixmap);
    fitPicture();
}

void CompositeModel::fitPicture()
{
    // An empty picture has no width to scale by: hide the child rather than divide by zero.
    const double pictureWidth = m_pixmapItem->boundingRect().width();
    if (m_pixmapItem->pixmap().isNull() || !(pictureWidth > 0)) {
        m_pixmapItem->setVisible(false);
        return;
    }
    m_pixmapItem->setScale(m_width / pictureWidth);
    m_pixmapItem->setVisible(true);
}

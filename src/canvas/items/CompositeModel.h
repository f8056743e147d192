#pragma once
// The rendered picture of the composite relief under the design, stretched to the job's width
// with its height in proportion, anchored at the item's origin.

#include <QGraphicsItem>

class QGraphicsPixmapItem;
class QPixmap;

class CompositeModel : public QGraphicsItem
{
public:
    static constexpr double kZValue = 15;

    CompositeModel();

    // The job size in millimetres.
    void setDocumentSize(double width, double height);
    void setPixmap(const QPixmap& pixmap);

    double width() const { return m_width; }
    double height() const { return m_height; }
    QGraphicsPixmapItem* pixmapItem() const { return m_pixmapItem; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    void fitPicture();

    QGraphicsPixmapItem* m_pixmapItem;
    double m_height = 100;
    double m_width = 100;
};

#pragma once
// The closed shapes of one layer as a filled area, with the wood-grain texture or a plain grey
// fill when there is no texture.

#include <QGraphicsObject>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QPolygonF>

#include <memory>
#include <vector>

class ElementGeometry;

class LayerItem : public QGraphicsObject
{
    Q_OBJECT
public:
    static constexpr double kZValue = 276;
    static const char* const kTextureResource;

    LayerItem(QObject* owner, const QPolygonF& polygon, const QPixmap& texture);
    // Loads the wood-grain texture; a missing resource leaves the plain fill.
    explicit LayerItem(QObject* owner);

    // Rebuilds the outline from the geometries' polylines, in order.
    void setGeometries(const std::vector<std::shared_ptr<ElementGeometry const>>& geometries);

    const QPainterPath& path() const { return m_path; }
    const QPixmap& texture() const { return m_texture; }
    const QPolygonF& polygon() const { return m_polygon; }
    QObject* owner() const { return m_owner; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QPointer<QObject> m_owner;
    QPolygonF m_polygon;
    QPainterPath m_path;
    QPixmap m_texture;
};

/*
 * Turns element geometries into polylines, gathers these in one painter path and fills it with a
 * texture or plain grey. The path also supplies the bounds, so it is replaced only after the scene
 * has been told of a geometry change.
 */
#include "canvas/items/LayerItem.h"

#include "cad2d/ElementGeometry.h"

#include "geom/polyline/Polyline2d.h"

#include <QBrush>
#include <QPainter>

// The resources are in a library of their own; registering them is idempotent.
static void initCanvasResources()
{
    Q_INIT_RESOURCE(canvas);
}

const char* const LayerItem::kTextureResource = ":/qml/textures/woodgrain.jpg";

LayerItem::LayerItem(QObject* owner, const QPolygonF& polygon, const QPixmap& texture)
    : m_owner(owner), m_polygon(polygon), m_texture(texture)
{
    setZValue(kZValue);
    setFlag(ItemHasNoContents, false);
    setFlag(ItemIsSelectable, false);
}

LayerItem::LayerItem(QObject* owner) : LayerItem(owner, QPolygonF(), QPixmap())
{
    // Must run before the pixmap is loaded, or the resource path may not resolve.
    initCanvasResources();
    m_texture = QPixmap(QString::fromLatin1(kTextureResource));
}

void LayerItem::setGeometries(const std::vector<std::shared_ptr<ElementGeometry const>>& geometries)
{
    prepareGeometryChange();
    std::vector<CPolyline2d> polylines;
    for (const auto& geometry : geometries)
        if (geometry)
            geometry->addToCAMGeometry(polylines);
    // One path holds the outlines together; its default odd-even rule leaves a shape nested inside
    // another as a hole.
    m_path = QPainterPath();
    for (const CPolyline2d& line : polylines) {
        if (line.Size() == 0)
            break;
        m_path.moveTo(line[0].x, line[0].y);
        for (std::size_t i = 1; i < line.Size(); ++i)
            m_path.lineTo(line[i].x, line[i].y);
        // A closed outline repeats its first vertex at the end, as in A, B, C, A.
        if (line.Size() > 2 && line.GetBack() == line.GetFront())
            m_path.closeSubpath();
    }
    update();
}

QRectF LayerItem::boundingRect() const
{
    return m_path.boundingRect();
}

void LayerItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setPen(Qt::NoPen);
    if (m_texture.isNull()) {
        painter->fillPath(m_path, QBrush(Qt::gray));
        return;
    }
    QBrush brush(m_texture);
    // Shrinks the texture to a quarter, so four of its pixels cover one item unit.
    brush.setTransform(QTransform::fromScale(0.25, 0.25));
    painter->fillPath(m_path, brush);
}

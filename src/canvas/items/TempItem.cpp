/*
 * Builds preview items, puts them in a scene and ties their removal to a shared pointer. Each
 * create function finishes the item's shape before the scene receives it. Both item types keep a
 * hit stroke derived from their path and the pixel size, so a change to either must announce the
 * geometry change first and then rebuild the stroke. Pens are cosmetic and two pixels wide, and
 * the stroke matches that width in scene units.
 */
#include "canvas/items/TempItem.h"

#include "cad2d/ElementGeometry.h"

#include <QBrush>
#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPen>
#include <QPointer>
#include <QPolygonF>

namespace {

void setPreviewLook(QGraphicsObject* item, double z)
{
    item->setZValue(z);
    item->setFlag(QGraphicsItem::ItemIsMovable, false);
    item->setFlag(QGraphicsItem::ItemIsSelectable, false);
    item->setFlag(QGraphicsItem::ItemSendsGeometryChanges, false);
    item->setAcceptHoverEvents(true);
}

QPainterPath strokeOf(const QPainterPath& path, double pixelSize)
{
    QPainterPathStroker stroker;
    // Two screen pixels in scene units, the width the pens paint; at a pixel size of 0.25 the
    // stroke is 0.5 wide.
    stroker.setWidth(2 * pixelSize);
    return stroker.createStroke(path);
}

// Commands live for the whole process, so a preview they hold can outlive the scene it was put in
// (the document closes first at exit): the deleter then finds nothing to do.
template <class Item> std::shared_ptr<Item> handOut(QGraphicsScene* scene, Item* item)
{
    // The scene owns the item once it is added and deletes it when destroyed. The guards then turn
    // null, but the shared pointer does not, so holders must not use the item after its scene is
    // gone.
    QPointer<QGraphicsScene> guardedScene(scene);
    QPointer<Item> guardedItem(item);
    auto release = [guardedScene, guardedItem](Item*) {
        if (!guardedItem)
            return;
        if (guardedScene && guardedItem->scene() == guardedScene)
            guardedScene->removeItem(guardedItem);
        // Deferred deletion lets the last copy be dropped while one of the item's own event
        // handlers is still running.
        guardedItem->deleteLater();
    };
    // Should the control block fail to allocate, the shared pointer runs the deleter itself and
    // the failure goes on to the caller.
    std::shared_ptr<Item> out(item, release);
    if (scene)
        scene->addItem(item);
    return out;
}

} // namespace

TempItem::TempItem(const QColor& color) : m_color(color)
{
    setPreviewLook(this, kZValue);
    m_hitStroke = strokeOf(m_path, m_pixelSize);
}

std::shared_ptr<TempItem> TempItem::create(QGraphicsScene* scene, const ElementGeometryPtr& geometry,
                                           const QColor& color)
{
    auto* item = new TempItem(color);
    item->setGeometry(geometry);
    return handOut(scene, item);
}

std::shared_ptr<TempItem> TempItem::create(QGraphicsScene* scene, const std::vector<CPolyline2d>& polylines,
                                           const QColor& color)
{
    auto* item = new TempItem(color);
    item->setPolylines(polylines);
    return handOut(scene, item);
}

void TempItem::setGeometry(const ElementGeometryPtr& geometry)
{
    // A null geometry clears the preview instead of failing.
    setPath(geometry ? geometry->painterPath() : QPainterPath());
}

void TempItem::setPolylines(const std::vector<CPolyline2d>& polylines)
{
    QPainterPath path;
    for (const CPolyline2d& line : polylines) {
        // Fewer than two points make no segment to draw.
        if (line.Size() < 2)
            continue;
        QPolygonF polygon;
        polygon.reserve(static_cast<int>(line.Size()));
        for (const Point2d& p : line.GetPoints())
            polygon.append(QPointF(p.x, p.y));
        path.addPolygon(polygon);
    }
    setPath(path);
}

void TempItem::setPath(const QPainterPath& path)
{
    prepareGeometryChange();
    m_path = path;
    m_hitStroke = strokeOf(m_path, m_pixelSize);
    // Drops a transform applied to the previous path, so that the new one shows in its own
    // coordinates; the position is left alone.
    setTransform(QTransform());
    update();
}

void TempItem::setFilled(bool filled)
{
    // Also keeps an item that was never filled from switching the cache on.
    if (filled == m_filled)
        return;
    m_filled = filled;
    // Filled areas are costly to redraw; the cache stays once chosen.
    setCacheMode(DeviceCoordinateCache);
    update();
}

QRectF TempItem::boundingRect() const
{
    // Half of the two pixel pen lies outside the path, hence one pixel more on every side.
    return m_path.boundingRect().adjusted(-m_pixelSize, -m_pixelSize, m_pixelSize, m_pixelSize);
}

QPainterPath TempItem::shape() const
{
    // Hits count along the line only, so the inside of a filled preview does not respond.
    return m_hitStroke;
}

void TempItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setRenderHint(QPainter::Antialiasing, false);
    QPen pen(m_color, 2);
    pen.setCosmetic(true);
    painter->setPen(pen);
    painter->setBrush(m_filled ? QBrush(m_color, Qt::SolidPattern) : QBrush(Qt::NoBrush));
    painter->drawPath(m_path);
}

void TempItem::pixelSizeChanged(double pixelSize)
{
    // The bounds depend on the pixel size, so the scene must be told before it changes.
    prepareGeometryChange();
    m_pixelSize = pixelSize;
    m_hitStroke = strokeOf(m_path, m_pixelSize);
    update();
}

TempMarkerItem::TempMarkerItem(double size, const QColor& color) : m_size(size), m_color(color)
{
    setPreviewLook(this, kZValue);
    rebuild();
}

std::shared_ptr<TempMarkerItem> TempMarkerItem::create(QGraphicsScene* scene, double size,
                                                       const QColor& color)
{
    return handOut(scene, new TempMarkerItem(size, color));
}

// Makes the circle around the local origin, so the item's position is its centre. A radius of 5
// pixels at 0.2 units per pixel gives r = 1. The bounds come from the stroke made here, so once
// the marker is in a scene the geometry change must be announced before this runs.
void TempMarkerItem::rebuild()
{
    const double r = m_pixelSize * m_size;
    m_circle = QPainterPath();
    m_circle.addEllipse(QRectF(-r, -r, 2 * r, 2 * r));
    m_hitStroke = strokeOf(m_circle, m_pixelSize);
}

void TempMarkerItem::setColor(const QColor& color)
{
    // Colour does not affect the bounds, so a repaint is enough.
    m_color = color;
    update();
}

void TempMarkerItem::onColorChanged(QColor c)
{
    setColor(c);
}

void TempMarkerItem::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    update();
}

QRectF TempMarkerItem::boundingRect() const
{
    // The stroke reaches one pixel beyond the circle and so covers the pen's outer half.
    return m_hitStroke.boundingRect();
}

QPainterPath TempMarkerItem::shape() const
{
    return m_hitStroke;
}

void TempMarkerItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    QPen pen(m_color, 2);
    pen.setCosmetic(true);
    // Highlighting fills the circle inside the same outline, leaving the bounds and the hit area
    // unchanged.
    if (m_highlighted)
        painter->fillPath(m_circle, QBrush(m_color, Qt::SolidPattern));
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(m_circle);
}

void TempMarkerItem::pixelSizeChanged(double pixelSize)
{
    prepareGeometryChange();
    m_pixelSize = pixelSize;
    // Needs the new pixel size already stored, since the radius is computed from it.
    rebuild();
    update();
}

#include "canvas/items/ElementItem.h"

#include "canvas/DocScene.h"
#include "canvas/SceneDocument.h"
#include "elements/DocElementEx.h"

#include "cad2d/ElementGeometry.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QPen>

#include <algorithm>

namespace {
constexpr double kHitBandPx = 25.0;
constexpr double kBoundsGrowPx = 10.0;
constexpr double kHaloPx = 6.0;
constexpr int kHaloAlpha = 16;
constexpr double kEndSquarePx = 2.0;
constexpr double kTabMarkPx = 10.0;
const QColor kSelectedColor(255, 102, 0);
const QColor kOpenColor(255, 0, 255);
} // namespace

ElementItem::ElementItem(SceneDocument* document, std::shared_ptr<DocElementEx> element)
    : m_document(document), m_element(element), m_record(element.get()),
      m_elementId(element ? element->id() : QString()),
      // The element's record straight away: a default record would draw a fresh identifier for
      // every item only to be overwritten, which shows when a large design comes in.
      m_layer(element ? element->layerRecord() : Layer())
{
    m_pixelSize = NeedsPixelSize::pixelSize();
    if (element)
        m_geometry = element->geometry();
    setZValue(kZValue);
    setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
    setAcceptHoverEvents(false);
    setVisible(m_layer.visible);
    m_bounds = m_geometry ? m_geometry->boundingRect() : QRectF();
    onDocSelectionChanged();
    update();
}

ElementItem::~ElementItem()
{
    if (m_index)
        m_index->forgetItem(this);
}

double ElementItem::distanceTo(double x, double y) const
{
    return m_geometry ? m_geometry->distanceTo(x, y) : std::numeric_limits<double>::infinity();
}

void ElementItem::rebuildShape()
{
    // Only called after prepareGeometryChange: the bounds follow now, the hit band (a stroke of the
    // outline, costly) only when the scene asks for the shape, so nudges and zooms of many items
    // stay cheap.
    m_shapePath = QPainterPath();
    m_shapeStale = true;
    // The geometry's own bounds: shapes that keep them answer without a pass over the outline.
    m_bounds = m_geometry ? m_geometry->boundingRect() : QRectF();
}

void ElementItem::buildHitBand() const
{
    m_shapeStale = false;
    m_shapePath = QPainterPath();
    if (!m_geometry || !m_hasPixelSize)
        return;
    const double px = m_pixelSize;
    QPainterPathStroker stroker;
    stroker.setWidth(kHitBandPx * px);
    m_shapePath = stroker.createStroke(m_geometry->painterPathRef());
    QPolygonF centres;
    m_geometry->appendCenterPoints(centres);
    for (const QPointF& c : std::as_const(centres))
        m_shapePath.addEllipse(c, kHitBandPx * px, kHitBandPx * px);
}

void ElementItem::applyTransform()
{
    prepareGeometryChange();
    if (m_geometry)
        m_geometry = m_geometry->transformed(transform());
    setTransform(QTransform());
    rebuildShape();
    m_modified = true;
}

void ElementItem::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    emit hoverChanged(hovered);
    update();
}

void ElementItem::pixelSizeChanged(double pixelSize)
{
    // The bounds grow with the pixel size, so the scene's index must hear of the change while the
    // item still reports its old bounds: the mixin's own value is already the new one here, and an
    // item indexed under bounds it no longer reports stays behind in the index once removed.
    prepareGeometryChange();
    m_pixelSize = pixelSize;
    m_hasPixelSize = true;
    rebuildShape();
    update();
}

QRectF ElementItem::boundingRect() const
{
    const double grow = kBoundsGrowPx * m_pixelSize;
    return m_bounds.adjusted(-grow, -grow, grow, grow);
}

QPainterPath ElementItem::shape() const
{
    if (m_shapeStale)
        buildHitBand();
    return m_shapePath;
}

void ElementItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (!m_geometry)
        return;
    const double px = m_pixelSize;
    const QPainterPath& outline = m_geometry->painterPathRef();
    painter->setBrush(Qt::NoBrush);
    if (m_hovered) {
        QPen halo(QColor(0, 0, 0, kHaloAlpha));
        halo.setWidthF(std::max(kHaloPx * px, 0.0001));
        painter->setPen(halo);
        painter->drawPath(outline);
    }

    QPen pen(QColor(0, 0, 0));
    pen.setCosmetic(true);
    if (!elementIsClosed(m_geometry))
        pen.setColor(kOpenColor);
    if (!m_layer.hasNoColor())
        pen.setColor(QColor(m_layer.red, m_layer.green, m_layer.blue));
    if (isSelected()) {
        pen.setColor(kSelectedColor);
        pen.setWidth(2);
        if (m_lastSelected)
            pen.setStyle(Qt::DashLine);
    }
    painter->setPen(pen);
    painter->drawPath(outline);

    const QPolygonF ends = m_geometry->openEndpoints();
    if (!ends.isEmpty()) {
        const double half = kEndSquarePx * px / 2;
        painter->setPen(Qt::NoPen);
        painter->setBrush(QBrush(pen.color()));
        for (const QPointF& e : ends)
            painter->drawRect(QRectF(e.x() - half, e.y() - half, 2 * half, 2 * half));
    }

    const std::vector<Tab>& tabs = m_geometry->tabs();
    if (!tabs.empty()) {
        QPen tabPen(QColor(0, 0, 0));
        tabPen.setCosmetic(true);
        tabPen.setWidth(1);
        painter->setPen(tabPen);
        painter->setBrush(Qt::NoBrush);
        const double half = kTabMarkPx * px / 2;
        for (const Tab& t : tabs) {
            const QRectF box(t.pos.x - half, t.pos.y - half, 2 * half, 2 * half);
            painter->drawRect(box);
            painter->drawLine(box.topLeft(), box.bottomRight());
            painter->drawLine(box.bottomLeft(), box.topRight());
        }
    }
}

void ElementItem::hoverEnterEvent(QGraphicsSceneHoverEvent*)
{
    setHovered(true);
}

void ElementItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*)
{
    setHovered(false);
}

void ElementItem::replaceGeometry(ElementGeometryPtr g)
{
    // Also schedules the repaint of the old and the new bounds: no update() after it.
    prepareGeometryChange();
    m_geometry = std::move(g);
    rebuildShape();
    // An item that was never transformed keeps no transform record: setting one would make it.
    if (!transform().isIdentity())
        setTransform(QTransform());
    m_modified = false;
}

void ElementItem::onGeometryChanged(ElementGeometryPtr g, QString)
{
    if (g == m_geometry) {
        // A committed edit hands the element this very geometry: the edit is no longer pending.
        const std::shared_ptr<DocElementEx> e = m_element.lock();
        if (e && e->geometry() == g)
            m_modified = false;
        return;
    }
    replaceGeometry(std::move(g));
}

void ElementItem::setGeometry(ElementGeometryPtr g)
{
    if (g == m_geometry)
        return;
    replaceGeometry(g);
    emit geometryChanged(g);
}

void ElementItem::resetGeometry()
{
    prepareGeometryChange();
    const std::shared_ptr<DocElementEx> e = m_element.lock();
    m_geometry = e ? e->geometry() : ElementGeometryPtr();
    rebuildShape();
    m_modified = false;
}

void ElementItem::onLayerChanged(DocElementEx*, Layer layer, Layer)
{
    // Repaints the item in its new colour too: no update() after it.
    prepareGeometryChange();
    m_layer = layer;
    setVisible(layer.visible);
}

void ElementItem::onDocSelectionChanged()
{
    const bool selected = m_document && m_document->isElementSelected(m_record, m_elementId);
    bool changed = false;
    if (selected != isSelected()) {
        prepareGeometryChange();
        m_followingDocument = true;
        setSelected(selected);
        m_followingDocument = false;
        changed = isSelected() == selected;
    }
    const bool highlighted = m_document && m_document->isElementHighlighted(m_record, m_elementId);
    if (highlighted != m_lastSelected || changed) {
        m_lastSelected = highlighted;
        update();
    }
}

QVariant ElementItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change == ItemPositionChange && m_geometry) {
        const QPointF delta = value.toPointF() - pos();
        replaceGeometry(m_geometry->translated(delta.x(), delta.y()));
        m_modified = true;
        return pos();
    }
    if (change == ItemRotationChange && scene() && m_geometry) {
        const QPointF o = transformOriginPoint();
        replaceGeometry(m_geometry->rotated(value.toDouble() - rotation(), o.x(), o.y()));
        m_modified = true;
        return 0.0;
    }
    if (change == ItemSelectedHasChanged) {
        if (!m_followingDocument) {
            const std::shared_ptr<DocElementEx> e = m_element.lock();
            if (e && m_document && m_document->isElementSelected(m_record, m_elementId) != value.toBool())
                m_document->setElementSelected(e, value.toBool());
        }
        update();
    }
    return QGraphicsItem::itemChange(change, value);
}

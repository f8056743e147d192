/*
 * Draws a relief component's bounds as a rectangle and turns an item transform into a change of
 * the component's own placement. The rectangle is read from the component in document coordinates,
 * the item sits at its centre, and painting and hit testing work around that centre. Committing
 * writes the component, resets the item, reads the bounds again and then has the composite model
 * rebuilt.
 */
#include "document/ComponentElement.h"

#include "canvas/DocScene.h"
#include "document/CADDoc.h"
#include "relief/Component.h"
#include "relief/qvArtDoc.h"
#include "relief/shapes/ModelShape.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPen>

ComponentElement::ComponentElement(CADDoc* document, std::shared_ptr<art::Component> component)
    : DocElement(document), m_component(std::move(component))
{
    setFlag(ItemIsMovable, true);
    setFlag(ItemIsSelectable, false);
    // Without this flag Qt does not report position and rotation changes to itemChange, and their
    // signals would stop.
    setFlag(ItemSendsGeometryChanges, true);
    setAcceptHoverEvents(true);
    // Done before addItem, so itemChange finds no scene and this first placement emits no signals.
    updateGeometry();
    if (document && document->scene())
        document->scene()->addItem(this);
    show();
}

// Bounds from (10, 0) to (30, 8) give a 20 by 8 rectangle, the position (20, 4) and a boundingRect
// starting at (-10, -4). Without a component the old rectangle stays.
void ComponentElement::updateGeometry()
{
    if (!m_component)
        return;
    prepareGeometryChange();
    const vx::Bounds2d b = m_component->reliefBounds();
    m_reliefRect = QRectF(b.min.x, b.min.y, b.max.x - b.min.x, b.max.y - b.min.y);
    setPos(m_reliefRect.x() + m_reliefRect.width() * 0.5, m_reliefRect.y() + m_reliefRect.height() * 0.5);
}

DocElement* ComponentElement::clone() const
{
    return new ComponentElement(m_document, m_component);
}

void ComponentElement::setHovered(bool hovered)
{
    prepareGeometryChange();
    m_hovered = hovered;
}

QRectF ComponentElement::boundingRect() const
{
    const double w = m_reliefRect.width();
    const double h = m_reliefRect.height();
    return QRectF(-w / 2, -h / 2, w, h);
}

QPainterPath ComponentElement::shape() const
{
    QPainterPath outline;
    outline.addRect(boundingRect());
    QPainterPathStroker stroker;
    // Only a band along the edges takes the mouse, so items under the middle stay reachable unless
    // the rectangle is narrower than the band.
    stroker.setWidth(m_hitWidth);
    return stroker.createStroke(outline);
}

void ComponentElement::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setBrush(Qt::NoBrush);
    if (m_hovered) {
        QPen halo(QColor(0, 0, 0, 16), 15);
        halo.setCosmetic(true);
        painter->setPen(halo);
        painter->drawRect(boundingRect());
    }
    QPen pen(isSelected() ? selectionColor() : QColor(Qt::red), 1);
    pen.setCosmetic(true);
    painter->setPen(pen);
    painter->drawRect(boundingRect());
}

void ComponentElement::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    setHovered(true);
    DocElement::hoverEnterEvent(event);
}

void ComponentElement::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    setHovered(false);
    DocElement::hoverLeaveEvent(event);
}

// Unlike the base, a component outline leaves the toolpath timer alone.
QVariant ComponentElement::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (scene()) {
        switch (change) {
        case ItemPositionHasChanged:
            emit positionChanged();
            emit changed();
            break;
        case ItemSelectedHasChanged:
            prepareGeometryChange();
            update();
            if (!value.toBool())
                emit unselected();
            break;
        case ItemRotationHasChanged:
            emit rotationChanged();
            emit changed();
            break;
        default:
            break;
        }
    }
    return QGraphicsObject::itemChange(change, value);
}

// The left factor applies first: with a component scale of 2 and an item shift of 5, x = 1 becomes
// 7, where the other order would give 12.
void ComponentElement::commitTransform()
{
    prepareGeometryChange();
    // The placement first, then what the drag added.
    if (m_component)
        m_component->setTransform(fromQTransform(toQTransform(m_component->transform()) * transform()));
    // The component now holds this transform; left on the item it would count twice.
    setPos(0, 0);
    setTransform(QTransform());
    setRotation(0);
    updateGeometry();
    if (m_document && m_document->artDoc())
        m_document->artDoc()->rebuildCompositeModel();
    emit changed();
}

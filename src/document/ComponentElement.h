/*
 * Keeps a shared hold on the component and a cached copy of its relief rectangle, from which the
 * size, the hit area and documentRect all come. Code that changes the component elsewhere must
 * call updateGeometry, or the outline stays at the old place.
 */
#pragma once
// The outline of one relief component on the design canvas: a rectangle around the component's
// relief that can be dragged; committing the drag moves the component itself.

#include "document/DocElement.h"

#include <memory>

namespace art {
class Component;
}

class ComponentElement : public DocElement
{
    Q_OBJECT
    Q_PROPERTY(double x READ x WRITE setX NOTIFY positionChanged)
    Q_PROPERTY(double y READ y WRITE setY NOTIFY positionChanged)
    Q_PROPERTY(double rotation READ rotation WRITE setRotation NOTIFY rotationChanged)
public:
    ComponentElement(CADDoc* document, std::shared_ptr<art::Component> component);

    void updateGeometry();

    DocElement* clone() const override;
    // Nothing of the outline itself is written.
    QJsonObject toJson() const override { return {}; }
    // Empties the item's own transform, so a second call with no change in between leaves the
    // component where it is.
    void commitTransform() override;
    QRectF documentRect() const override { return m_reliefRect; }
    bool isHovered() const override { return m_hovered; }
    void setHovered(bool hovered) override;
    QString typeName() const override { return "component"; }

    std::shared_ptr<art::Component> component() const { return m_component; }
    QRectF reliefRect() const { return m_reliefRect; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

signals:
    void positionChanged();
    void rotationChanged();
    void changed();

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    std::shared_ptr<art::Component> m_component;
    // In document coordinates, while boundingRect has the same size centred on the item's origin.
    QRectF m_reliefRect;
    bool m_hovered = false;
};

#pragma once
// The canvas item of one element: its outline in the layer's colour, hover, selection and the
// last-selected looks, a hit band of constant screen width, and a working geometry that canvas
// drags replace while the element itself stays as it is until the view commits the edit.

#include "canvas/NeedsPixelSize.h"
#include "elements/Layer.h"

#include "cad2d/GeometryReaders.h"

#include <QGraphicsObject>
#include <QPainterPath>
#include <QPointer>

#include <memory>

class DocElementEx;
class DocScene;
class SceneDocument;

class ElementItem : public QGraphicsObject, public NeedsPixelSize
{
    Q_OBJECT
public:
    static constexpr double kZValue = 285;

    ElementItem(SceneDocument* document, std::shared_ptr<DocElementEx> element);
    ~ElementItem() override;

    const QString& elementId() const { return m_elementId; }
    SceneDocument* document() const { return m_document; }
    std::shared_ptr<DocElementEx> element() const { return m_element.lock(); }
    ElementGeometryPtr workingGeometry() const { return m_geometry; }
    const Layer& layer() const { return m_layer; }

    // Distance from the point to the working outline.
    virtual double distanceTo(double x, double y) const;
    // Bakes the item transform into the working geometry and marks the item modified.
    virtual void applyTransform();
    virtual bool isHovered() const { return m_hovered; }
    virtual void setHovered(bool hovered);

    void setGeometry(ElementGeometryPtr geometry);
    void resetGeometry();
    bool isModified() const { return m_modified; }
    void setModified(bool modified) { m_modified = modified; }

    bool isShownSelected() const { return isSelected(); }
    bool isShownHighlighted() const { return m_lastSelected; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    QPainterPath shape() const override;

signals:
    void unselected();
    void geometryChanged(ElementGeometryPtr g);
    void hoverChanged(bool hovered);

public slots:
    void onGeometryChanged(ElementGeometryPtr g, QString uuid);
    void onLayerChanged(DocElementEx* element, Layer layer, Layer oldLayer);
    void onDocSelectionChanged();

protected:
    void pixelSizeChanged(double pixelSize) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    friend class DocScene;

    void rebuildShape();
    void buildHitBand() const;
    void replaceGeometry(ElementGeometryPtr g);

    // What a geometry change writes comes first, in one or two cache lines beside the bases: a
    // nudge of thousands reaches every item once, and each further line is a miss per item.
    ElementGeometryPtr m_geometry;
    mutable QPainterPath m_shapePath;
    QRectF m_bounds;
    // The pixel size the bounds were last reported with; see pixelSizeChanged.
    double m_pixelSize = 0.0;
    mutable bool m_shapeStale = true;
    bool m_modified = false;
    bool m_hasPixelSize = false;
    bool m_hovered = false;
    bool m_lastSelected = false;
    // Set while the item takes the document's selection, which then needs no telling back.
    bool m_followingDocument = false;
    QPointer<SceneDocument> m_document;
    // The scene whose index lists the item, told when the item is deleted.
    DocScene* m_index = nullptr;
    std::weak_ptr<DocElementEx> m_element;
    // The element's address, for the document's lookups by record.
    const DocElementEx* m_record;
    const QString m_elementId;
    Layer m_layer;
};

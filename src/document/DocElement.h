#pragma once
// Base of the canvas items that stand for a piece of document content (not the design's vectors,
// which the canvas draws with items of its own). It keeps the layer record, the group list and a
// hit width that follows the view's pixel size.

#include "canvas/NeedsPixelSize.h"
#include "elements/Layer.h"

#include <QColor>
#include <QGraphicsObject>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QUuid>

class CADDoc;

class DocElement : public QGraphicsObject, public NeedsPixelSize
{
    Q_OBJECT
public:
    explicit DocElement(CADDoc* document);
    ~DocElement() override;

    virtual DocElement* clone() const = 0;
    virtual QJsonObject toJson() const = 0;
    // Folds the item's own transform into the content it stands for.
    virtual void commitTransform() = 0;
    virtual QRectF documentRect() const = 0;
    virtual bool isLocked() const;
    virtual Layer layer() const;
    virtual void setLayer(const Layer& layer);
    virtual bool isHovered() const = 0;
    virtual void setHovered(bool hovered) = 0;
    virtual bool isSnapping() const;
    virtual void addToGroup(const QString& groupId);
    virtual QString outerGroupId() const;
    virtual void removeFromGroup();
    virtual bool isGrouped() const;
    virtual bool sharesGroupWith(DocElement* other) const;
    virtual QString typeName() const = 0;

    CADDoc* document() const { return m_document; }
    double hitWidth() const { return m_hitWidth; }
    double itemPixelSize() const { return m_pixelSize; }
    QUuid uuid() const { return m_uuid; }
    QStringList groups() const { return m_groups; }

    void writeGroups(QJsonObject& json) const;
    bool readGroups(const QJsonObject& json);

    static QColor selectionColor();
    static void setSelectionColor(const QColor& color);

signals:
    void unselected();

public slots:
    void setSnapping(bool s) { m_snapping = s; }

protected:
    // Called with the new hit width after every pixel-size change; the base's own hook of the
    // same signature takes the pixel size, hence the different name.
    virtual void hitWidthChanged(double /*hitWidth*/) {}
    void pixelSizeChanged(double pixelSize) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

    CADDoc* m_document;
    double m_hitWidth = 0.1;
    double m_pixelSize = 0.01;
    Layer m_layer;
    QUuid m_uuid;
    QStringList m_groups;
    bool m_snapping = true;
};

#pragma once
// Small square or round handles on the design canvas. DragNode2 keeps a fixed size in screen
// pixels whatever the zoom (the transform frame uses nine of them); DragNode is drawn in scene
// units, follows the pixel size and tells an owner when it is moved or selected.

#include "canvas/NeedsPixelSize.h"

#include <QColor>
#include <QGraphicsItem>

class DragNode2 : public QGraphicsItem
{
public:
    // size: half the side in screen pixels.
    DragNode2(int index, double x, double y, double size);

    virtual bool isHovered() const { return m_hovered; }
    virtual void setHovered(bool hovered);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // 0 square, 1 circle, 2 circle with an inner circle, 3 inverted circle, 4 inverted square,
    // 5 filled inner circle only.
    void setShapeKind(int kind);
    int shapeKind() const { return m_shapeKind; }
    void setSize(double size);
    double size() const { return m_size; }
    // 4 fills in blue, 5 fills in the colour, anything else leaves the handle unfilled.
    void setState(int state);
    int state() const { return m_state; }
    void setColor(const QColor& color) { m_color = color; }
    const QColor& color() const { return m_color; }
    int index() const { return m_index; }

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;

private:
    QColor m_color = Qt::black;
    double m_size;
    int m_shapeKind = 0;
    bool m_hovered = false;
    int m_state = 0;
    int m_index;
};

class DragNode;

// Told about the moves and selection changes of its nodes.
class DragNodeOwner
{
public:
    virtual ~DragNodeOwner();
    virtual void nodeMoved(DragNode* node) = 0;
    virtual void nodeSelectionChanged(DragNode* node) = 0;
};

class DragNode : public QGraphicsItem, public NeedsPixelSize
{
public:
    DragNode(void* user, DragNodeOwner* owner, int index, double x, double y, double pixelSize);

    virtual bool isHovered() const { return m_hovered; }
    virtual void setHovered(bool hovered);
    virtual bool marked() const { return m_flag; }
    virtual void setMarked(bool marked) { m_flag = marked; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // The radius in scene units; at or below 0 the node is 4 pixels wide on each side.
    void setFixedRadius(double radius);
    double radius() const;
    void setShapeKind(int kind);
    int shapeKind() const { return m_shapeKind; }
    void setState(int state);
    int state() const { return m_state; }
    void setColor(const QColor& color) { m_color = color; }
    const QColor& color() const { return m_color; }
    int index() const { return m_index; }
    void* user() const { return m_user; }
    double nodePixelSize() const { return m_pixelSize; }

protected:
    void pixelSizeChanged(double pixelSize) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    DragNodeOwner* m_owner;
    void* m_user;
    QColor m_color = Qt::black;
    double m_pixelSize;
    double m_fixedRadius = -1.0;
    int m_shapeKind = 0;
    bool m_hovered = false;
    int m_state = 0;
    int m_index;
    bool m_flag = true;
};

#pragma once
// A dashed frame with nine handles with which the user moves, scales or rotates one object: the
// centre (0), the right middle (1), then counter-clockwise the corners and edge middles up to the
// bottom right corner (8). The frame changes only its own transform and reports it; the owner
// applies the result. TransformRectModel places one relief component with it and is the view's
// event handler while it is shown.

#include "canvas/CADEventHandler.h"
#include "canvas/NeedsPixelSize.h"

#include <QGraphicsItem>
#include <QObject>
#include <QTransform>

#include <memory>
#include <vector>

class DragNode2;
class qvArtDoc;

namespace art {
class Component;
}

class TransformRect2 : public QObject, public QGraphicsItem, public NeedsPixelSize
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)
public:
    enum Mode : int
    {
        Move = 0,
        Scale = 1,
        Rotate = 2
    };

    static constexpr double kZValue = 315;
    static constexpr int kHandleCount = 9;
    // Half the side of a handle, in screen pixels.
    static constexpr double kHandleSize = 5.0;
    // How near a press must come to a handle, in scene units (millimetres).
    static constexpr float kGrabRadius = 7.5f;
    // Axis factors never fall below this, so the frame keeps an inverse.
    static constexpr double kMinAxisFactor = 0.000001;

    // The model document is kept for owners; the frame itself never touches it.
    explicit TransformRect2(qvArtDoc* doc);
    ~TransformRect2() override;

    void setTransform(const QTransform& t, const QRectF& rect);
    void setMode(int mode);
    // p: the press in scene coordinates, replaced by the grabbed handle's position.
    bool beginDrag(QPointF& p);
    bool drag(const QPointF& p);
    bool endDrag();

    QRectF boundingRect() const override { return m_rect; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    qvArtDoc* document() const { return m_doc; }
    DragNode2* handle(int index) const { return m_handles.at(index); }
    const QRectF& rect() const { return m_rect; }
    int mode() const { return m_mode; }
    int activeHandle() const { return m_activeHandle; }
    QPointF centrePoint() const { return m_centrePoint; }
    bool isDragging() const { return m_dragging; }
    const QTransform& startTransform() const { return m_startTransform; }

signals:
    void beginTransform();
    void updateTransform(QTransform t);
    void endTransform(QTransform t);
    // Declared for owners; nothing emits it.
    void centerPointMoved(QPointF p);

protected:
    void pixelSizeChanged(double) override {}

private:
    void updateHandles();
    void translateTo(const QPointF& c);
    void scaleAbout(const QPointF& anchor, const QPointF& c, int axis);
    void dragScale(const QPointF& c);
    void dragRotate(const QPointF& c);
    void rotateTo(const QPointF& c);
    void applyTransform(const QTransform& t);
    QPointF handlePoint(int index) const;

    qvArtDoc* m_doc;
    std::vector<DragNode2*> m_handles;
    QRectF m_rect;
    int m_mode = Move;
    int m_activeHandle = -1;
    QPointF m_centrePoint;
    QPointF m_dragStart;
    QPointF m_pivotAtPress;
    QTransform m_startTransform;
    bool m_dragging = false;
};

class TransformRectModel : public TransformRect2, public CADEventHandler
{
    Q_OBJECT
public:
    // Frames the component's own extent under its placement; a drag that changes the placement
    // becomes one undo entry of the model document's owner.
    TransformRectModel(qvArtDoc* doc, std::shared_ptr<art::Component> component);
    ~TransformRectModel() override;

    bool handleMouseEvent(CADMouseEvent ev) override;

    const std::shared_ptr<art::Component>& component() const { return m_component; }

signals:
    void clickedAway();

private:
    void placementChanged(const QTransform& t);

    qvArtDoc* m_model;
    std::shared_ptr<art::Component> m_component;
};

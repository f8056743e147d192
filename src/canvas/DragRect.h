#pragma once
// Places a rectangle with a model transform on the design view through red previews: an outline,
// eight handles on its corners and edges and a rotation handle above the top edge. A drag that a
// command hands over moves the rectangle, scales it uniformly about the opposite handle or turns
// it about its centre; the owner reads the result from dragTransform when endDrag arrives.

#include "canvas/DragTarget.h"

#include "cad2d/SnapPoint.h"

#include <QObject>
#include <QPolygonF>
#include <QTransform>
#include <QVector>

#include <memory>
#include <vector>

class CADView;
class TempItem;
class TempMarkerItem;

class DragRect : public QObject
{
    Q_OBJECT
public:
    enum drag_type : int
    {
        Move = 0,
        Rotate = 1,
        Scale = 2
    };

    // Handles 0 to 7 lie on the rectangle (top left, top middle, top right, middle left, middle
    // right, bottom left, bottom middle, bottom right; y up); 7 − i is opposite i.
    static constexpr int kHandleCount = 9;
    static constexpr int kRotationHandle = 8;
    static constexpr int kInterior = 9;
    static constexpr double kHandleRadius = 5.0;
    static constexpr double kRotationPixels = 40.0;
    static constexpr double kReferencePixels = 25.0;

    DragRect(QObject* parent, CADView* view);
    ~DragRect() override;

    bool setTransform(const QTransform& model, const QRectF& rect);
    void updateHandles();
    void hoverAt(double x, double y);
    QVector<SnapPoint> snapPoints() const;
    std::shared_ptr<DragTarget> handleBeginDrag(CADMouseEvent e);
    QTransform getScaleTransform(double x, double y) const;
    QTransform getRotateTransform(double x, double y) const;
    void reset();
    virtual void pixelSizeChanged(double px);

    int mode() const { return m_mode; }
    const QTransform& modelTransform() const { return m_modelTransform; }
    const QTransform& dragTransform() const { return m_dragTransform; }
    const QRectF& rect() const { return m_rect; }
    const std::vector<std::shared_ptr<TempMarkerItem>>& handles() const { return m_handles; }
    const QVector<QPointF>& referencePoints() const { return m_referencePoints; }
    const std::shared_ptr<TempItem>& outlinePreview() const { return m_outlinePreview; }
    const std::shared_ptr<TempItem>& rotationLine() const { return m_rotationLine; }
    const QPolygonF& outline() const { return m_outline; }
    int handleIndex() const { return m_handleIndex; }
    int dragMode() const { return m_dragMode; }
    double rotation() const { return m_rotation; }
    double pixelSize() const { return m_pixelSize; }
    bool isActive() const { return m_active; }
    bool isDragging() const { return m_dragging; }
    QPointF startPoint() const { return m_startPoint; }
    QPointF lastPoint() const { return m_lastPoint; }

signals:
    void beginDrag();
    void endDrag();
    void transformChanged(QTransform transform);

public slots:
    void setMode(DragRect::drag_type t) { m_mode = t; }
    void setMove() { m_mode = Move; }
    void setRotate() { m_mode = Rotate; }
    void setScale() { m_mode = Scale; }

private:
    void onDrag(CADMouseEvent event);
    void onDragEnd();
    int handleAt(const QPointF& p) const;

    CADView* m_view;
    int m_mode = Move;
    QTransform m_modelTransform;
    QRectF m_rect;
    QTransform m_dragTransform;
    std::shared_ptr<TempItem> m_outlinePreview;
    std::shared_ptr<TempItem> m_rotationLine;
    std::vector<std::shared_ptr<TempMarkerItem>> m_handles;
    QVector<QPointF> m_referencePoints;
    int m_handleIndex = -1;
    double m_pixelSize;
    double m_rotation = 0.0;
    bool m_active = false;
    bool m_dragging = false;
    QPointF m_lastPoint;
    QPointF m_startPoint;
    QPolygonF m_outline;
    int m_dragMode = Move;
};

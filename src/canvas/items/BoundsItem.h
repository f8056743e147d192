#pragma once
// The frame round the selection while it is moved, rotated or scaled: a dashed rectangle with
// eight square handles and a centre marker, drawn in screen pixels. It tells which axes a grab
// scales, which handle stays put opposite the grabbed one, and offers its points for snapping.

#include "canvas/NeedsPixelSize.h"

#include "cad2d/SnapPoint.h"

#include <QGraphicsItem>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QVector>

class CADView;

class BoundsItem : public QGraphicsItem, public NeedsPixelSize
{
public:
    static constexpr double kZValue = 315;
    // Handle side and centre marker radius, in screen pixels.
    static constexpr double kHandlePixels = 10;

    explicit BoundsItem(CADView* view);

    // The framed rectangle (y up) and the centre marker; the commands set them as they go. The
    // setters announce the change of bounds, so the scene never keeps a stale picture.
    QRectF rect() const { return m_rect; }
    void setRect(const QRectF& rect);
    QPointF centre() const { return m_centre; }
    void setCentre(const QPointF& centre);
    // No centre marker drawn and none offered for snapping (the scale command).
    bool hideCentre() const { return m_hideCentre; }
    void setHideCentre(bool hide);

    double pixelSize() const { return m_pixelSize; }

    // (1, 0) near the left or right middle handle, (0, 1) near the top or bottom middle one,
    // otherwise (1, 1).
    QPointF scaleAxesAt(double x, double y) const;
    // The first handle within the hit tolerance, middles before corners: its opposite handle goes
    // to anchor. False, anchor untouched, when no handle is near.
    bool pickHandle(double x, double y, QPointF& anchor) const;
    // The centre (unless hidden), then the corners, then the edge middles.
    QVector<SnapPoint> snapPoints() const;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void pixelSizeChanged(double pixelSize) override;

private:
    double hitTolerance() const;

    QPointer<CADView> m_view;
    QRectF m_rect;
    QPointF m_centre;
    double m_pixelSize;
    bool m_hideCentre = false;
};

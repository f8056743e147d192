/*
 * Draws the frame, its handles and the centre marker, and answers grabs and snaps against the same
 * points. Handle positions are derived from the rectangle on demand, so painting, picking and
 * snapping agree after every change. Sizes are screen pixels times the pixel size, which makes the
 * bounds depend on the zoom as well as on the rectangle and the centre.
 */
#include "canvas/items/BoundsItem.h"

#include "canvas/CADView.h"

#include <QPainter>
#include <QPen>

#include <cmath>

namespace {

enum Handle
{
    TopLeft,
    TopMiddle,
    TopRight,
    MiddleLeft,
    MiddleRight,
    BottomLeft,
    BottomMiddle,
    BottomRight
};

// y points up, so the top edge is y + h.
QPointF handlePoint(const QRectF& r, Handle h)
{
    // A rectangle at (0, 0) of 10 by 4 has TopRight at (10, 4) and MiddleLeft at (0, 2).
    const double x = r.x(), y = r.y(), x2 = r.x() + r.width(), y2 = r.y() + r.height();
    const double cx = x + r.width() / 2, cy = y + r.height() / 2;
    switch (h) {
    case TopLeft:
        return {x, y2};
    case TopMiddle:
        return {cx, y2};
    case TopRight:
        return {x2, y2};
    case MiddleLeft:
        return {x, cy};
    case MiddleRight:
        return {x2, cy};
    case BottomLeft:
        return {x, y};
    case BottomMiddle:
        return {cx, y};
    case BottomRight:
        return {x2, y};
    }
    return {x, y};
}

Handle opposite(Handle h)
{
    switch (h) {
    case TopLeft:
        return BottomRight;
    case TopMiddle:
        return BottomMiddle;
    case TopRight:
        return BottomLeft;
    case MiddleLeft:
        return MiddleRight;
    case MiddleRight:
        return MiddleLeft;
    case BottomLeft:
        return TopRight;
    case BottomMiddle:
        return TopMiddle;
    case BottomRight:
        return TopLeft;
    }
    return h;
}

bool near(const QPointF& p, double x, double y, double tolerance)
{
    // The comparison is strict: a point exactly at the tolerance misses, and a zero tolerance
    // never hits.
    return std::hypot(p.x() - x, p.y() - y) < tolerance;
}

} // namespace

BoundsItem::BoundsItem(CADView* view) : m_view(view), m_pixelSize(view ? view->pixelSize() : 1.0)
{
    setPixelSize(m_pixelSize);
    setZValue(kZValue);
}

void BoundsItem::setRect(const QRectF& rect)
{
    // Must come before the assignment: the scene still needs the old bounds to clear and reindex
    // the item.
    prepareGeometryChange();
    m_rect = rect;
}

void BoundsItem::setCentre(const QPointF& centre)
{
    prepareGeometryChange();
    m_centre = centre;
}

void BoundsItem::setHideCentre(bool hide)
{
    m_hideCentre = hide;
    update();
}

double BoundsItem::hitTolerance() const
{
    // The guarded pointer turns null once the view is gone; the last known pixel size then stands
    // in. Either way the result is compared with scene distances.
    return m_view ? m_view->hitTolerance() : CADView::kSnapPixels * m_pixelSize;
}

QPointF BoundsItem::scaleAxesAt(double x, double y) const
{
    const double t = hitTolerance();
    // On a frame so small that side and top handles are both in reach, the horizontal axis wins.
    if (near(handlePoint(m_rect, MiddleLeft), x, y, t) || near(handlePoint(m_rect, MiddleRight), x, y, t))
        return {1, 0};
    if (near(handlePoint(m_rect, BottomMiddle), x, y, t) || near(handlePoint(m_rect, TopMiddle), x, y, t))
        return {0, 1};
    return {1, 1};
}

bool BoundsItem::pickHandle(double x, double y, QPointF& anchor) const
{
    const double t = hitTolerance();
    // The middles first: on a thin frame they lie within reach of the corners too.
    for (Handle h :
         {MiddleLeft, MiddleRight, BottomMiddle, TopMiddle, BottomRight, TopLeft, BottomLeft, TopRight}) {
        if (near(handlePoint(m_rect, h), x, y, t)) {
            // Grabbing TopRight of a rectangle at (0, 0) of 10 by 4 puts the anchor at (0, 0), the
            // point that stays put.
            anchor = handlePoint(m_rect, opposite(h));
            return true;
        }
    }
    return false;
}

QVector<SnapPoint> BoundsItem::snapPoints() const
{
    QVector<SnapPoint> out;
    auto add = [&out](const QPointF& p, SnapPoint::Kind kind) { out.append(SnapPoint{p.x(), p.y(), kind}); };
    if (!m_hideCentre)
        add(m_centre, SnapPoint::Center);
    for (Handle h : {TopLeft, TopRight, BottomLeft, BottomRight})
        add(handlePoint(m_rect, h), SnapPoint::Corner);
    for (Handle h : {TopMiddle, BottomMiddle, MiddleLeft, MiddleRight})
        add(handlePoint(m_rect, h), SnapPoint::EdgeAlt);
    return out;
}

QRectF BoundsItem::boundingRect() const
{
    // The margin is a full handle side although handles reach out only half of one; the centre
    // marker needs it all as its radius. The rectangle is normalized first, since growing a
    // negative width would shrink it. The centre is united separately because it may lie outside
    // the frame.
    const double m = kHandlePixels * m_pixelSize;
    const QRectF frame = m_rect.normalized().adjusted(-m, -m, m, m);
    return frame.united(QRectF(m_centre.x() - m, m_centre.y() - m, 2 * m, 2 * m));
}

void BoundsItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    QPen dashed(Qt::black, 2, Qt::DashLine);
    dashed.setCosmetic(true);
    painter->setPen(dashed);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(m_rect);

    QPen thin(Qt::black, 1);
    thin.setCosmetic(true);
    painter->setPen(thin);
    // Scene units for half a handle: at a pixel size of 0.5 the handle is 5 units wide and half is
    // 2.5.
    const double half = kHandlePixels / 2 * m_pixelSize;
    for (Handle h :
         {TopLeft, TopRight, BottomLeft, BottomRight, TopMiddle, BottomMiddle, MiddleLeft, MiddleRight}) {
        const QPointF p = handlePoint(m_rect, h);
        painter->drawRect(QRectF(p.x() - half, p.y() - half, 2 * half, 2 * half));
    }
    if (!m_hideCentre) {
        const double r = kHandlePixels * m_pixelSize;
        painter->drawEllipse(m_centre, r, r);
        painter->drawEllipse(m_centre, r / 2, r / 2);
    }
}

void BoundsItem::pixelSizeChanged(double pixelSize)
{
    // The old pixel size must still be in place here, because boundingRect computes its margin
    // from it.
    prepareGeometryChange();
    m_pixelSize = pixelSize;
}

/*
 * Surrounds a rectangle with handles and turns mouse drags on them into a move, a uniform scale or
 * a rotation. setTransform places and activates the handles, handleBeginDrag chooses the kind of
 * drag, and the target it returns feeds onDrag and onDragEnd. Each step computes the whole
 * transform anew from the start of the drag, announces it and redraws the handles with it. A drag
 * starts from the model transform alone, so the result of one must come back through setTransform
 * before the next begins.
 */
#include "canvas/DragRect.h"

#include "canvas/CADView.h"
#include "canvas/items/TempItem.h"

#include "cad2d/LineGeometry.h"
#include "cad2d/RectangleGeometry.h"

#include "base/logging.h"

#include <QGuiApplication>
#include <QLineF>
#include <QLocale>
#include <QString>

#include <cmath>

namespace {

// The same approximation of pi for the model's rotation and for a drag's angle, so that a Shift
// snap lands on whole steps of 15 degrees.
constexpr double kPi = 3.14159;

// The order makes handles i and 7 - i opposite each other: 0 at (x, y2) faces 7 at (x2, y), and 1
// faces 6 across the middle. Scaling and rotation rely on this, so the list cannot be reordered
// alone.
std::vector<QPointF> handlePoints(const QRectF& r)
{
    const double x = r.x(), y = r.y(), x2 = r.x() + r.width(), y2 = r.y() + r.height();
    const double cx = x + r.width() / 2, cy = y + r.height() / 2;
    return {{x, y2}, {cx, y2}, {x2, y2}, {x, cy}, {x2, cy}, {x, y}, {cx, y}, {x2, y}};
}

// `distance` beyond `from`, away from `away`; `from` itself when the two coincide.
QPointF beyond(const QPointF& from, const QPointF& away, double distance)
{
    // From (5, 10) away from (5, 0) by 3 gives (5, 13). Coinciding points have no direction, and
    // dividing by their length would give no usable position.
    const QPointF d = from - away;
    const double len = std::hypot(d.x(), d.y());
    if (len == 0)
        return from;
    return from + d / len * distance;
}

} // namespace

DragRect::DragRect(QObject* parent, CADView* view)
    : QObject(parent), m_view(view), m_pixelSize(view ? view->pixelSize() : 1.0)
{}

DragRect::~DragRect() = default;

bool DragRect::setTransform(const QTransform& model, const QRectF& rect)
{
    m_modelTransform = model;
    m_rect = rect;
    m_dragTransform = QTransform();
    updateHandles();
    m_active = true;
    // Subtracting the mapped origin removes the translation, leaving only the direction of the
    // model's x axis. The angle serves the Shift snap in getRotateTransform.
    const QPointF axis = model.map(QPointF(1, 0)) - model.map(QPointF(0, 0));
    m_rotation = std::atan2(axis.y(), axis.x()) * 180.0 / kPi;
    return true;
}

void DragRect::updateHandles()
{
    if (!m_view)
        return;
    // Markers are created on first use and after reset(); otherwise the existing ones are only
    // moved, so they survive the steps of a drag.
    if (m_handles.size() != kHandleCount) {
        m_handles.clear();
        m_referencePoints.clear();
        for (int i = 0; i < kHandleCount; ++i) {
            m_handles.push_back(m_view->createTempMarker(QColor(255, 0, 0), kHandleRadius));
            m_referencePoints.append(QPointF());
        }
    }
    // Qt applies the left factor first: the model places the rectangle in the scene, then the drag
    // acts in scene coordinates.
    const QTransform t = m_modelTransform * m_dragTransform;
    const std::vector<QPointF> points = handlePoints(m_rect);
    std::vector<QPointF> placed;
    for (const QPointF& p : points)
        placed.push_back(t.map(p));
    // The ninth point is the rotation handle, outward from handle 1. Its distance is in pixels,
    // hence the factor.
    placed.push_back(beyond(placed[1], placed[6], kRotationPixels * m_pixelSize));
    for (int i = 0; i < kHandleCount; ++i)
        if (m_handles[i])
            m_handles[i]->setPos(placed[i]);

    m_rotationLine = m_view->createTempItem(
        LineGeometry::create(placed[1].x(), placed[1].y(), placed[8].x(), placed[8].y()), QColor(255, 0, 0));
    const QRectF& r = m_rect;
    m_outlinePreview = m_view->createTempItem(
        RectangleGeometry::create(0, {}, r.x(), r.y(), r.x() + r.width(), r.y() + r.height(), 0, 0)
            ->transformed(t),
        QColor(255, 0, 0));
    m_outline = t.map(QPolygonF(r));

    // Reference points leave out the drag transform, so they stay put during a drag. Measuring
    // against the moving handles would count the movement already made again.
    for (int i = 0; i < 8; ++i)
        m_referencePoints[i] = m_modelTransform.map(points[i]);
    m_referencePoints[8] = beyond(m_referencePoints[1], m_referencePoints[6], kReferencePixels * m_pixelSize);
}

int DragRect::handleAt(const QPointF& p) const
{
    // Where handles overlap, as on a very small rectangle, the lowest index wins.
    for (int i = 0; i < int(m_handles.size()); ++i) {
        const auto& h = m_handles[i];
        if (h && h->boundingRect().translated(h->pos()).contains(p))
            return i;
    }
    return -1;
}

void DragRect::hoverAt(double x, double y)
{
    if (!m_active)
        return;
    const QPointF p(x, y);
    const int hovered = handleAt(p);
    if (m_view) {
        if (hovered < 0 && m_outline.containsPoint(p, Qt::OddEvenFill))
            m_view->viewport()->setCursor(Qt::SizeAllCursor);
        else
            m_view->viewport()->setCursor(Qt::ArrowCursor);
    }
    // During a drag the highlight stays as it was, even when the pointer passes over another
    // handle.
    if (m_dragging)
        return;
    for (int i = 0; i < int(m_handles.size()); ++i)
        if (m_handles[i])
            m_handles[i]->setHighlighted(i == hovered);
}

QVector<SnapPoint> DragRect::snapPoints() const
{
    QVector<SnapPoint> out;
    for (const auto& h : m_handles)
        if (h)
            out.append(SnapPoint{h->pos().x(), h->pos().y(), SnapPoint::Drag});
    return out;
}

std::shared_ptr<DragTarget> DragRect::handleBeginDrag(CADMouseEvent e)
{
    if (!m_active)
        return nullptr;
    const QPointF p(e.snapX, e.snapY);
    QPointF start;
    int index = -1;
    int dragMode = Move;
    const int hit = handleAt(p);
    if (hit >= 0) {
        // The drag starts at the handle's centre rather than at the point hit, so a small offset
        // in grabbing it does not enter a move.
        start = m_handles[hit]->pos();
        index = hit;
        dragMode = hit == kRotationHandle ? Rotate : m_mode;
    } else if (m_outline.containsPoint(p, Qt::OddEvenFill)) {
        start = p;
        index = kInterior;
        dragMode = Move;
    } else {
        return nullptr;
    }
    m_dragMode = dragMode;
    m_lastPoint = m_startPoint = start;
    m_dragging = true;
    m_handleIndex = index;
    // All drag state is set before the signal, so a receiver finds the drag under way. The
    // returned target keeps a plain pointer to this object, which must outlive it.
    emit beginDrag();
    return std::make_shared<DragTargetFn>([this](CADMouseEvent ev) { onDrag(ev); },
                                          [this](CADMouseEvent) { onDragEnd(); });
}

void DragRect::onDrag(CADMouseEvent event)
{
    const QPointF q = event.applySnap(false);
    switch (m_dragMode) {
    case Scale:
        m_dragTransform = getScaleTransform(q.x(), q.y());
        break;
    case Rotate:
        m_dragTransform = getRotateTransform(q.x(), q.y());
        break;
    case Move: {
        // The offset is the total since the start, not since the last step: from (10, 10) to (13,
        // 14) the translation is (3, 4).
        const QPointF d = q - m_startPoint;
        m_dragTransform = QTransform::fromTranslate(d.x(), d.y());
        break;
    }
    default:
        break;
    }
    emit transformChanged(m_dragTransform);
    m_lastPoint = q;
    updateHandles();
}

void DragRect::onDragEnd()
{
    // The drag transform is kept, so the handles stay where they were dropped until the next
    // setTransform.
    m_dragging = false;
    m_handleIndex = -1;
    emit endDrag();
}

QTransform DragRect::getScaleTransform(double x, double y) const
{
    // Only the eight outline handles have an opposite one; the size check guards the indexes once
    // reset() has emptied the points.
    if (m_handleIndex < 0 || m_handleIndex > 7 || m_referencePoints.size() != kHandleCount)
        return QTransform();
    const QPointF a = m_referencePoints[7 - m_handleIndex];
    const QPointF h = m_referencePoints[m_handleIndex];
    const QPointF d = h - a;
    const double dd = QPointF::dotProduct(d, d);
    // A rectangle without width or height gives no ratio: the rectangle stays as it is.
    if (dd == 0)
        return QTransform();
    // The pointer is projected onto the line from the fixed opposite handle to the dragged one.
    // With these at (0, 0) and (10, 10), a pointer at (20, 10) gives (15, 15) and a scale of 1.5.
    // Side handles scale both directions too.
    const QPointF p = a + d * (QPointF::dotProduct(QPointF(x, y) - a, d) / dd);
    const double d1 = QLineF(a, h).length();
    const double d2 = QLineF(a, p).length();
    // Both lengths are unsigned, so dragging beyond the fixed handle does not mirror the
    // rectangle.
    const double scale = d2 / d1;
    // Through the plain log call: the logging library's formatting templates made this the
    // costliest unit of the program to compile.
    const auto shortest = [](double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); };
    vx::LogInfo(QString("getScaleTransform D1: %1, D2: %2, Scale: %3")
                    .arg(shortest(d1), shortest(d2), shortest(scale))
                    .toStdString());
    // Qt applies the last call first: the fixed point goes to the origin, the scale acts there,
    // and the point returns to its place.
    QTransform t;
    t.translate(a.x(), a.y());
    t.scale(scale, scale);
    t.translate(-a.x(), -a.y());
    return t;
}

QTransform DragRect::getRotateTransform(double x, double y) const
{
    if (m_handleIndex != kRotationHandle || m_referencePoints.size() != kHandleCount)
        return QTransform();
    const QPointF c = (m_referencePoints[1] + m_referencePoints[6]) / 2;
    const QPointF r0 = m_referencePoints[8] - c;
    const QPointF r1 = QPointF(x, y) - c;
    double angle = (std::atan2(r1.y(), r1.x()) - std::atan2(r0.y(), r0.x())) * 180.0 / kPi;
    // The snap applies to the resulting rotation, not the drag's own angle: with the model at 10
    // degrees, a drag of 22 makes 32, which snaps to 30, so 20 is returned. The key is read at
    // each step and can be pressed mid-drag.
    if (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier)
        angle = std::floor((angle + m_rotation) / 15.0 + 0.5) * 15.0 - m_rotation;
    QTransform t;
    t.translate(c.x(), c.y());
    t.rotate(angle);
    t.translate(-c.x(), -c.y());
    return t;
}

void DragRect::reset()
{
    if (!m_active)
        return;
    m_handles.clear();
    m_referencePoints.clear();
    m_outlinePreview.reset();
    m_rotationLine.reset();
    m_active = false;
}

void DragRect::pixelSizeChanged(double px)
{
    m_pixelSize = px;
    // Handle distances depend on the pixel size. While inactive only the value is stored, since
    // updateHandles would create the markers again.
    if (m_active)
        updateHandles();
}

#include "canvas/CADView.h"

#include "canvas/Cursor.h"
#include "canvas/DocScene.h"
#include "canvas/SceneDocument.h"
#include "elements/DocElementEx.h"

#include "base/logging.h"
#include "cad2d/ElementGeometry.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>

#include <cmath>

namespace {
// The grid node may lie exactly at the reach; object points must be strictly inside it.
constexpr double kGridSlack = 1e-8;
constexpr std::uint64_t kModifierMask = 0x0E000000;

// Takes the first point of the list strictly nearer than the best so far and inside the reach.
void scanNearer(const QVector<SnapPoint>& points, double x, double y, double reach2, double& best2,
                SnapPoint& result)
{
    const SnapPoint* found = nullptr;
    for (const SnapPoint& p : points) {
        const double dx = p.x - x, dy = p.y - y;
        const double d2 = dx * dx + dy * dy;
        if (d2 < best2 && d2 < reach2) {
            best2 = d2;
            found = &p;
        }
    }
    if (found)
        result = *found;
}
} // namespace

CADView::CADView(DocScene* scene, QWidget* parent) : QGraphicsView(scene, parent)
{
    // Scene y grows upwards, as on the machine.
    scale(1.0, -1.0);
    setMouseTracking(true);
    followDocument();
}

CADView::~CADView() = default;

void CADView::setDesignScene(DocScene* scene)
{
    hideSnapMarker();
    setScene(scene);
    followDocument();
    rebuildSnapPoints();
}

SceneDocument* CADView::document() const
{
    auto* design = qobject_cast<DocScene*>(scene());
    return design ? design->document() : nullptr;
}

void CADView::followDocument()
{
    if (m_followed)
        m_followed->disconnect(this);
    m_followed = document();
    if (!m_followed)
        return;
    connect(m_followed, &SceneDocument::elementsChanged, this, [this] {
        viewport()->update();
        rebuildSnapPoints();
    });
    connect(m_followed, &SceneDocument::selectedElementsChanged, this, [this] {
        vx::LogInfo("Selected Elements Changed");
        rebuildSnapPoints();
    });
}

bool CADView::cursorScenePosition(QPointF& out) const
{
    return scenePositionAt(QCursor::pos(), out);
}

bool CADView::scenePositionAt(const QPoint& globalPosition, QPointF& out) const
{
    if (!rect().contains(mapFromGlobal(globalPosition)))
        return false;
    out = mapToScene(viewport()->mapFromGlobal(globalPosition));
    return true;
}

void CADView::setPixelSize(double pixelSize)
{
    m_pixelSize = pixelSize;
    if (m_snapMarker && m_markerScene)
        m_snapMarker->setScale(10 * pixelSize);
}

CADMouseEvent CADView::makeMouseEvent(const QMouseEvent& event) const
{
    CADMouseEvent e;
    e.view = const_cast<CADView*>(this);
    const QPointF local = event.localPos();
    const QPointF scenePos = mapToScene(QPoint(qRound(local.x()), qRound(local.y())));
    e.x = e.snapX = scenePos.x();
    e.y = e.snapY = scenePos.y();
    switch (event.type()) {
    case QEvent::MouseButtonPress:
        e.type = (event.buttons() & Qt::LeftButton) ? CADMouseEvent::LeftPress : CADMouseEvent::OtherPress;
        break;
    case QEvent::MouseButtonDblClick:
        e.type = CADMouseEvent::DoubleClick;
        break;
    case QEvent::MouseMove:
        e.type = CADMouseEvent::Move;
        break;
    case QEvent::Wheel:
        e.type = CADMouseEvent::Wheel;
        break;
    default:
        e.type = CADMouseEvent::Release;
        break;
    }
    e.pixelSize = m_pixelSize;
    e.modifiers = static_cast<std::uint64_t>(event.modifiers()) & kModifierMask;
    e.leftButton = (event.buttons() & Qt::LeftButton) != 0;
    e.rightButton = (event.buttons() & Qt::RightButton) != 0;
    e.shiftDown = (QApplication::keyboardModifiers() & Qt::ShiftModifier) != 0;
    return e;
}

SnapPoint CADView::computeSnap(bool excludeSelection, double x, double y) const
{
    SnapPoint result;
    if (!m_snapEnabled || (QApplication::keyboardModifiers() & Qt::AltModifier))
        return result;
    const double reach = kSnapPixels * m_pixelSize;
    double best = reach + kGridSlack;
    double best2 = best * best;
    if (m_snapToGrid) {
        const SceneDocument* doc = document();
        const double s = doc ? doc->gridSpacing() : 0.0;
        // A spacing of zero or less has no nodes to snap to.
        if (s > 0) {
            const double gx = std::floor(x / s + 0.5) * s;
            const double gy = std::floor(y / s + 0.5) * s;
            const double d = std::hypot(x - gx, y - gy);
            if (d < best) {
                result = SnapPoint{gx, gy, SnapPoint::Grid};
                best2 = d * d;
            }
        }
    }
    if (!m_snapToObjects)
        return result;
    const double reach2 = reach * reach;
    scanNearer(m_commandSnapPoints, x, y, reach2, best2, result);
    if (!excludeSelection)
        scanNearer(m_selectionSnapPoints, x, y, reach2, best2, result);
    scanNearer(m_elementSnapPoints, x, y, reach2, best2, result);
    return result;
}

void CADView::rebuildSnapPoints()
{
    m_elementSnapPoints.clear();
    m_selectionSnapPoints.clear();
    // The scene may have been given its document after this view was made.
    if (m_followed != document())
        followDocument();
    const SceneDocument* doc = document();
    if (!doc)
        return;
    const QVector<std::shared_ptr<DocElementEx>> elements = doc->sceneElements();
    const QVector<std::shared_ptr<DocElementEx>> selection = doc->sceneSelection();
    for (const auto& e : selection) {
        if (e && e->geometry())
            e->geometry()->appendSnapPoints(m_selectionSnapPoints);
    }
    for (const auto& e : elements) {
        if (!e || !e->geometry() || !e->isVisible() || selection.contains(e))
            continue;
        e->geometry()->appendSnapPoints(m_elementSnapPoints);
    }
}

Cursor* CADView::snapMarker() const
{
    return m_markerScene ? m_snapMarker : nullptr;
}

void CADView::updateSnapLabel(const SnapPoint& point)
{
    if (point.kind == SnapPoint::None) {
        hideSnapMarker();
        return;
    }
    if (!scene())
        return;
    if (!m_markerScene || m_markerScene != scene()) {
        if (m_markerScene)
            delete m_snapMarker;
        m_snapMarker = new Cursor;
        m_snapMarker->setScale(10 * m_pixelSize);
        scene()->addItem(m_snapMarker);
        m_markerScene = scene();
    }
    m_snapMarker->setLabel(snapPointLabel(point.kind));
    m_snapMarker->setPos(point.x, point.y);
    m_snapMarker->show();
}

void CADView::hideSnapMarker()
{
    if (Cursor* marker = snapMarker())
        marker->hide();
}

void CADView::setSnapOptions(const SnapOptions& options)
{
    m_snapEnabled = options.enabled;
    m_snapToGrid = options.grid;
    m_snapToObjects = options.objects;
    if (!m_snapEnabled)
        hideSnapMarker();
}

void CADView::mousePressEvent(QMouseEvent* event)
{
    rebuildSnapPoints();
    if (event->button() == Qt::RightButton)
        hideSnapMarker();
    QGraphicsView::mousePressEvent(event);
}

void CADView::mouseReleaseEvent(QMouseEvent* event)
{
    QGraphicsView::mouseReleaseEvent(event);
    hideSnapMarker();
    rebuildSnapPoints();
}

void CADView::mouseMoveEvent(QMouseEvent* event)
{
    CADMouseEvent e = makeMouseEvent(*event);
    e.applySnap(false);
    updateSnapLabel(e.snapPoint);
    QGraphicsView::mouseMoveEvent(event);
}

void CADView::leaveEvent(QEvent* event)
{
    hideSnapMarker();
    QGraphicsView::leaveEvent(event);
}

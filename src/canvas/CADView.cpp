#include "canvas/CADView.h"

#include "canvas/CADEventHandler.h"
#include "canvas/Cursor.h"
#include "canvas/DocScene.h"
#include "canvas/Ruler.h"
#include "canvas/SceneDocument.h"
#include "canvas/Table.h"
#include "canvas/TempItem.h"
#include "elements/DocElementEx.h"

#include "base/logging.h"
#include "cad2d/ElementGeometry.h"

#include <QApplication>
#include <QCursor>
#include <QGraphicsRectItem>
#include <QMouseEvent>
#include <QResizeEvent>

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
    if (scene) {
        onSceneRectChanged(scene->sceneRect());
        connect(scene, &QGraphicsScene::sceneRectChanged, this, &CADView::onSceneRectChanged);
    }
    // Scene y grows upwards, as on the machine.
    scale(1.0, -1.0);
    // Qt 5.15 folds its high-quality antialiasing into the plain one.
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    setBackgroundBrush(QColor(241, 241, 241));
    setCacheMode(QGraphicsView::CacheNone);
    setAlignment(Qt::Alignment());
    setResizeAnchor(QGraphicsView::AnchorUnderMouse);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    followDocument();
    ensureDecorations();
}

CADView::~CADView()
{
    // The handler belongs to its installer; it must not call back into a view that is gone.
    if (m_eventHandler)
        m_eventHandler->m_view = nullptr;
}

void CADView::setDesignScene(DocScene* scene)
{
    hideSnapMarker();
    if (QGraphicsScene* old = this->scene())
        disconnect(old, &QGraphicsScene::sceneRectChanged, this, &CADView::onSceneRectChanged);
    setScene(scene);
    if (scene) {
        onSceneRectChanged(scene->sceneRect());
        connect(scene, &QGraphicsScene::sceneRectChanged, this, &CADView::onSceneRectChanged);
    }
    followDocument();
    ensureDecorations();
    rebuildSnapPoints();
    updatePixelSize(false);
}

void CADView::ensureDecorations()
{
    QGraphicsScene* shown = scene();
    if (!shown || m_decorScene == shown)
        return;
    if (m_decorScene) {
        // The old scene still lives: take our items out of it.
        for (Ruler*& ruler : m_rulers) {
            delete ruler;
            ruler = nullptr;
        }
        delete m_rubberBand;
    }
    m_rulers[0] = new Ruler(true, kRulerPixels);
    m_rulers[1] = new Ruler(false, kRulerPixels);
    shown->addItem(m_rulers[0]);
    shown->addItem(m_rulers[1]);
    QPen band(Qt::blue, 1, Qt::DashLine);
    band.setCosmetic(true);
    m_rubberBand = shown->addRect(QRectF(1, 1, 2, 2), band, Qt::NoBrush);
    m_rubberBand->hide();
    m_decorScene = shown;
    updateRulerSpacing();
}

Ruler* CADView::ruler(int index) const
{
    if (!m_decorScene || index < 0 || index > 1)
        return nullptr;
    return m_rulers[index];
}

QGraphicsRectItem* CADView::rubberBand() const
{
    return m_decorScene ? m_rubberBand : nullptr;
}

void CADView::updateRulerSpacing()
{
    const SceneDocument* doc = document();
    if (!doc)
        return;
    for (int i = 0; i < 2; ++i)
        if (Ruler* r = ruler(i))
            r->setSpacing(doc->displayMM(), doc->gridSpacing());
}

void CADView::onSceneRectChanged(const QRectF& rect)
{
    setSceneRect(rect.adjusted(-kPanReach, -kPanReach, kPanReach, kPanReach));
}

void CADView::onNewFile()
{
    finishItemDrag();
    viewport()->setCursor(Qt::ArrowCursor);
    m_interactionMode = m_displayMode ? 1 : 0;
    resetView();
    rebuildSnapPoints();
}

void CADView::onGridSpacingChanged(double, bool)
{
    updateRulerSpacing();
}

void CADView::onDisplayUnitsChanged()
{
    updateRulerSpacing();
}

void CADView::guiNormal()
{
    finishItemDrag();
    viewport()->setCursor(Qt::ArrowCursor);
    m_interactionMode = m_displayMode ? 1 : 0;
}

void CADView::guiSelectOnly()
{
    finishItemDrag();
    m_interactionMode = 1;
}

void CADView::setInteractionMode(int mode)
{
    if (m_interactionMode != mode)
        m_interactionMode = mode;
}

void CADView::setDisplayMode(bool toolpaths)
{
    m_displayMode = toolpaths;
}

void CADView::setRenderToolpath(bool en)
{
    m_renderToolpath = en;
    if (auto* design = qobject_cast<DocScene*>(scene()))
        design->setRenderToolpath(en);
}

void CADView::finishItemDrag()
{
    m_dragArmed = false;
    m_dragMoved = false;
    m_dragItems.clear();
    if (QGraphicsRectItem* band = rubberBand())
        band->hide();
}

void CADView::updatePixelSize(bool deferItems)
{
    // The application's display scale is 1 here.
    constexpr double displayScale = 1.0;
    const QPointF p0 = mapToScene(QPoint(0, 0));
    const QPointF p1 = mapToScene(QPoint(1, 1));
    setPixelSize((p1.x() - p0.x()) * displayScale);
    vx::LogInfo("Pixel Size " + std::to_string(m_pixelSize));
    const QRectF visible =
        QRectF(p0, mapToScene(QPoint(viewport()->width(), viewport()->height()))).normalized();
    for (int i = 0; i < 2; ++i)
        if (Ruler* r = ruler(i))
            r->setGeometry(m_pixelSize, visible);
    if (auto* design = qobject_cast<DocScene*>(scene()))
        design->updateSelectionRadius(m_pixelSize, deferItems);
}

QRectF CADView::fitRect(const QRectF& target) const
{
    const Ruler* top = ruler(0);
    const double m = (top && top->isVisible()) ? kFitMargin + kRulerPixels * m_pixelSize : kFitMargin;
    const double e = kFitMargin;
    return QRectF(target.x() - m, target.y() - e, target.width() + m + e, target.height() + e + m);
}

void CADView::fitTo(const QRectF& target)
{
    fitInView(fitRect(target), Qt::KeepAspectRatio);
    updatePixelSize(false);
}

QRectF CADView::jobRect() const
{
    auto* design = qobject_cast<DocScene*>(scene());
    QRectF r;
    if (const SceneDocument* doc = document())
        for (const auto& e : doc->sceneElements())
            if (e && e->geometry())
                r = r | e->geometry()->boundingRect();
    return design ? r | design->tableRect() : r;
}

QRectF CADView::selectionRect() const
{
    QRectF r;
    if (const SceneDocument* doc = document())
        for (const auto& e : doc->sceneSelection())
            if (e && e->geometry())
                r = r | e->geometry()->boundingRect();
    return r.normalized();
}

void CADView::fitToJob()
{
    fitTo(jobRect());
}

void CADView::fitToStock()
{
    auto* design = qobject_cast<DocScene*>(scene());
    if (!design)
        return;
    const Table* table = design->tableItem();
    fitTo(QRectF(0, 0, table->width(), table->height()).normalized());
}

void CADView::fitToSelection()
{
    const QRectF r = selectionRect();
    if (r.isNull())
        return;
    fitTo(r);
}

void CADView::centerOnSelection()
{
    const QRectF r = selectionRect();
    if (r.isNull())
        return;
    centerOn(r.center());
}

QPointF CADView::getCenterOfView() const
{
    return mapToScene(QPoint(viewport()->width() / 2, viewport()->height() / 2));
}

void CADView::resetView()
{
    auto* design = qobject_cast<DocScene*>(scene());
    if (design)
        centerOn(design->tableItem());
    // Plain y-up, no zoom: the ruler margin below is then worked out at one pixel per unit.
    setTransform(QTransform::fromScale(1.0, -1.0));
    updatePixelSize(false);
    fitTo(jobRect());
    if (scene())
        scene()->invalidate(scene()->sceneRect(), QGraphicsScene::AllLayers);
}

void CADView::resizeEvent(QResizeEvent* event)
{
    // The point in the middle before the resize: the scroll state still belongs to the old size,
    // so the new size's middle pixel would name another point.
    const QSize size = event->oldSize().isValid() ? event->oldSize() : event->size();
    const QPointF middle = mapToScene(QPoint((size.width() - 1) / 2, (size.height() - 1) / 2));
    QGraphicsView::resizeEvent(event);
    centerOn(middle);
    updatePixelSize(false);
}

void CADView::setEventHandler(CADEventHandler* handler)
{
    if (CADEventHandler* old = m_eventHandler) {
        old->m_view = nullptr;
        m_eventHandler = nullptr;
        old->detached(this);
    }
    if (!handler)
        return;
    handler->m_view = this;
    m_eventHandler = handler;
    handler->attached();
}

bool CADView::removeEventHandler(CADEventHandler* handler)
{
    CADEventHandler* old = m_eventHandler;
    if (old) {
        old->m_view = nullptr;
        m_eventHandler = nullptr;
        old->detached(this);
    }
    return old != nullptr && old == handler;
}

bool CADView::offerToHandler(QMouseEvent* event)
{
    if (!m_eventHandler)
        return false;
    CADMouseEvent e = makeMouseEvent(*event);
    e.applySnap(false);
    return m_eventHandler->handleMouseEvent(e);
}

std::shared_ptr<TempItem> CADView::createTempItem(const std::shared_ptr<ElementGeometry const>& geometry,
                                                  const QColor& color)
{
    auto item = TempItem::create(scene(), geometry, color);
    if (item)
        item->setPixelSize(m_pixelSize);
    return item;
}

std::shared_ptr<TempItem> CADView::createTempPolylineItem(const std::vector<CPolyline2d>& polylines,
                                                          const QColor& color)
{
    auto item = TempItem::create(scene(), polylines, color);
    if (item)
        item->setPixelSize(m_pixelSize);
    return item;
}

std::shared_ptr<TempMarkerItem> CADView::createTempMarker(const QColor& color, double size)
{
    auto item = TempMarkerItem::create(scene(), size, color);
    if (item)
        item->setPixelSize(m_pixelSize);
    return item;
}

std::shared_ptr<TempMarkerItem> CADView::createTempMarkerAt(const QColor& color, double x, double y,
                                                            double size)
{
    auto item = createTempMarker(color, size);
    if (item)
        item->setPos(x, y);
    return item;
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
    connect(m_followed, &SceneDocument::gridChanged, this, &CADView::onGridSpacingChanged);
    // The design document announces file loads and unit changes itself; a plain scene document
    // has no such signals.
    const QMetaObject* meta = m_followed->metaObject();
    if (meta->indexOfSignal("fileLoaded()") >= 0)
        connect(m_followed, SIGNAL(fileLoaded()), this, SLOT(onNewFile()));
    if (meta->indexOfSignal("displayUnitsChanged()") >= 0)
        connect(m_followed, SIGNAL(displayUnitsChanged()), this, SLOT(onDisplayUnitsChanged()));
    updateRulerSpacing();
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
    if (offerToHandler(event))
        return;
    QGraphicsView::mousePressEvent(event);
}

void CADView::mouseReleaseEvent(QMouseEvent* event)
{
    if (offerToHandler(event)) {
        hideSnapMarker();
        return;
    }
    QGraphicsView::mouseReleaseEvent(event);
    hideSnapMarker();
    rebuildSnapPoints();
}

void CADView::mouseMoveEvent(QMouseEvent* event)
{
    CADMouseEvent e = makeMouseEvent(*event);
    e.applySnap(false);
    updateSnapLabel(e.snapPoint);
    for (int i = 0; i < 2; ++i)
        if (Ruler* r = ruler(i))
            r->setCursorPos(e.x, e.y);
    emit cursorPositionChanged(e.snapX, e.snapY);
    if (m_eventHandler && m_eventHandler->handleMouseEvent(e))
        return;
    QGraphicsView::mouseMoveEvent(event);
}

void CADView::leaveEvent(QEvent* event)
{
    hideSnapMarker();
    emit cursorExit();
    QGraphicsView::leaveEvent(event);
}

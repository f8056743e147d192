/*
 * Turns Qt mouse, wheel and key events on a y-up graphics view into selecting, dragging, panning,
 * zooming and snapping on the scene's document. A mouse event goes to the running command first,
 * then to the installed handler, and the view's own gestures get what both decline. A press picks
 * one gesture, moves advance it, and the release that leaves no button down finishes it. Each zoom
 * or resize ends in updatePixelSize, whose result scales the rulers, the snap marker and the snap
 * reach. Snap points are cached, marked stale by document signals and refilled when next needed.
 */
#include "canvas/CADView.h"

#include "canvas/CADEventHandler.h"
#include "canvas/CommandInput.h"
#include "canvas/CommandWindow.h"
#include "canvas/DocScene.h"
#include "canvas/SceneDocument.h"
#include "canvas/items/Cursor.h"
#include "canvas/items/Ruler.h"
#include "canvas/items/Table.h"
#include "canvas/items/TempItem.h"
#include "elements/DocElementEx.h"

#include "base/logging.h"
#include "cad2d/ElementGeometry.h"
#include "cad2d/text/TextGeometry.h"

#include <fmt/format.h>

#include <QApplication>
#include <QCursor>
#include <QGraphicsRectItem>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace {
// The grid node may lie exactly at the reach; object points must be strictly inside it.
constexpr double kGridSlack = 1e-8;
// Qt's Shift, Control and Alt bits; other modifiers, such as Meta and the keypad flag, never reach
// a CADMouseEvent.
constexpr std::uint64_t kModifierMask = 0x0E000000;

// Takes the first point of the list strictly nearer than the best so far and inside the reach.
void scanNearer(const QVector<SnapPoint>& points, double x, double y, double reach2, double& best2,
                SnapPoint& result)
{
    // Both tests below are strict, so on a tie the earlier point wins. That holds across calls
    // too, because best2 carries over from one list to the next.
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

// A null scene is accepted: the steps that need one return early, and setDesignScene repeats them
// once there is a scene.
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
    // Only the starting anchor: panning and wheel zoom switch to NoAnchor before they translate
    // the view.
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Moves must arrive with no button held too, or hovering, the snap marker and the rulers'
    // cursor marks would stand still.
    setMouseTracking(true);
    // No rulers exist yet at this point, so ensureDecorations sets their spacing again after
    // making them.
    followDocument();
    ensureDecorations();
}

CADView::~CADView()
{
    // The handler belongs to its installer; it must not call back into a view that is gone.
    if (m_eventHandler)
        m_eventHandler->m_view = nullptr;
}

// The steps below all read scene(), so the new scene must be installed before the document,
// decorations, snap points and pixel size are brought in line with it.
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

// The rulers and the rubber band are items of the shown scene, so another scene needs a new set.
// Calling this again for the same scene does nothing, which keeps a second pair of rulers out.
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
    // A cosmetic pen keeps its width of one pixel at every zoom.
    band.setCosmetic(true);
    // The rectangle is only a start value; startGesture sets the real one before the band is
    // shown.
    m_rubberBand = shown->addRect(QRectF(1, 1, 2, 2), band, Qt::NoBrush);
    m_rubberBand->hide();
    // Set before updateRulerSpacing: on the first call ruler() returns null until this is in
    // place, and the new rulers would miss their spacing.
    m_decorScene = shown;
    updateRulerSpacing();
}

// Gives null for an index other than 0 or 1 and while no scene has been decorated, so callers test
// the result.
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
    // Scrolling is limited to this rectangle, so widening it by kPanReach on each side lets the
    // view move that far past the scene's edges.
    setSceneRect(rect.adjusted(-kPanReach, -kPanReach, kPanReach, kPanReach));
}

void CADView::onNewFile()
{
    finishItemDrag();
    viewport()->setCursor(Qt::ArrowCursor);
    // Mode 0 allows dragging items and all the keys; mode 1 leaves selecting with the mouse, N and
    // Escape. Toolpath display calls for mode 1.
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

// Returns to the fullest mode the display allows: dragging stays off while toolpaths are shown.
void CADView::guiNormal()
{
    finishItemDrag();
    viewport()->setCursor(Qt::ArrowCursor);
    m_interactionMode = m_displayMode ? 1 : 0;
}

// A drag under way is committed first, because mouseMoveEvent stops moving items once the mode is
// not 0.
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

// The interaction mode is left as it is here; guiNormal and onNewFile derive it from this flag.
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

// Makes one document edit of a drag: modified items apply their transform, and the window receives
// all elements and geometries together. It also runs when no drag is under way, from mode changes
// and file loads; m_dragMoved is then false and only the gesture state is reset.
void CADView::finishItemDrag()
{
    if (m_dragMoved) {
        QVector<std::shared_ptr<DocElementEx>> elements;
        std::vector<ElementGeometryPtr> geometries;
        auto* design = qobject_cast<DocScene*>(scene());
        if (design) {
            design->forEachElementItem([&](ElementItem* item) {
                if (!item->isModified())
                    return;
                item->applyTransform();
                // An item without an element adds to neither list, so that the same index names
                // the same shape in both.
                if (std::shared_ptr<DocElementEx> element = item->element()) {
                    elements.append(element);
                    geometries.push_back(item->workingGeometry());
                }
            });
        }
        if (!elements.isEmpty()) {
            if (m_window) {
                m_window->commitCanvasEdit(elements, geometries);
            } else {
                // Nobody can make the edit undoable: show the document as it is.
                vx::LogWarning("Canvas edit dropped: the view has no window");
                // The list of elements can only be filled through design, so it is not null here.
                design->forEachElementItem([](ElementItem* item) {
                    if (item->isModified())
                        item->resetGeometry();
                });
            }
        }
    }
    // Reset on every path, committed or dropped, so that the next move cannot go on dragging these
    // items.
    m_dragArmed = false;
    m_dragMoved = false;
    m_dragItems.clear();
    if (QGraphicsRectItem* band = rubberBand())
        band->hide();
}

// Derives the scene size of one pixel from the view's transform, so it must run after every change
// of zoom. At a zoom of 4, neighbouring pixels map 0.25 units apart and the pixel size is 0.25.
// The x difference is used because y runs the other way and would come out negative. DEFERITEMS is
// true from panning and wheel zoom, false from fits, resets, resizes and scene changes.
void CADView::updatePixelSize(bool deferItems)
{
    // The application's display scale is 1 here.
    constexpr double displayScale = 1.0;
    const QPointF p0 = mapToScene(QPoint(0, 0));
    const QPointF p1 = mapToScene(QPoint(1, 1));
    setPixelSize((p1.x() - p0.x()) * displayScale);
    vx::LogInfo("Pixel Size " + std::to_string(m_pixelSize));
    // With y upwards the bottom right corner has the smaller y, so the raw rectangle has a
    // negative height until it is normalized.
    const QRectF visible =
        QRectF(p0, mapToScene(QPoint(viewport()->width(), viewport()->height()))).normalized();
    for (int i = 0; i < 2; ++i)
        if (Ruler* r = ruler(i))
            r->setGeometry(m_pixelSize, visible);
    if (auto* design = qobject_cast<DocScene*>(scene()))
        design->updateSelectionRadius(m_pixelSize, deferItems);
}

// The left side and the top, which is the larger y, get the wider margin m, since the rulers cover
// those edges. The ruler part is converted to scene units with the pixel size from before the fit,
// so it is exact only if the fit leaves the zoom unchanged.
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

// Uniting with a null rectangle gives the other operand, so starting from one does not pull the
// origin into the result. Without a design scene the result stays null.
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
    // Normalizing keeps the rectangle valid even if a table dimension is negative.
    fitTo(QRectF(0, 0, table->width(), table->height()).normalized());
}

void CADView::fitToSelection()
{
    const QRectF r = selectionRect();
    // Null means neither width nor height: nothing is selected, or nothing with an extent. A level
    // line still has a width and is fitted.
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
    // A hidden view has no size of its own yet (a file opened before the window shows, or with
    // the simulation in front): the fit is repeated when it shows.
    m_fitPending = !isVisible();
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

void CADView::showEvent(QShowEvent* event)
{
    QGraphicsView::showEvent(event);
    // The view counts as visible by now, so resetView clears m_fitPending itself and later shows
    // keep the user's zoom and position.
    if (m_fitPending)
        resetView();
}

void CADView::resizeEvent(QResizeEvent* event)
{
    // The point in the middle before the resize: the scroll state still belongs to the old size,
    // so the new size's middle pixel would name another point.
    const QSize size = event->oldSize().isValid() ? event->oldSize() : event->size();
    // Pixels count from 0, hence the minus one: a width of 801 has its middle at pixel 400.
    const QPointF middle = mapToScene(QPoint((size.width() - 1) / 2, (size.height() - 1) / 2));
    QGraphicsView::resizeEvent(event);
    // Comes after the base class so that this centre, not the resize anchor, has the last word.
    centerOn(middle);
    updatePixelSize(false);
}

// Replaces the installed handler; null only removes it. The view does not own handlers. The old
// one is unhooked on both sides before detached() runs, so detached() may even delete it: the
// destructor then finds no view to call back, and the old pointer is not used again.
void CADView::setEventHandler(CADEventHandler* handler)
{
    if (CADEventHandler* old = m_eventHandler) {
        old->m_view = nullptr;
        m_eventHandler = nullptr;
        old->detached(this);
    }
    if (!handler)
        return;
    // Both links are made before attached() is called, so that the handler can already use view()
    // there.
    handler->m_view = this;
    m_eventHandler = handler;
    handler->attached();
}

// Unhooks whichever handler is installed; the result tells whether that was HANDLER, so null gives
// false.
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

// If create gives null, the caller gets null, as in the three functions below. Otherwise the item
// starts at the current pixel size instead of waiting for the next zoom.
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

// Null without a scene and for a scene that is not a DocScene; callers have to test for it.
SceneDocument* CADView::document() const
{
    auto* design = qobject_cast<DocScene*>(scene());
    return design ? design->document() : nullptr;
}

// Moves the view's connections from the document followed so far to the current one. All the old
// connections are dropped first, so calling this twice for the same document does not make a slot
// run twice per signal.
void CADView::followDocument()
{
    if (m_followed)
        m_followed->disconnect(this);
    m_followed = document();
    if (!m_followed)
        return;
    connect(m_followed, &SceneDocument::elementsChanged, this, [this] {
        viewport()->update();
        // Only marked here: an edit that sends many signals then costs a single refill, at the
        // next snap or mouse press.
        m_snapPointsStale = true;
    });
    connect(m_followed, &SceneDocument::selectedElementsChanged, this, [this] {
        vx::LogInfo("Selected Elements Changed");
        m_snapPointsStale = true;
    });
    connect(m_followed, &SceneDocument::gridChanged, this, &CADView::onGridSpacingChanged);
    // The design document announces file loads and unit changes itself; a plain scene document
    // has no such signals.
    const QMetaObject* meta = m_followed->metaObject();
    // SIGNAL and SLOT look the names up at run time, which is what allows connecting to a signal
    // that SceneDocument itself lacks. onNewFile and onDisplayUnitsChanged must therefore stay
    // declared as slots.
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
    // The test uses the widget's coordinates, while mapToScene expects the viewport's, so the
    // point is mapped twice. OUT is left untouched when the result is false.
    if (!rect().contains(mapFromGlobal(globalPosition)))
        return false;
    out = mapToScene(viewport()->mapFromGlobal(globalPosition));
    return true;
}

void CADView::setPixelSize(double pixelSize)
{
    m_pixelSize = pixelSize;
    // The marker's scale offsets the zoom: at ten times the pixel size, one unit of its own
    // drawing covers ten screen pixels whatever the zoom.
    if (m_snapMarker && m_markerScene)
        m_snapMarker->setScale(10 * pixelSize);
}

CADMouseEvent CADView::makeMouseEvent(const QMouseEvent& event) const
{
    CADMouseEvent e;
    // The event's view pointer is not const, because applySnap and hitTolerance work through it,
    // whereas this method is const.
    e.view = const_cast<CADView*>(this);
    const QPointF local = event.localPos();
    const QPointF scenePos = mapToScene(QPoint(qRound(local.x()), qRound(local.y())));
    // The snapped position starts as the raw one, so it can be used even if applySnap is never
    // called.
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
    // Qt leaves the button just released out of buttons(), so on a left release leftButton is
    // already false.
    e.leftButton = (event.buttons() & Qt::LeftButton) != 0;
    e.rightButton = (event.buttons() & Qt::RightButton) != 0;
    e.shiftDown = (QApplication::keyboardModifiers() & Qt::ShiftModifier) != 0;
    return e;
}

// Finds the nearest grid node or object point within kSnapPixels of the position. The kind stays
// None when nothing is in reach, when snapping is off, or while Alt is held.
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
            // Rounds to the nearest node, halves upwards: with s = 10, x = 14 gives floor(1.9) *
            // 10 = 10 and x = 15 gives floor(2.0) * 10 = 20.
            const double gx = std::floor(x / s + 0.5) * s;
            const double gy = std::floor(y / s + 0.5) * s;
            const double d = std::hypot(x - gx, y - gy);
            if (d < best) {
                result = SnapPoint{gx, gy, SnapPoint::Grid};
                // An object point now has to beat the node as well: with the node 2 units away
                // best2 is 4, and a point 3 units away, at 9, loses.
                best2 = d * d;
            }
        }
    }
    if (!m_snapToObjects)
        return result;
    const double reach2 = reach * reach;
    // The order of the lists settles ties: the command's points first, then the selection's, then
    // those of the other elements.
    scanNearer(m_commandSnapPoints, x, y, reach2, best2, result);
    // Left out while the selection is dragged, as the shapes would otherwise snap to their own
    // points.
    if (!excludeSelection)
        scanNearer(selectionSnapPoints(), x, y, reach2, best2, result);
    scanNearer(elementSnapPoints(), x, y, reach2, best2, result);
    return result;
}

void CADView::rebuildSnapPoints()
{
    // The scene may have been given its document after this view was made.
    if (m_followed != document())
        followDocument();
    // Refills even if the cache is not marked stale, unlike the two getters, so a press or release
    // also picks up changes that no signal announced.
    fillSnapPoints();
}

// Const because computeSnap reaches it through the const getters; the caches it fills are mutable.
void CADView::fillSnapPoints() const
{
    // Cleared before the early return: without a document the empty lists are a valid answer and
    // need no refill at each query.
    m_snapPointsStale = false;
    m_elementSnapPoints.clear();
    m_selectionSnapPoints.clear();
    const SceneDocument* doc = document();
    if (!doc)
        return;
    const QVector<std::shared_ptr<DocElementEx>> elements = doc->sceneElements();
    const QVector<std::shared_ptr<DocElementEx>> selection = doc->sceneSelection();
    // A set, so that the test below does not search the whole selection for each element.
    std::unordered_set<const DocElementEx*> selected;
    selected.reserve(std::size_t(selection.size()));
    for (const auto& e : selection) {
        selected.insert(e.get());
        if (e && e->geometry())
            e->geometry()->appendSnapPoints(m_selectionSnapPoints);
    }
    for (const auto& e : elements) {
        // Selected elements are skipped because their points are in the other list, which
        // computeSnap can leave out. A hidden element gives points only if it is selected.
        if (!e || !e->geometry() || !e->isVisible() || selected.count(e.get()) != 0)
            continue;
        e->geometry()->appendSnapPoints(m_elementSnapPoints);
    }
}

const QVector<SnapPoint>& CADView::selectionSnapPoints() const
{
    if (m_snapPointsStale)
        fillSnapPoints();
    return m_selectionSnapPoints;
}

const QVector<SnapPoint>& CADView::elementSnapPoints() const
{
    if (m_snapPointsStale)
        fillSnapPoints();
    return m_elementSnapPoints;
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
    // The marker is an item of one scene, so showing another scene calls for a new marker. The old
    // one is deleted only while m_markerScene is set.
    if (!m_markerScene || m_markerScene != scene()) {
        if (m_markerScene)
            delete m_snapMarker;
        m_snapMarker = new Cursor;
        // setPixelSize scales only a marker that exists, so a new one has to catch up with the
        // current zoom.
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
    // A marker still on screen would point at a snap that no longer takes place.
    if (!m_snapEnabled)
        hideSnapMarker();
}

CommandInput* CADView::runningCommand() const
{
    return m_window ? m_window->currentCommand() : nullptr;
}

bool CADView::offerEvent(CADMouseEvent& event)
{
    if (CommandInput* command = runningCommand())
        if (command->handleMouseEvent(event))
            return true;
    // The handler takes the event by value, so a snap it applies does not come back to the caller.
    return m_eventHandler && m_eventHandler->handleMouseEvent(event);
}

void CADView::mousePressEvent(QMouseEvent* event)
{
    // Even a press the command takes sees fresh snap caches.
    rebuildSnapPoints();
    CADMouseEvent e = makeMouseEvent(*event);
    // Spelled out instead of calling offerEvent: the check for a second button must come after the
    // command has seen the press but before the handler does.
    CommandInput* command = runningCommand();
    if (command && command->handleMouseEvent(e))
        return;
    // A second button pressed during a gesture would restart it and lose a drag not yet committed.
    if (event->buttons() & ~event->button())
        return;
    if (m_eventHandler) {
        if (m_eventHandler->handleMouseEvent(e))
            return;
    } else if (!command) {
        // startGesture takes the snapped position as the start of a drag. The selection's own
        // points count here, since nothing has moved yet.
        e.applySnap(false);
    }
    startGesture(e, event->button());
}

// Clears what the last gesture left, then settles on one outcome: a pan, a rubber band, a change
// of selection or an armed drag. Clearing first ensures that no two gestures are active at once.
void CADView::startGesture(const CADMouseEvent& e, Qt::MouseButton button)
{
    m_dragArmed = false;
    m_dragMoved = false;
    m_dragItems.clear();
    m_bandActive = false;
    if (QGraphicsRectItem* band = rubberBand())
        band->hide();
    m_panning = false;
    m_lastMouse = QPointF(e.x, e.y);

    auto* design = qobject_cast<DocScene*>(scene());
    SceneDocument* doc = document();
    const QVector<ElementItem*> items =
        design ? design->elementsAt(false, e.x, e.y) : QVector<ElementItem*>();

    // The middle button pans as the right one does; only the left selects and drags.
    if (button == Qt::RightButton || button == Qt::MiddleButton) {
        m_panning = true;
        hideSnapMarker();
        return;
    }
    if (button != Qt::LeftButton)
        return;
    const bool shift = (e.modifiers & Qt::ShiftModifier) != 0;
    if (items.isEmpty()) {
        // Shift keeps the selection, so that the band can add to it.
        if (!shift && doc)
            doc->clearSelection();
        m_bandActive = true;
        m_bandOrigin = QPointF(e.x, e.y);
        // Shown from the first move on.
        if (QGraphicsRectItem* band = rubberBand())
            band->setRect(QRectF(m_bandOrigin, m_bandOrigin));
        return;
    }
    if (!doc)
        return;
    ElementItem* first = items.first();
    const std::shared_ptr<DocElementEx> element = first->element();
    if (shift) {
        if (element) {
            if (first->isSelected())
                doc->deselectElements({element});
            else
                doc->selectElements({element});
        }
        return;
    }
    // It is enough that one of the shapes under the pointer is selected, so a selected shape can
    // be dragged even when an unselected one is hit first.
    const bool anySelected =
        std::any_of(items.cbegin(), items.cend(), [](const ElementItem* item) { return item->isSelected(); });
    // This press only selects; m_dragArmed stays false, so moving the shape takes another press.
    if (!anySelected) {
        if (element)
            doc->setSelectedElements({element});
        return;
    }
    m_dragArmed = true;
    m_dragMoved = false;
    // Steps are measured from the snapped press point, so that the first one is a difference
    // between two snapped positions.
    m_lastDragPoint = QPointF(e.snapX, e.snapY);
    QVector<DocElementEx*> selected;
    // The whole selection moves, not just the shape that was hit.
    for (const auto& s : doc->sceneSelection())
        selected.append(s.get());
    for (ElementItem* item : design->elementItemsOf(selected))
        m_dragItems.append(item);
}

// The event is offered first, then shown, then used. The marker, the coordinates and the rulers
// are updated before the test of consumed, so they follow the pointer even while a command takes
// the moves.
void CADView::mouseMoveEvent(QMouseEvent* event)
{
    CADMouseEvent e = makeMouseEvent(*event);
    const bool consumed = offerEvent(e);
    // While a drag is armed the selection's own points are excluded.
    if (!runningCommand() && !m_eventHandler && !m_panning)
        e.applySnap(m_dragArmed);

    updateSnapLabel(e.snapPoint);
    emit cursorPositionChanged(e.snapX, e.snapY);
    for (int i = 0; i < 2; ++i)
        if (Ruler* r = ruler(i))
            r->setCursorPos(e.snapX, e.snapY);
    if (consumed)
        return;

    if (m_panning) {
        // Translation, not scroll: with no anchor the view keeps it, and the last position stays
        // the grabbed point.
        setTransformationAnchor(QGraphicsView::NoAnchor);
        // With x = 10 grabbed and the pointer now over 13, moving by 3 brings 10 back under the
        // pointer. m_lastMouse is deliberately not updated: the next position is mapped through
        // the new transform and is again compared with the same grabbed point.
        translate(e.x - m_lastMouse.x(), e.y - m_lastMouse.y());
        updatePixelSize(true);
        QGraphicsView::mouseMoveEvent(event);
        return;
    }
    m_lastMouse = QPointF(e.x, e.y);

    if (m_bandActive) {
        if (QGraphicsRectItem* band = rubberBand()) {
            band->setRect(QRectF(m_bandOrigin, m_lastMouse).normalized());
            const bool atOrigin =
                qFuzzyCompare(e.x, m_bandOrigin.x()) && qFuzzyCompare(e.y, m_bandOrigin.y());
            // Hidden at the origin, so that a click without movement shows no band.
            band->setVisible(!atOrigin);
        }
        return;
    }

    if (m_dragArmed && m_interactionMode == 0) {
        // Repeated because the snap above is skipped when a command or handler is present but
        // declined the move.
        e.applySnap(true);
        m_dragMoved = true;
        // The step since the last move, not since the press, because the items' positions already
        // contain the earlier steps. Nothing is committed to the document until finishItemDrag.
        const QPointF delta = QPointF(e.snapX, e.snapY) - m_lastDragPoint;
        for (QGraphicsItem* item : std::as_const(m_dragItems))
            item->setPos(item->pos() + delta);
        m_lastDragPoint = QPointF(e.snapX, e.snapY);
        return;
    }

    hoverAt(e.snapX, e.snapY);
    QGraphicsView::mouseMoveEvent(event);
}

// Highlights the first item hit together with the items that share at least one group with it. The
// same pass clears the highlight on the rest, so nothing stays lit from the last position.
void CADView::hoverAt(double x, double y)
{
    auto* design = qobject_cast<DocScene*>(scene());
    if (!design)
        return;
    const QVector<ElementItem*> items = design->elementsAt(true, x, y);
    if (items.isEmpty()) {
        design->forEachElementItem([](ElementItem* item) { item->setHovered(false); });
        return;
    }
    ElementItem* hovered = items.first();
    hovered->setHovered(true);
    const std::shared_ptr<DocElementEx> element = hovered->element();
    const QStringList groups = element ? element->groups() : QStringList();
    design->forEachElementItem([&](ElementItem* item) {
        if (item == hovered)
            return;
        bool inGroup = false;
        if (!groups.isEmpty())
            if (const std::shared_ptr<DocElementEx> other = item->element())
                for (const QString& g : other->groupsRef())
                    if (groups.contains(g)) {
                        inGroup = true;
                        break;
                    }
        item->setHovered(inGroup);
    });
}

void CADView::mouseReleaseEvent(QMouseEvent* event)
{
    hideSnapMarker();
    CADMouseEvent e = makeMouseEvent(*event);
    // A gesture ends with the last button let go (see mousePressEvent).
    if (!offerEvent(e) && event->buttons() == Qt::NoButton) {
        if (QGraphicsRectItem* band = rubberBand())
            band->hide();
        m_panning = false;
        m_lastMouse = QPointF(e.x, e.y);
        if (m_bandActive)
            finishRubberBand(e);
        else if (m_dragArmed)
            finishItemDrag();
    }
    // Runs after the commit or the new selection, and also when the release was taken, as a
    // command may have changed shapes.
    rebuildSnapPoints();
}

void CADView::finishRubberBand(const CADMouseEvent& e)
{
    // Reset before the early return, so that the band cannot stay active without a document.
    m_bandActive = false;
    auto* design = qobject_cast<DocScene*>(scene());
    SceneDocument* doc = document();
    if (!design || !doc)
        return;
    // Normalizing loses the direction of the drag, which is why it is read from the raw points
    // below.
    const QRectF band = QRectF(m_bandOrigin, QPointF(e.x, e.y)).normalized();
    // Drawn upwards on screen it crosses; downwards (or level) it encloses, with the hit
    // tolerance as slack so that the hit band of a shape drawn right at the edge still fits.
    const bool upwards = e.y > m_bandOrigin.y();
    const QVector<ElementItem*> items = upwards ? design->elementsInRect(false, 0.0, band)
                                                : design->elementsInRect(true, hitTolerance(), band);
    // Without Shift the band replaces the selection, so one that catches nothing leaves nothing
    // selected.
    if (!(e.modifiers & Qt::ShiftModifier))
        doc->clearSelection();
    QVector<std::shared_ptr<DocElementEx>> taken;
    for (ElementItem* item : items)
        if (std::shared_ptr<DocElementEx> element = item->element())
            taken.append(element);
    if (!taken.isEmpty())
        doc->selectElements(taken);
}

void CADView::mouseDoubleClickEvent(QMouseEvent* event)
{
    CADMouseEvent e = makeMouseEvent(*event);
    if (offerEvent(e))
        return;
    auto* design = qobject_cast<DocScene*>(scene());
    if (!design)
        return;
    const QVector<ElementItem*> items = design->elementsAt(true, e.x, e.y);
    // With several shapes under the pointer it would be unclear which one is meant, so nothing
    // happens.
    if (items.size() != 1)
        return;
    const std::shared_ptr<DocElementEx> element = items.first()->element();
    // Only text opens an editor this way; for other geometry the double click has no effect.
    if (element && std::dynamic_pointer_cast<TextGeometry const>(element->geometry()))
        emit tryRunCommand(QStringLiteral("EditText"), QStringList{element->id()});
}

// Zooms about the pointer: scales the view, then shifts it so that the scene point under the
// pointer stays there. The command and the handler are offered the event first.
void CADView::wheelEvent(QWheelEvent* event)
{
    event->accept();
    const QPointF local = event->position();
    const QPointF scenePos = mapToScene(QPoint(qRound(local.x()), qRound(local.y())));
    const QPoint angle = event->angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();

    CADMouseEvent e;
    e.view = this;
    e.type = CADMouseEvent::Wheel;
    e.x = e.snapX = scenePos.x();
    e.y = e.snapY = scenePos.y();
    e.pixelSize = m_pixelSize;
    e.modifiers = static_cast<std::uint64_t>(event->modifiers()) & kModifierMask;
    if (CommandInput* command = runningCommand())
        if (command->handleMouseEvent(e))
            return;
    // Not done through offerEvent, because only the handler's copy carries the wheel delta; the
    // command's event keeps 0.
    if (m_eventHandler) {
        CADMouseEvent h = e;
        h.wheelDelta = delta;
        if (m_eventHandler->handleMouseEvent(h))
            return;
    }
    if (delta == 0)
        return;

    // The factor is linear in the delta, so a large enough backward turn brings it to zero or
    // below, which would collapse or mirror the view. The test below refuses that.
    double factor = 1.0 + delta * kWheelZoomPerDelta;
    const QPoint p(static_cast<int>(local.x()), static_cast<int>(local.y()));
    const QPointF s0 = mapToScene(p);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    if (!(factor > 0.0)) {
        vx::LogInfo(fmt::format("Wheel Scale={}, delta={}", factor, delta));
        return;
    }
    // Zooming in by a factor divides the pixel size by it: 0.5 at factor 2 becomes 0.25.
    const double next = m_pixelSize / factor;
    if (next < kMinPixelSize || next > kMaxPixelSize) {
        // Land on the limit, then stop there.
        const double limit = next < kMinPixelSize ? kMinPixelSize : kMaxPixelSize;
        vx::LogInfo(fmt::format("Wheel zoom stops at pixel size {}", limit));
        // The factor that lands exactly on the limit: from 0.3 to a limit of 0.25 it is 1.2.
        // Already at the limit it is 1, and the event ends below.
        factor = m_pixelSize / limit;
        if (!(std::abs(factor - 1.0) > 1e-12) || !(factor > 0.0))
            return;
    }
    scale(factor, factor);
    // For example, zooming from 1 to 2 with the pointer at pixel 100 of an unscrolled view: s0 is
    // 100, s1 is 50, and shifting by -50 puts 100 back under the pointer.
    const QPointF s1 = mapToScene(p);
    translate(s1.x() - s0.x(), s1.y() - s0.y());
    updatePixelSize(true);
    if (scene())
        scene()->invalidate(scene()->sceneRect(), QGraphicsScene::AllLayers);
}

void CADView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (CommandInput* command = runningCommand()) {
        CADKeyEvent k;
        k.kind = CADKeyEvent::Press;
        k.key = key;
        // Shift counts if either the event or the application reports it; modifiers other than
        // Shift, Control and Alt are dropped.
        k.modifiers = static_cast<int>((mods | (QApplication::keyboardModifiers() & Qt::ShiftModifier)) &
                                       (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
        if (command->handleKeyPress(k))
            return;
    }
    SceneDocument* doc = document();
    if (key == Qt::Key_N && doc && !doc->sceneSelection().isEmpty()) {
        emit tryRunCommand(QStringLiteral("EditNode"), QStringList());
        return;
    }
    if (key == Qt::Key_Escape) {
        if (doc)
            doc->clearSelection();
        return;
    }
    // N and Escape, handled above, work in every mode; the keys from here on need mode 0.
    if (m_interactionMode != 0)
        return;
    // The keypad flag is not in this mask, so it cannot spoil the exact comparisons with Control.
    const Qt::KeyboardModifiers held =
        mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Exactly Control: Ctrl+Shift+Z and Ctrl+Shift+A are not these.
    if (key == Qt::Key_A && held == Qt::ControlModifier) {
        if (doc)
            doc->selectAll();
        return;
    }
    if (key == Qt::Key_Z && held == Qt::ControlModifier) {
        if (m_window)
            m_window->undo();
        return;
    }
    double dx = 0.0, dy = 0.0;
    switch (key) {
    case Qt::Key_Left:
        dx = -1.0;
        break;
    case Qt::Key_Right:
        dx = 1.0;
        break;
    case Qt::Key_Up:
        dy = 1.0;
        break;
    case Qt::Key_Down:
        dy = -1.0;
        break;
    default:
        // An ignored key event goes on to the parent widget, so keys that are not used here can
        // still work there.
        event->ignore();
        return;
    }
    // An empty selection would push an entry that moves nothing.
    if (!doc || doc->sceneSelection().isEmpty())
        return;
    // One grid step per key press, a tenth of it with Shift: on a grid of 10 that is 10 or 1.
    const double step = doc->gridSpacing() * ((mods & Qt::ShiftModifier) ? 0.1 : 1.0);
    dx *= step;
    dy *= step;
    if (m_window)
        m_window->nudgeSelection(dx, dy);
    vx::LogInfo(fmt::format("Nudge: {}, {}", dx, dy));
}

void CADView::leaveEvent(QEvent* event)
{
    // A leave event can arrive with the pointer still over the widget; the marker then stays and
    // cursorExit is not sent.
    if (!rect().contains(mapFromGlobal(QCursor::pos()))) {
        hideSnapMarker();
        emit cursorExit();
    }
    QGraphicsView::leaveEvent(event);
}

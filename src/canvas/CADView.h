#pragma once
// The view of the design scene, and its side of snapping: the switches, the cached snap points of
// the document's elements and the running command, the search and the snap marker.

#include "canvas/CADMouseEvent.h"

#include "cad2d/SnapPoint.h"

#include <QGraphicsView>
#include <QPointF>
#include <QPointer>
#include <QStringList>
#include <QVector>

#include <memory>
#include <vector>

class CADEventHandler;
class CommandInput;
class CommandWindow;
class CPolyline2d;
class Cursor;
class ElementGeometry;
class QGraphicsRectItem;
class Ruler;
class TempItem;
class TempMarkerItem;
class DocScene;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;
class SceneDocument;

struct SnapOptions
{
    bool enabled = true;
    bool grid = true;
    bool objects = true;
};

class CADView : public QGraphicsView
{
    Q_OBJECT
public:
    // The snap reach and the hit tolerance, in screen pixels.
    static constexpr double kSnapPixels = 20.0;

    // The rulers' thickness in screen pixels; the fit margin keeps the design clear of them.
    static constexpr double kRulerPixels = 25.0;
    // A fit leaves this many scene units around its target (more at the rulers' edges).
    static constexpr double kFitMargin = 5.0;
    // How far beyond the scene the user may pan.
    static constexpr double kPanReach = 100000.0;
    // Zoom per wheel delta unit: 120 per notch gives 1.06.
    static constexpr double kWheelZoomPerDelta = 0.0005;
    // The wheel stops at these pixel sizes (mm per pixel): beyond them transforms, hit bands and
    // ruler steps would run into zero or infinity.
    static constexpr double kMinPixelSize = 1e-5;
    static constexpr double kMaxPixelSize = 1e4;

    explicit CADView(DocScene* scene, QWidget* parent = nullptr);
    ~CADView() override;

    // Shows another design scene and follows its document's element and selection changes.
    void setDesignScene(DocScene* scene);

    // Recomputes the pixel size from the view transform and hands it to the rulers and the scene;
    // while zooming or panning (deferItems) a large scene may wait for the steps to stop.
    void updatePixelSize(bool deferItems);

    // 0 normal, 1 select only.
    int interactionMode() const { return m_interactionMode; }
    void setInteractionMode(int mode);
    // True while the Toolpaths tab is shown.
    void setDisplayMode(bool toolpaths);
    bool displayMode() const { return m_displayMode; }
    bool renderToolpath() const { return m_renderToolpath; }

    // The window whose running command sees every event first, and which turns the view's edits
    // into undo entries; not owned. Without one the view selects but does not edit.
    void setCommandWindow(CommandWindow* window) { m_window = window; }
    CommandWindow* commandWindow() const { return m_window; }

    // The view holds at most one handler and never owns it.
    void setEventHandler(CADEventHandler* handler);
    // Removes whatever handler is installed; true when it was this one.
    bool removeEventHandler(CADEventHandler* handler);
    CADEventHandler* eventHandler() const { return m_eventHandler; }

    // The top ruler first, then the left one; null when the scene took them along.
    Ruler* ruler(int index) const;
    QGraphicsRectItem* rubberBand() const;

    // Previews for commands, already at the view's pixel size.
    std::shared_ptr<TempItem> createTempItem(const std::shared_ptr<ElementGeometry const>& geometry,
                                             const QColor& color);
    std::shared_ptr<TempItem> createTempPolylineItem(const std::vector<CPolyline2d>& polylines,
                                                     const QColor& color);
    std::shared_ptr<TempMarkerItem> createTempMarker(const QColor& color, double size);
    std::shared_ptr<TempMarkerItem> createTempMarkerAt(const QColor& color, double x, double y, double size);

    // The rectangle a fit shows: the target grown by the margins (wider at the rulers).
    QRectF fitRect(const QRectF& target) const;
    // Elements and the stock, united.
    QRectF jobRect() const;
    QRectF selectionRect() const;

    // The mouse pointer in scene (document) coordinates; false, the point untouched, when the
    // pointer is outside the view (its edges count as inside).
    bool cursorScenePosition(QPointF& out) const;
    // The same for a global screen position.
    bool scenePositionAt(const QPoint& globalPosition, QPointF& out) const;

    double pixelSize() const { return m_pixelSize; }
    // Also rescales the snap marker so it keeps its screen size.
    void setPixelSize(double pixelSize);

    CADMouseEvent makeMouseEvent(const QMouseEvent& event) const;
    SnapPoint computeSnap(bool excludeSelection, double x, double y) const;
    // At once; the document's element and selection signals only mark the caches stale, and the
    // next look at them rebuilds them (a change batch sends both signals).
    void rebuildSnapPoints();
    double hitTolerance() const { return kSnapPixels * m_pixelSize; }
    double pickTolerance() const { return kSnapPixels * m_pixelSize; }
    void updateSnapLabel(const SnapPoint& point);
    Cursor* snapMarker() const;

    void setSnapOptions(const SnapOptions& options);
    bool snapEnabled() const { return m_snapEnabled; }
    bool snapToGrid() const { return m_snapToGrid; }
    bool snapToObjects() const { return m_snapToObjects; }

    // Points the running command offers to snap to; emptied when the command completes.
    const QVector<SnapPoint>& commandSnapPoints() const { return m_commandSnapPoints; }
    void addCommandSnapPoints(const QVector<SnapPoint>& points) { m_commandSnapPoints += points; }
    void clearCommandSnapPoints() { m_commandSnapPoints.clear(); }
    const QVector<SnapPoint>& selectionSnapPoints() const;
    const QVector<SnapPoint>& elementSnapPoints() const;

signals:
    void cursorPositionChanged(double x, double y);
    void cursorExit();
    void tryRunCommand(QString name, QStringList params);

public slots:
    void onNewFile();
    void onSceneRectChanged(const QRectF& rect);
    void onGridSpacingChanged(double spacing, bool visible);
    void onDisplayUnitsChanged();
    void guiNormal();
    void guiSelectOnly();
    void setRenderToolpath(bool en);
    void resetView();
    void centerOnSelection();
    void fitToJob();
    void fitToStock();
    void fitToSelection();
    QPointF getCenterOfView() const;

    // A reset asked for while the view was hidden, to be done again once it shows at its size.
    bool fitPending() const { return m_fitPending; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    SceneDocument* document() const;
    void followDocument();
    void hideSnapMarker();
    void fillSnapPoints() const;
    // Rulers and rubber band live in the scene shown; made again when the scene changes.
    void ensureDecorations();
    void updateRulerSpacing();
    void fitTo(const QRectF& target);
    // Commits a drag that moved items as one undo entry, then forgets the drag.
    void finishItemDrag();
    CommandInput* runningCommand() const;
    // The command first, then the handler; true when one of them took the event.
    bool offerEvent(CADMouseEvent& event);
    void startGesture(const CADMouseEvent& event, Qt::MouseButton button);
    void finishRubberBand(const CADMouseEvent& event);
    void hoverAt(double x, double y);

    bool m_snapEnabled = true;
    bool m_snapToGrid = true;
    bool m_snapToObjects = true;
    QVector<SnapPoint> m_commandSnapPoints;
    // Caches of the document's points, rebuilt on the first look after they went stale.
    mutable QVector<SnapPoint> m_selectionSnapPoints;
    mutable QVector<SnapPoint> m_elementSnapPoints;
    mutable bool m_snapPointsStale = false;
    double m_pixelSize = 1.0;
    // The marker belongs to the scene it sits in; the guard tells when that scene took it along.
    Cursor* m_snapMarker = nullptr;
    QPointer<QGraphicsScene> m_markerScene;
    QPointer<SceneDocument> m_followed;
    QPointer<QGraphicsScene> m_decorScene;
    Ruler* m_rulers[2] = {nullptr, nullptr};
    QGraphicsRectItem* m_rubberBand = nullptr;
    CADEventHandler* m_eventHandler = nullptr;
    CommandWindow* m_window = nullptr;
    int m_interactionMode = 0;
    bool m_displayMode = false;
    bool m_renderToolpath = false;
    bool m_dragArmed = false;
    bool m_dragMoved = false;
    QPointF m_lastDragPoint;
    QVector<QGraphicsItem*> m_dragItems;
    bool m_bandActive = false;
    QPointF m_bandOrigin;
    bool m_panning = false;
    // A new view has never been fitted: the first show fits it.
    bool m_fitPending = true;
    // The press or move before; panning keeps it, so the grabbed point stays under the pointer.
    QPointF m_lastMouse;
};

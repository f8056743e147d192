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
class CPolyline2d;
class Cursor;
class ElementGeometry;
class QGraphicsRectItem;
class Ruler;
class TempItem;
class TempMarkerItem;
class DocScene;
class QMouseEvent;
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
    const QVector<SnapPoint>& selectionSnapPoints() const { return m_selectionSnapPoints; }
    const QVector<SnapPoint>& elementSnapPoints() const { return m_elementSnapPoints; }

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

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    SceneDocument* document() const;
    void followDocument();
    void hideSnapMarker();
    // Rulers and rubber band live in the scene shown; made again when the scene changes.
    void ensureDecorations();
    void updateRulerSpacing();
    void fitTo(const QRectF& target);
    void finishItemDrag();
    // Offers the event to the installed handler; true when it took it.
    bool offerToHandler(QMouseEvent* event);

    bool m_snapEnabled = true;
    bool m_snapToGrid = true;
    bool m_snapToObjects = true;
    QVector<SnapPoint> m_commandSnapPoints;
    QVector<SnapPoint> m_selectionSnapPoints;
    QVector<SnapPoint> m_elementSnapPoints;
    double m_pixelSize = 1.0;
    // The marker belongs to the scene it sits in; the guard tells when that scene took it along.
    Cursor* m_snapMarker = nullptr;
    QPointer<QGraphicsScene> m_markerScene;
    QPointer<SceneDocument> m_followed;
    QPointer<QGraphicsScene> m_decorScene;
    Ruler* m_rulers[2] = {nullptr, nullptr};
    QGraphicsRectItem* m_rubberBand = nullptr;
    CADEventHandler* m_eventHandler = nullptr;
    int m_interactionMode = 0;
    bool m_displayMode = false;
    bool m_renderToolpath = false;
    bool m_dragArmed = false;
    bool m_dragMoved = false;
    QVector<QGraphicsItem*> m_dragItems;
};

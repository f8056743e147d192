#pragma once
// The view of the design scene, and its side of snapping: the switches, the cached snap points of
// the document's elements and the running command, the search and the snap marker.

#include "canvas/CADMouseEvent.h"

#include "cad2d/SnapPoint.h"

#include <QGraphicsView>
#include <QPointF>
#include <QPointer>
#include <QVector>

class Cursor;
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

    explicit CADView(DocScene* scene, QWidget* parent = nullptr);
    ~CADView() override;

    // Shows another design scene and follows its document's element and selection changes.
    void setDesignScene(DocScene* scene);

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

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    SceneDocument* document() const;
    void followDocument();
    void hideSnapMarker();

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
};

#pragma once
// The view of the design scene.

#include "cad2d/SnapPoint.h"

#include <QGraphicsView>
#include <QPointF>
#include <QVector>

class DocScene;

class CADView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit CADView(DocScene* scene, QWidget* parent = nullptr);

    // The mouse pointer in scene (document) coordinates; false, the point untouched, when the
    // pointer is outside the view (its edges count as inside).
    bool cursorScenePosition(QPointF& out) const;
    // The same for a global screen position.
    bool scenePositionAt(const QPoint& globalPosition, QPointF& out) const;

    // Points the running command offers to snap to; emptied when the command completes.
    const QVector<SnapPoint>& commandSnapPoints() const { return m_commandSnapPoints; }
    void addCommandSnapPoints(const QVector<SnapPoint>& points) { m_commandSnapPoints += points; }
    void clearCommandSnapPoints() { m_commandSnapPoints.clear(); }

private:
    QVector<SnapPoint> m_commandSnapPoints;
};

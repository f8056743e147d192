#pragma once
// The view of the design scene.

#include <QGraphicsView>
#include <QPointF>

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
};

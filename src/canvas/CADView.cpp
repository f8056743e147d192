#include "canvas/CADView.h"

#include "canvas/DocScene.h"

#include <QCursor>

CADView::CADView(DocScene* scene, QWidget* parent) : QGraphicsView(scene, parent)
{
    // Scene y grows upwards, as on the machine.
    scale(1.0, -1.0);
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

/*
 * Snaps and hit-tests a mouse event through its view; without a view the raw position stands and
 * the event's own pixel size sets the tolerance.
 */
#include "canvas/CADMouseEvent.h"

#include "canvas/CADView.h"

#include <cmath>

QPointF CADMouseEvent::applySnap(bool excludeSelection)
{
    snapPoint = view ? view->computeSnap(excludeSelection, x, y) : SnapPoint();
    if (snapPoint.kind != SnapPoint::None) {
        snapX = snapPoint.x;
        snapY = snapPoint.y;
    } else {
        snapX = x;
        snapY = y;
    }
    return QPointF(snapX, snapY);
}

double CADMouseEvent::hitTolerance() const
{
    return CADView::kSnapPixels * (view ? view->pixelSize() : pixelSize);
}

bool CADMouseEvent::isWithinHitTolerance(double px, double py) const
{
    return std::hypot(px - x, py - y) <= hitTolerance();
}

#pragma once
// One mouse event on the design view as a small value record: scene position, its snapped
// counterpart, the pixel size of the moment and the buttons and keys held. Commands, handlers and
// the view's own logic all receive the same record.

#include "cad2d/SnapPoint.h"

#include <QPointF>

#include <cstdint>

class CADView;

struct CADMouseEvent
{
    enum Type : int
    {
        Move = 0,
        LeftPress = 1,
        OtherPress = 2,
        Release = 3,
        DoubleClick = 4,
        Wheel = 5
    };

    CADView* view = nullptr;
    int type = Move;
    double x = 0.0;
    double y = 0.0;
    double snapX = 0.0;
    double snapY = 0.0;
    SnapPoint snapPoint;
    double pixelSize = 1.0;
    int wheelDelta = 0;
    std::uint64_t modifiers = 0;
    bool leftButton = false;
    bool rightButton = false;
    bool shiftDown = false;

    // Snaps the raw position through the view; recomputed from x, y every time.
    QPointF applySnap(bool excludeSelection);
    double hitTolerance() const;
    // Against the raw position, not the snapped one.
    bool isWithinHitTolerance(double px, double py) const;
};

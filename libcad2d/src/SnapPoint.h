#pragma once
// A point the canvas can snap the cursor to, and the search over a list of them. The shapes make
// them, so the record lives beside the shapes rather than with the canvas.

#include <QString>
#include <QVector>

#include <cstdint>

struct SnapPoint
{
    enum Kind : std::int32_t
    {
        None = 0, // marks a search that found nothing
        Grid = 1,
        Baseline = 2,
        Edge = 3,
        Quadrant = 4,
        Node = 5,
        Center = 6,
        Midpoint = 7,
        End = 8,
        Corner = 9,
        EdgeAlt = 10, // a second edge sort of the canvas, shown with the same label
        Drag = 11
    };

    double x = 0.0;
    double y = 0.0;
    std::int32_t kind = None;
};

// The label the canvas shows beside a snap of this kind; empty for None and unknown kinds.
QString snapPointLabel(std::int32_t kind);

// The entry of nonzero kind nearest to (x, y); the first of equally near entries wins. The default
// record when no entry has a nonzero kind.
SnapPoint findNearestSnapPoint(const QVector<SnapPoint>& points, double x, double y);

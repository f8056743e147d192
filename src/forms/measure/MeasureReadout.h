#pragma once
// The texts of the measure read-out, apart from any widget: the canvas asks for them on every
// pointer move while the second point is open.

#include <QPointF>
#include <QString>

#include <optional>

struct MeasureReadout
{
    QString point;
    QString cursor;
    QString distance;
    QString angle;
    QString distX;
    QString distY;
};

// What is not known yet reads "--". Points always with 3 decimals (in inches too); the distances
// from the first point to the cursor in the display units, the angle counter-clockwise from +x.
MeasureReadout measureReadout(const std::optional<QPointF>& first, const std::optional<QPointF>& cursor,
                              bool metric);

// "x, y" with 3 decimals in the display units.
QString measurePointText(const QPointF& pointMM, bool metric);

#pragma once
// The texts of the polyline's "Last Span" read-out, apart from any widget: the canvas asks for them
// on every pointer move, so they are cheap and testable alone.

#include <QString>

// Radians to degrees as the program has always shown angles: 180 / 3.14159, not 180 / pi.
constexpr double kSpanDegreesPerRadian = 57.295827908797776;

struct SpanReadout
{
    QString length;
    QString angle;
    QString distX;
    QString distY;
};

// dx, dy in millimetres. Lengths in the display units (3 decimals in mm, 4 in inches, signs kept);
// the angle counter-clockwise from +x in degrees, always with 3 decimals and never converted.
SpanReadout spanReadout(double dx, double dy, bool metric);

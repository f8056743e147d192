/*
 * Formats a span's length, angle and signed x and y parts.
 */
#include "forms/measure/SpanReadout.h"

#include "forms/FormFields.h"

#include <cmath>

namespace {

QString lengthText(double mm, bool metric)
{
    return metric ? formatFixed(mm, 3) : formatFixed(mm / 25.4, 4);
}

} // namespace

SpanReadout spanReadout(double dx, double dy, bool metric)
{
    SpanReadout r;
    r.length = lengthText(std::sqrt(dx * dx + dy * dy), metric);
    // atan2 covers all quadrants and gives 0 for a zero span; (0, -10) reads -90.000.
    r.angle = formatFixed(std::atan2(dy, dx) * kSpanDegreesPerRadian, 3);
    r.distX = lengthText(dx, metric);
    r.distY = lengthText(dy, metric);
    return r;
}

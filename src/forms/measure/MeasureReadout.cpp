/*
 * Builds the measure texts from up to two known points, taking the distances and angle from
 * spanReadout.
 */
#include "forms/measure/MeasureReadout.h"

#include "forms/FormFields.h"
#include "forms/measure/SpanReadout.h"

QString measurePointText(const QPointF& pointMM, bool metric)
{
    // Points are in millimetres: an x of 25.4 reads 25.400, or 1.000 in inches.
    const double f = metric ? 1.0 : 1.0 / 25.4;
    return formatFixed(pointMM.x() * f, 3) + QStringLiteral(", ") + formatFixed(pointMM.y() * f, 3);
}

MeasureReadout measureReadout(const std::optional<QPointF>& first, const std::optional<QPointF>& cursor,
                              bool metric)
{
    const QString unknown = QStringLiteral("--");
    MeasureReadout r{unknown, unknown, unknown, unknown, unknown, unknown};
    if (first)
        r.point = measurePointText(*first, metric);
    if (cursor)
        r.cursor = measurePointText(*cursor, metric);
    // One point alone fills its own text; the four span texts need both and stay "--".
    if (!first || !cursor)
        return r;
    const SpanReadout span = spanReadout(cursor->x() - first->x(), cursor->y() - first->y(), metric);
    r.distance = span.length;
    r.angle = span.angle;
    r.distX = span.distX;
    r.distY = span.distY;
    return r;
}

/*
 * Names the kinds of snap point and searches a list for the entry nearest to a position. The
 * search is one linear pass that skips entries of kind None, so a result of kind None means that
 * nothing was found.
 */
#include "cad2d/SnapPoint.h"

#include <cmath>
#include <limits>

QString snapPointLabel(std::int32_t kind)
{
    switch (kind) {
    case SnapPoint::Grid:
        return QStringLiteral("Grid");
    case SnapPoint::Baseline:
        return QStringLiteral("Baseline");
    case SnapPoint::Edge:
    case SnapPoint::EdgeAlt:
        return QStringLiteral("Edge");
    case SnapPoint::Quadrant:
        return QStringLiteral("Quadrant");
    case SnapPoint::Node:
        return QStringLiteral("Node");
    case SnapPoint::Center:
        return QStringLiteral("Center");
    case SnapPoint::Midpoint:
        return QStringLiteral("Midpoint");
    case SnapPoint::End:
        return QStringLiteral("End");
    case SnapPoint::Corner:
        return QStringLiteral("Corner");
    case SnapPoint::Drag:
        return QStringLiteral("Drag");
    default:
        return QString();
    }
}

SnapPoint findNearestSnapPoint(const QVector<SnapPoint>& points, double x, double y)
{
    SnapPoint best;
    // Squared distances order the same as distances; a NaN entry never compares nearer.
    double bestD2 = std::numeric_limits<double>::infinity();
    // Needed beside the infinite start value: an entry whose squared distance overflows to
    // infinity is not less than infinity, yet must win when it is the first usable one.
    bool found = false;
    for (const SnapPoint& s : points) {
        if (s.kind == SnapPoint::None)
            continue;
        const double dx = s.x - x, dy = s.y - y;
        const double d2 = dx * dx + dy * dy;
        if (found ? d2 < bestD2 : !std::isnan(d2)) {
            best = s;
            bestD2 = d2;
            found = true;
        }
    }
    return best;
}

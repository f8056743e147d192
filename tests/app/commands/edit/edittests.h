/*
 * Turns bare point lists into document elements and gets their paths back for checking. Points
 * pass through pathThrough into a path and pathElement wraps that in an element; after a command
 * has run, pathOf fetches the element's current path. Nothing is shared between calls.
 */
#pragma once
// Small builders shared by the editing command tests: open and closed paths from points, and a
// node-by-node comparison of paths.

#include "document/ElementHelpers.h"
#include "elements/DocElementEx.h"

#include "cad2d/PathGeometry.h"
#include "cad2d/path.h"

#include "qtstrings.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <doctest/doctest.h>

#include <initializer_list>
#include <memory>
#include <vector>

namespace doctest {
// Lets a failed doctest check print the rectangle's position and size.
template <> struct StringMaker<QRectF>
{
    static String convert(const QRectF& r)
    {
        return QString("(%1, %2, %3 x %4)")
            .arg(r.x())
            .arg(r.y())
            .arg(r.width())
            .arg(r.height())
            .toUtf8()
            .constData();
    }
};
} // namespace doctest

namespace edittests {

inline path pathThrough(const std::vector<QPointF>& points, bool closed = false)
{
    path p;
    for (std::size_t k = 0; k < points.size(); ++k)
        if (k == 0)
            p.moveTo(points[k].x(), points[k].y());
        else
            p.lineTo(points[k].x(), points[k].y());
    // Closing comes last, since it ends the run of nodes added above.
    if (closed)
        p.close();
    return p;
}

inline std::shared_ptr<DocElementEx> pathElement(std::initializer_list<QPointF> points, bool closed = false)
{
    return createPathElement(pathThrough(points, closed));
}

// Null when the element holds another kind of geometry, such as a circle, so callers test the
// result first.
inline PathGeometry::ConstPtr pathOf(const std::shared_ptr<DocElementEx>& element)
{
    return std::dynamic_pointer_cast<PathGeometry const>(element->geometry());
}

// Same node records, points compared exactly.
inline bool samePath(const path& a, const path& b)
{
    // Equal counts come first, as the loop uses the same index in both paths.
    if (a.nodeCount() != b.nodeCount())
        return false;
    for (int k = 0; k < a.nodeCount(); ++k) {
        const pathNode &x = a.node(k), &y = b.node(k);
        if (x.type != y.type || !x.point.IsIdentical(y.point) || !x.cp1.IsIdentical(y.cp1) ||
            !x.cp2.IsIdentical(y.cp2))
            return false;
    }
    return true;
}

} // namespace edittests

#include "actions/ReplaceElementPath.h"

#include "actions/ReplaceGeometry.h"

#include "cad2d/PathGeometry.h"
#include "cad2d/text/TextGeometry.h"

#include <cmath>

UndoActionPtr replaceElementPathAction(const std::shared_ptr<DocElementEx>& element, double x, double y,
                                       double tolerance)
{
    // With no positive reach every pick would fall back to node 0.
    if (!element || !(tolerance > 0.0) || !std::isfinite(x) || !std::isfinite(y))
        return {};
    const ElementGeometryPtr geometry = element->geometry();
    if (!geometry || std::dynamic_pointer_cast<const TextGeometry>(geometry))
        return {};
    const bool closed = elementIsClosed(geometry);
    const std::vector<path> paths = geometry->paths();
    if (paths.size() != 1)
        return {};
    path m = paths.front();

    // The nearest node within the tolerance, the first of equally near ones. The closing record
    // is skipped: its vertex is node 0's, and some shapes leave its point at the origin, where a
    // pick would cut an outline nowhere near it.
    const Point2d pick(x, y);
    double best = 10.0 * tolerance;
    int index = 0;
    for (int i = 0; i < m.nodeCount(); ++i) {
        if (m.node(i).type == pathNode::CLOSE)
            continue;
        const double d = m.node(i).point.Distance(pick);
        if (d < best && d < tolerance) {
            best = d;
            index = i;
        }
    }
    if (best > tolerance) {
        index = m.findOrInsertNode(x, y, tolerance);
        if (index < 0)
            return {};
    }

    const std::vector<Tab>& tabs = geometry->tabs();
    if (closed) {
        if (!m.openAt(index))
            return {};
        return createReplaceGeometryAction(element, ElementGeometryPtr(PathGeometry::create(m, tabs)));
    }
    // A cut at the first node would leave the element no segment, as one at the last would.
    if (index <= 0)
        return {};
    path second = m.splitAt(index);
    if (second.isEmpty())
        return {};
    return createReplaceGeometryAction(
        element, GeometryList{PathGeometry::create(m, tabs), PathGeometry::create(second, tabs)});
}

/*
 * Checks the tabs first, then each node of each outline, and stops at the first number that fails.
 */
#include "cad2d/FiniteGeometry.h"

#include "base/numeric.h"

#include <algorithm>

bool isFinitePath(const path& p)
{
    // A path without nodes passes, since all_of holds for an empty range.
    const QVector<pathNode>& nodes = p.data();
    return std::all_of(nodes.begin(), nodes.end(), [](const pathNode& n) {
        return vx::AllFinite({n.cp1.x, n.cp1.y, n.cp2.x, n.cp2.y, n.point.x, n.point.y});
    });
}

bool isFiniteGeometry(const ElementGeometry& g)
{
    for (const Tab& tab : g.tabs())
        if (!vx::AllFinite({tab.u, tab.pos.x, tab.pos.y}))
            return false;
    for (const path& p : g.paths())
        if (!isFinitePath(p))
            return false;
    return true;
}

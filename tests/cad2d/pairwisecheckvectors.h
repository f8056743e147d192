/*
 * Polygons are converted to polylines, cleared of duplicates and joined in passes until a pass
 * changes nothing. Outlines that close move from the open list to the closed one, and both are
 * then simplified and written back over the caller's lists.
 */
#pragma once
// checkVectors with its joining done the plain way, every open polyline against every other in
// every pass: the reference the grid-searched repair must answer exactly like (tests), and the cost
// it is measured against (bench_document_open_dxf).

#include "cad2d/GeometryUtils.h"

#include <QPolygonF>
#include <QVector>

#include <algorithm>
#include <vector>

namespace pairwisecheckvectors {

inline bool joinPass(std::vector<CPolyline>& open, std::vector<CPolyline>& closed, double tol)
{
    bool changed = false;
    for (std::size_t i = 0; i < open.size(); ++i) {
        CPolyline& a = open[i];
        if (a.Size() == 0)
            continue;
        const double dx = a.Front().x - a.Back().x, dy = a.Front().y - a.Back().y;
        // A single point also has equal ends and counts as closed. The moved entry is only
        // emptied, not erased, so indices and the reference a stay valid during the pass.
        if (a.Front() == a.Back()) {
            closed.push_back(a);
            a.Clear();
            changed = true;
            continue;
        }
        // Two points closer than tol stay open, since closing them would enclose nothing.
        if (a.Size() >= 3 && dx * dx + dy * dy < tol * tol) {
            a.Close();
            closed.push_back(a);
            a.Clear();
            changed = true;
            continue;
        }
        // Starts at 0 because a may have grown and now meet an earlier polyline.
        for (std::size_t k = 0; k < open.size(); ++k)
            if (k != i && open[k].Size() > 0 && joinPolylineEnds(a, open[k], tol))
                changed = true;
    }
    return changed;
}

inline void checkVectors(QVector<QPolygonF>& open, QVector<QPolygonF>& closed, double tolerance)
{
    if (open.isEmpty() && closed.isEmpty())
        return;
    std::vector<CPolyline> a, b;
    for (const QPolygonF& p : open)
        a.push_back(polylineFromPolygon(p));
    for (const QPolygonF& p : closed)
        b.push_back(polylineFromPolygon(p));
    removeDuplicateOutlines(b, tolerance);
    removeDuplicateOutlines(a, tolerance);
    while (joinPass(a, b, tolerance)) {
    }
    a.erase(std::remove_if(a.begin(), a.end(), [](const CPolyline& p) { return p.Size() == 0; }), a.end());
    // Joining can produce outlines that match others, so duplicates are removed again.
    removeDuplicateOutlines(b, tolerance);
    removeDuplicateOutlines(a, tolerance);
    open.clear();
    closed.clear();
    for (CPolyline p : a) {
        p.Simplify(tolerance / 5.0);
        open.append(polygonFromPolyline(p));
    }
    for (CPolyline p : b) {
        p.Simplify(tolerance / 5.0);
        closed.append(polygonFromPolyline(p));
    }
}

} // namespace pairwisecheckvectors

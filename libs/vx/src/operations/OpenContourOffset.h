#pragma once
// One-sided offsets of open paths: the band a disc of the offset radius sweeps along one side of a
// path is outlined, and the parts of the outline that lie at the full distance from the path are
// kept. The result follows the straight offsets of the segments, joined by arcs around the outside
// of turns and trimmed where inner offsets meet. A positive distance offsets to the left of the
// path's direction, a negative one to the right. Not cancellable; nothing is reported.

#include "geom/polyline/Polyline.h"
#include "geom/polyline/Polyline2d.h"

#include <vector>

namespace vx {
class clipper_poly;
}

class OpenContourOffset
{
public:
    explicit OpenContourOffset(double tolerance) : tolerance(tolerance) {}

    void AddPolyline(const CPolyline2d& polyline) { input.push_back(polyline); }
    void ClearInput() { input.clear(); }
    std::size_t GetInputCount() const { return input.size(); }
    const CPolyline2d& GetInput(std::size_t i) const { return input[i]; }
    void ClearResults() { results.clear(); }

    // Replaces the results by the offsets of every input path; always true. Paths that collapse
    // to a point, and a distance of 0, contribute nothing.
    bool Calculate(double d);
    const std::vector<CPolyline>& GetResults() const { return results; }

    // The band swept on the left of `path` by a disc of radius `distance`.
    vx::clipper_poly BuildPolygons(const CPolyline2d& path) const;

    double distance = 1.0;
    double tolerance;
    std::vector<CPolyline2d> input;
    std::vector<CPolyline> results;
};

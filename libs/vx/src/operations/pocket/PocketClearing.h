#pragma once
// Clears the inside of closed contours with concentric offset rings: inward from every pocket
// wall, outward from every island, each ring linked to its neighbour by a short straight step so
// that a pocket is cut as a few spiral-like paths. Knows nothing of depths or feeds; the caller
// turns the paths into moves. Single-threaded; one record per calculation.

#include "geom/polyline/Polyline2d.h"

#include <memory>
#include <vector>

namespace vx {
class progress;
}

namespace cam {

class PocketClearing
{
public:
    explicit PocketClearing(const std::vector<CPolyline2d>& contours);

    // Appends one group of paths per pocket that produced any, groups in linked order, and
    // answers true; false when cancelled, with results untouched. A stepover that does not
    // shrink a ring by at least one integer unit (0.001 mm) gives no cuts.
    bool Calculate();

    double first_offset = 3.0; // distance of the first ring from the wall (the tool radius)
    double stepover = 6.0;     // distance between successive rings
    double tolerance = 0.002;  // the offsetter's arc tolerance is derived from it
    std::shared_ptr<vx::progress> progress;
    std::vector<CPolyline2d> contours; // closed, any orientation and nesting
    std::vector<std::vector<CPolyline2d>> results;
};

// Rotates a closed ring (its first point repeated at the end) to begin at the vertex where it
// bends least: the smallest |sine| of the angle between the edges, the first such vertex in the
// order 1, 2, ..., n-1, 0. Vertices on a zero-length edge never win; rings of fewer than three
// points stay as they are.
void StartAtStraightestVertex(CPolyline2d& ring);

} // namespace cam

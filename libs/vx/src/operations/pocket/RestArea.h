#pragma once
// Finds, region by region, what a tool of a given radius cannot reach inside closed shapes: the
// material a larger tool leaves for a smaller one. Optionally widens each leftover by the
// diameter of the tool that will clear it, without leaving the region. One record per
// calculation; single-threaded.

#include "geom/polyline/Polyline2d.h"

#include <memory>
#include <vector>

namespace vx {
class progress;
}

namespace cam {

class RestArea
{
public:
    explicit RestArea(const std::vector<CPolyline2d>& shapes);

    // Fills output with one list of rest contours per region, an empty list where nothing is
    // left; always true.
    bool Calculate();

    double reachRadius = 3.0; // radius of the tool whose reach is measured
    double toolRadius = 0.0;  // widening radius of the tool that clears the rest; none when <= 0
    double tolerance = 0.002; // region grouping and the small growth of the reachable area
    std::shared_ptr<vx::progress> progress;
    std::vector<CPolyline2d> input;
    std::vector<std::vector<CPolyline2d>> output;
    bool done = false;
};

} // namespace cam

#pragma once
// Facing: closed areas cleared with linked parallel raster lines at one angle. The contours are
// grouped into regions (an outer contour and the islands in it) and each region is rastered on
// its own; the paths of all regions come back together, region by region.

#include "geom/polyline/Polyline.h"
#include "geom/polyline/Polyline2d.h"

#include <memory>
#include <vector>

namespace vx {
class progress;
}

namespace cam {

class Facing
{
public:
    explicit Facing(const std::vector<CPolyline2d>& input);

    // True unless the progress tree was killed; results then hold the regions finished so far.
    bool Calculate();

    double stepover = 6.0;
    double angle = 0.0;       // degrees
    double tolerance = 0.025; // for the grouping into regions
    std::shared_ptr<vx::progress> progress;
    std::vector<CPolyline> contours;
    std::vector<CPolyline> results;
};

} // namespace cam

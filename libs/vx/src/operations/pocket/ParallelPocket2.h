#pragma once
// Raster pocketing at any angle: the raster of ParallelPocket, centred in the region's box and
// turned by an angle, with progress and a log line of the time taken.

#include "operations/pocket/ParallelPocket.h"

#include <memory>
#include <vector>

namespace vx {
class progress;
}

namespace cam {

class ParallelPocket2 : public RasterRegion
{
public:
    // Outlines left with fewer than 3 points after simplifying are not kept.
    ParallelPocket2() : RasterRegion(3) {}

    // Rasters the boundaries with lines spacing apart, running at angle degrees clockwise from
    // the X axis, and returns the number of paths. The progress node counts the points the
    // linking walks over; a kill does not stop the call. A spacing that is not positive gives
    // no paths. appendBoundaries adds the boundaries as stored, closed, after the raster paths.
    std::size_t Calculate(bool appendBoundaries, std::shared_ptr<vx::progress> progress, double spacing,
                          double angle);
};

// The first line's offset from the lower edge of a box of the given extent, so that the raster
// is centred: half the remainder of extent by spacing.
double CentredRasterStart(double extent, double spacing);

} // namespace cam

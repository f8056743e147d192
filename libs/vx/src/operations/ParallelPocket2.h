#pragma once
// Raster pocketing at any angle: the raster of ParallelPocket, centred in the region's box and
// turned by an angle, with progress and a log line of the time taken.

#include "geom/Polyline.h"

#include <memory>
#include <vector>

namespace vx {
class progress;
}

namespace cam {

class ParallelPocket2
{
public:
    ParallelPocket2() = default;

    // Simplified at 1e-8 in place; an outline left with fewer than 3 points is not kept, others
    // are turned counter-clockwise and a copy kept.
    void AddContour(CPolyline& outline);
    // The same, turned clockwise.
    void AddIsland(CPolyline& outline);
    // As AddContour or AddIsland, leaving the caller's outline alone.
    void AddPath(const CPolyline& outline, bool island);
    void Clear();

    // Rasters the boundaries with lines spacing apart, running at angle degrees clockwise from
    // the X axis, and returns the number of paths. The progress node counts the points the
    // linking walks over; a kill does not stop the call. A spacing that is not positive gives
    // no paths. appendBoundaries adds the boundaries as stored, closed, after the raster paths.
    std::size_t Calculate(bool appendBoundaries, std::shared_ptr<vx::progress> progress, double spacing,
                          double angle);

    std::size_t GetPathCount() const { return paths.size(); }
    const CPolyline& GetPath(std::size_t i) const { return paths[i]; }

    std::vector<CPolyline> boundaries;
    std::vector<CPolyline> paths;

private:
    void Add(CPolyline& outline, bool island);
};

// The first line's offset from the lower edge of a box of the given extent, so that the raster
// is centred: half the remainder of extent by spacing.
double CentredRasterStart(double extent, double spacing);

} // namespace cam

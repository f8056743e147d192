#pragma once
// The centre lines (medial axis) of the area between boundary polylines, as 3D chains whose Z is
// the clearance: the distance from each point to the nearest boundary. Built from the segment
// Voronoi diagram on a grid of `scale` units per millimetre, pruned at shallow corners and nearly
// straight joints, and linked into long chains.
//
// Thread safety: no shared state; several threads may run it at once, each on its own record.

#include "geom/polyline/Polyline.h"
#include "geom/polyline/Polyline2d.h"

#include <memory>
#include <vector>

namespace vx {
class progress;
}

struct MergeSegmentsInput
{
    MergeSegmentsInput() = default;

    void AddPolyline(const CPolyline& polyline) { input.push_back(polyline); }
    // Z = 0.
    void AddPolyline(const CPolyline2d& polyline) { input.emplace_back(polyline); }

    // MergeSegments on this record with a progress node of its own.
    void Run(double tolerance);
    std::vector<CPolyline> GetResults() const { return results; }

    double scale = 1000.0;
    // mm: no straight move between two neighbouring points of a chain strays from the true
    // clearance by more than this. Pieces whose clearance is not linear along them (between two
    // boundary points, or a point and a segment) get as many points as that takes.
    double clearanceTolerance = 0.01;
    // mm: wherever a piece's clearance passes one of these values, a point of exactly that
    // clearance is put into the chain, so that a depth limit can be cut off where it is reached.
    std::vector<double> exactClearances;
    // Boundaries in mm, Z ignored; a closed one repeats its first point at its end.
    std::vector<CPolyline> input;
    // Chains in mm, Z = clearance in mm: the open chains first, then the closed ones.
    std::vector<CPolyline> results;
    // mm: the radius of the largest circle inside the area (the greatest clearance of the
    // diagram's inside vertices, pruned or not); -1 when no diagram was built.
    double maxClearance = -1.0;
};

// Replaces input.results by the chains of input.input. tolerance (mm) sets the two larger linking
// distances. Boundaries that cross each other (after rounding to the grid) are first cleaned into
// simple polygons; open ones that cross, or coordinates beyond the grid's range, give no result
// and a logged line. The kill flag is not consulted: callers check it between regions.
void MergeSegments(MergeSegmentsInput& input, std::shared_ptr<vx::progress> progress, double tolerance);

namespace vx::medial {

// Joins chains whose ends lie closer than `distance` (XY) and moves closed or nearly closed chains
// of three or more points to `closed`; repeats until a pass changes nothing. Returns how many
// chains left the list (absorbed, moved or empty).
int LinkChains(std::vector<CPolyline>& chains, std::vector<CPolyline>& closed, double distance);

// Points along the parabola between focus f and the line through a and b, from v0 to v1, so that
// no chord strays more than `deviation` from the arc. The first point is v0 and the last v1.
// Always ends, also on degenerate arcs (equal ends, a focus on the line, non-finite input).
std::vector<Point2d> SampleParabola(const Point2d& f, const Point2d& a, const Point2d& b, const Point2d& v0,
                                    const Point2d& v1, double deviation);

} // namespace vx::medial

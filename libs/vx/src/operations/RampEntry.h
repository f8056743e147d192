#pragma once
// Gentle entries into a depth pass instead of a vertical plunge: a ramp that descends along the
// pass's own path, and a helix that winds down around the start of a pass away from any wall.
// Angles are degrees from the horizontal; they are converted with pi taken as 3.14159, which the
// stored toolpaths were cut with.

#include "geom/polyline/Polyline.h"

#include <vector>

namespace cam {

// One record per pass path, reused for every depth level of that path. With the plain ramp on a
// closed path, Calculate rotates `path` so that the next level's ramp starts where this one ended.
class RampEntry
{
public:
    explicit RampEntry(const std::vector<Point>& points);

    // Fills `ramp` (from `top` down to `bottom`) and `pass` (the path at depth, starting where the
    // ramp ends). False, with both empty, for a path of fewer than 2 points. An angle of 90 or more
    // is a plunge: no ramp. Angles below 0.25 are raised to 0.25 and stored.
    bool Calculate(double top, double bottom);

    double angle = 3.0;
    double leg_length = 25.0; // longest leg of a zig-zag ramp on a closed path
    bool zigzag = false;
    CPolyline path;
    CPolyline ramp;
    CPolyline pass;
    // The pass ends away from the next entry: the caller retracts after it.
    bool open_path = false;

private:
    void OpenRamp(double top, double bottom, double tanTheta);
    void ClosedRamp(double top, double bottom, double tanTheta);
    // Moves the start of the closed `path` to the given length along it.
    void RotatePathTo(double length);
};

// A helix of the given diameter around `centre` (the start of a pass at its depth), from `top`
// down to the centre's depth, ending with the radial step into the centre. `reverse` winds it
// counter-clockwise on the way down. Empty when top is not above the centre. A helix that cannot
// be built (angle of 90 or more, diameter of 0.075 or less) is a plain plunge from top.
void HelixEntry(CPolyline& out, const Point& centre, bool reverse, double top, double diameter, double angle);

} // namespace cam

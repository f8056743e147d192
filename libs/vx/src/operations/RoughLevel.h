#pragma once
// Pieces of one roughing level shared by the roughing operations: the margin kept from what the
// cutter-location net did not see, and the lift of a flat path onto the part within its band.
#include "machining/DropCutter.h"

#include <vector>

class CPolyline;

namespace cam {

// Simplifies the level's allowed area (outer loops and holes) with the tolerance and shrinks it in
// the plane by 3 x tolerance: between the net's lines a traced boundary is a chord, a crossing is
// known only to the refinement's gap, and simplifying moves a loop by up to the tolerance.
void KeepClearOfSampling(std::vector<CPolyline>& outers, std::vector<CPolyline>& holes, double tolerance);

// The path at height z is dropped, kept inside the band up to z + band, raised to the band top
// beside walls the drop along the path missed, simplified, and cleared of sudden pits between
// points at the band top.

class DropCutterTarget;

// sampleStep subdivides the path before the drop; the probe and pit limits follow the tolerance.
void FollowSurfaceBand(CPolyline& path, const DropCutterTarget& target, const vx::drop_cutter& cutter,
                       double z, double band, double tolerance, double sampleStep);

} // namespace cam

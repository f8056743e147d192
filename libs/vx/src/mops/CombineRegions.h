#pragma once
// Merges the job's machining region with an operation's own (already in job coordinates) into
// outer contours and holes: the job's outer area, narrowed to the operation's outer area when it
// has one, minus every island of both.

#include "geom/polyline/Polyline.h"

#include <memory>
#include <vector>

namespace MachineRegion {
class Polylines;
}
namespace vx {
class progress;
}

void CombineRegions(const MachineRegion::Polylines& jobRegion, const MachineRegion::Polylines& opRegion,
                    std::vector<CPolyline>& outer, std::vector<CPolyline>& holes,
                    std::shared_ptr<vx::progress> progress);

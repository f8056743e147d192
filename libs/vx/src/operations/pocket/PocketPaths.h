#pragma once
// Small steps shared by the offset clearings: closed contours handed to an even-odd Boolean as
// integer paths, and the nesting of a Boolean's or an offset's result read as child lists.

#include "poly/ClipperAdapter.h"

#include <cstddef>
#include <vector>

class CPolyline;
namespace vx {
class progress;
}

namespace cam {

// Each contour as an integer path with z 0, reversed to run counter-clockwise when
// makePositive is set. The node is reset to the number of contours, steps once per contour
// and is completed.
vx::clip::Paths ContourPaths(const std::vector<CPolyline>& contours, bool makePositive,
                             vx::progress& counting);

// children[k] lists the paths whose parent is k, in order; roots receives the top-level paths.
std::vector<std::vector<std::size_t>> ChildLists(const vx::clip::FlaggedPaths& tree,
                                                 std::vector<std::size_t>& roots);

// Round joins on closed polygons, miter limit 2 and an arc tolerance of tolerance / 6 taken as
// integer units (not tolerance × 1000 / 6): very fine arcs, as the clearings offset with.
vx::clip::OffsetOptions FineOffsetOptions(double tolerance);

} // namespace cam

#pragma once
// The shared clean-up of the closed polylines a user selected, and their grouping into areas
// to machine. Both are plain functions with no shared state, safe on any worker thread. A kill
// of the progress tree makes them return early (see each); callers check the kill flag.

#include "geom/polyline/Polyline.h"
#include "geom/polyline/Polyline2d.h"
#include "poly/ClipperAdapter.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vx {
class progress;
}

// Rewrites the list as counter-clockwise outer rings on the 0.001 mm grid: rings without an
// inside and duplicates dropped, partly overlapping rings united; nested rings and rings whose
// union would enclose a hole stay apart. Returns how many rings were removed as duplicates or
// absorbed. When killed it returns 0; killed while filtering the list is left as given,
// later it holds a partial result.
std::int64_t MergeOverlapping(std::vector<CPolyline>& polylines, std::shared_ptr<vx::progress> progress);

namespace pocket_sort {

// One area to machine: an outer boundary (closed, counter-clockwise) and the holes directly in
// it (closed, clockwise). An area inside a hole is a region of its own.
struct region
{
    CPolyline2d contour;
    std::vector<CPolyline2d> islands;
};

// The polylines cleaned at `tolerance` (mm), united by MergeOverlapping unless keepOverlaps is
// non-zero, then combined by the even-odd rule; regions in depth-first order of the nesting.
// Empty when killed.
std::vector<region> BuildRegions(const std::vector<CPolyline>& polylines, int keepOverlaps,
                                 std::shared_ptr<vx::progress> progress, double tolerance);
std::vector<region> BuildRegions(const std::vector<CPolyline2d>& polylines, int keepOverlaps,
                                 std::shared_ptr<vx::progress> progress, double tolerance);

// Walks the nesting below `node` of a Boolean's result: an outer node gives a region with its
// child holes as islands; outer nodes inside those holes follow as regions of their own.
// children[k] lists the nodes whose parent is k.
void CollectRegions(const vx::clip::FlaggedPaths& tree, const std::vector<std::vector<int>>& children,
                    int node, std::vector<region>& out);

} // namespace pocket_sort

#pragma once
// Inward offset of one region (an outer contour with its islands) on the 0.001 mm grid, as
// closed rings: the flat area that a V-bit leaves at a given depth, or the room a flat tool has.

#include "geom/polyline/Polyline2d.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vx {
class progress;
}

namespace cam {

class AdvancedVCarve
{
public:
    AdvancedVCarve(const CPolyline2d& outer, const std::vector<CPolyline2d>& holes);

    // Appends the rings of the offset region to results: island rings (counter-clockwise) first,
    // then outer rings (clockwise), each starting at its vertex nearest the lower-left corner of
    // its box. Rings starting 10 m or more from the origin in x, or enclosing less than min_area,
    // are dropped. Always true; the kill flag is not consulted.
    bool Calculate();

    // Positive shrinks the region: walls move inward, islands grow.
    double distance = 6.0;
    // Arc tolerance of the offset is tolerance / 6 grid units; rings are simplified at tolerance / 3.
    double tolerance = 0.002;
    // mm².
    double min_area = 0.0;
    // 0 miter, 1 round, 2 square.
    std::uint8_t join = 1;
    std::shared_ptr<vx::progress> progress;
    CPolyline2d contour;
    std::vector<CPolyline2d> islands;
    std::vector<CPolyline2d> results;
};

// The same offset over every region of a set of contours: overlapping contours are merged, the
// set is nested by the even-odd rule inside a frame of ±20 m, and the nodes whose hole flag equals
// `holes` (the pockets when set) are offset with their children as islands.
class AdvancedVCarveSet
{
public:
    explicit AdvancedVCarveSet(const std::vector<CPolyline2d>& contours);

    bool Calculate();

    double distance = 6.0;
    double tolerance = 0.002;
    double min_area = 0.0;
    std::uint8_t join = 1;
    bool holes = true;
    std::shared_ptr<vx::progress> progress;
    std::vector<CPolyline2d> contours;
    std::vector<CPolyline2d> results;
};

} // namespace cam

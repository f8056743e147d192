#pragma once
// Engraving along the selected vectors: open paths and closed contours as drawn, widened by extra
// passes on both sides, and the inside of the closed contours filled with parallel hatch lines,
// single or crossed. The toolpath fills the record, replaces its progress node and calls
// Calculate on its worker.

#include "geom/polyline/Polyline2d.h"

#include <memory>
#include <vector>

namespace vx {
class progress;
}

namespace cam {

struct Engrave
{
    enum HatchMode
    {
        kSingleHatch = 0,
        kCrossHatch = 1,  // the angle and the angle + 90
        kMirrorHatch = 2, // the angle and its negative
    };

    Engrave(std::vector<CPolyline2d> openPaths, std::vector<CPolyline2d> closedPaths, double step, int passes,
            double hatchAngle, double hatchSpacing, int hatchMode, bool outlines, bool hatch, bool order);

    // Fills the results: open paths with their extra passes, then closed paths with theirs, then
    // the hatch lines. Always true; when cancelled the results keep the paths finished before the
    // kill, and a hatch that was running adds nothing.
    static bool Calculate(const std::shared_ptr<Engrave>& record);

    double step = 0.0;
    int passes = 0;
    double hatch_angle = 0.0;
    double hatch_spacing = 1.0;
    int hatch_mode = kSingleHatch; // any other value: no hatch
    bool outlines = true;
    bool hatch = false;
    bool order = false;
    std::shared_ptr<vx::progress> progress;
    std::vector<CPolyline2d> open_paths;
    std::vector<CPolyline2d> closed_paths;
    std::vector<CPolyline2d> results;
};

// Appends straight lines at `angle` degrees, `spacing` mm apart, clipped to the regions filled by
// the even-odd rule (a region inside another is a hole). Lines come from the lowest upward (across
// the angle), all in one direction. A killed progress adds nothing; so does a spacing <= 0.
void HatchFill(const std::vector<CPolyline2d>& regions, std::vector<CPolyline2d>& out,
               const std::shared_ptr<vx::progress>& progress, double angle, double spacing);

} // namespace cam

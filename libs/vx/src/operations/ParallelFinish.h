#pragma once
// 3D finishing: parallel raster passes over the selected areas at an angle, each dropped onto the
// surface at a spacing that keeps the cusp between samples within the tolerance, then simplified.
#include "geom/polyline/Polyline.h"
#include "geom/polyline/Polyline2d.h"
#include "machining/DropCutter.h"
#include <memory>
#include <vector>

namespace vx {
class progress;
}

namespace cam {

class DropCutterTarget;

// Pieces of path wherever two consecutive points lie farther apart in XY than maxGap.
std::vector<CPolyline> SplitPath(const CPolyline& path, double maxGap);
// The paths one after another, without repeating a point identical to the one before it.
CPolyline JoinPaths(const std::vector<CPolyline>& paths);

class ParallelFinish
{
public:
    explicit ParallelFinish(const std::vector<CPolyline2d>& input);

    // False when the progress was killed; the passes dropped so far stay in paths.
    bool Calculate(std::shared_ptr<DropCutterTarget> target);

    static std::vector<CPolyline> GenerateRaster(const std::vector<CPolyline2d>& input,
                                                 std::shared_ptr<vx::progress> progress, double stepover,
                                                 double angle);
    // Each pass is dropped and simplified with half the tolerance, a line or a stretch between two
    // lines at a time, so the cost grows with the points. The passes are cut into batches of a
    // hundredth of their lines or points, which the workers (threads of them, 0: one per hardware
    // thread) take in order, whatever the shape of the raster; the progress moves with every drop.
    // False when the progress was killed; the passes finished before the first one cut short stay
    // in out.
    static bool DropRaster(const DropCutterTarget& target, const std::vector<CPolyline>& passes,
                           std::vector<CPolyline>& out, std::shared_ptr<vx::progress> progress,
                           double tolerance, double startZ, const vx::drop_cutter& cutter, int threads = 0);

    double stepover = 0.0;
    double angle = 0.0;
    double tolerance = 0.0;
    double startZ = 0.0;
    double maxDepth = 0.0;
    vx::drop_cutter cutter;
    // Workers of the drops; 0 (the default) takes one per hardware thread.
    int threads = 0;
    std::shared_ptr<vx::progress> progress;
    std::vector<CPolyline2d> polylines;
    std::vector<CPolyline> rasterPaths;
    std::vector<CPolyline> paths;
    bool done = false;
};

} // namespace cam

#pragma once
// V-carving of closed shapes: a V cutter follows the centre lines of every region (an outer
// boundary with its islands), plunging deeper where the region is wider so that its flanks just
// touch the walls. Regions are computed in parallel; a region that is a circle carves a single
// plunge at its centre.

#include "geom/Primitives.h"
#include "geom/polyline/Polyline.h"
#include "geom/polyline/Polyline2d.h"

#include <memory>
#include <vector>

namespace vx {
class progress;
}

struct IsCircleResult
{
    // Fewest points a circle may have.
    int minPoints = 8;
    double radius = 0.0;
    Point2d centre;
};

// True when the closed polyline is a circle within the tolerance: a centre on the search grid
// about the middle of its bounds keeps the mean deviation of the point distances within tol, and
// no edge is more than a quarter longer than the side of the regular n-gon. Fills radius and centre.
bool IsCircle(IsCircleResult& result, const CPolyline2d& polyline, double tolerance);

namespace pocket_sort {
struct region;
}

namespace cam {

// The centre lines of one region, Z = clearance in mm, ordered for cutting. A region without
// islands that is a circle (at circleTolerance) gives one path of two equal points at its centre
// with Z = radius; any other goes to MergeSegments at mergeTolerance, with its clearance held
// within clearanceTolerance and a point at every one of exactClearances, and its chains are
// simplified at simplifyTolerance (not at all when it is 0).
struct CentreLineSettings
{
    double circleTolerance = 0.002;
    double mergeTolerance = 0.002;
    double simplifyTolerance = 0.001;
    double clearanceTolerance = 0.01;
    std::vector<double> exactClearances;
    // false: the chains are left in the order the linking gives, for a caller that orders all
    // of its paths together.
    bool order = true;
};
// maxClearance, when given, receives the radius of the largest circle inside the region, or -1
// when it is not known.
std::vector<CPolyline> RegionCentreLines(const pocket_sort::region& region,
                                         const CentreLineSettings& settings,
                                         std::shared_ptr<vx::progress> progress,
                                         double* maxClearance = nullptr);

// The centre-line settings with which VCarve2D carves: the clearance sampled finely enough for
// the depth to stay within the tolerance, and a point wherever the depth reaches maxDepth.
CentreLineSettings CarveSettings(double angle, double maxDepth, double tolerance);

// Centre lines (Z = clearance) of one region to carving paths (Z = depth) as VCarve2D makes them:
// deeper than maxDepth held at it, or cut away when clip is set; simplified within the tolerance.
std::vector<CPolyline> ClearancesToDepths(std::vector<CPolyline> lines, double angle, double maxDepth,
                                          bool clip, double tolerance);

class VCarve2D
{
public:
    explicit VCarve2D(const std::vector<CPolyline2d>& shapes);

    // Fills output; false for a non-positive angle (nothing touched) or when killed during the
    // region grouping (output empty). Killed later: the regions finished so far are kept.
    bool Calculate();

    // Half angle of the cutter in degrees, between its axis and its flank.
    double angle = 45.0;
    // Greatest depth, mm, positive downwards.
    double maxDepth = 25.4;
    // mm: circle test and simplification; at most 0.005 for the grouping and the linking.
    double tolerance = 0.002;
    // false: deeper points are held at maxDepth; true: the deeper parts are cut away.
    bool clipAtMaxDepth = false;
    std::shared_ptr<vx::progress> progress;
    std::vector<CPolyline2d> input;
    // X, Y in mm, Z = depth below the top, positive downwards.
    std::vector<CPolyline> output;

private:
    bool CarveRegions(const std::vector<pocket_sort::region>& regions);
};

// Splits the path where it crosses `depth` and keeps the runs of points not deeper than it; the
// inserted crossing points lie exactly at `depth`. A closed path is walked back to its start.
std::vector<CPolyline> ClipPathAtDepth(const CPolyline& path, double depth);

// Drops points of a carving path (Z = depth) while the depth the cutter reaches along every move
// stays within `tolerance` of the path's: a point off the new move by d in XY and by dz in depth
// counts as dz + d / tan(halfAngle), since the depth of a V changes by at most that much.
void SimplifyCarvePath(CPolyline& path, double tolerance, double halfAngleDegrees);

} // namespace cam

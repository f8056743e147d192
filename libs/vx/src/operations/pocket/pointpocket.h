#pragma once
// Point pocketing: rings that follow a pocket's boundary at a fixed spacing, a first ring at an
// offset inside the outer contours and around the islands, then one ring every step further in
// until nothing is left, linked into spiral-like paths that step outward one ring at a time.
//
// A ring is what stays uncovered by a band along each boundary: one rectangle per edge and one
// circular wedge per corner that turns away from the band, united with the General Polygon
// Clipper. Contours and islands must be simple rings.

#include "geom/polyline/Polyline.h"

#include <memory>
#include <vector>

namespace vx {
class gpc_poly;
class progress;
struct kill_flag_t;
} // namespace vx

namespace cam {

class PointPocket
{
public:
    // One area bounded by a ring, with the areas left inside it after the next ring.
    struct Target
    {
        CPolyline contour; // cleared once linked into a path
        std::vector<CPolyline> islands;
        std::vector<Target> children;
    };

    // Deeper than this a target is left as it is.
    static constexpr int kMaxDepth = 2000;

    explicit PointPocket(double tolerance);
    PointPocket(double tolerance, const CPolyline& contour);

    void AddContour(const CPolyline& ring) { contours.push_back(ring); }
    void AddIsland(const CPolyline& ring) { islands.push_back(ring); }

    // Builds the rings of every region (first ring at offset, then every step) and appends the
    // linked paths to output. reverse runs every ring the other way. True when every region was
    // calculated; a region whose contour cleans away to fewer than 3 points is left out and the
    // others are still cut. False, with nothing appended, when killed or when offset or step is
    // not a positive number.
    bool BestFitBounds(bool reverse, std::vector<CPolyline>& output, std::shared_ptr<vx::progress> progress,
                       double offset, double step);

    // The rings inside target at the band width, then recursively every step. False when killed
    // or when the target's contour cleans away.
    bool CalculatePath(Target& target, int depth, std::shared_ptr<vx::progress> progress, double width,
                       double step);

    // Unites into band a rectangle per edge of ring (to the left of its direction, width r) and a
    // wedge of arcs within tolerance per right-turning corner. False when killed.
    static bool BuildPolygons(const CPolyline& ring, vx::gpc_poly& band,
                              std::shared_ptr<vx::progress> progress, double r, double tolerance);

    void LinkPaths(Target& root, std::vector<CPolyline>& output);
    static void ReverseDirection(Target& target);

    // Negative shoelace sum over the points, last joined to first.
    static bool IsClockwise(const CPolyline& ring);
    // More than 3 points, or exactly 3 whose sides in XY are all at least tolerance long.
    static bool IsValidRing(const CPolyline& ring, double tolerance);
    // Looks for the first edge of ring whose line lies step from p with the foot strictly inside
    // the edge; inserts the foot and starts the ring there.
    bool FindLinkPoint(const Point& p, CPolyline& ring) const;
    // Distance d in 3D from p to the line through a and b and the parameter t of its foot; false
    // when a and b are closer than 1e-5.
    static bool DistanceToLine(const Point& p, const Point& a, const Point& b, double& d, double& t);

    double step = 0.0;
    double tolerance = 0.0;
    std::vector<Target> targets; // targets[0] is the root; its children are the regions
    std::vector<CPolyline> contours;
    std::vector<CPolyline> islands;

private:
    bool Killed() const;
    void FixPath(Target& target) const;
    // Whether the path's last point lies one step from both edges at the ring's start, after the
    // ring was turned to start at its point nearest to it.
    bool StepsOnto(const Point& from, CPolyline& ring) const;
    void LinkContours(Target& target, CPolyline& inProgress, std::vector<CPolyline>& output);
    void LinkIslands(Target& target, CPolyline& inProgress, CPolyline& last, std::vector<CPolyline>& output);

    std::shared_ptr<vx::kill_flag_t> m_kill;
};

} // namespace cam

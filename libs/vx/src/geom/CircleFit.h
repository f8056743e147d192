#pragma once
// Deciding whether a closed run of points is a circle: the centre is searched on a fixed grid of
// candidates about the middle of the bounds, each scored by a caller's error measure, and a
// polygon with a gap (one edge much longer than the others) is refused. The importers and the
// V-carve share it and differ only in the measure, the point minimum and the gap rule.

#include "geom/Primitives.h"

#include <functional>
#include <vector>

namespace vx {

// Scores a candidate centre against the points; lower is better.
using CircleErrorMeasure = std::function<double(const std::vector<Point2d>& points, const Point2d& centre)>;

struct CircleFitRules
{
    CircleErrorMeasure error;
    std::size_t minPoints = 16;
    // An edge longer than this many times the mean side of the regular n-gon of the fitted circle
    // is a gap.
    double gapFactor = 1.75;
};

struct CircleFitResult
{
    bool isCircle = false;
    // True once the centre search ran and its best error was within the tolerance: centre and
    // radius are then written even when the gap rule refuses the circle.
    bool fitted = false;
    Point2d centre;
    double radius = 0.0;
    double error = 0.0;
};

// The grid has 20 x 20 candidates at steps of a quarter of the tolerance, from -10 to +9 steps
// about the middle of the bounds, besides the middle itself; the first strictly better candidate
// wins. Bounds whose width and height differ by more than 10 steps are no circle.
CircleFitResult FitCircleOnGrid(const std::vector<Point2d>& points, double tolerance,
                                const CircleFitRules& rules);

// Mean |distance - mean radius| over the vertices and over the edge midpoints (the edge from the
// last point back to the first included), halved: the midpoints make a coarse polygon score worse
// than a fine one of the same radius.
double CircleErrorWithMidpoints(const std::vector<Point2d>& points, const Point2d& centre);

} // namespace vx

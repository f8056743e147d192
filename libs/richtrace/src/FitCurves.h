#pragma once
// Turns an optimised traced polygon into a closed outline of lines and cubic Bezier segments:
// sharp vertices stay corners, the runs between them are resampled and fitted with cubics.

#include "geom/Primitives.h"

#include <vector>

class QPainterPath;
class path;

namespace RichTrace {

struct CurveSegment
{
    Point2d control1; // inner control points of a cubic; (0, 0) in a line record
    Point2d control2;
    Point2d end;
    bool isLine = true;
};

// Record 0 is a line record ending at the start point; every later record runs from the previous
// end to its own, and the last ends at the start again.
using FittedOutline = std::vector<CurveSegment>;

struct CurveOptions
{
    bool enabled = true;      // false: the polygon comes back as straight lines
    double cornerAngle = 110; // degrees; a vertex with a smaller angle between its edges is a corner
    double spacing = 15;      // largest gap between the points handed to the fit; must be positive
    double tolerance = 1.0;   // distance the fitted curves may stray from those points
};

// The polygon is closed without a repeated point. Repeated consecutive points are dropped before
// fitting. Fewer than 3 points give an empty outline.
FittedOutline FitCurves(const std::vector<Point2d>& polygon, CurveOptions options);

QPainterPath ToPainterPath(const FittedOutline& outline);
// The same outline as a closed curve path with its node behaviours derived from the handles; an
// empty outline gives an empty path.
path ToPath(const FittedOutline& outline);

// Appends the point, after filling a gap of at least two spacings from the last point with evenly
// spaced points.
void ResamplePoint(std::vector<Point2d>& points, const Point2d& point, double spacing);

// n + 1 line records ending at p[0], p[1], ..., p[n - 1], p[0]; empty below 3 points.
FittedOutline LinePolygon(const std::vector<Point2d>& polygon);

} // namespace RichTrace

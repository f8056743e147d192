#pragma once
// The geometry behind the two fillet commands, free of any window or document. The corner tool
// rounds one node where two straight segments meet with an arc of a given radius; "smoothing"
// rounds every corner of a contour at once by offsetting it in, out and in again and fitting a
// smooth curve through what is left.

#include "cad2d/ElementGeometry.h"
#include "cad2d/path.h"

#include "geom/Primitives.h"
#include "geom/polyline/Polyline2d.h"

#include <vector>

namespace fillet {

// A fillet of one corner: the arc's centre and where it meets the two segments.
struct CornerFit
{
    Point2d centre;
    Point2d tangent1; // on the segment into the corner
    Point2d tangent2; // on the segment out of it
};

// The fillet of radius r between the segments a->b and c->d (b and c are the corner). False when
// the lines are parallel, a segment has no length, or a tangent point falls off its segment.
bool cornerGeometry(const Point2d& a, const Point2d& b, const Point2d& c, const Point2d& d, double r,
                    CornerFit& fit);

// The arc alone, from the first tangent point the short way round to the second.
path cornerArc(const CornerFit& fit, double r);

// The path with node `node` replaced by a straight run to the arc's start and the arc; `next` is
// the drawn node after the corner, whose segment now starts at the arc's end. On a closed path the
// start moves along when the corner is the last drawn node. Not for the start node of a closed
// path (its vertex is the last drawn node's).
path filletedPath(const path& source, int node, int next, const path& arc);

// |a - b| * 1e12 <= min(|a|, |b|), or |a - b| <= 1e-12 when either is 0.
bool fuzzyEqual(double a, double b);

struct Corner
{
    int node = -1;
    Point2d point;
    CornerFit fit;
    path arc;
    path filleted;
};

// Every node of the path where two straight segments meet that takes a fillet of radius r, in
// node order. The start vertex of a closed path is offered once, at its last drawn node.
std::vector<Corner> findCorners(const path& p, double r);

// Tolerances of the smoothing, in millimetres.
constexpr double kSmoothOffsetTolerance = 0.005;
constexpr double kSmoothMaxStep = 50 * 0.01;
constexpr double kSmoothFitTolerance = 0.01;

// The contours left of one outline (taken as closed) after offsets by -r, +2r and -r, in the
// order the offsets give them; none when nothing is left.
std::vector<CPolyline2d> smoothedContours(CPolyline2d outline, double r);

// A closed path of cubics fitted through the contour, resampled first so that no step is longer
// than kSmoothMaxStep; false when the fit gives no whole cubic segment.
bool fitClosedCurve(CPolyline2d contour, path& out);

// The smoothed contours of every outline of the geometry (flattened at its own tolerance), each
// outline on its own, as closed paths in order. counted gets the number of outlines that keep an
// area; a contour whose curve cannot be fitted adds no path but still counts.
std::vector<path> smoothGeometry(const ElementGeometry& geometry, double r, int& counted);

} // namespace fillet

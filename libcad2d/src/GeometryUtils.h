#pragma once
// Free functions on raw point data before it becomes element geometry.

#include "geom/Primitives.h"
#include "geom/polyline/Polyline.h"
#include "geom/polyline/Polyline2d.h"

#include <QPolygonF>
#include <QVector>

#include <vector>

// Control points of a run of cubic Bezier segments, four per segment (start, first control
// point, second control point, end; the end of one repeats as the start of the next), and the
// largest squared distance of an input point from its segment.
struct CurveFit
{
    std::vector<Point2d> points;
    double error = 0.0;
};

// Fits cubic segments to the points, splitting at the worst point until every segment lies within
// the tolerance (a distance). The end tangents follow the first and the last step. A piece whose
// tangent has no direction (equal end points, or equal neighbours of a split point) is fitted as
// a straight segment, and `error` then tells how far it strays. Fewer than 2 points give nothing.
CurveFit rebuildCurve(const std::vector<Point2d>& points, double tolerance);

// The same for points[first] ... points[last]; nothing when the range does not hold two points
// of the vector.
CurveFit rebuildCurveRange(const std::vector<Point2d>& points, int first, int last, double tolerance);

// Repairs imported vectors: joins open polylines whose ends meet within the tolerance (but never
// two that run along each other), moves those whose ends meet into the closed list, removes
// duplicates and simplifies at a fifth of the tolerance. Both lists are replaced; duplicate removal
// sorts, so the order that comes back is not the order given.
void checkVectors(QVector<QPolygonF>& open, QVector<QPolygonF>& closed, double tolerance);
// The join rule of checkVectors: joins b onto a (reversing either as needed) when one of a's ends
// meets one of b's within the tolerance in XY and b does not lie along a; b is then emptied.
bool joinPolylineEnds(CPolyline& a, CPolyline& b, double tolerance);
// The duplicate rule of checkVectors: sorts the list by the polylines' least x and drops each one
// that lies on an earlier one within the tolerance along its whole length, both ways round.
void removeDuplicateOutlines(std::vector<CPolyline>& list, double tolerance);

// True when the polygon is a circle within the tolerance: at least 16 points, a centre found on a
// grid about the middle of its bounds, and no edge longer than 1.75 times the mean side. The centre
// and the mean radius are written whenever the centre search succeeds, even when a gap then
// refuses the circle.
bool detectCircle(const QPolygonF& polygon, double& centreX, double& centreY, double& radius,
                  double tolerance);

CPolyline polylineFromPolygon(const QPolygonF& polygon); // z = 0
QPolygonF polygonFromPolyline(const CPolyline& polyline);
QPolygonF polygonFromCPolyline(const CPolyline2d& polyline);
CPolyline2d cpolylineFromPolygon(const QPolygonF& polygon);

// True when every vertex of one polyline lies within d of the other (in XY), either way round.
bool polylinesOverlap(const CPolyline& a, const CPolyline& b, double d);

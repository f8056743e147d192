#pragma once
// Free functions on raw point data before it becomes element geometry.

#include "geom/Primitives.h"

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

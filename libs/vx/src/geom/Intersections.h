#pragma once
// Meeting points of lines, segments, circles and triangles, and nearest points. Results come back
// through output parameters; degenerate input (zero-length directions, parallel lines, a line in
// the plane of a triangle) is reported by the return value, never thrown. Outputs given as pointers
// are optional. Parameters t and mua run from 0 at p1 to 1 at p2; mub likewise from p3 to p4.

#include "geom/Primitives.h"

namespace vx {

// Distance from p to the segment p1-p2, with the nearest point and its parameter, clamped to the
// segment. A zero-length segment gives NaN.
double NearestPointOnSegment(const Point& p1, const Point& p2, const Point& p, Point* nearest = nullptr,
                             double* t = nullptr);
double NearestPointOnSegment2d(const Point2d& p1, const Point2d& p2, const Point2d& p,
                               Point2d* nearest = nullptr, double* t = nullptr);

// The foot of p on the infinite line. With segmentOnly a foot outside [0, 1] is refused: false,
// and only t is written.
bool NearestPointOnLine(const Point& p1, const Point& p2, const Point& p, bool segmentOnly, double& distance,
                        Point* nearest, double& t);
void NearestPointOnLine2d(const Point2d& p1, const Point2d& p2, const Point2d& p, double& distance,
                          Point2d* nearest = nullptr, double* t = nullptr);

// Crossing of the two infinite lines through p1-p2 and p3-p4; mua and mub are not range-tested.
bool IntersectSegments2d(const Point2d& p1, const Point2d& p2, const Point2d& p3, const Point2d& p4,
                         Point2d& crossing, double* mua = nullptr, double* mub = nullptr);

// Closest approach of two 3D lines: pa on the first line, pb on the second.
bool IntersectLines3d(const Point& p1, const Point& p2, const Point& p3, const Point& p4, Point& pa,
                      double& mua, double& mub);
// As IntersectLines3d, true only when both parameters lie in [0, 1]; outputs written only then.
bool IntersectSegments3d(const Point& p1, const Point& p2, const Point& p3, const Point& p4, Point& pa,
                         double& mua, double& mub);
bool ClosestPointsOfLines(const Point& p1, const Point& p2, const Point& p3, const Point& p4, Point& pa,
                          Point& pb, double& mua, double& mub);
bool LineLineDistance(const Point& p1, const Point& p2, const Point& p3, const Point& p4, double& distance);

// The line through p1 and p2 against the circle in XY; z of i1 and i2 is interpolated along the
// line. Returns the number of crossings: 0, 1 (tangent) or 2.
int IntersectLineCircle(Point p1, Point p2, const Point& centre, double radius, double& t1, double& t2,
                        Point& i1, Point& i2);

// Segment p0-p1 (or the line through them) against the triangle a, b, c, with a tolerance of 0.0001
// of the segment and of the triangle's edges. The point is written once the plane is met, even
// when the point then falls outside the triangle.
bool IntersectSegmentTriangle(const Point& a, const Point& b, const Point& c, const Point& p0,
                              const Point& p1, Point& intersection);
bool IntersectLineTriangle(const Point& a, const Point& b, const Point& c, const Point& p0, const Point& p1,
                           Point& intersection);

// Point of the line through p1 and p2 nearest to the Z axis in XY (not clamped); false for a
// zero-length or vertical line.
bool NearestPointToZAxis(const Point& p1, const Point& p2, Point& nearest, double& t);
// Computed in single precision.
bool NearestPointToZAxis(const Pointf& p1, const Pointf& p2, Point& nearest, double& t);

// Foot of the perpendicular from the Z axis onto the XY projection of the line a-b (t not
// clamped; the point carries z along the line). False when b - a is zero in every component or
// in XY, each within 1e-8.
bool ClosestPointOnSegment(const Point& a, const Point& b, Point& point, double& t);

} // namespace vx

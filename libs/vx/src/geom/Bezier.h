#pragma once
// One 2D cubic Bezier segment, the piece of the editable curve paths:
// B(t) = (1-t)^3 p0 + 3 (1-t)^2 t p1 + 3 (1-t) t^2 p2 + t^3 p3, t in [0, 1].
// Every operation is a static function of the four control points; a record offers the common ones
// on its own points.

#include "geom/Primitives.h"

#include <vector>

class CPolyline2d;

namespace vx {

struct Bezier
{
    Point2d p0;      // start
    Point2d p1;      // first control point
    Point2d p2;      // second control point
    Point2d p3;      // end
    double t0 = 0.0; // parameter range this piece covers in the curve it was cut from
    double t1 = 1.0;

    // True when both control points lie within the tolerance of the chord p0-p3 (of p0 when the
    // chord has no length).
    static bool IsFlat(const Point2d& p0, const Point2d& p1, const Point2d& p2, const Point2d& p3,
                       double tolerance);
    static Point2d PointAt(const Point2d& p0, const Point2d& p1, const Point2d& p2, const Point2d& p3,
                           double t);
    static Point2d Derivative(const Point2d& p0, const Point2d& p1, const Point2d& p2, const Point2d& p3,
                              double t);
    static Point2d SecondDerivative(const Point2d& p0, const Point2d& p1, const Point2d& p2,
                                    const Point2d& p3, double t);
    // The smallest and largest value one coordinate takes along the segment, given that coordinate
    // of the four control points: the ends and the interior zeros of the derivative, not the hull.
    static void CoordinateRange(double c0, double c1, double c2, double c3, double& lo, double& hi);
    // `count` points at evenly spaced parameters from p0 to p3; none for a count of 0 or less, p0
    // alone for a count of 1.
    static std::vector<Point2d> Flatten(const Point2d& p0, const Point2d& p1, const Point2d& p2,
                                        const Point2d& p3, int count);
    // The same points as a polyline.
    static CPolyline2d FlattenPolyline(const Point2d& p0, const Point2d& p1, const Point2d& p2,
                                       const Point2d& p3, int count);
    // Newton refinement of the squared distance from 16 evenly spaced starts, at most `iterations`
    // steps each (none below 1). t receives the parameter of the point returned.
    static Point2d NearestPoint(const Point2d& p0, const Point2d& p1, const Point2d& p2, const Point2d& p3,
                                const Point2d& p, double& t, int iterations);

    bool IsFlat(double tolerance) const { return IsFlat(p0, p1, p2, p3, tolerance); }
    Point2d PointAt(double t) const { return PointAt(p0, p1, p2, p3, t); }
    std::vector<Point2d> Flatten(int count) const { return Flatten(p0, p1, p2, p3, count); }
    // Halves the geometry at its midpoint; x (clamped to [0, 1]) only places the split inside the
    // parameter range [t0, t1] that the two halves then share out.
    void Split(double x, Bezier& left, Bezier& right) const;
};

} // namespace vx

#pragma once
// A light open run of 2D points with the measures used to compare contours: distances to and
// between point runs, length, points along the length, bounds and Douglas-Peucker thinning.
// Nothing here closes the run or tests for closure.

#include "geom/Bounds.h"
#include "geom/Primitives.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CPolyline;
class CPolyline2d;

namespace vx {

// Distance from q to the open polyline through the points; -1 when there are none. The squared
// segment length is floored at 1e-5 when projecting, so a very short segment measures nearer its
// start than the exact projection would.
double DistanceToPolyline2d(const std::vector<Point2d>& points, const Point2d& q);

} // namespace vx

// Distance from p to the chain of segments through the points (segments, not only the vertices);
// -1 for an empty list.
double NearestVertex2d(const std::vector<Point2d>& points, const Point2d& p);

class PointList2d
{
public:
    std::vector<Point2d> points;

    PointList2d() = default;
    explicit PointList2d(const std::vector<Point2d>& p) : points(p) {}
    explicit PointList2d(const CPolyline2d& polyline);
    // z dropped.
    explicit PointList2d(const CPolyline& polyline);

    PointList2d& AddPoint(const Point2d& p)
    {
        points.push_back(p);
        return *this;
    }
    PointList2d& AddPoint(double x, double y)
    {
        points.emplace_back(x, y);
        return *this;
    }
    // Overwrites the last point; an empty list gets it appended.
    bool SetLast(const Point2d& p);
    // Keeps the storage.
    void Clear() { points.clear(); }
    std::size_t Size() const { return points.size(); }

    // Unchecked: callers stay within range and do not ask an empty list for its ends.
    Point2d GetPoint(std::size_t i) const { return points[i]; }
    Point2d First() const { return points.front(); }
    Point2d Last() const { return points.back(); }

    // Smallest squared distance, the first of equals; 0 for fewer than two points.
    std::size_t NearestVertexIndex(const Point2d& p) const;
    // -1 for an empty list.
    double DistanceTo(const Point2d& p) const { return vx::DistanceToPolyline2d(points, p); }
    static double DistanceToPolyline2d(const std::vector<Point2d>& p, const Point2d& q)
    {
        return vx::DistanceToPolyline2d(p, q);
    }
    // How far this list's points stray from `other`: the largest of their distances to it; -1 when
    // either list is empty.
    double MaxDistanceTo(const PointList2d& other) const;
    // The smallest distance to the lists that hold points; -1 when none does.
    static double DistanceToAny(const std::vector<PointList2d>& lists, const Point2d& p);

    double Length() const;
    // x clamped to [0, 1]; (0, 0) for an empty list.
    Point2d PointAtFraction(double x) const;
    CPolyline2d ToPolyline2d() const;
    // z = 0; invalid for an empty list.
    vx::Bounds GetBounds() const;
    // Douglas-Peucker in place; a span whose ends coincide measures from its start. Returns the
    // number of points removed.
    std::int64_t Simplify(double tolerance);
};

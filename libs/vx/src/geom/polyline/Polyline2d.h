#pragma once
// The 2D contour of the program: an ordered run of Point2d in millimetres. A closed contour
// repeats its first point at its end; the polygon measures add the closing edge themselves, so
// a closed contour and the same contour without its repeated point measure alike.

#include "geom/Primitives.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CPolyline;

namespace vx {
struct Bounds;
struct Bounds2d;
} // namespace vx

class CPolyline2d
{
public:
    CPolyline2d() = default;
    // z dropped.
    explicit CPolyline2d(const CPolyline& polyline);

    std::size_t Size() const { return m_points.size(); }
    void Clear() { m_points.clear(); }
    void Reserve(std::size_t n) { m_points.reserve(n); }

    void AddPoint(const Point2d& p) { m_points.push_back(p); }
    void AddPoint(double x, double y) { m_points.emplace_back(x, y); }
    void AddPoint(const Point& p) { m_points.emplace_back(p.x, p.y); }
    CPolyline2d& Add(const Point2d& p)
    {
        m_points.push_back(p);
        return *this;
    }
    CPolyline2d& Add(double x, double y)
    {
        m_points.emplace_back(x, y);
        return *this;
    }
    // Appends count points (0, 0).
    CPolyline2d& Grow(int count);

    std::vector<Point2d>& GetPoints() { return m_points; }
    const std::vector<Point2d>& GetPoints() const { return m_points; }

    // Unchecked accessors: callers keep 0 <= i < Size().
    Point2d* At(std::size_t i) { return &m_points[i]; }
    const Point2d* At(std::size_t i) const { return &m_points[i]; }
    Point2d& operator[](std::size_t i) { return m_points[i]; }
    const Point2d& operator[](std::size_t i) const { return m_points[i]; }
    void GetPoint(Point2d& out, std::size_t i) const { out = m_points[i]; }
    Point2d GetPointAt(std::size_t i) const { return m_points[i]; }
    Point2d GetFront() const { return m_points.front(); }
    Point2d GetBack() const { return m_points.back(); }

    void Reverse();
    // The join point is not merged.
    CPolyline2d& Append(const CPolyline2d& other);
    void Translate(const Point2d& offset);
    void Translate(double dx, double dy);
    // Counter-clockwise about (cx, cy).
    void Rotate(double degrees, double cx, double cy);
    // z range [0, 0]; an empty polyline gives an invalid box.
    vx::Bounds GetBounds() const;
    vx::Bounds2d GetBounds2d() const;

    double Length() const;
    double GetLength() const { return Length(); }
    // Unsigned polygon area, closing edge included.
    double Area() const;
    // 1 counter-clockwise (y up), -1 clockwise, 0 degenerate or fewer than three points.
    int Orientation() const;
    bool MakeCCW();
    bool MakeCW();
    // Signed winding number about p; non-zero means inside.
    int WindingNumber(const Point2d& p) const;
    // Index of the lowest point; ties on y go to the larger x, then to the first.
    std::size_t LowestPoint() const;

    // Index of the nearest vertex, the first on ties. The polyline must not be empty.
    int ClosestPoint(const Point2d& p) const;
    int ClosestPoint(const Point& p) const { return ClosestPoint(Point2d(p)); }
    // Nearest point on the segments; (0, 0) for fewer than two points.
    Point2d NearestPoint(const Point2d& p) const;
    // Fraction of the length at which the nearest point lies, with the point and its distance;
    // -1 for an empty polyline (outputs untouched).
    double NearestPoint(const Point2d& p, Point2d& nearest, double& distance) const;
    // -1 for an empty polyline.
    double DistanceTo(const Point2d& p) const;
    // One-sided Hausdorff distance of our vertices from `other`; -1 when either is empty.
    double MaxDistanceTo(const CPolyline2d& other) const;
    bool HasPointNear(const Point2d& p, double distance) const;
    // Index k of the point that ends the nearest segment (k-1 to k); with `closed` the segment
    // from the last point back to point 0 counts as k = Size().
    std::size_t NearestSegment(const Point2d& p, bool closed) const;

    Point2d PointAtFraction(double fraction) const;
    // Index of the vertex at `fraction` of the length, inserted unless one lies nearer than tol;
    // -1 when fraction is outside [0, 1] or there are fewer than two points.
    int SplitAtFraction(double fraction, double tol);
    // Keeps the points before index. Throws vx::Exception when index is not in [0, Size()).
    void Trim(std::int64_t index);
    // Rotates the sequence to begin at index; the points themselves are unchanged.
    void SetStart(std::size_t index);
    // Appends point 0 unless the last point is exactly point 0 (two points or more).
    void Close();

    // Reduction, resampling and smoothing; defined with those algorithms.
    std::int64_t Simplify(double tolerance);
    void Subdivide(bool closed, double maxStep);
    bool Smooth(std::int64_t passes, double minMove, double maxDeviation, double keep);

private:
    std::vector<Point2d> m_points;
};

// True when the foot of the perpendicular from p falls on segment a-b and lies nearer than tol;
// false for a degenerate segment (a == b).
bool IsPointNearSegment(const Point2d& a, const Point2d& b, const Point2d& p, double tol);

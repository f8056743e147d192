#pragma once
// The polyline of the program: an ordered run of 3D points in millimetres that carries outlines,
// offset contours and every toolpath pass. There is no closed flag: a closed contour repeats its
// first point at its end, and whatever cares about closure decides it from the points.
//
// Two equalities are in play and must not be mixed up: Close tests the end points exactly
// (IsIdentical), IsClosed within the point tolerance (==). Operations named 2D work in XY and
// build points with z = 0; length walks (fractions, trims to a length) measure in XY.

#include "geom/Bounds.h"
#include "geom/Primitives.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CPolylinef;
class CPolyline2d;

namespace vx {
class progress;
struct kill_flag_t;
} // namespace vx

class CPolyline
{
public:
    CPolyline() = default;
    // Each point widened exactly.
    explicit CPolyline(const CPolylinef& polyline);
    // z = 0.
    explicit CPolyline(const CPolyline2d& polyline);

    std::size_t Size() const { return m_points.size(); }
    // Keeps the capacity.
    void Clear() { m_points.clear(); }
    void Reserve(std::size_t count) { m_points.reserve(count); }

    std::vector<Point>& GetPoints() { return m_points; }
    const std::vector<Point>& GetPoints() const { return m_points; }

    void AddPoint(const Point& p) { m_points.push_back(p); }
    void AddPoint(double x, double y, double z) { m_points.emplace_back(x, y, z); }
    void AddPoint(const Point2d& p) { m_points.emplace_back(p.x, p.y, 0.0); }
    CPolyline& Add(const Point& p)
    {
        m_points.push_back(p);
        return *this;
    }
    CPolyline& Add(double x, double y, double z)
    {
        m_points.emplace_back(x, y, z);
        return *this;
    }
    // False when there was nothing to remove.
    bool RemoveLast();

    // Unchecked: callers keep the index in range and the polyline non-empty where needed.
    Point GetPoint(std::size_t i) const { return m_points[i]; }
    Point GetPointAt(std::size_t i) const { return m_points[i]; }
    Point* PointAt(std::size_t i) { return &m_points[i]; }
    const Point* PointAt(std::size_t i) const { return &m_points[i]; }
    Point& operator[](std::size_t i) { return m_points[i]; }
    const Point& operator[](std::size_t i) const { return m_points[i]; }
    Point& Front() { return m_points.front(); }
    const Point& Front() const { return m_points.front(); }
    Point& Back() { return m_points.back(); }
    const Point& Back() const { return m_points.back(); }
    Point GetFront() const { return m_points.front(); }
    Point GetBack() const { return m_points.back(); }

    void Reverse();
    // The join is not merged.
    void Append(const CPolyline& other);
    // Invalid for an empty polyline.
    vx::Bounds GetBounds() const;
    // 24 bytes per point plus 24.
    std::size_t GetMemorySize() const;

    CPolyline& Scale(double factor);
    void Translate(const Point& offset);
    void Translate(double dx, double dy);
    void Translate(double dx, double dy, double dz);
    void SetZ(double z);
    // Raises every z below the value to it.
    void SetMinZ(double z);
    // Counter-clockwise (y up) about (cx, cy); z unchanged.
    void Rotate(double degrees, double cx, double cy);

    // Before position index; a negative index inserts at the front, one at or past the end appends.
    // The point may refer into this polyline.
    void InsertPoint(int index, const Point& p);
    // At position index + 1, with the same clamping.
    void InsertPointAfter(int index, Point p);
    // Appends the first point unless the last one is exactly it (or there are fewer than 2).
    void Close();
    // At least 3 points and the ends within the point tolerance.
    bool IsClosed() const;
    // Keeps points 0 .. index - 1. Throws vx::Exception "CPolyline::Trim(), index >= size" when
    // the index is not below the size, "CPolyline::Trim(), index < 0" when it is negative; the
    // polyline is then unchanged.
    void Trim(std::int64_t index);
    // Rotates the list so that point index comes first. A repeated closing point is not treated
    // specially: open the contour first and close it again afterwards.
    void SetStart(std::size_t index);

    double Length() const;
    double Length2D() const;
    // Index of the nearest vertex; ties keep the lower index. Not for an empty polyline.
    std::size_t ClosestPoint(const Point& p) const;
    std::size_t ClosestPoint2D(const Point& p) const;
    // Smallest distance from p to the segments; -1 when empty.
    double DistanceTo(const Point& p) const;
    double DistanceTo2D(const Point& p) const;
    // How far this polyline's vertices stray from the other (one-sided Hausdorff over vertices);
    // -1 when either is empty. With a limit above 0 the scan stops at the first vertex farther than
    // the limit and returns the limit itself.
    double Distance(const CPolyline& other, double limit) const;
    double Distance2D(const CPolyline& other, double limit) const;
    double Distance2D(const CPolyline& other) const;

    // Fraction of the XY length at which the point of the polyline nearest to p (in XY) lies, with
    // that point (z = 0) and its distance; -1 for an empty polyline, outputs untouched. A single
    // point gives 1 and itself with its z; a polyline of zero XY length gives 0.
    double NearestPoint2D(const Point& p, Point& nearest, double& distance) const;
    // Fraction clamped to [0, 1]; the ends are returned with their z, interior points with z = 0.
    Point PointAtFraction(double fraction) const;
    // Index of the inserted point, or -1 when nothing was inserted.
    std::int64_t InsertPointAtFraction(double fraction);
    // Keeps the start up to that XY length, the cut point interpolated in 3D. A negative length
    // counts as 0.
    void TrimToLength(double length);
    CPolyline TrimmedToLength(double length) const;

    // In XY: +1 counter-clockwise, -1 clockwise, 0 for fewer than 3 points or no area.
    int Orientation() const;
    // Reverse unless already so; true when the wanted orientation holds afterwards.
    bool MakeCCW();
    bool MakeCW();
    // Winding number around p in XY, the closing edge included; a point on an edge may count
    // either way.
    int ContainsPoint2D(const Point& p) const;

    // Reduction, subdivision and smoothing; defined with those algorithms.
    int Simplify(double tolerance, std::shared_ptr<vx::progress> progress);
    int Simplify(double tolerance);
    int SimplifyAndComplete(double tolerance, std::shared_ptr<vx::progress> progress);
    int SimplifyInChunks(std::shared_ptr<vx::progress> progress, int chunkSize, double tolerance);
    int ReduceNearPoints(std::shared_ptr<vx::kill_flag_t> killFlag, double tolerance);
    void Subdivide(bool closed, double maxLength);
    bool Smooth(std::int64_t iterations, double tolerance, double maxDrift, double keepFactor);

private:
    std::vector<Point> m_points;
};

// Simplifies the polyline chunk by chunk (chunkSize points each, one progress child per chunk), so
// that a very long cut can be reduced with progress and cancellation; the chunk joins are kept.
// The polyline is left as it was when the progress is killed. Returns the number of points removed.
int SimplifyPolylines(CPolyline& polyline, std::shared_ptr<vx::progress> progress, int chunkSize,
                      double tolerance);

// The orientation rule of CPolyline on a plain point list.
int Orientation(const std::vector<Point>& points);

// Removes polylines of the list that repeat another within the tolerance; the list is reordered.
void RemoveDuplicatePolylines(std::vector<CPolyline>& polylines, double tolerance);
void RemoveDuplicatePolylines(std::vector<CPolyline>& polylines, bool xy, double tolerance);

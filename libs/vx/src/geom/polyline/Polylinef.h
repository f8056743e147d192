#pragma once
// The single-precision polyline of cutter-location paths, meshes and the machine operations: half
// the memory of CPolyline per point. It converts to and from CPolyline at the edges. Its orientation
// test (lowest vertex) and its simplification (list based, no progress) are its own and differ from
// CPolyline's on purpose.

#include "geom/Bounds.h"
#include "geom/Primitives.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CPolyline;
class CPolyline2d;

class CPolylinef
{
public:
    CPolylinef() = default;
    CPolylinef(const Pointf& a, const Pointf& b);
    CPolylinef(const Pointf& a, const Pointf& b, const Pointf& c);
    CPolylinef(const Pointf& a, const Pointf& b, const Pointf& c, const Pointf& d);
    CPolylinef(const Pointf& a, const Pointf& b, const Pointf& c, const Pointf& d, const Pointf& e);
    explicit CPolylinef(const CPolyline& p);
    explicit CPolylinef(const CPolyline2d& p);
    ~CPolylinef() = default;

    size_t Size() const { return m_points.size(); }
    void Clear() { m_points.clear(); }
    void Reserve(size_t n) { m_points.reserve(n); }
    void Reverse();

    void AddPoint(float x, float y, float z) { m_points.emplace_back(x, y, z); }
    CPolylinef& Add(const Pointf& p)
    {
        m_points.push_back(p);
        return *this;
    }
    CPolylinef& Append(const CPolylinef& other);
    // Inserts all points of `other`, in their order, before the first point.
    void Prepend(const CPolylinef& other);
    void RemoveFirst();
    void RemoveLast();

    // No range tests: the caller passes a valid index and a non-empty polyline.
    Pointf* PointAt(size_t i) { return &m_points[i]; }
    const Pointf* PointAt(size_t i) const { return &m_points[i]; }
    Pointf& operator[](size_t i) { return m_points[i]; }
    const Pointf& operator[](size_t i) const { return m_points[i]; }
    Pointf GetPoint(size_t i) const { return m_points[i]; }
    Pointf GetPointAt(size_t i) const { return m_points[i]; }
    Pointf& Front() { return m_points.front(); }
    const Pointf& Front() const { return m_points.front(); }
    Pointf& Back() { return m_points.back(); }
    const Pointf& Back() const { return m_points.back(); }
    Pointf GetFront() const { return m_points.front(); }
    Pointf GetBack() const { return m_points.back(); }
    const std::vector<Pointf>& GetPoints() const { return m_points; }

    // Keeps points 0 .. index − 1. Throws vx::Exception "CPolylinef::Trim(), index >= size" for an
    // index at or beyond the point count, "CPolylinef::Trim(), index < 0" for a negative one; the
    // polyline is then unchanged.
    void Trim(int64_t index);
    // Appends the first point unless the last one is exactly the same (needs 2 points).
    void Close();

    vx::Bounds GetBounds() const;
    void Translate(const Pointf& offset);
    void Translate(double dx, double dy);
    void Translate(double dx, double dy, double dz);
    void SetZ(double z);
    void SetMinZ(float z);
    CPolylinef& Scale(float factor);
    void Scale(double sx, double sy, double sz);
    // About the Z axis through the origin, through Transform3d::Rotate and Apply (which turn the
    // opposite way to CPolyline::Rotate).
    void Rotate(double angleDegrees);

    // +1, −1 or 0 from the turn at the lowest vertex (smallest y, then largest x).
    int Orientation() const;
    size_t GetLowestPointIndex() const;
    // Reverse unless the orientation already is the wanted one; true when it is afterwards.
    bool MakeCCW();
    bool MakeCW();
    // Winding number around p in XY, in single precision.
    int ContainsPoint2D(const Pointf& p) const;

    // Distances from a point to the polyline: −1 for an empty polyline.
    double DistanceTo2D(const Pointf& p) const;
    double DistanceTo(const Pointf& p) const;
    // The largest distance of this polyline's points from `other` (−1 when either is empty). With a
    // limit above 0 the scan stops at the first point farther than the limit and returns the limit.
    double Distance2D(const CPolylinef& other, double limit) const;
    double Distance2D(const CPolylinef& other) const;
    double Distance(const CPolylinef& other, double limit) const;

    // Douglas–Peucker within `tolerance`; returns the number of points removed.
    int Simplify(double tolerance);
    // Adds points so that no segment is longer than maxLength (which must be above 0).
    void Subdivide(bool closed, double maxLength);

    size_t GetMemorySize() const { return 12 * m_points.size() + 24; }

private:
    std::vector<Pointf> m_points;
};

// The duplicate removal of CPolyline lists, measured in XY or in 3D.
void RemoveDuplicatePolylines(std::vector<CPolylinef>& list, double tolerance);
void RemoveDuplicatePolylines3D(std::vector<CPolylinef>& list, double tolerance);

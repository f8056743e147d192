#pragma once
// Polygon sets in integer units of 0.001 of the polyline unit, with Booleans, a round offset and
// the tests built on them. A contour added as outer boundary is stored counter-clockwise (y up),
// a hole clockwise; results keep that convention, so a stored path bounds a hole exactly when its
// signed area is negative. Both operands of a Boolean are filled by the even-odd rule.
//
// `clipper_poly` is a handle: copies share one implementation.

#include "poly/ClipperAdapter.h"

#include <memory>

class CPolyline;
class CPolyline2d;

namespace vx {

class clipper_poly_impl
{
public:
    bool AddContour(const CPolyline& polyline, bool hole);
    bool AddContour(const CPolyline2d& polyline, bool hole);
    // Appends a path already in integer units, unchanged.
    void AddPath(const clip::Path& path) { m_paths.push_back(path); }
    int NumContours() const { return static_cast<int>(m_paths.size()); }
    void Clear() { m_paths.clear(); }
    // True when no path holds a point.
    bool IsEmpty() const;
    // Path i as a closed polyline (the first point repeated when there are three points or more)
    // and its hole flag; false and outputs untouched when i is out of range.
    bool GetContour(int i, CPolyline& out, bool& hole) const;
    bool GetContour(int i, CPolyline2d& out, bool& hole) const;
    const clip::Paths& GetPaths() const { return m_paths; }

    void Union(const clipper_poly_impl& b, clipper_poly_impl& result) const;
    void Intersection(const clipper_poly_impl& b, clipper_poly_impl& result) const;
    void Difference(const clipper_poly_impl& b, clipper_poly_impl& result) const;
    void Xor(const clipper_poly_impl& b, clipper_poly_impl& result) const;
    void Offset(double distance, clipper_poly_impl& result) const;
    bool IsClean() const;

private:
    void Clip(clip::ClipType type, const clipper_poly_impl& b, clipper_poly_impl& result) const;

    clip::Paths m_paths;
};

class clipper_poly
{
public:
    clipper_poly();
    // One outer contour.
    explicit clipper_poly(const CPolyline& polyline);
    explicit clipper_poly(const CPolyline2d& polyline);

    void swap(clipper_poly& other) noexcept { m_impl.swap(other.m_impl); }

    bool AddContour(const CPolyline& polyline, bool hole) { return m_impl->AddContour(polyline, hole); }
    bool AddContour(const CPolyline2d& polyline, bool hole) { return m_impl->AddContour(polyline, hole); }
    // Stored paths, empty ones included.
    int NumContours() const { return m_impl->NumContours(); }
    void Clear() { m_impl->Clear(); }
    bool IsEmpty() const { return m_impl->IsEmpty(); }
    bool GetContour(int i, CPolyline& out, bool& hole) const { return m_impl->GetContour(i, out, hole); }
    bool GetContour(int i, CPolyline& out) const;
    bool GetContour(int i, CPolyline2d& out, bool& hole) const { return m_impl->GetContour(i, out, hole); }
    bool GetContour(int i, CPolyline2d& out) const;

    static clipper_poly Union(const clipper_poly& a, const clipper_poly& b);
    static clipper_poly Intersection(const clipper_poly& a, const clipper_poly& b);
    static clipper_poly Difference(const clipper_poly& a, const clipper_poly& b); // a minus b
    static clipper_poly Xor(const clipper_poly& a, const clipper_poly& b);
    // Each polyline as a one-contour set (outer), then the operation.
    static clipper_poly Union(const CPolyline& a, const CPolyline& b)
    {
        return Union(clipper_poly(a), clipper_poly(b));
    }
    static clipper_poly Union(const CPolyline2d& a, const CPolyline2d& b)
    {
        return Union(clipper_poly(a), clipper_poly(b));
    }
    static clipper_poly Intersection(const CPolyline& a, const CPolyline& b)
    {
        return Intersection(clipper_poly(a), clipper_poly(b));
    }
    static clipper_poly Intersection(const CPolyline2d& a, const CPolyline2d& b)
    {
        return Intersection(clipper_poly(a), clipper_poly(b));
    }
    static clipper_poly Xor(const CPolyline& a, const CPolyline& b)
    {
        return Xor(clipper_poly(a), clipper_poly(b));
    }
    static clipper_poly Xor(const CPolyline2d& a, const CPolyline2d& b)
    {
        return Xor(clipper_poly(a), clipper_poly(b));
    }
    // The area grown (positive distance) or shrunk (negative) with arced corners; the distance is
    // rounded half up to whole integer units.
    static clipper_poly Offset(const clipper_poly& a, double distance);

    // True when b minus this set has no path.
    bool Contains(const clipper_poly& b) const;
    // True when the intersection with b has a path.
    bool Intersects(const clipper_poly& b) const;
    // True when the exclusive-or with b has no path.
    bool IsEqual(const clipper_poly& b) const;
    // A new set of the outer paths, copied unchanged.
    clipper_poly WithoutHoles() const;
    // False when some path repeats a point or has a point on the segment joining its neighbours
    // (tested in integer units).
    bool IsClean() const { return m_impl->IsClean(); }

    const clipper_poly_impl& Impl() const { return *m_impl; }

private:
    using BinaryOp = void (clipper_poly_impl::*)(const clipper_poly_impl&, clipper_poly_impl&) const;
    static clipper_poly Apply(const clipper_poly& a, const clipper_poly& b, BinaryOp op);

    std::shared_ptr<clipper_poly_impl> m_impl;
};

} // namespace vx

#pragma once
// Polygon sets in double precision: closed contours, each flagged outer boundary or hole, with
// Booleans and the tests built on them. Both operands of a Boolean are filled by the even-odd
// rule; the stored hole flags and directions do not take part. Result contours carry hole flags,
// have three vertices or more, never repeat their first vertex and never bound zero area.
//
// `gpc_poly` is a handle: copies share one implementation, so a contour added through one copy is
// seen through all of them.

#include "geom/Primitives.h"

#include <memory>
#include <vector>

class CPolyline;
class CPolyline2d;

namespace vx {

class gpc_poly_impl
{
public:
    struct Contour
    {
        std::vector<Point2d> vertices; // implicitly closed
        bool hole = false;
    };

    // Copies x and y of every point, a repeated closing point included; z is dropped.
    bool AddContour(const CPolyline& polyline, bool hole);
    bool AddContour(const CPolyline2d& polyline, bool hole);
    int NumContours() const { return static_cast<int>(m_contours.size()); }
    // Contour i without a repeated first point (z 0); false and outputs untouched when i is out
    // of range.
    bool GetContour(int i, CPolyline& out, bool& hole) const;
    bool GetContour(int i, CPolyline2d& out, bool& hole) const;
    const std::vector<Contour>& GetContours() const { return m_contours; }

    // Booleans with this set as subject; `result` receives the result contours.
    void Union(const gpc_poly_impl& b, gpc_poly_impl& result) const;
    void Intersection(const gpc_poly_impl& b, gpc_poly_impl& result) const;
    void Difference(const gpc_poly_impl& b, gpc_poly_impl& result) const;
    void Xor(const gpc_poly_impl& b, gpc_poly_impl& result) const;
    bool IsClean() const;

private:
    enum class Op
    {
        Difference,
        Intersection,
        Xor,
        Union
    };
    void Clip(Op op, const gpc_poly_impl& other, gpc_poly_impl& result) const;

    std::vector<Contour> m_contours;
};

class gpc_poly
{
public:
    gpc_poly();
    // One contour, hole false.
    explicit gpc_poly(const CPolyline& polyline);
    explicit gpc_poly(const CPolyline2d& polyline);

    void swap(gpc_poly& other) noexcept { m_impl.swap(other.m_impl); }

    bool AddContour(const CPolyline& polyline, bool hole) { return m_impl->AddContour(polyline, hole); }
    bool AddContour(const CPolyline2d& polyline, bool hole) { return m_impl->AddContour(polyline, hole); }
    int NumContours() const { return m_impl->NumContours(); }
    bool GetContour(int i, CPolyline& out, bool& hole) const { return m_impl->GetContour(i, out, hole); }
    bool GetContour(int i, CPolyline& out) const;
    bool GetContour(int i, CPolyline2d& out, bool& hole) const { return m_impl->GetContour(i, out, hole); }
    bool GetContour(int i, CPolyline2d& out) const;

    static gpc_poly Union(const gpc_poly& a, const gpc_poly& b);
    static gpc_poly Intersection(const gpc_poly& a, const gpc_poly& b);
    static gpc_poly Difference(const gpc_poly& a, const gpc_poly& b); // a minus b
    static gpc_poly Xor(const gpc_poly& a, const gpc_poly& b);
    // Each polyline as a one-contour set (hole false), then the operation.
    static gpc_poly Union(const CPolyline& a, const CPolyline& b) { return Union(gpc_poly(a), gpc_poly(b)); }
    static gpc_poly Union(const CPolyline2d& a, const CPolyline2d& b)
    {
        return Union(gpc_poly(a), gpc_poly(b));
    }
    static gpc_poly Intersection(const CPolyline& a, const CPolyline& b)
    {
        return Intersection(gpc_poly(a), gpc_poly(b));
    }
    static gpc_poly Intersection(const CPolyline2d& a, const CPolyline2d& b)
    {
        return Intersection(gpc_poly(a), gpc_poly(b));
    }
    static gpc_poly Xor(const CPolyline& a, const CPolyline& b) { return Xor(gpc_poly(a), gpc_poly(b)); }
    static gpc_poly Xor(const CPolyline2d& a, const CPolyline2d& b) { return Xor(gpc_poly(a), gpc_poly(b)); }

    // True when b minus this set has no contour.
    bool Contains(const gpc_poly& b) const;
    // True when the intersection with b has a contour.
    bool Intersects(const gpc_poly& b) const;
    // True when the exclusive-or with b has no contour.
    bool IsEqual(const gpc_poly& b) const;
    // A new set of copies of the contours flagged outer.
    gpc_poly WithoutHoles() const;
    bool IsClean() const { return m_impl->IsClean(); }

    const gpc_poly_impl& Impl() const { return *m_impl; }

private:
    using BinaryOp = void (gpc_poly_impl::*)(const gpc_poly_impl&, gpc_poly_impl&) const;
    static gpc_poly Apply(const gpc_poly& a, const gpc_poly& b, BinaryOp op);

    std::shared_ptr<gpc_poly_impl> m_impl;
};

} // namespace vx

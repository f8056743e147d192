#pragma once
// Small shapes and measures shared by the polygon-set tests.

#include "Polyline.h"
#include "Polyline2d.h"
#include "polygon_reference.h"

#include <cmath>
#include <initializer_list>

namespace polyfix {

inline CPolyline2d Poly2d(std::initializer_list<Point2d> points)
{
    CPolyline2d p;
    for (const Point2d& q : points)
        p.AddPoint(q);
    return p;
}

// Axis-aligned square, counter-clockwise unless cw.
inline CPolyline2d Square(double x0, double y0, double size, bool cw = false)
{
    CPolyline2d p = Poly2d({{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}});
    if (cw)
        p.Reverse();
    return p;
}

inline CPolyline2d FromRing(const polyref::Ring& ring)
{
    CPolyline2d p;
    for (const auto& q : ring.points)
        p.AddPoint(q.first, q.second);
    return p;
}

// A set holding every ring of the operand with its flag.
template <class Set> Set FromOperand(const polyref::Operand& operand)
{
    Set s;
    for (const polyref::Ring& r : operand)
        s.AddContour(FromRing(r), r.hole);
    return s;
}

// Area bounded by a set's contours, outer boundaries counting positive and holes negative by the
// flags the set reports: it equals the area of the region only when the flags are right.
template <class Set> double FlaggedArea(const Set& set)
{
    double area = 0.0;
    for (int i = 0; i < set.NumContours(); ++i) {
        CPolyline2d c;
        bool hole = false;
        set.GetContour(i, c, hole);
        area += hole ? -c.Area() : c.Area();
    }
    return area;
}

// Signed area of a CPolyline2d: positive counter-clockwise.
inline double SignedArea(const CPolyline2d& p)
{
    return p.Orientation() * p.Area();
}

} // namespace polyfix

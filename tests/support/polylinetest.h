#pragma once
// Polylines written out briefly in tests, and as JSON for the Python checkers.

#include "geom/polyline/Polyline2d.h"

#include <fmt/format.h>

#include <initializer_list>
#include <string>

namespace tsupport {

inline CPolyline2d Poly2d(std::initializer_list<Point2d> points)
{
    CPolyline2d p;
    for (const Point2d& q : points)
        p.AddPoint(q);
    return p;
}

// [[x,y],...] with every digit of each coordinate.
inline std::string Json(const CPolyline2d& p)
{
    std::string s = "[";
    for (std::size_t i = 0; i < p.Size(); ++i)
        s += fmt::format("{}[{:.17g},{:.17g}]", i ? "," : "", p[i].x, p[i].y);
    return s + "]";
}

} // namespace tsupport

#pragma once
// An axis-aligned closed square for the 3D toolpath tests, counter-clockwise.
#include "geom/polyline/Polyline2d.h"

namespace testfix {

inline CPolyline2d Square2d(double x0, double y0, double x1, double y1)
{
    CPolyline2d p;
    p.Add(Point2d(x0, y0))
        .Add(Point2d(x1, y0))
        .Add(Point2d(x1, y1))
        .Add(Point2d(x0, y1))
        .Add(Point2d(x0, y0));
    return p;
}

} // namespace testfix

#pragma once
// Small polylines written out point by point for the operation tests.

#include "geom/polyline/Polyline.h"

#include <initializer_list>

inline CPolyline MakePolyline(std::initializer_list<Point2d> points, double z = 0.0)
{
    CPolyline p;
    for (const Point2d& q : points)
        p.AddPoint(Point(q.x, q.y, z));
    return p;
}

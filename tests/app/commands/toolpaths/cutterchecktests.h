#pragma once
// Shared by the cutter check tests: shapes as closed polylines, the area and the inside test of a
// preview read by the even-odd rule, and the command itself.

#include "commands/toolpaths/CmdCheckCutter.h"

#include "commands/base/CadCommandEx.h"

#include "geom/polyline/Polyline2d.h"

#include <initializer_list>
#include <vector>

namespace cuttertests {

inline CmdCheckCutter* cutterCommand()
{
    return dynamic_cast<CmdCheckCutter*>(CadCommandEx::findCommand("CheckCutter", nullptr));
}

inline CPolyline2d ring(std::initializer_list<Point2d> points)
{
    CPolyline2d p;
    for (const Point2d& q : points)
        p.AddPoint(q);
    p.AddPoint(*points.begin());
    return p;
}

inline CPolyline2d square(double x, double y, double side)
{
    return ring({{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}});
}

// Even-odd: holes run the other way, so the signed areas add up.
inline double netArea(const std::vector<CPolyline2d>& polylines)
{
    double a = 0.0;
    for (const CPolyline2d& p : polylines)
        a += p.Orientation() * p.Area();
    return a;
}

inline bool covers(const std::vector<CPolyline2d>& polylines, Point2d p)
{
    int inside = 0;
    for (const CPolyline2d& q : polylines)
        if (q.WindingNumber(p) != 0)
            ++inside;
    return inside % 2 == 1;
}

} // namespace cuttertests

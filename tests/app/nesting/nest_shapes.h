/*
 * Builds simple test outlines by listing their corners counter-clockwise, without repeating the
 * first one at the end, so the closing edge is implied.
 */
#pragma once
// Outlines shared by the nesting tests, in millimetres.

#include "geom/polyline/Polyline2d.h"

#include <cmath>
#include <vector>

namespace nesttest {

// Keeps the points in the order given, which lets tests pass clockwise outlines.
inline CPolyline2d polyline(const std::vector<Point2d>& points)
{
    CPolyline2d out;
    for (const Point2d& p : points)
        out.AddPoint(p);
    return out;
}

inline CPolyline2d rectangle(double x, double y, double w, double h)
{
    return polyline({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}});
}

inline CPolyline2d lShape()
{
    return polyline({{0, 0}, {30, 0}, {30, 10}, {10, 10}, {10, 30}, {0, 30}});
}

// A bar with teeth standing up from it.
inline CPolyline2d comb(int teeth)
{
    CPolyline2d out;
    out.AddPoint({0, 0});
    out.AddPoint({teeth * 10.0, 0});
    // Runs from right to left to stay counter-clockwise. With two teeth the first has x = 10 and
    // stands from 15 to 20.
    for (int i = teeth - 1; i >= 0; --i) {
        const double x = i * 10.0;
        out.AddPoint({x + 10.0, 10});
        out.AddPoint({x + 10.0, 30});
        out.AddPoint({x + 5.0, 30});
        out.AddPoint({x + 5.0, 10});
    }
    out.AddPoint({0, 10});
    return out;
}

inline CPolyline2d star(int points, double outer, double inner)
{
    CPolyline2d out;
    for (int i = 0; i < 2 * points; ++i) {
        // Five points give ten corners 36 degrees apart.
        const double a = M_PI * i / points, r = i % 2 ? inner : outer;
        out.AddPoint({r * std::cos(a), r * std::sin(a)});
    }
    return out;
}

} // namespace nesttest

/*
 * Makes the plain end shapes and adds a cone on request. setTaper works from radius and
 * cornerRadius, so both must be set before it runs.
 */
#include "simulation/cutting/CutterShape.h"

#include <algorithm>
#include <cmath>

namespace sim {

CutterShape CutterShape::flat(double r, double fluteLength)
{
    CutterShape s;
    s.kind = 0;
    s.radius = r;
    s.fluteLength = fluteLength;
    return s;
}

CutterShape CutterShape::ball(double r, double fluteLength)
{
    CutterShape s;
    s.kind = 2;
    s.radius = r;
    s.cornerRadius = r;
    s.fluteLength = fluteLength;
    return s;
}

CutterShape CutterShape::bull(double r, double c, double fluteLength)
{
    CutterShape s;
    s.kind = 3;
    s.radius = r;
    s.cornerRadius = c;
    s.fluteLength = fluteLength;
    return s;
}

void CutterShape::setTaper(double a, double b)
{
    a = std::min(std::max(a, 0.0), 89.0);
    const double alpha = M_PI * a / 180.0;
    const double c = cornerRadius;
    if (c != 0) {
        // The cone leaves the corner arc where it is tangent to it: a ball of radius 2 at 30
        // degrees gives a base radius of 1.732 at height 1.
        coneBaseRadius = c * std::cos(alpha) + (radius - c);
        coneBaseHeight = (1 - std::sin(alpha)) * c;
    } else {
        coneBaseRadius = radius;
        coneBaseHeight = 0;
    }
    coneTopRadius = b;
    taperAngle = a;
    coneHeight = (b - coneBaseRadius) / std::tan(alpha);
}

} // namespace sim

#pragma once
// Offsets one closed contour by a distance with rounded corners. A positive distance shrinks the
// contour, a negative one grows it; the contour counts as closed whether or not it repeats its
// first point. Result contours are appended to the output list, each closed by a repeated first
// point when it has three points or more. Stateless: calls may run concurrently.

#include <vector>

class CPolyline2d;
class CPolylinef;

class ClosedContourOffset
{
public:
    // True always: a contour that vanishes under the offset appends nothing.
    bool Offset(const CPolyline2d& contour, std::vector<CPolyline2d>& out, double distance) const;
    // The results lie flat at the lowest z of the contour.
    bool Offset(const CPolylinef& contour, std::vector<CPolylinef>& out, double distance) const;
};

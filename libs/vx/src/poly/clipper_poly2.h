#pragma once
// A set of closed contours in integer units of 0.001 of the polyline unit, as a plain value:
// copying copies the contours. Outer contours are stored counter-clockwise and holes clockwise.

#include "poly/ClipperAdapter.h"

class CPolyline;
class CPolyline2d;

class clipper_poly2
{
public:
    clipper_poly2() = default;
    // One outer contour.
    explicit clipper_poly2(const CPolyline& polyline);
    explicit clipper_poly2(const CPolyline2d& polyline);
    // The path as given: no scaling, no change of direction.
    explicit clipper_poly2(const vx::clip::Path& path);

    // Appends the polyline as one contour, reversed when needed so that an outer contour runs
    // counter-clockwise and a hole clockwise. Every point is kept, a repeated closing point too.
    bool AddContour(const CPolyline& polyline, bool hole);
    bool AddContour(const CPolyline2d& polyline, bool hole);

    const vx::clip::Paths& GetPaths() const { return m_paths; }

private:
    vx::clip::Paths m_paths;
};

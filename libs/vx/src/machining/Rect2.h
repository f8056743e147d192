#pragma once
// The tile of a tiled job: an axis-aligned rectangle that toolpaths clip their cuts to, so that
// each tile is cut on its own. A rectangle that is not valid places no restriction: it contains
// every point and clips nothing (the document hands one out when the job is not tiled).

#include "geom/Primitives.h"

#include <vector>

class CPolyline;
class CPolyline2d;

class Rect2
{
public:
    Rect2() = default;

    // Both corners (0, 0), not valid.
    void Clear();
    // The box spanned by two opposite corners, in any order; valid.
    void Set(const Point2d& a, const Point2d& b);

    // Corners compared exactly.
    bool operator==(const Rect2& other) const;
    bool operator!=(const Rect2& other) const { return !(*this == other); }

    // The border counts as inside.
    bool Contains(const Point2d& p) const { return Contains(p.x, p.y); }
    bool Contains(const Point& p) const { return Contains(p.x, p.y); }
    bool Contains(double x, double y) const;
    // 1 when every point lies inside, 0 when some do, -1 when none does (an empty polyline
    // included); 1 for anything when not valid.
    int ContainsPolyline(const CPolyline& polyline) const;
    int ContainsPolyline(const CPolyline2d& polyline) const;

    // The crossings of the segment s-e with the border at parameters strictly between 0 and 1,
    // nearest to e first: `first` gets the crossing nearest e, `second` the next. Returns their
    // number (0 to 2); 0 when not valid. A crossing through a corner counts once. Z is
    // interpolated too.
    int IntersectSegment(const Point& s, const Point& e, Point& first, Point& second) const;
    int IntersectSegment(const Point2d& s, const Point2d& e, Point2d& first, Point2d& second) const;
    // For a segment with exactly one end inside, the parameter in (0, 1) at which it crosses the
    // border; 0 for a segment of zero length, else -1.
    double CrossingParameter(double x0, double y0, double x1, double y1) const;

    // Replaces the paths by their pieces inside the rectangle, in order. A closed path wholly
    // inside passes whole; one that leaves it is cut into open pieces that start and end on the
    // border. A piece may be a single point where a path only touches the rectangle.
    void ClipPolylines(std::vector<CPolyline>& paths) const;
    void ClipPolylines(std::vector<CPolyline2d>& paths) const;
    // Replaces the closed regions by their even-odd intersections with the rectangle, closed.
    void ClipRegions(std::vector<CPolyline2d>& regions) const;

    Point2d min;
    Point2d max;
    bool valid = false;
};

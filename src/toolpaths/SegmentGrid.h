#pragma once
// The segments of some polylines bucketed in a uniform grid, to answer "is any segment within r
// of p" along the pocket's links: scanning every ring of a large pocket for every sample costs far
// more than the clearing that made the rings. Distances are measured as CPolyline2d::DistanceTo
// measures them, so every answer is the one a full scan would give.

#include "geom/polyline/Polyline2d.h"

#include <cstdint>
#include <vector>

class SegmentGrid
{
public:
    // `radius`: the distance usually asked for, which sets the cell size. The polylines are
    // copied.
    SegmentGrid(const std::vector<const CPolyline2d*>& polylines, double radius);

    // Some segment lies closer than r, or at r when `inclusive`. Nothing is within a negative r.
    bool anyWithin(const Point2d& p, double r, bool inclusive) const;

private:
    struct Segment
    {
        Point2d a, b;
    };

    int column(double x) const;
    int row(double y) const;
    int clampedCell(double offset, int count) const;
    template <class F> void forEachCell(F f) const;
    static double distance(const Segment& g, const Point2d& p);

    std::vector<Segment> m_segments;
    // Cell c holds m_items[m_start[c]] up to m_items[m_start[c + 1]].
    std::vector<std::uint32_t> m_start;
    std::vector<std::uint32_t> m_items;
    Point2d m_min, m_max;
    double m_cell = 1.0;
    int m_columns = 0;
    int m_rows = 0;
};

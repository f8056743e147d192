/*
 * Answers whether a polyline segment lies within a given distance of a point without measuring
 * them all. The constructor copies the segments and lists each in the cells its bounding box
 * covers; anyWithin measures only those listed near the point. Both use the same clamped cell
 * mapping and must keep doing so.
 */
#include "toolpaths/SegmentGrid.h"

#include <algorithm>
#include <cmath>

namespace {

// A bounded table, so that a tiny tool in a large pocket does not make a huge one.
constexpr double kMaxCells = 256.0;

} // namespace

SegmentGrid::SegmentGrid(const std::vector<const CPolyline2d*>& polylines, double radius)
{
    bool any = false;
    for (const CPolyline2d* polyline : polylines) {
        const std::vector<Point2d>& points = polyline->GetPoints();
        // A lone point forms no pair, so it is kept as a segment of zero length.
        if (points.size() == 1)
            m_segments.push_back({points[0], points[0]});
        for (std::size_t i = 1; i < points.size(); ++i)
            m_segments.push_back({points[i - 1], points[i]});
        for (const Point2d& q : points) {
            m_min = any ? Point2d(std::min(m_min.x, q.x), std::min(m_min.y, q.y)) : q;
            m_max = any ? Point2d(std::max(m_max.x, q.x), std::max(m_max.y, q.y)) : q;
            any = true;
        }
    }
    if (!any)
        return;
    // The largest term wins: an extent of 1000 by 100 with radius 2 gives cells of 3.90625, hence
    // 257 columns and 26 rows. The 1e-6 keeps the divisor positive when all points coincide and
    // the radius is zero.
    m_cell = std::max({radius, (m_max.x - m_min.x) / kMaxCells, (m_max.y - m_min.y) / kMaxCells, 1e-6});
    m_columns = static_cast<int>(std::floor((m_max.x - m_min.x) / m_cell)) + 1;
    m_rows = static_cast<int>(std::floor((m_max.y - m_min.y) / m_cell)) + 1;
    // A counting pass, then a filling pass into one flat list.
    m_start.assign(static_cast<std::size_t>(m_columns) * m_rows + 1, 0);
    // Counts go one slot late so that summing turns them into start offsets: cells with 2, 0 and 3
    // entries give 0, 2, 2, 5.
    forEachCell([&](std::size_t cell, std::uint32_t) { ++m_start[cell + 1]; });
    for (std::size_t c = 1; c < m_start.size(); ++c)
        m_start[c] += m_start[c - 1];
    m_items.resize(m_start.back());
    // The write cursors are a copy because anyWithin needs m_start intact as range bounds.
    std::vector<std::uint32_t> next(m_start.begin(), m_start.end() - 1);
    forEachCell([&](std::size_t cell, std::uint32_t segment) { m_items[next[cell]++] = segment; });
}

bool SegmentGrid::anyWithin(const Point2d& p, double r, bool inclusive) const
{
    // The negated test also turns away a NaN radius.
    if (m_columns == 0 || !(r >= 0.0))
        return false;
    // The margin keeps a segment at exactly r in view whatever the rounding of the box.
    const double box = r * (1.0 + 1e-9) + 1e-9;
    const int x0 = column(p.x - box), x1 = column(p.x + box);
    const int y0 = row(p.y - box), y1 = row(p.y + box);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const std::size_t c = static_cast<std::size_t>(y) * m_columns + x;
            for (std::uint32_t k = m_start[c]; k < m_start[c + 1]; ++k) {
                const double d = distance(m_segments[m_items[k]], p);
                if (d < r || (inclusive && d == r))
                    return true;
            }
        }
    return false;
}

int SegmentGrid::column(double x) const
{
    return clampedCell(x - m_min.x, m_columns);
}

int SegmentGrid::row(double y) const
{
    return clampedCell(y - m_min.y, m_rows);
}

int SegmentGrid::clampedCell(double offset, int count) const
{
    // Clamping before the cast keeps a far-off point within int range and sends it to a border
    // cell.
    return static_cast<int>(std::clamp(std::floor(offset / m_cell), 0.0, double(count - 1)));
}

template <class F> void SegmentGrid::forEachCell(F f) const
{
    for (std::uint32_t i = 0; i < m_segments.size(); ++i) {
        const Segment& g = m_segments[i];
        const int x0 = column(std::min(g.a.x, g.b.x)), x1 = column(std::max(g.a.x, g.b.x));
        const int y0 = row(std::min(g.a.y, g.b.y)), y1 = row(std::max(g.a.y, g.b.y));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                f(static_cast<std::size_t>(y) * m_columns + x, i);
    }
}

double SegmentGrid::distance(const Segment& g, const Point2d& p)
{
    // The floored projection of CPolyline2d::DistanceTo: a zero-length segment measures to its start.
    const Point2d d = g.b - g.a;
    const Point2d w = p - g.a;
    // For a segment from (0, 0) to (10, 0) and p at (12, 3), t is 1.2, clamped to 1, so the
    // distance is taken to the end point.
    const double t = std::clamp((d.x * w.x + d.y * w.y) / std::max(1e-5, d.x * d.x + d.y * d.y), 0.0, 1.0);
    return std::sqrt(p.DistanceSquared(g.a + d * t));
}

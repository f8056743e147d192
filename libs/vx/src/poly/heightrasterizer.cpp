/*
 * Rasterises by converting world points to cells, filling a triangle row by row between its
 * tallest side and the other two, and then drawing all three sides as lines. Spans and lines both
 * write through Raise, which does the final bounds test and keeps the larger height, so
 * overlapping passes and the order of drawing do no harm. Loops are clipped to the grid
 * beforehand, and heights are interpolated from the unclipped ends so that clipping does not shift
 * them.
 */
#include "poly/heightrasterizer.h"

#include <algorithm>
#include <cmath>

namespace vx {

namespace {

// Cell indices are kept well inside 32 bits so that their differences cannot overflow; anything
// this far away lies outside every grid anyway.
constexpr double kCellLimit = 1 << 30;

} // namespace

// Each end's x and z move together with its y. With equal rows the second point becomes the first
// end, which is harmless because the span code skips edges without height.
raster_edge::raster_edge(std::int32_t xa, std::int32_t ya, float za, std::int32_t xb, std::int32_t yb,
                         float zb)
{
    if (ya < yb) {
        z0 = za, z1 = zb, x0 = xa, y0 = ya, x1 = xb, y1 = yb;
    } else {
        z0 = zb, z1 = za, x0 = xb, y0 = yb, x1 = xa, y1 = ya;
    }
}

raster_span::raster_span(std::int32_t xa, float za, std::int32_t xb, float zb)
{
    if (xa < xb) {
        z0 = za, z1 = zb, x0 = xa, x1 = xb;
    } else {
        z0 = zb, z1 = za, x0 = xb, x1 = xa;
    }
}

height_rasterizer::height_rasterizer(dimensioned_data_map<float>& map)
    : map_(&map), width_(static_cast<std::int32_t>(map.grid.width)),
      height_(static_cast<std::int32_t>(map.grid.height))
{}

// Cells are centred on their grid positions: column floor((x - origin_x) / cell_size + 0.5).
bool height_rasterizer::ToCell(const Point& p, cell& out) const
{
    // With origin 10 and cell size 0.5, x = 11.2 gives 2.4 + 0.5 = 2.9 and so column 2. Flooring,
    // unlike truncation, keeps points left of the grid at negative columns instead of pulling them
    // into column 0.
    const double cx = std::floor((p.x - map_->origin_x) / map_->cell_size + 0.5);
    const double cy = std::floor((p.y - map_->origin_y) / map_->cell_size + 0.5);
    // NaN has to be caught before the casts: clamp would let it through, and converting it to an
    // integer is undefined. Infinities pass and are clamped to the limit.
    if (std::isnan(cx) || std::isnan(cy))
        return false;
    out.x = static_cast<std::int32_t>(std::clamp(cx, -kCellLimit, kCellLimit));
    out.y = static_cast<std::int32_t>(std::clamp(cy, -kCellLimit, kCellLimit));
    out.z = static_cast<float>(p.z);
    return true;
}

void height_rasterizer::Raise(std::int64_t x, std::int64_t y, float v)
{
    CZData<float>& grid = map_->grid;
    if (x < 0 || y < 0 || x >= grid.width || y >= grid.height)
        return;
    float& cell = grid.cells[static_cast<std::size_t>(x + y * grid.width)];
    // A cell changes only when v exceeds what it already holds, so the grid's initial values act
    // as a floor for everything drawn. A NaN height compares false and leaves the cell alone.
    if (v > cell)
        cell = v;
}

void height_rasterizer::RasterizeTriangle(const Point& a, const Point& b, const Point& c)
{
    cell ca, cb, cc;
    if (!ToCell(a, ca) || !ToCell(b, cb) || !ToCell(c, cc))
        return;
    const raster_edge edges[3] = {raster_edge(ca.x, ca.y, ca.z, cb.x, cb.y, cb.z),
                                  raster_edge(cb.x, cb.y, cb.z, cc.x, cc.y, cc.z),
                                  raster_edge(cc.x, cc.y, cc.z, ca.x, ca.y, ca.z)};
    // The side spanning the most rows covers the rows of the other two together. With vertices at
    // rows 0, 2 and 5 the sides span 2, 3 and 5 rows, so index 2 wins and the modulo picks 0 and 1
    // as short edges. They fill rows 0 to 1 and 2 to 4; row 5 is left to the lines.
    int longest = 0;
    for (int i = 1; i < 3; ++i)
        if (edges[i].y1 - edges[i].y0 > edges[longest].y1 - edges[longest].y0)
            longest = i;
    DrawSpansBetweenEdges(edges[longest], edges[(longest + 1) % 3]);
    DrawSpansBetweenEdges(edges[longest], edges[(longest + 2) % 3]);

    // The spans leave out the last row of each short edge and cells one wide: the sides fill in.
    RasterizeLine(a, b);
    RasterizeLine(b, c);
    RasterizeLine(c, a);
}

void height_rasterizer::DrawSpansBetweenEdges(const raster_edge& longEdge, const raster_edge& shortEdge)
{
    // An edge without height has no rows to fill and would make the fractions below divide by
    // zero.
    if (longEdge.y1 == longEdge.y0 || shortEdge.y1 <= shortEdge.y0)
        return;
    const float longRows = static_cast<float>(longEdge.y1 - longEdge.y0);
    const float shortRows = static_cast<float>(shortEdge.y1 - shortEdge.y0);
    const auto longDx = static_cast<std::int64_t>(longEdge.x1) - longEdge.x0;
    const auto shortDx = static_cast<std::int64_t>(shortEdge.x1) - shortEdge.x0;

    const std::int64_t first = std::max<std::int64_t>(shortEdge.y0, 0);
    const std::int64_t last = std::min<std::int64_t>(shortEdge.y1 - 1, map_->grid.height - 1);
    for (std::int64_t y = first; y <= last; ++y) {
        // Fractions along both edges, taken per row rather than summed so rows can be skipped.
        const float f1 = static_cast<float>(y - longEdge.y0) / longRows;
        const float f2 = static_cast<float>(y - shortEdge.y0) / shortRows;
        const auto xa = static_cast<std::int32_t>(longEdge.x0 + static_cast<std::int64_t>(f1 * longDx));
        const float za = longEdge.z0 + (longEdge.z1 - longEdge.z0) * f1;
        const auto xb = static_cast<std::int32_t>(shortEdge.x0 + static_cast<std::int64_t>(f2 * shortDx));
        const float zb = shortEdge.z0 + (shortEdge.z1 - shortEdge.z0) * f2;
        DrawSpan(raster_span(xa, za, xb, zb), y);
    }
}

void height_rasterizer::DrawSpan(const raster_span& span, std::int64_t y)
{
    // A span one cell wide is left out here, which also keeps the division below finite.
    if (span.x1 <= span.x0 || y < 0 || y >= map_->grid.height)
        return;
    const float dt = 1.0f / static_cast<float>(static_cast<std::int64_t>(span.x1) - span.x0);
    const std::int64_t first = std::max<std::int64_t>(span.x0, 0);
    const std::int64_t last = std::min<std::int64_t>(span.x1, map_->grid.width - 1);
    for (std::int64_t x = first; x <= last; ++x) {
        // Measured from the span's own start, not from the clipped one: for x from -2 to 2 and
        // heights 0 to 4, the first cell drawn is x = 0 with t = 0.5 and height 2.
        const float t = static_cast<float>(x - span.x0) * dt;
        Raise(x, y, span.z0 + (span.z1 - span.z0) * t);
    }
}

void height_rasterizer::RasterizeLine(const Point& p, const Point& q)
{
    cell c0, c1;
    if (!ToCell(p, c0) || !ToCell(q, c1))
        return;
    const double dx = static_cast<double>(c1.x) - c0.x;
    const double dy = static_cast<double>(c1.y) - c0.y;
    // With both points in one cell neither axis has a length to divide by, so the height at p is
    // drawn and the loop is skipped.
    if (dx == 0 && dy == 0) {
        Raise(c0.x, c0.y, c0.z);
        return;
    }
    // One cell per step along the longer axis; the other coordinate is truncated toward zero.
    const bool alongX = std::abs(dx) > std::abs(dy);
    const std::int32_t major0 = alongX ? c0.x : c0.y, major1 = alongX ? c1.x : c1.y;
    const std::int32_t minor0 = alongX ? c0.y : c0.x;
    const double dMajor = alongX ? dx : dy, dMinor = alongX ? dy : dx;
    const std::int64_t size = alongX ? map_->grid.width : map_->grid.height;
    const double dz = q.z - p.z;
    // Only the stepping axis is clipped here; Raise rejects cells that lie outside along the other
    // one.
    const std::int64_t first = std::max<std::int64_t>(std::min(major0, major1), 0);
    const std::int64_t last = std::min<std::int64_t>(std::max(major0, major1), size - 1);
    for (std::int64_t m = first; m <= last; ++m) {
        // Signed distance from p, so segments running backwards work too. From cell (4, 2) to (0,
        // 0) at m = 3, u is -1, the other coordinate is 2 - 0.5 = 1.5, cut to 1, and u / dMajor is
        // 0.25, a quarter of the way to q's height.
        const double u = static_cast<double>(m - major0);
        const auto other = static_cast<std::int64_t>(u * dMinor / dMajor + minor0);
        const auto v = static_cast<float>(p.z + (u / dMajor) * dz);
        if (alongX)
            Raise(m, other, v);
        else
            Raise(other, m, v);
    }
}

} // namespace vx

#pragma once
// Draws triangles and segments given in world coordinates into a float grid placed in the world,
// keeping in every cell the highest value drawn there. Cells outside the grid are skipped.

#include "geom/Primitives.h"
#include "poly/dimensioneddatamap.h"

#include <cstdint>

namespace vx {

// One side of a triangle in cell coordinates, ordered so that y0 <= y1.
struct raster_edge
{
    raster_edge(std::int32_t xa, std::int32_t ya, float za, std::int32_t xb, std::int32_t yb, float zb);

    float z0, z1;
    std::int32_t x0, y0, x1, y1;
};

// A stretch of one row, ordered so that x0 <= x1.
struct raster_span
{
    raster_span(std::int32_t xa, float za, std::int32_t xb, float zb);

    float z0, z1;
    std::int32_t x0, x1;
};

class height_rasterizer
{
public:
    // The map must outlive the rasteriser.
    explicit height_rasterizer(dimensioned_data_map<float>& map);

    void RasterizeTriangle(const Point& a, const Point& b, const Point& c);
    void RasterizeLine(const Point& p, const Point& q);
    // Fills the rows of the short edge between it and the long edge, its last row excepted.
    void DrawSpansBetweenEdges(const raster_edge& longEdge, const raster_edge& shortEdge);
    void DrawSpan(const raster_span& span, std::int64_t y);

private:
    struct cell
    {
        std::int32_t x, y;
        float z;
    };
    bool ToCell(const Point& p, cell& out) const;
    void Raise(std::int64_t x, std::int64_t y, float v);

    dimensioned_data_map<float>* map_;
    std::int32_t width_;
    std::int32_t height_;
};

} // namespace vx

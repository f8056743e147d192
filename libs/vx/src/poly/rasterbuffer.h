#pragma once
// Drawing into plain pixel buffers supplied by the caller: clipped lines, filled triangles, and
// projected triangles with a depth test and a per-pixel callback. Pixels outside a buffer are
// skipped, never an error.

#include <array>
#include <cstdint>

namespace vx {

// A view of width x height cells, row by row: pixel (x, y) is data[x + y * width]. Not owning.
template <typename T> struct raster_buffer
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    T* data = nullptr;
};

// A point in pixel units.
struct raster_point2
{
    float x = 0;
    float y = 0;
};

// A vertex before projection.
struct raster_vertex4
{
    float x = 0;
    float y = 0;
    float z = 0;
    float w = 1;
};

// Decides the colour of each pixel of a projected triangle.
class fragment_callback
{
public:
    virtual ~fragment_callback() = default;
    // Receives the perspective-corrected barycentric coordinates and a colour that is 0 on entry;
    // returns true to discard the pixel.
    virtual bool fragment(float b0, float b1, float b2, std::uint32_t& colour) = 0;
};

void DrawLine(raster_buffer<std::uint32_t>& buffer, int x0, int y0, int x1, int y1, std::uint32_t value);

// Pixels whose integer position lies in the triangle (edges included) get the value; a triangle
// whose doubled area is below one square pixel draws nothing.
void FillTriangle(raster_buffer<std::uint32_t>& buffer, raster_point2 a, raster_point2 b, raster_point2 c,
                  std::uint32_t value);

// Transforms the vertices by the matrix (row vector times matrix, rows of four), maps them into
// the viewport (x, y, width, height), and draws the pixels that pass the depth test (smaller or
// equal depth wins) and that the callback keeps.
void DrawProjectedTriangle(const raster_vertex4& v0, const raster_vertex4& v1, const raster_vertex4& v2,
                           fragment_callback& callback, raster_buffer<std::uint32_t>& colour,
                           raster_buffer<float>& depth, const std::array<float, 16>& matrix,
                           const std::array<float, 4>& viewport);

} // namespace vx

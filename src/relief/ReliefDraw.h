#pragma once
// Scan conversion into relief grids: triangles and segments whose corners carry heights, and the
// fill of closed outlines through the tessellator. Coordinates are in cells (x column, y row),
// heights in millimetres.

#include "geom/Primitives.h"
#include "geom/polyline/Polyline2d.h"
#include "relief/relief2.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace art {

// A drawing target on a relief. Mode 0 replaces cells; any other mode keeps the higher of the
// cell and the new height (an empty cell always takes it). Writes outside the grid are ignored.
struct reliefView
{
    reliefView(std::shared_ptr<relief> grid, std::int32_t drawMode);

    void write(std::int64_t x, std::int64_t y, float z) const;

    std::shared_ptr<relief> grid;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t mode = 0;
};

// One triangle edge in cells; the start is the corner on the lower row (for corners on one row,
// the second corner).
struct ScanEdge
{
    ScanEdge(float za, std::int32_t xa, std::int32_t ya, float zb, std::int32_t xb, std::int32_t yb);

    std::int32_t rows() const { return endRow - startRow; }

    float zStart = 0.0f;
    float zEnd = 0.0f;
    std::int32_t startColumn = 0;
    std::int32_t startRow = 0;
    std::int32_t endColumn = 0;
    std::int32_t endRow = 0;
};

// One row span; the start is the left end.
struct ScanSpan
{
    ScanSpan(float za, std::int32_t xa, float zb, std::int32_t xb);

    float zStart = 0.0f;
    float zEnd = 0.0f;
    std::int32_t startColumn = 0;
    std::int32_t endColumn = 0;
};

// Fills the inside of outlines (points already in cell indices) with value under the odd winding
// rule, replacing cells. Uses the calling thread's tessellator.
void fillPolygons(const std::vector<CPolyline2d>& outlines, const std::shared_ptr<relief>& grid, float value);

// Corners are rounded to cells; z is the height. With drawEdges the three edges are also drawn
// as segments through the unrounded corners.
void drawTriangle(const reliefView& view, const Point& p0, const Point& p1, const Point& p2, bool drawEdges);
// The rows of a triangle between its long edge and one short edge; rows are half-open so that
// triangles sharing an edge do not both write its row, and spans of one cell are not written.
void fillEdgePair(const reliefView& view, const ScanEdge& longEdge, const ScanEdge& shortEdge);
// Cells are found by truncation, not by rounding.
void drawSegment(const reliefView& view, const Point2d& a, const Point2d& b, float za, float zb);
void fillSpan(const reliefView& view, const ScanSpan& span, std::int32_t row);
// Writes value with the asserting accessor: every cell of the triangle must lie in the grid.
void fillTriangleFlat(const Point2d& p0, const Point2d& p1, const Point2d& p2, relief& grid, float value);

} // namespace art

#pragma once
// Raster pocketing: parallel lines across a region (outer outlines counter-clockwise, islands
// clockwise) are cut by its boundaries, and the pieces inside are joined into zig-zag paths that
// run along the boundary from the end of one piece to the start of the next.
//
// The crossing records, the crossing rules and the linking below are shared with the angled
// raster of ParallelPocket2.

#include "geom/Bounds.h"
#include "geom/Primitives.h"
#include "geom/polyline/Polyline.h"

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace vx {
class progress;
}

namespace cam {

struct path_point;
// Circular in use: the walk along a boundary wraps from the last record to the first.
using point_list = std::list<path_point>;

// One record of a boundary or raster line. Plain records are the given points; crossings come in
// pairs, one in each list, at the same point and each the other's partner.
struct path_point
{
    Point point;
    // Plain records: their place among the plain records of the list. Crossings: the index of the
    // plain record that begins their segment (0 on a raster line).
    std::int64_t index = 0;
    // 0 for a plain record; a crossing's fraction along its segment or line.
    double param = 0.0;
    point_list* owner = nullptr;
    path_point* partner = nullptr;
    point_list::iterator position;
    bool crossing = false;
    bool visited = false;
    bool onLine = false;
    bool forward = false;
};

// Sets owner and position of every record and numbers the plain records 0, 1, 2, ...
void Renumber(point_list& list);
// Stable sort by index, then param.
void SortPoints(point_list& list);

// A raster line for intersect_paths. A point lies on the line only when its coordinate across
// the line equals the line's exactly: every raster is built with a tolerance of 0, and the
// crossing search relies on exact comparisons to look lines up by level.
struct raster_line
{
    bool alongX = true;
    double tolerance = 0.0; // always 0; not read
    Point start;
    Point end;
};

// Adds the crossings of one boundary with one raster line to both lists and returns how many.
// A boundary vertex the boundary passes through gives one crossing, a vertex that only touches
// the line none, and both ends of a run of vertices on the line one each.
std::int64_t intersect_paths(point_list& boundary, point_list& line, const raster_line& desc);

// The raster lines every raster pocketing lays across its region's box, in order.
struct RasterLayout
{
    bool alongX = true;
    std::vector<raster_line> lines;
};

// Lines at the given positions along the stepping axis (Y when alongX, else X), spanning the box
// in the other axis at the box's lowest Z; even entries run towards +X (alongX) or -Y, odd ones
// back.
RasterLayout MakeRasterLayout(const vx::Bounds& box, bool alongX, const std::vector<double>& positions);

// Crossings of every ring with every line of the layout, linked into paths. The rings are closed
// or open (a repeated closing point is ignored). When progress is given it is reset to the ring
// points plus the line records and steps once per point the linking walks over.
std::vector<CPolyline> LinkRaster(const std::vector<CPolyline>& rings, const RasterLayout& layout,
                                  vx::progress* progress);

// Points of the rings that are not clockwise; no raster is laid when there are none.
std::size_t CountOuterPoints(const std::vector<CPolyline>& rings);

// Appends each non-empty ring, closed by its first point when it does not end on it exactly.
void AppendClosedBoundaries(const std::vector<CPolyline>& rings, std::vector<CPolyline>& out);

// The outlines and the paths both raster pocketings keep. Outlines are simplified at 1e-8 in
// place, turned counter-clockwise (outer) or clockwise (island), and a copy kept unless fewer
// points than the kind's minimum are left.
class RasterRegion
{
public:
    void AddContour(CPolyline& outline) { Add(outline, false); }
    void AddIsland(CPolyline& outline) { Add(outline, true); }
    // As AddContour or AddIsland, leaving the caller's outline alone.
    void AddPath(const CPolyline& outline, bool island);
    void Clear();

    std::size_t GetPathCount() const { return paths.size(); }
    const CPolyline& GetPath(std::size_t i) const { return paths[i]; }

    std::vector<CPolyline> boundaries;
    std::vector<CPolyline> paths;

protected:
    explicit RasterRegion(std::size_t minPoints) : m_minPoints(minPoints) {}

private:
    void Add(CPolyline& outline, bool island);

    std::size_t m_minPoints;
};

class ParallelPocket : public RasterRegion
{
public:
    ParallelPocket() : RasterRegion(0) {}

    // Rasters the boundaries and returns the number of paths. Lines run parallel to X when
    // alongX, else parallel to Y; without positions they are spaced evenly by spacing from one
    // outside the region's box. Explicit positions are absolute, taken in order up to the first
    // one at or past the far edge of the grown box. A spacing that is not positive gives no
    // lines. appendBoundaries adds the boundaries, closed, after the raster paths.
    std::size_t Calculate(bool alongX, const std::vector<double>* positions, bool appendBoundaries,
                          double spacing);
};

} // namespace cam

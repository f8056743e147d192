/*
 * Holds a regular grid of float heights and turns it into the facets or vertices that cutter drops
 * are worked out on. Node positions are not stored: they follow from origin, the two spacings and
 * the cell, which the bounds, normals and outline build on as well. BuildCLGeometry asks
 * UsesVerticesOnly which form to produce, so the smallest cutter radius has to be set before
 * building. Write and Read are a pair and must keep the same field order and types.
 */
#include "mops/heightmap_geometry.h"

#include "base/Exception.h"
#include "base/serial/archive.h"
#include "base/threads/progress.h"
#include "geom/Transform.h"
#include "geom/json_archive.h"
#include "machining/cl_geometry.h"
#include "machining/contour_tracer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Heights are read in batches of this many at most ahead of the data actually present.
constexpr std::uint64_t kReadAhead = 1 << 16;

} // namespace

// Negative sizes become 0 and give an empty grid; the spacings are stored as given.
heightmap_geometry::heightmap_geometry(long width, long height, const Point& at, double sx, double sy)
    : spacingX(sx), spacingY(sy), origin(at), heights(std::max(width, 0L), std::max(height, 0L), 0.0f)
{}

Point heightmap_geometry::GetPoint(long col, long row) const
{
    const float h = heights.GetData(col, row);
    return Point(origin.x + double(col) * spacingX, origin.y + double(row) * spacingY, origin.z + double(h));
}

void heightmap_geometry::SetHeight(long col, long row, float value)
{
    heights.SetData(col, row, value);
}

// Sums the cross products of adjacent edge vectors, taken counterclockwise, so with positive
// spacings each term points up and larger facets weigh more. With spacing 1 and heights rising by
// 1 per column, right is (1, 0, 1) and up is (0, 1, 0); their product (-1, 0, 1) leans away from
// the rise.
Point heightmap_geometry::NodeNormal(long col, long row) const
{
    const double h = heights.GetData(col, row);
    const long w = Width(), hh = Height();
    const bool hasL = col > 0, hasR = col + 1 < w, hasD = row > 0, hasU = row + 1 < hh;
    const Point left(-spacingX, 0, hasL ? heights.GetData(col - 1, row) - h : 0);
    const Point right(spacingX, 0, hasR ? heights.GetData(col + 1, row) - h : 0);
    const Point down(0, -spacingY, hasD ? heights.GetData(col, row - 1) - h : 0);
    const Point up(0, spacingY, hasU ? heights.GetData(col, row + 1) - h : 0);
    Point sum(0, 0, 0);
    // A term counts only when both of its neighbours exist, so the 0 standing in for a missing
    // height difference does not reach the sum. In a grid of 2 by 2 or more, a corner node has one
    // term and an inner node four.
    if (hasR && hasU)
        sum += right.Cross(up);
    if (hasU && hasL)
        sum += up.Cross(left);
    if (hasL && hasD)
        sum += left.Cross(down);
    if (hasD && hasR)
        sum += down.Cross(right);
    if (!sum.Normalize())
        return Point(0, 0, 0);
    return sum;
}

bool heightmap_geometry::UsesVerticesOnly() const
{
    if (std::min(Width(), Height()) < kVertexGridSide)
        return false;
    // A cutter narrower than this falls between four nodes that alone would not stop it.
    const double halfDiagonal = 0.5 * std::sqrt(spacingX * spacingX + spacingY * spacingY);
    // With spacings 0.3 and 0.4 the half diagonal is 0.25: a radius of 0.3 qualifies, 0.2 does
    // not. The initial radius of 0 keeps a grid with nonzero spacings on facets.
    return m_smallestCutterRadius >= halfDiagonal;
}

// The smallest cutter radius is not in the record, so a geometry that is read back needs it set
// again.
bool heightmap_geometry::Write(vx::archive_out& archive) const
{
    archive << origin.x << origin.y << origin.z << spacingX << spacingY;
    // Written as long because Read extracts both sizes as long.
    archive << long(heights.width) << long(heights.height);
    for (float v : heights.cells)
        archive << v;
    archive.WriteCRC();
    return archive.good();
}

bool heightmap_geometry::Read(vx::archive_in& archive)
{
    Point at;
    double sx = 0, sy = 0;
    long w = 0, h = 0;
    archive >> at.x >> at.y >> at.z >> sx >> sy >> w >> h;
    if (!archive.good() || w < 0 || h < 0)
        return false;
    // The stored size is only believed as far as the data goes: values are gathered in bounded
    // steps, so a flipped size ends at the end of the data instead of in one huge allocation.
    const std::uint64_t count = std::uint64_t(w) * std::uint64_t(h);
    std::vector<float> values;
    values.reserve(std::size_t(std::min(count, kReadAhead)));
    for (std::uint64_t k = 0; k < count; ++k) {
        float v = 0;
        archive >> v;
        if (!archive.good())
            return false;
        values.push_back(v);
    }
    if (!archive.CheckCRC() || !archive.good())
        return false;
    // Allocated only after all the values were read and the checksum matched; no member has
    // changed up to here, so the returns above keep the old grid.
    vx::CZData<float> grid(w, h);
    grid.cells = std::move(values);
    origin = at;
    spacingX = sx;
    spacingY = sy;
    heights = std::move(grid);
    return true;
}

std::shared_ptr<CAMGeometry> heightmap_geometry::Clone() const
{
    return std::make_shared<heightmap_geometry>(*this);
}

// Only origin moves; the heights are relative to it and need no rewriting. With forward false the
// same offset is subtracted.
void heightmap_geometry::Transform(const vx::Transform3d& t, bool forward)
{
    if (!t.IsIdentity())
        throw vx::Exception("heightmap_geometry::Transform - only translations allowed");
    if (forward)
        origin += t.GetOrigin();
    else
        origin -= t.GetOrigin();
}

vx::Bounds heightmap_geometry::GetBounds(bool) const
{
    // An empty range would make minmax_element return end iterators, which must not be
    // dereferenced.
    if (heights.cells.empty())
        return vx::Bounds();
    const auto [lo, hi] = std::minmax_element(heights.cells.begin(), heights.cells.end());
    const Point a(origin.x, origin.y, origin.z + double(*lo));
    const Point b(origin.x + double(Width() - 1) * spacingX, origin.y + double(Height() - 1) * spacingY,
                  origin.z + double(*hi));
    return vx::Bounds(a, b);
}

std::vector<CPolyline2d> heightmap_geometry::GetOutline(double z) const
{
    // spacingX is the divisor of the row scale below, so it has to be positive.
    if (heights.cells.empty() || !(spacingX > 0.0))
        return {};
    // Cells hold heights without origin.z: z 12 over an origin.z of 10 is traced at level 2.
    const double level = z - origin.z;
    const float lowest = *std::min_element(heights.cells.begin(), heights.cells.end());
    vx::dimensioned_data_map<float> map(Width(), Height(), origin.x, origin.y, spacingX, lowest - 1.0f);
    map.grid.cells = heights.cells;
    vx::contour_tracer<float> tracer(map, level);
    tracer.Run();
    // The tracer walks square cells of spacingX; rows lie spacingY apart.
    const double scaleY = spacingY / spacingX;
    // With spacings 2 and 3 the scale is 1.5: a point traced on row 2, at origin.y + 4, moves to
    // origin.y + 6.
    for (CPolyline2d& outline : tracer.outlines)
        for (std::size_t k = 0; k < outline.Size(); ++k)
            outline[k].y = origin.y + (outline[k].y - origin.y) * scaleY;
    // A member of a local object is not moved implicitly on return; without std::move the outlines
    // would be copied.
    return std::move(tracer.outlines);
}

std::shared_ptr<vx::cl_geometry> heightmap_geometry::BuildCLGeometry(std::shared_ptr<vx::progress> progress,
                                                                     double sizeHint, double,
                                                                     double tolerance) const
{
    const auto p = progress ? progress : std::make_shared<vx::progress>();
    const long w = Width(), h = Height();
    auto geometry = vx::cl_geometry::Create(GetBounds(false), w * h, tolerance, sizeHint);
    p->SetChildCount(2);
    const auto rowsNode = p->GetChild(int64_t(0));
    vx::ResetKeepingKill(*rowsNode, h);
    if (UsesVerticesOnly()) {
        for (long r = 0; r < h; ++r) {
            for (long c = 0; c < w; ++c)
                geometry->AddVertex(GetPoint(c, r), NodeNormal(c, r), false, false);
            if (!rowsNode->Step())
                return nullptr;
        }
    } else {
        // The last row and column start no square, yet the last row still steps so that the count
        // reaches h. A 3 by 3 grid gives 4 squares and 8 facets.
        for (long r = 0; r < h; ++r) {
            for (long c = 0; c + 1 < w && r + 1 < h; ++c) {
                const Point a = GetPoint(c, r), b = GetPoint(c + 1, r);
                const Point d = GetPoint(c, r + 1), e = GetPoint(c + 1, r + 1);
                // Both facets share the diagonal from b to d and, with positive spacings, run
                // counterclockwise seen from above, so their normals point to the same side.
                geometry->AddTriangle(a, b, d, false);
                geometry->AddTriangle(e, d, b, false);
            }
            if (!rowsNode->Step())
                return nullptr;
        }
    }
    rowsNode->SetComplete();
    geometry->BuildBuckets(p->GetChild(int64_t(1)));
    // A cancelled sort leaves lists that would end drops too early.
    if (!geometry->IsBuilt())
        return nullptr;
    return geometry;
}

vx::json_value heightmap_geometry::GetDescription() const
{
    vx::json_value out = vx::json_value::MakeObject();
    out["TYPE"] = vx::json_value("heightmap");
    out["BOUNDS"] = vx::json_archive::FromBounds(GetBounds(false));
    return out;
}

/*
 * Holds a set of triangle meshes and derives two things from them: a silhouette seen from above
 * and the cutter-location geometry that drops run against. For the silhouette, unflagged triangles
 * are stamped into a byte map by the rasteriser, and the contour tracer then walks the borders of
 * the marked cells. For the cutter-location geometry, each mesh feeds its vertices, edges and
 * facets into one shared grid, whose cells are filled and sorted only after the last mesh. Null
 * meshes are turned away on entry, which is why the loops dereference without checking. Editing,
 * serialising and transforming work on the same mesh list.
 */
#include "machining/polygon_geometry.h"

#include "base/serial/archive.h"
#include "base/threads/progress.h"
#include "geom/IndexedPolygonObject.h"
#include "geom/Transform.h"
#include "geom/json_archive.h"
#include "machining/cl_geometry.h"
#include "machining/contour_tracer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// The outline map holds at most this many cells along the longer side.
constexpr double kOutlineCells = 8000.0;
// The silhouette box reaches this far beyond the meshes, so that every outline closes inside it.
constexpr double kOutlineMargin = 0.2;

// Marks the cells a triangle covers, choosing exactly the cells the height rasteriser writes (its
// spans between edges, then its three sides), in one byte a cell instead of a float.
class coverage_rasterizer
{
public:
    explicit coverage_rasterizer(vx::dimensioned_data_map<std::uint8_t>& map) : m_map(map) {}

    // Works on corners already snapped to cells; z plays no part, so a vertical triangle shrinks
    // to the lines of its sides.
    void Triangle(const Point& a, const Point& b, const Point& c)
    {
        std::int64_t ax = 0, ay = 0, bx = 0, by = 0, cx = 0, cy = 0;
        // One corner with a NaN coordinate drops the whole triangle before anything is marked.
        if (!ToCell(a, ax, ay) || !ToCell(b, bx, by) || !ToCell(c, cx, cy))
            return;
        const Edge edges[3] = {MakeEdge(ax, ay, bx, by), MakeEdge(bx, by, cx, cy), MakeEdge(cx, cy, ax, ay)};
        // The edge spanning the most rows shares each of its rows with one of the other two, so
        // pairing it with each in turn fills the interior. If all three are horizontal, the spans
        // add nothing and the side lines alone mark cells.
        int longest = 0;
        for (int i = 1; i < 3; ++i)
            if (edges[i].y1 - edges[i].y0 > edges[longest].y1 - edges[longest].y0)
                longest = i;
        Spans(edges[longest], edges[(longest + 1) % 3]);
        Spans(edges[longest], edges[(longest + 2) % 3]);
        Line(ax, ay, bx, by);
        Line(bx, by, cx, cy);
        Line(cx, cy, ax, ay);
    }

private:
    struct Edge
    {
        std::int32_t x0, y0, x1, y1;
    };

    // Orders the ends so that y0 <= y1, which Spans relies on for its row counts and loop
    // direction.
    static Edge MakeEdge(std::int64_t xa, std::int64_t ya, std::int64_t xb, std::int64_t yb)
    {
        if (ya < yb)
            return {std::int32_t(xa), std::int32_t(ya), std::int32_t(xb), std::int32_t(yb)};
        return {std::int32_t(xb), std::int32_t(yb), std::int32_t(xa), std::int32_t(ya)};
    }

    // Rounds to the nearest node, matching the tracer, which places column c at origin + c * cell
    // size. With origin 10 and cell 0.5, x = 10.8 gives floor(1.6 + 0.5) = 2, the node at 11.0. On
    // false the outputs are left untouched.
    bool ToCell(const Point& p, std::int64_t& x, std::int64_t& y) const
    {
        constexpr double kLimit = 1 << 30;
        const double fx = std::floor((p.x - m_map.origin_x) / m_map.cell_size + 0.5);
        const double fy = std::floor((p.y - m_map.origin_y) / m_map.cell_size + 0.5);
        if (std::isnan(fx) || std::isnan(fy))
            return false;
        // Converting a double outside the integer's range is undefined, so far-off or infinite
        // values are clamped first.
        x = std::int64_t(std::int32_t(std::clamp(fx, -kLimit, kLimit)));
        y = std::int64_t(std::int32_t(std::clamp(fy, -kLimit, kLimit)));
        return true;
    }

    // Clips silently, so callers may pass cells outside the map.
    void Mark(std::int64_t x, std::int64_t y)
    {
        auto& grid = m_map.grid;
        if (x < 0 || y < 0 || x >= grid.width || y >= grid.height)
            return;
        grid.cells[std::size_t(x + y * grid.width)] = 1;
    }

    // Fills the rows of the short edge between the two edges, ends included. For a long edge
    // (0,0)-(4,4) and a short one (0,0)-(8,2), row 1 gives xa = 0 + 1 and xb = 0 + 4, so cells 1
    // to 4 are marked.
    void Spans(const Edge& longEdge, const Edge& shortEdge)
    {
        if (longEdge.y1 == longEdge.y0 || shortEdge.y1 <= shortEdge.y0)
            return;
        const float longRows = float(longEdge.y1 - longEdge.y0);
        const float shortRows = float(shortEdge.y1 - shortEdge.y0);
        const std::int64_t longDx = std::int64_t(longEdge.x1) - longEdge.x0;
        const std::int64_t shortDx = std::int64_t(shortEdge.x1) - shortEdge.x0;
        const std::int64_t first = std::max<std::int64_t>(shortEdge.y0, 0);
        // The upper end row is left out: it belongs to the next short edge or to the side lines,
        // and both divisors stay above zero.
        const std::int64_t last = std::min<std::int64_t>(shortEdge.y1 - 1, m_map.grid.height - 1);
        for (std::int64_t y = first; y <= last; ++y) {
            const float f1 = float(y - longEdge.y0) / longRows;
            const float f2 = float(y - shortEdge.y0) / shortRows;
            const auto xa = std::int32_t(longEdge.x0 + std::int64_t(f1 * float(longDx)));
            const auto xb = std::int32_t(shortEdge.x0 + std::int64_t(f2 * float(shortDx)));
            const std::int64_t x0 = std::min(xa, xb), x1 = std::max(xa, xb);
            if (x1 <= x0)
                continue;
            for (std::int64_t x = std::max<std::int64_t>(x0, 0);
                 x <= std::min<std::int64_t>(x1, m_map.grid.width - 1); ++x)
                Mark(x, y);
        }
    }

    // Steps along the axis with the larger extent, one cell per step, so the line has no gaps.
    // From (0,0) to (4,2) the x steps 0 to 4 give y = 0, 0, 1, 1, 2 after truncation.
    void Line(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1)
    {
        const double dx = double(x1 - x0), dy = double(y1 - y0);
        if (dx == 0 && dy == 0) {
            Mark(x0, y0);
            return;
        }
        const bool alongX = std::abs(dx) > std::abs(dy);
        const std::int64_t major0 = alongX ? x0 : y0, major1 = alongX ? x1 : y1;
        const std::int64_t minor0 = alongX ? y0 : x0;
        const double dMajor = alongX ? dx : dy, dMinor = alongX ? dy : dx;
        const std::int64_t size = alongX ? m_map.grid.width : m_map.grid.height;
        const std::int64_t first = std::max<std::int64_t>(std::min(major0, major1), 0);
        const std::int64_t last = std::min<std::int64_t>(std::max(major0, major1), size - 1);
        for (std::int64_t m = first; m <= last; ++m) {
            // Measured from the unclipped start, so clipping the range to the map does not shift
            // the line.
            const double u = double(m - major0);
            const auto other = std::int64_t(u * dMinor / dMajor + double(minor0));
            if (alongX)
                Mark(m, other);
            else
                Mark(other, m);
        }
    }

    vx::dimensioned_data_map<std::uint8_t>& m_map;
};

} // namespace

// Builds its own object from each mesh through Create. Nulls are skipped, so later indices can
// differ from those in the input.
polygon_geometry::polygon_geometry(const std::vector<std::shared_ptr<vxIndexedPolygonObject>>& meshes)
{
    objects.reserve(meshes.size());
    for (const auto& mesh : meshes)
        if (mesh)
            objects.push_back(vxIndexedPolygonObject::Create(*mesh));
}

// Goes through the mesh-list constructor, so the copy gets new mesh objects instead of sharing
// pointers; Clone takes the same route.
polygon_geometry::polygon_geometry(const polygon_geometry& source) : polygon_geometry(source.objects) {}

polygon_geometry& polygon_geometry::operator=(const polygon_geometry& source)
{
    if (this != &source) {
        // Built aside first, so a failed copy leaves this geometry as it was.
        polygon_geometry copy(source);
        objects.swap(copy.objects);
    }
    return *this;
}

polygon_geometry::~polygon_geometry() = default;

// Shares ownership with the caller: a later change to the mesh, by either side, shows in both.
// AddMeshCopy avoids that.
void polygon_geometry::AddMesh(std::shared_ptr<vxIndexedPolygonObject> mesh)
{
    if (mesh)
        objects.push_back(std::move(mesh));
}

void polygon_geometry::AddMeshCopy(const std::shared_ptr<vxIndexedPolygonObject>& mesh)
{
    if (mesh)
        objects.push_back(vxIndexedPolygonObject::Create(*mesh));
}

std::shared_ptr<vxIndexedPolygonObject> polygon_geometry::GetMesh(std::size_t index) const
{
    return index < objects.size() ? objects[index] : nullptr;
}

// Indices above the removed one move down by one; an index out of range is ignored.
void polygon_geometry::RemoveMesh(std::size_t index)
{
    if (index < objects.size())
        objects.erase(objects.begin() + std::ptrdiff_t(index));
}

std::uint64_t polygon_geometry::GetTriangleCount() const
{
    std::uint64_t n = 0;
    for (const auto& mesh : objects)
        n += mesh->GetTriangleCount();
    return n;
}

// The order count, meshes, checksum must match Read.
bool polygon_geometry::Write(vx::archive_out& archive) const
{
    archive << long(objects.size());
    for (const auto& mesh : objects)
        mesh->Write(archive);
    archive.WriteCRC();
    return archive.good();
}

// Appends to the meshes already held. After a failure, those read so far remain in the list.
bool polygon_geometry::Read(vx::archive_in& archive)
{
    long count = 0;
    archive >> count;
    if (!archive.good() || count < 0)
        return false;
    // Meshes are read one at a time: a count beyond the data ends at the first mesh that is missing.
    for (long k = 0; k < count; ++k) {
        std::unique_ptr<vxIndexedPolygonObject> mesh = vxIndexedPolygonObject::Load(archive);
        if (!mesh)
            return false;
        objects.push_back(std::shared_ptr<vxIndexedPolygonObject>(std::move(mesh)));
    }
    return archive.CheckCRC() && archive.good();
}

std::shared_ptr<CAMGeometry> polygon_geometry::Clone() const
{
    return std::make_shared<polygon_geometry>(objects);
}

// Changes the meshes in place, so anyone sharing one through AddMesh or GetMesh sees it move too.
void polygon_geometry::Transform(const vx::Transform3d& t, bool forward)
{
    for (const auto& mesh : objects)
        mesh->Transform(t, forward);
}

// With no mesh to include, the box stays as constructed; GetOutline tests IsValid for that case.
vx::Bounds polygon_geometry::GetBounds(bool skipFlagged) const
{
    vx::Bounds box;
    const vx::Transform3d identity;
    for (const auto& mesh : objects)
        if (!(skipFlagged && mesh->GetFlag()))
            box.Include(mesh->GetBounds(identity));
    return box;
}

// The argument is ignored: resolution follows from the box alone. A longer side of 100.4 after the
// margin gives cells of 0.01255.
std::vector<CPolyline2d> polygon_geometry::GetOutline(double) const
{
    vx::Bounds box = GetBounds(true);
    if (!box.IsValid())
        return {};
    box.InflateXY(kOutlineMargin);
    const Point size = box.GetSize();
    double cell = std::max(size.x, size.y) / kOutlineCells;
    if (!(cell > 0.0))
        cell = 1.0;
    // Truncation can leave no row at all: a 4000 x 0.4 box has cells of 0.5, hence zero rows and
    // an empty result.
    const auto columns = std::int64_t(size.x / cell), rows = std::int64_t(size.y / cell);
    if (columns <= 0 || rows <= 0)
        return {};
    vx::dimensioned_data_map<std::uint8_t> map(columns, rows, box.GetMin().x, box.GetMin().y, cell, 0);
    coverage_rasterizer raster(map);
    for (const auto& mesh : objects) {
        if (mesh->GetFlag())
            continue;
        for (std::uint64_t t = 0; t < mesh->GetTriangleCount(); ++t) {
            const CFace f = mesh->GetTriangle(t);
            raster.Triangle(Point(f.p1), Point(f.p2), Point(f.p3));
        }
    }
    // Cells hold 0 or 1, so 0.5 separates them. The tracer keeps a pointer to the map, which must
    // stay alive through Run.
    vx::contour_tracer<std::uint8_t> tracer(map, 0.5);
    tracer.Run();
    // A member is not moved implicitly on return; without the move the outlines would be copied.
    return std::move(tracer.outlines);
}

// The pointer is taken by reference because cancelling in the facet loop resets it, which tells
// the caller to give up. Vertices are added whatever their spacing, so details below the minimum
// size still leave their corners to touch.
void polygon_geometry::AddMeshToCLGeometry(const vxIndexedPolygonObject& mesh,
                                           std::shared_ptr<vx::cl_geometry>& geometry,
                                           const std::shared_ptr<vx::progress>& q, double minimumSize) const
{
    const auto node = q ? q : std::make_shared<vx::progress>();
    if (!geometry || node->IsKilled())
        return;
    const bool flag = mesh.GetFlag();
    vx::ResetKeepingKill(*node, int64_t(mesh.GetVertexCount() + mesh.GetTriangleCount()));

    std::vector<vxIndexedPolygonObject::VertexNormal> vertices;
    mesh.GetVertices(vertices);
    for (const auto& v : vertices) {
        geometry->AddVertex(Point(v.first), Point(v.second), flag, false);
        node->Step();
    }
    std::vector<Pointf> edges;
    mesh.GetEdges(edges);
    // Each edge takes three entries: two ends and a normal.
    for (std::size_t k = 0; k + 2 < edges.size(); k += 3) {
        const Point a(edges[k]), b(edges[k + 1]);
        if (a.Distance(b) >= minimumSize)
            geometry->AddEdge(a, b, Point(edges[k + 2]), flag, false);
    }
    for (std::uint64_t t = 0; t < mesh.GetTriangleCount(); ++t) {
        const CFace f = mesh.GetTriangle(t);
        const Point a(f.p1), b(f.p2), c(f.p3);
        const double w = std::max({a.x, b.x, c.x}) - std::min({a.x, b.x, c.x});
        const double d = std::max({a.y, b.y, c.y}) - std::min({a.y, b.y, c.y});
        // Facets are judged by their XY extent, edges by their length in space. With a minimum of
        // 0.05, a vertical facet 0.02 wide and 5 tall is dropped, while its tall edges stay.
        // AddFacet is used since the edges and corners were added above.
        if (std::max(w, d) >= minimumSize)
            geometry->AddFacet(a, b, c, flag);
        if (!node->Step()) {
            geometry.reset();
            return;
        }
    }
    node->SetComplete();
}

std::shared_ptr<vx::cl_geometry> polygon_geometry::BuildCLGeometry(std::shared_ptr<vx::progress> progress,
                                                                   double sizeHint, double minimumSize,
                                                                   double tolerance) const
{
    const auto p = progress ? progress : std::make_shared<vx::progress>();
    vx::ResetKeepingKill(*p, 1);
    const auto meshNodes = p->AddChild();
    meshNodes->SetChildCount(int64_t(objects.size()));
    const auto cellNode = p->AddChild();

    // Flagged meshes count in the box because their objects enter the grid too, carrying the flag
    // that lets Drop skip them on request.
    auto geometry = vx::cl_geometry::Create(GetBounds(false), long(GetTriangleCount()), tolerance, sizeHint);
    for (std::size_t j = 0; j < objects.size() && geometry; ++j) {
        AddMeshToCLGeometry(*objects[j], geometry, meshNodes->GetChild(int64_t(j)), minimumSize);
        if (p->IsKilled())
            geometry.reset();
    }
    // A sort cut short leaves lists that would end drops too early: no geometry rather than a wrong one.
    if (geometry && (!geometry->BuildBuckets(cellNode) || !geometry->IsBuilt()))
        geometry.reset();
    // Runs after a cancel as well, so callers must test the returned pointer to learn whether the
    // build succeeded.
    p->SetComplete();
    return geometry;
}

vx::json_value polygon_geometry::GetDescription() const
{
    vx::json_value out = vx::json_value::MakeObject();
    out["TYPE"] = vx::json_value("polygon");
    out["BOUNDS"] = vx::json_archive::FromBounds(GetBounds(false));
    return out;
}

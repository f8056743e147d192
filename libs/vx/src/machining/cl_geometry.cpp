/*
 * Holds vertices, edges and facets in flat arrays and lists their indices in a grid of XY cells,
 * so that Drop tests only objects near the cutter. Once objects are added, BuildBuckets lists them
 * all anew and has Sort order each list from the highest top down and remove copies. DropList ends
 * early on that order, so BuildBuckets has to run between adding objects and calling Drop.
 * AddVerticalWalls puts shifted edges and vertices beside steep facets, and Finalize takes them
 * out again.
 */
#include "machining/cl_geometry.h"

#include "base/threads/ThreadPool.h"
#include "base/threads/progress.h"
#include "machining/DropCutter.h"
#include "machining/TuningValues.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace vx {

namespace {

constexpr std::uint8_t kWall = cl_object::kExtra;

bool IsWall(const cl_object& o)
{
    return (o.flags & kWall) != 0;
}

// The horizontal and vertical bits stay as they are; AddEdge reads the vertical one after this
// call.
void SetBits(cl_object& o, bool flag, bool wall)
{
    o.SetMarked(flag);
    o.flags = static_cast<std::uint8_t>(wall ? (o.flags | kWall) : (o.flags & ~kWall));
}

// NaN and far-off coordinates land in the border cells instead of outside the grid.
// Cell boxes are widened by this share of a cell when objects are listed.
constexpr double kCellPad = 1e-6;

int ClampCell(double v, long count)
{
    // Cells are centred on the grid nodes, so the index is rounded: 2.4 gives 2 and 2.5 gives 3.
    // The limits are tested on the double because converting an out-of-range value to int is
    // undefined; the negated test also catches NaN.
    const double c = std::floor(v + 0.5);
    if (!(c > 0.0))
        return 0;
    if (c >= double(count - 1))
        return int(count - 1);
    return int(c);
}

// Lower top first; at equal tops walls first; then the lower normal first. Reversed afterwards.
template <class T> void SortIndices(std::vector<int>& list, const std::vector<T>& objects)
{
    // A stable sort keeps objects with equal keys in listing order. Tops 5 (wall), 3 and 5 (no
    // wall) become 3, 5 wall, 5 no wall, which reads 5 no wall, 5 wall, 3 once reversed.
    std::stable_sort(list.begin(), list.end(), [&objects](int a, int b) {
        const T& oa = objects[std::size_t(a)];
        const T& ob = objects[std::size_t(b)];
        const double ta = oa.MaxZ(), tb = ob.MaxZ();
        if (ta != tb)
            return ta < tb;
        const bool wa = IsWall(oa), wb = IsWall(ob);
        if (wa != wb)
            return wa;
        return oa.normal.z < ob.normal.z;
    });
}

template <class T> bool SameKey(const T& a, const T& b)
{
    // The normal is left out because copies may differ in it and ExchangeNormals changes it while
    // walking a run. A wall and a non-wall get different keys, so neither hands its normal to the
    // other.
    return a.MaxZ() == b.MaxZ() && IsWall(a) == IsWall(b);
}

// Copies of one object (the shared edges and corners of neighbouring triangles) share the more
// upward of their normals. Copies have the same top, so only runs of equal tops are searched:
// ordered by normal alone, copies need not end up next to each other.
template <class T> void ExchangeNormals(const std::vector<int>& list, std::vector<T>& objects)
{
    // Comparing each pair of a run also carries the best normal back to copies met earlier: z
    // values 0.2, 0.5, 0.9 become 0.5, 0.5, 0.9, then 0.9, 0.5, 0.9, and the last pair brings 0.9
    // to all three.
    for (std::size_t k = 0; k < list.size(); ++k) {
        T& a = objects[std::size_t(list[k])];
        for (std::size_t m = k + 1; m < list.size(); ++m) {
            T& b = objects[std::size_t(list[m])];
            if (!SameKey(a, b))
                break;
            if (a.Equals(b))
                cl_object::KeepUpperNormal(a, b);
        }
    }
}

// Sorts again (the exchange moved normals), keeps the first copy of every object and turns the
// list so that it runs from the highest top down, non-walls before walls at equal tops.
template <class T> void UniqueAndReverse(std::vector<int>& list, const std::vector<T>& objects)
{
    SortIndices(list, objects);
    // The list is rewritten in place: kept never passes k, so no unread index is lost. runStart
    // marks where the current run begins among the kept entries, and copies are searched from
    // there.
    std::size_t kept = 0, runStart = 0;
    for (std::size_t k = 0; k < list.size(); ++k) {
        const T& o = objects[std::size_t(list[k])];
        if (kept > runStart && !SameKey(objects[std::size_t(list[runStart])], o))
            runStart = kept;
        bool copy = false;
        for (std::size_t m = runStart; m < kept && !copy; ++m)
            copy = o.Equals(objects[std::size_t(list[m])]);
        if (!copy)
            list[kept++] = list[k];
    }
    list.resize(kept);
    std::reverse(list.begin(), list.end());
}

// The drop onto one object of a known kind, without the dispatch on its kind.
int DropOn(const drop_cutter& cutter, Point& at, const cl_obj_point& o, Pointf& normal)
{
    if (!cutter.DropOnPoint(at, Point(o.pos)))
        return 0;
    normal = o.normal;
    return 1;
}

int DropOn(const drop_cutter& cutter, Point& at, const cl_line& o, Pointf& normal)
{
    return cutter.DropOnLine(at, o, &normal) ? 2 : 0;
}

int DropOn(const drop_cutter& cutter, Point& at, const cl_triangle& o, Pointf& normal)
{
    return cutter.DropOnFacet(at, o, &normal) ? 3 : 0;
}

// Expects a list ordered by Sort. at carries the double-precision position from object to object,
// while p receives it rounded to float.
template <class T>
bool DropList(const std::vector<int>& list, const std::vector<T>& objects, vx::cl_point& p,
              const drop_cutter& cutter, bool skipFlagged, bool& lastFlag)
{
    bool touched = false;
    Point at = p.Position();
    const auto offset = static_cast<float>(cutter.GetOffset());
    float zc = p.pos.z;
    for (int index : list) {
        const T& o = objects[std::size_t(index)];
        if (skipFlagged && o.IsMarked())
            continue;
        // Later objects have tops no higher than this one, so they would end the loop too. With
        // offset 0 and tops 9, 6, 3, a touch that leaves p at 5 still lets 6 be tried and stops at
        // 3. Both sides are float, the precision p is stored in.
        if (zc > static_cast<float>(o.MaxZ()) + offset)
            break;
        Pointf normal(0.0f, 0.0f, 0.0f);
        const int kind = DropOn(cutter, at, o, normal);
        if (kind == 0)
            continue;
        p.pos = Pointf(at);
        // The last object to touch decides, across all the lists of one Drop, because the caller
        // hands the same variable on.
        lastFlag = o.IsMarked();
        zc = p.pos.z;
        // A normal z of 0.6 is stored as 60000. A unit normal gives 100000 at most, which fits the
        // 18 bits of the mask.
        p.value =
            static_cast<std::uint32_t>(std::floor(std::fabs(double(normal.z)) * 100000.0 + 0.5)) & 0x3FFFFu;
        p.contact = static_cast<std::uint32_t>(kind) & 3u;
        p.sample = 0;
        touched = true;
    }
    return touched;
}

} // namespace

// Because cells are centred on the nodes, n divisions need n + 1 cells: a box 10 wide with 5
// columns has cells 2 wide centred at 0, 2 and so on to 10, and the outer two reach 1 past the
// box.
cl_geometry::cl_geometry(long columns, long rows, double minX, double minY, double maxX, double maxY,
                         double tol)
    : cells(std::max(columns, 1L) + 1, std::max(rows, 1L) + 1), originX(minX), originY(minY),
      cellWidth((maxX - minX) / double(std::max(columns, 1L))),
      cellHeight((maxY - minY) / double(std::max(rows, 1L))), tolerance(tol)
{
    // A box flat in X or Y would give cells of no size and every index NaN.
    if (!(cellWidth > 0.0))
        cellWidth = 1.0;
    if (!(cellHeight > 0.0))
        cellHeight = 1.0;
}

cl_geometry::~cl_geometry() = default;

std::shared_ptr<cl_geometry> cl_geometry::Create(const vx::Bounds& box, long count, double tol,
                                                 double sizeHint)
{
    const long minCells = long(GetClGridMinCells());
    const long maxCells = long(GetClGridMaxCells());
    long n = long(std::sqrt(double(std::max(count, 0L))));
    n = std::max(std::min(n, maxCells), minCells);

    // An invalid box shrinks to a point at zero; both axes then get 2 divisions, and the
    // constructor falls back to cells of size 1.
    Point lo(0, 0, 0), hi(0, 0, 0);
    if (box.IsValid()) {
        lo = box.GetMin();
        hi = box.GetMax();
    }
    const double sizeX = hi.x - lo.x, sizeY = hi.y - lo.y;
    if (sizeHint > 0.0) {
        // The hint can only make the grid coarser, within the lower limit. A hint of 5 gives h =
        // 1, and a 40 by 20 box gives m = 40, which replaces an n of 100.
        const double h = sizeHint / 5.0;
        const double m = std::floor(std::max(sizeX / h, sizeY / h));
        if (m < double(n))
            n = long(m);
        n = std::max(n, minCells);
    }
    const double s = std::max(sizeX, sizeY);
    auto divisions = [&](double size) {
        // The shorter side gets its share of n, which keeps the cells about square: 20 out of 40
        // with n = 40 gives 20. Small results, and a side of no length, become 2.
        const long d = s > 0.0 ? long(size / s * double(n)) : 0;
        return d < 3 ? 2L : d;
    };
    return std::make_shared<cl_geometry>(divisions(sizeX), divisions(sizeY), lo.x, lo.y, hi.x, hi.y, tol);
}

bool cl_geometry::AddVertex(const Point& p, const Point& normal, bool flag, bool wall)
{
    try {
        cl_obj_point v(p, normal);
        SetBits(v, flag, wall);
        vertices.push_back(v);
    } catch (const std::bad_alloc&) {
        return false;
    }
    built = false;
    return true;
}

bool cl_geometry::AddEdge(const Point& a, const Point& b, const Point& normal, bool flag, bool wall)
{
    // Coincident ends can make the cl_line constructor throw, and the catch below takes bad_alloc
    // alone.
    if (a.IsIdentical(b))
        return false;
    try {
        cl_line e(a, b, normal, tolerance);
        SetBits(e, flag, wall);
        // A vertical edge is accepted without being stored, and built keeps its value. AddTriangle
        // and AddVerticalWalls add its ends as vertices, so a drop can still meet its top.
        if (e.IsVertical())
            return true;
        edges.push_back(e);
    } catch (const std::bad_alloc&) {
        return false;
    }
    built = false;
    return true;
}

void cl_geometry::AddTriangle(const Point& a, const Point& b, const Point& c, bool flag)
{
    try {
        cl_triangle f(a, b, c);
        f.SetMarked(flag);
        const Point n(f.normal);
        if (f.IsVertical()) {
            const Point top(f.p2);
            AddEdge(top, Point(f.p0), n, flag, false);
            AddEdge(top, Point(f.p1), n, flag, false);
        } else {
            facets.push_back(f);
            built = false;
            // Listing at once also grows bounds ahead of BuildBuckets, which clears the cells
            // before it lists, so the index does not end up there twice.
            ListFacet(int(facets.size() - 1));
            AddEdge(a, b, n, flag, false);
            AddEdge(b, c, n, flag, false);
            AddEdge(c, a, n, flag, false);
        }
        AddVertex(a, n, flag, false);
        AddVertex(b, n, flag, false);
        AddVertex(c, n, flag, false);
        // The corners are kept as given, since AddVerticalWalls works from them, even when the
        // facet itself was vertical and not stored.
        if (std::fabs(n.z) <= kSteepNormalZ)
            steepFacets.push_back({a, b, c});
    } catch (const std::bad_alloc&) {
        // What was added before stays; the caller sees a geometry with fewer objects.
    }
}

// Unlike AddTriangle this adds no edges or vertices, so the border of the facet is met as such
// only if they are added separately. A vertical facet leaves at most its entry in steepFacets.
void cl_geometry::AddFacet(const Point& a, const Point& b, const Point& c, bool flag)
{
    try {
        cl_triangle f(a, b, c);
        f.SetMarked(flag);
        if (!f.IsVertical()) {
            facets.push_back(f);
            built = false;
            ListFacet(int(facets.size() - 1));
        }
        if (std::fabs(double(f.normal.z)) <= kSteepNormalZ)
            steepFacets.push_back({a, b, c});
    } catch (const std::bad_alloc&) {
    }
}

void cl_geometry::AddVertexToCell(int column, int row, int vertex)
{
    built = false;
    if (vertex < 0 || std::size_t(vertex) >= vertices.size())
        return;
    const long i = std::clamp<long>(column, 0, long(cells.width - 1));
    const long j = std::clamp<long>(row, 0, long(cells.height - 1));
    const Point2d centre(originX + double(i) * cellWidth, originY + double(j) * cellHeight);
    // Half the diagonal of the cell, 1.414 for a 2 by 2 cell, plus a margin for rounding. A vertex
    // farther from the centre lies outside the cell and is left unlisted without notice.
    const double radius = std::sqrt(cellWidth * cellWidth / 4 + cellHeight * cellHeight / 4) + 1e-8;
    if (vertices[std::size_t(vertex)].NearXY(centre, radius))
        cells.GetData(i, j).vertices.push_back(vertex);
}

void cl_geometry::CellOf(double x, double y, int& column, int& row) const
{
    column = ClampCell((x - originX) / cellWidth, long(cells.width));
    row = ClampCell((y - originY) / cellHeight, long(cells.height));
}

void cl_geometry::ListInCells(const cl_object& o, const Point& lo, const Point& hi, int index,
                              std::vector<int> bucket_t::*list)
{
    bounds.Include(vx::Bounds(lo, hi));
    // An object lying on a cell border must land in a cell on one side or the other; exact boxes
    // let the rounding of the cell centres drop it from both.
    const double pad = kCellPad * std::max(cellWidth, cellHeight);
    // The box gives the candidate range and OverlapsBox sifts it: an edge from (0, 0) to (8, 8)
    // over cells 2 wide from the origin has 5 by 5 candidates, but cells far from the diagonal are
    // left out.
    int i0 = 0, j0 = 0, i1 = 0, j1 = 0;
    CellOf(lo.x - pad, lo.y - pad, i0, j0);
    CellOf(hi.x + pad, hi.y + pad, i1, j1);
    const double hw = cellWidth / 2 + pad, hh = cellHeight / 2 + pad;
    for (int j = j0; j <= j1; ++j) {
        const double cy = originY + double(j) * cellHeight;
        for (int i = i0; i <= i1; ++i) {
            const double cx = originX + double(i) * cellWidth;
            if (o.OverlapsBox(Point2d(cx - hw, cy - hh), Point2d(cx + hw, cy + hh)))
                (cells.cells[std::size_t(i) + std::size_t(j) * std::size_t(cells.width)].*list)
                    .push_back(index);
        }
    }
}

void cl_geometry::ListFacet(int index)
{
    // The box is made from the stored float corners, the ones the overlap test works on, not from
    // the doubles passed in.
    const cl_triangle& f = facets[std::size_t(index)];
    vx::Bounds box;
    box.Include(Point(f.p0));
    box.Include(Point(f.p1));
    box.Include(Point(f.p2));
    ListInCells(f, box.GetMin(), box.GetMax(), index, &bucket_t::facets);
}

void cl_geometry::ListEdge(int index)
{
    const cl_line& e = edges[std::size_t(index)];
    vx::Bounds box;
    box.Include(Point(e.p0));
    box.Include(Point(e.p1));
    ListInCells(e, box.GetMin(), box.GetMax(), index, &bucket_t::edges);
}

void cl_geometry::ClearBuckets()
{
    for (bucket_t& b : cells.cells) {
        b.vertices.clear();
        b.edges.clear();
        b.facets.clear();
    }
    built = false;
}

bool cl_geometry::BuildBuckets(const std::shared_ptr<vx::progress>& p)
{
    if (built)
        return true;
    const auto node = p ? p : std::make_shared<vx::progress>();
    ClearBuckets();
    bounds = vx::Bounds();
    node->SetChildCount(4);

    const auto vertexPhase = node->GetChild(int64_t(0));
    vx::ResetKeepingKill(*vertexPhase, int64_t(vertices.size()));
    for (std::size_t k = 0; k < vertices.size(); ++k) {
        const cl_obj_point& v = vertices[k];
        // The nearest centre is the vertex's cell by definition; testing the cell's box again
        // lost vertices on a border to rounding, and drops beside them went too deep.
        int i = 0, j = 0;
        CellOf(v.pos.x, v.pos.y, i, j);
        // One cell is enough for a vertex, because Drop visits cells up to a whole cell size
        // beyond the cutter's radius.
        cells.cells[std::size_t(i) + std::size_t(j) * std::size_t(cells.width)].vertices.push_back(int(k));
        vertexPhase->Step();
    }
    vertexPhase->SetComplete();

    const auto edgePhase = node->GetChild(int64_t(1));
    vx::ResetKeepingKill(*edgePhase, int64_t(edges.size()));
    for (std::size_t k = 0; k < edges.size(); ++k) {
        ListEdge(int(k));
        edgePhase->Step();
    }
    edgePhase->SetComplete();

    const auto facetPhase = node->GetChild(int64_t(2));
    vx::ResetKeepingKill(*facetPhase, int64_t(facets.size()));
    for (std::size_t k = 0; k < facets.size(); ++k) {
        ListFacet(int(k));
        facetPhase->Step();
    }
    facetPhase->SetComplete();

    Sort(node->GetChild(int64_t(3)));
    node->SetComplete();
    return true;
}

void cl_geometry::Sort(const std::shared_ptr<vx::progress>& p)
{
    const auto node = p ? p : std::make_shared<vx::progress>();
    const int rows = int(cells.height);
    const std::size_t width = std::size_t(cells.width);
    vx::ResetKeepingKill(*node, rows);
    bool cancelled = false;

    // Each task writes only the lists of its own rows; the objects are only read here.
    vx::parallel_for(rows, [&](int begin, int end) {
        if (node->IsKilled())
            return;
        for (int j = begin; j < end; ++j) {
            for (std::size_t i = 0; i < width; ++i) {
                bucket_t& b = cells.cells[i + std::size_t(j) * width];
                SortIndices(b.vertices, vertices);
                SortIndices(b.edges, edges);
                SortIndices(b.facets, facets);
            }
            if (!node->Step())
                return;
        }
    });
    // Read once, after the first stage: a later kill no longer stops the work, so the lists are
    // either left unfinished with built false or completed whole.
    cancelled = node->IsKilled();

    if (!cancelled) {
        // One edge or facet sits in cells of several rows: normals are exchanged on this thread
        // alone, in a fixed order, so the result does not depend on the number of workers.
        for (bucket_t& b : cells.cells) {
            ExchangeNormals(b.vertices, vertices);
            ExchangeNormals(b.edges, edges);
            ExchangeNormals(b.facets, facets);
        }
        // The exchange may have changed normals that other cells were sorted by, so each cell is
        // sorted again. Objects are only read in this stage and each task writes its own rows,
        // which lets it run in parallel.
        vx::parallel_for(rows, [&](int begin, int end) {
            for (int j = begin; j < end; ++j)
                for (std::size_t i = 0; i < width; ++i) {
                    bucket_t& b = cells.cells[i + std::size_t(j) * width];
                    UniqueAndReverse(b.vertices, vertices);
                    UniqueAndReverse(b.edges, edges);
                    UniqueAndReverse(b.facets, facets);
                }
        });
    }
    node->SetComplete();
    // Half-sorted lists would end drops too early: only a whole sort makes the geometry usable.
    built = !cancelled;
}

// p changes through touches alone, so a false result leaves it as it came. A height gained in one
// cell stays in p and can end the lists of later cells sooner.
bool cl_geometry::Drop(vx::cl_point& p, const vx::drop_cutter& cutter, bool skipFlagged) const
{
    const double r = cutter.MaxRadius();
    const double x = p.pos.x, y = p.pos.y;
    int i0 = 0, j0 = 0, i1 = 0, j1 = 0;
    CellOf(x - r, y - r, i0, j0);
    CellOf(x + r, y + r, i1, j1);
    // The point of contact lies at most half a diagonal from the centre of its cell, 0.71 of the
    // larger side, so adding one whole side covers it. For r = 3 and cells 2 wide reach is 5: a
    // cell centred 4 away in both axes has 32 against 25 and is skipped.
    const double reach = r + std::max(cellWidth, cellHeight);
    const double reach2 = reach * reach + 1e-8;
    bool touched = false, lastFlag = false;
    for (int j = j0; j <= j1; ++j) {
        const double dy = originY + double(j) * cellHeight - y;
        for (int i = i0; i <= i1; ++i) {
            const double dx = originX + double(i) * cellWidth - x;
            if (dx * dx + dy * dy > reach2)
                continue;
            const bucket_t& b = cells.cells[std::size_t(i) + std::size_t(j) * std::size_t(cells.width)];
            touched |= DropList(b.vertices, vertices, p, cutter, skipFlagged, lastFlag);
            touched |= DropList(b.edges, edges, p, cutter, skipFlagged, lastFlag);
            touched |= DropList(b.facets, facets, p, cutter, skipFlagged, lastFlag);
        }
    }
    if (!touched)
        return false;
    // A point left on a marked object still counts as undropped, although the result is true.
    p.undropped = lastFlag ? 1 : 0;
    return true;
}

bool cl_geometry::AddVerticalWalls(const std::shared_ptr<vx::progress>& p, double d)
{
    const auto node = p ? p : std::make_shared<vx::progress>();
    node->SetChildCount(2);
    const auto finding = node->GetChild(int64_t(0));
    vx::ResetKeepingKill(*finding, int64_t(steepFacets.size()));
    finding->SetMessage(L"Finding Vertical Surfaces");
    const std::size_t count = steepFacets.size();
    for (std::size_t k = 0; k < count; ++k) {
        // A kill leaves the walls added so far in the arrays, not yet listed in the cells;
        // Finalize removes them.
        if (!finding->Step())
            return false;
        const Point p0 = steepFacets[k][0], p1 = steepFacets[k][1], p2 = steepFacets[k][2];
        // Corners in one line give no normal, and a normal along Z gives no horizontal part; such
        // facets are skipped.
        Point n = (p0 - p1).Cross(p2 - p1);
        if (!n.Normalize())
            continue;
        Point h(n.x, n.y, 0.0);
        if (!h.Normalize())
            continue;
        // h has unit length before this, so the shift is d in XY whatever the slope: a normal of
        // (0.6, 0, 0.8) with d = 0.01 puts the copies at x + 0.01 and x - 0.01.
        h = h * d;
        const Point e(0.0, 0.0, 1e-8);
        const Point up[3] = {p0 + h - e, p1 + h - e, p2 + h - e};
        const Point down[3] = {p0 - h - e, p1 - h - e, p2 - h - e};
        for (int c = 0; c < 3; ++c) {
            AddVertex(up[c], n, false, true);
            AddVertex(down[c], n, false, true);
        }
        // Only the outlines are added, no facets. steepFacets is kept, so after Finalize the walls
        // can be made again with another d.
        for (const Point* side : {up, down}) {
            AddEdge(side[0], side[1], n, false, true);
            AddEdge(side[1], side[2], n, false, true);
            AddEdge(side[0], side[2], n, false, true);
        }
    }
    finding->SetComplete();
    built = false;
    BuildBuckets(node->GetChild(int64_t(1)));
    node->SetComplete();
    return true;
}

void cl_geometry::Finalize()
{
    built = false;
    // Erasing moves the objects behind a wall to lower indices, so the lists are emptied first and
    // rebuilt afterwards. The normals of what stays need no repair, since walls exchange none with
    // other objects.
    ClearBuckets();
    auto wall = [](const cl_object& o) { return IsWall(o); };
    vertices.erase(std::remove_if(vertices.begin(), vertices.end(), wall), vertices.end());
    edges.erase(std::remove_if(edges.begin(), edges.end(), wall), edges.end());
    facets.erase(std::remove_if(facets.begin(), facets.end(), wall), facets.end());
    BuildBuckets(std::make_shared<vx::progress>());
}

long cl_geometry::MemorySize() const
{
    // Counts elements in use; spare capacity and the index lists inside the buckets are left out.
    // sizeof does not evaluate steepFacets[0], so an empty array is no problem.
    const std::size_t bytes = sizeof(*this) + cells.cells.size() * sizeof(bucket_t) +
                              steepFacets.size() * sizeof(steepFacets[0]) +
                              vertices.size() * sizeof(cl_obj_point) + edges.size() * sizeof(cl_line) +
                              facets.size() * sizeof(cl_triangle);
    return long(bytes);
}

} // namespace vx

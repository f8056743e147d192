#pragma once
// The model's surface as cutter-location objects (vertices, edges, facets) indexed on a regular XY
// grid of cells. Each cell lists its objects from the highest top down, so a drop stops at the
// first object that lies below the height already reached. Filled once on one thread, then read by
// any number of dropping threads at once.

#include "geom/Bounds.h"
#include "machining/DropCutterTarget.h"
#include "machining/cl.h"
#include "poly/zdata.h"

#include <array>
#include <memory>
#include <vector>

namespace vx {

class progress;

class cl_geometry : public cam::DropCutterTarget
{
public:
    struct bucket_t
    {
        std::vector<int> vertices;
        std::vector<int> edges;
        std::vector<int> facets;
    };

    // Facets whose unit normal has |z| at most this (the sine of 3 degrees) count as steep.
    static constexpr double kSteepNormalZ = 0.05233595624294383;

    // (columns + 1) x (rows + 1) empty cells whose centres run from the minimum to the maximum.
    cl_geometry(long columns, long rows, double minX, double minY, double maxX, double maxY,
                double tolerance);
    ~cl_geometry() override;

    // Sizes the grid from the expected object count and the size hint (no cell smaller than a fifth
    // of the hint unless the minimum division count forces it).
    static std::shared_ptr<cl_geometry> Create(const vx::Bounds& box, long count, double tolerance,
                                               double sizeHint);

    // False only when memory runs out.
    bool AddVertex(const Point& p, const Point& normal, bool flag, bool wall);
    // False for identical ends or when memory runs out; a vertical edge is accepted, not stored.
    bool AddEdge(const Point& a, const Point& b, const Point& normal, bool flag, bool wall);
    // The facet with its three edges and three corners.
    void AddTriangle(const Point& a, const Point& b, const Point& c, bool flag);
    // The facet alone.
    void AddFacet(const Point& a, const Point& b, const Point& c, bool flag);
    void AddVertexToCell(int column, int row, int vertex);

    // Fills and sorts every cell unless already built; true.
    bool BuildBuckets(const std::shared_ptr<vx::progress>& p);
    // Sorts every cell's lists; a cancelled sort leaves the geometry unbuilt.
    void Sort(const std::shared_ptr<vx::progress>& p);

    // Raises p to the lowest tip height that touches the objects near it. Writes the contact's
    // |normal.z| x 1e5 into `value`, the kind into `contact`, clears `sample` on every contact, and
    // leaves `undropped` set exactly when the last contact was with a flagged object.
    bool Drop(vx::cl_point& p, const vx::drop_cutter& cutter, bool skipFlagged) const override;

    // Temporary walls d beside every steep facet, seen from above; false when cancelled.
    bool AddVerticalWalls(const std::shared_ptr<vx::progress>& p, double d);
    // Removes every wall object and rebuilds the cells.
    void Finalize();
    void ClearBuckets();

    void CellOf(double x, double y, int& column, int& row) const;
    vx::Bounds GetBounds() const { return bounds; }
    long MemorySize() const;
    bool IsBuilt() const { return built; }

    std::vector<std::array<Point, 3>> steepFacets;
    std::vector<cl_obj_point> vertices;
    std::vector<cl_line> edges;
    std::vector<cl_triangle> facets;
    CZData<bucket_t> cells;
    double originX;
    double originY;
    double cellWidth;
    double cellHeight;
    double tolerance;
    vx::Bounds bounds;
    bool built = false;

private:
    void ListInCells(const cl_object& o, const Point& lo, const Point& hi, int index,
                     std::vector<int> bucket_t::*list);
    void ListFacet(int index);
    void ListEdge(int index);
};

} // namespace vx

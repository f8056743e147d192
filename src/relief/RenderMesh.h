#pragma once
// The triangle mesh of a height grid for the 3D views: an adaptive right-triangle tree refined
// where the surface bends, with skirt walls down to a floor along the outline and the border.
// The relief view meshes the composite with it; the cutting simulation meshes its height field.

#include "geom/Primitives.h"

#include <QMetaType>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace art {
class relief;
}

// One triangle of a render mesh, vertices in the order the view receives them.
struct tri
{
    Pointf a;
    Pointf b;
    Pointf c;
};

// A mesh handed to a view: a new vector for each build, never changed once handed over.
using tri_vec_ptr = std::shared_ptr<std::vector<tri>>;
Q_DECLARE_METATYPE(tri_vec_ptr)

// Registers tri_vec_ptr under that name so that it can cross a queued connection. Idempotent.
void registerRenderMeshTypes();

struct MeshPlane
{
    Point normal;
    double offset = 0.0;
    Point point;
};

// Normal (b − a) × (c − a), unit length unless the points are collinear (then left as computed);
// offset −det(a, b, c), not scaled; point a.
MeshPlane meshPlaneFromPoints(const Point& a, const Point& b, const Point& c);

// The grid a mesh is built over: cell (column, row) holds one height.
class MeshHeightSource
{
public:
    virtual ~MeshHeightSource() = default;
    virtual std::int64_t columns() const = 0;
    virtual std::int64_t rows() const = 0;
    // Called only for cells on the grid.
    virtual float height(std::int64_t column, std::int64_t row) const = 0;
};

// A relief as a height source, read through its asserting accessor.
class ReliefHeights : public MeshHeightSource
{
public:
    explicit ReliefHeights(const art::relief& grid) : m_grid(grid) {}
    std::int64_t columns() const override;
    std::int64_t rows() const override;
    float height(std::int64_t column, std::int64_t row) const override;

private:
    const art::relief& m_grid;
};

struct MeshSettings
{
    double cellSize = 1.0;
    double heightScale = 1.0;
    double tolerance = 0.02;
    double angleDegrees = 10.0;
    double floor = 0.001;
    // The relief view meshes in grid-local millimetres; the simulation moves its mesh to the
    // field's origin.
    double originX = 0.0;
    double originY = 0.0;
    // The relief view compares a leaf with its right-leg neighbour; the simulation with its left.
    bool testLeftLeg = false;
    // The tree stops growing at this many nodes, inner nodes included.
    std::int32_t nodeLimit = 500000;
};

struct MeshTriNode
{
    MeshTriNode* firstChild = nullptr;
    MeshTriNode* secondChild = nullptr;
    MeshTriNode* rightNeighbour = nullptr; // across apex–right
    MeshTriNode* leftNeighbour = nullptr;  // across apex–left
    MeshTriNode* baseNeighbour = nullptr;  // across the hypotenuse left–right
    std::int32_t apex[2] = {0, 0};         // the right-angle corner (column, row)
    std::int32_t left[2] = {0, 0};
    std::int32_t right[2] = {0, 0};

    bool isLeaf() const { return firstChild == nullptr; }
};

// A wall edge: two world points in double precision.
struct MeshEdge
{
    Point p;
    Point q;
};

class MeshTriTree
{
public:
    MeshTriTree(const MeshHeightSource& heights, const MeshSettings& settings);
    ~MeshTriTree();
    MeshTriTree(const MeshTriTree&) = delete;
    MeshTriTree& operator=(const MeshTriTree&) = delete;

    // The two roots over the whole grid, each the other's base neighbour.
    void init();
    void subdivide(MeshTriNode* node, int depth);
    // Splits a leaf together with the triangle across its hypotenuse, so that no crack opens.
    void split(MeshTriNode* node);
    // Where split(node) puts the new vertex, or false when it cannot split the node into proper
    // triangles. On a grid that is not 2^k + 1 cells wide the rounded hypotenuse midpoint can fall
    // on a leg (of the node, of its neighbour across or of a larger neighbour the split drags
    // along) or on a corner; such a node stays whole rather than leave flat facets.
    bool splitPoint(const MeshTriNode* node, std::int32_t mid[2]) const;
    bool canSplit(const MeshTriNode* node) const;
    void splitNode(MeshTriNode* node, const std::int32_t mid[2]);
    void refine(std::int32_t limit);
    void refineNode(MeshTriNode* node, std::deque<MeshTriNode*>& queue);
    tri nodeTri(const MeshTriNode* node) const;
    MeshPlane nodePlane(const MeshTriNode* node) const;
    void collectTris(const MeshTriNode* node, std::vector<tri>& out) const;
    void collectSkirtEdges(const MeshTriNode* node, std::vector<MeshEdge>& out, std::int64_t columns,
                           std::int64_t rows, double floor) const;

    const std::deque<MeshTriNode*>& roots() const { return m_roots; }
    std::size_t nodeCount() const { return m_pool.size(); }

private:
    MeshTriNode* newNode();
    Point worldPoint(const std::int32_t cell[2]) const;
    double cellZ(const std::int32_t cell[2]) const;

    std::deque<MeshTriNode*> m_roots;
    std::deque<MeshTriNode> m_pool;
    const MeshHeightSource& m_heights;
    double m_cellSize;
    double m_heightScale;
    double m_tolerance;
    double m_cosine;
    double m_floor;
    bool m_testLeftLeg;
};

// Appends the reduced mesh of the grid: walls first, then the surface triangles whose corners are
// all above the floor, each written (right, left, apex).
void ReduceMesh(std::vector<tri>& out, const MeshHeightSource& heights, const MeshSettings& settings);
void ReduceMesh(std::vector<tri>& out, const art::relief& relief, double cellSize, double heightScale,
                double tolerance, double angleDegrees, double floor);

// The mesh of the 3D view for a composite: two triangles for a grid last filled whole, otherwise
// the reduced mesh. Returns the line to log.
std::string buildRenderMesh(const art::relief& composite, double cellSize, std::vector<tri>& out);

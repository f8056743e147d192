/*
 * Turns a height grid into render triangles by growing a binary tree of right triangles whose
 * corners are grid cells. ReduceMesh starts from two root triangles, splits them to a fixed depth,
 * then refines breadth-first where corners touch the floor or the surface bends. A split also
 * divides the triangle across the hypotenuse, so the neighbour links have to stay exact through
 * every step. Once the tree has stopped growing, its leaves are walked twice, for the surface
 * triangles and for the wall edges. buildRenderMesh is the entry for a composite and bypasses the
 * tree when the grid is uniform.
 */
#include "relief/RenderMesh.h"

#include "base/logging.h"
#include "relief/relief2.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

void registerRenderMeshTypes()
{
    qRegisterMetaType<tri_vec_ptr>("tri_vec_ptr");
}

MeshPlane meshPlaneFromPoints(const Point& a, const Point& b, const Point& c)
{
    MeshPlane plane;
    plane.normal = Point(a.y * (b.z - c.z) + b.y * (c.z - a.z) + c.y * (a.z - b.z),
                         a.z * (b.x - c.x) + b.z * (c.x - a.x) + c.z * (a.x - b.x),
                         a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
    // The offset belongs to the normal before it is scaled, so it can't be combined with the unit
    // normal. For (0,0,2), (3,0,2), (0,3,2) the raw normal is (0,0,9) and the offset −18, while
    // the stored normal becomes (0,0,1).
    plane.offset =
        -(a.x * (b.y * c.z - c.y * b.z) + b.x * (c.y * a.z - a.y * c.z) + c.x * (a.y * b.z - b.y * a.z));
    const double length = plane.normal.Length();
    // Collinear points give a zero normal, which a division would turn into NaN.
    if (length != 0.0)
        plane.normal /= length;
    plane.point = a;
    return plane;
}

std::int64_t ReliefHeights::columns() const
{
    // A grid without data counts as zero columns, which makes ReduceMesh return before it reads a
    // height.
    return m_grid.hasData() ? m_grid.width() : 0;
}

std::int64_t ReliefHeights::rows() const
{
    return m_grid.hasData() ? m_grid.height() : 0;
}

float ReliefHeights::height(std::int64_t column, std::int64_t row) const
{
    return m_grid.Get(column, row);
}

namespace {

void setCell(std::int32_t to[2], const std::int32_t from[2])
{
    to[0] = from[0];
    to[1] = from[1];
}

// The neighbour that pointed at `from` now points at `to`.
void relink(MeshTriNode* neighbour, const MeshTriNode* from, MeshTriNode* to)
{
    // Null means that the edge lies on the rim of the grid.
    if (!neighbour)
        return;
    if (neighbour->baseNeighbour == from)
        neighbour->baseNeighbour = to;
    else if (neighbour->leftNeighbour == from)
        neighbour->leftNeighbour = to;
    else if (neighbour->rightNeighbour == from)
        neighbour->rightNeighbour = to;
}

// Twice the signed area of the cell triangle (a, b, c).
std::int64_t orientation(const std::int32_t a[2], const std::int32_t b[2], const std::int32_t c[2])
{
    // The products are taken in 64 bits because two sides of 50,000 cells already give
    // 2,500,000,000, more than 32 bits hold.
    return std::int64_t{b[0] - a[0]} * (c[1] - a[1]) - std::int64_t{b[1] - a[1]} * (c[0] - a[0]);
}

// Whether the two halves a split at `mid` gives (mid, apex, left) and (mid, right, apex) turn the
// same way as the triangle itself, none of them flat.
bool halvesProper(const std::int32_t apex[2], const std::int32_t left[2], const std::int32_t right[2],
                  const std::int32_t mid[2])
{
    const std::int64_t whole = orientation(apex, left, right);
    const std::int64_t first = orientation(mid, apex, left);
    const std::int64_t second = orientation(mid, right, apex);
    // Both halves must have the sign of the whole triangle; a zero means that mid lies in line
    // with a leg, and the opposite sign means that the half would fold over.
    auto sameWay = [whole](std::int64_t part) { return whole > 0 ? part > 0 : part < 0; };
    return whole != 0 && sameWay(first) && sameWay(second);
}

// The cell that splits the hypotenuse left-right of the triangle at `apex` and, when given, of the
// one at `across`: the midpoint rounded half up, if every half it makes is proper.
bool chooseSplit(const std::int32_t apex[2], const std::int32_t left[2], const std::int32_t right[2],
                 const std::int32_t* across, std::int32_t mid[2])
{
    // On a 4 by 4 grid the diagonal from (3,0) to (0,3) has its middle at (1.5,1.5), which becomes
    // (2,2). The result doesn't depend on which end is called left, so both triangles on the
    // hypotenuse get the same vertex.
    for (int k = 0; k < 2; ++k)
        mid[k] = static_cast<std::int32_t>(std::floor((left[k] + right[k]) * 0.5 + 0.5));
    // The triangle across sees the hypotenuse from the other side, so its left is this one's
    // right. On a 2 by 2 grid the midpoint rounds to (1,1), which is the apex across; its halves
    // are flat, and the split is refused.
    return halvesProper(apex, left, right, mid) && (!across || halvesProper(across, right, left, mid));
}

double dot(const Point& a, const Point& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

MeshTriTree::MeshTriTree(const MeshHeightSource& heights, const MeshSettings& settings)
    : m_heights(heights), m_cellSize(settings.cellSize), m_heightScale(settings.heightScale),
      m_tolerance(settings.tolerance),
      // This five-digit π is what the view's threshold has always been computed with.
      m_cosine(std::cos(settings.angleDegrees * 3.14159 / 180.0)), m_floor(settings.floor),
      m_testLeftLeg(settings.testLeftLeg)
{}

MeshTriTree::~MeshTriTree() = default;

MeshTriNode* MeshTriTree::newNode()
{
    // A deque allocates in blocks and never moves its elements, so the links stay valid.
    return &m_pool.emplace_back();
}

double MeshTriTree::cellZ(const std::int32_t cell[2]) const
{
    return static_cast<double>(m_heights.height(cell[0], cell[1])) * m_heightScale;
}

Point MeshTriTree::worldPoint(const std::int32_t cell[2]) const
{
    return Point(cell[0] * m_cellSize, cell[1] * m_cellSize, cellZ(cell));
}

void MeshTriTree::init()
{
    // Cell coordinates are 32-bit throughout the tree, so both grid dimensions have to fit.
    const auto w = static_cast<std::int32_t>(m_heights.columns());
    const auto h = static_cast<std::int32_t>(m_heights.rows());
    // Both roots list apex, left, right in the same turning direction, and a split keeps it for
    // the halves. Their shared hypotenuse runs from (w−1,0) to (0,h−1), so left and right are
    // swapped between them.
    MeshTriNode* r0 = newNode();
    MeshTriNode* r1 = newNode();
    *r0 = MeshTriNode{nullptr, nullptr, nullptr, nullptr, r1, {0, 0}, {w - 1, 0}, {0, h - 1}};
    *r1 = MeshTriNode{nullptr, nullptr, nullptr, nullptr, r0, {w - 1, h - 1}, {0, h - 1}, {w - 1, 0}};
    m_roots.push_back(r0);
    m_roots.push_back(r1);
}

void MeshTriTree::subdivide(MeshTriNode* node, int depth)
{
    // A root given depth 15 is split through at most 14 levels, because a node that arrives with
    // depth 1 is left as it is.
    if (depth < 2)
        return;
    // A split elsewhere may already have divided this node as a neighbour; then only its children
    // are visited.
    if (node->isLeaf()) {
        // Asking first matters: split returns silently when it can't act, and the child pointers
        // used below would still be null.
        if (!canSplit(node))
            return;
        split(node);
    }
    subdivide(node->firstChild, depth - 1);
    subdivide(node->secondChild, depth - 1);
}

void MeshTriTree::splitNode(MeshTriNode* node, const std::int32_t mid[2])
{
    MeshTriNode* first = newNode();
    MeshTriNode* second = newNode();
    node->firstChild = first;
    node->secondChild = second;

    // The old legs become the hypotenuses of the halves. With apex (0,0), left (4,0), right (0,4)
    // and mid (2,2), first is (2,2), (0,0), (4,0) and second is (2,2), (0,4), (0,0).
    setCell(first->apex, mid);
    setCell(first->left, node->apex);
    setCell(first->right, node->left);
    setCell(second->apex, mid);
    setCell(second->left, node->right);
    setCell(second->right, node->apex);

    // The halves share the edge from mid to the old apex. Their other legs lie on the old
    // hypotenuse and stay null until split joins them to the halves across; on the rim they remain
    // null.
    first->leftNeighbour = second;
    second->rightNeighbour = first;

    // The triangle beyond an old leg now lies across the hypotenuse of a half. Its link back has
    // to move too, or it would go on pointing at an inner node.
    first->baseNeighbour = node->leftNeighbour;
    relink(node->leftNeighbour, node, first);
    second->baseNeighbour = node->rightNeighbour;
    relink(node->rightNeighbour, node, second);
}

// Rehearses split without changing the tree, following the same chain of larger neighbours, so the
// two have to make the same choices. The chain ends at a pair that share a hypotenuse or at the
// rim.
bool MeshTriTree::splitPoint(const MeshTriNode* node, std::int32_t mid[2]) const
{
    const MeshTriNode* base = node->baseNeighbour;
    if (!base)
        return chooseSplit(node->apex, node->left, node->right, nullptr, mid);
    if (base->baseNeighbour == node)
        return chooseSplit(node->apex, node->left, node->right, base->apex, mid);
    // The larger neighbour splits first; its half across this hypotenuse has the neighbour's new
    // vertex as apex.
    std::int32_t baseMid[2];
    return splitPoint(base, baseMid) && chooseSplit(node->apex, node->left, node->right, baseMid, mid);
}

bool MeshTriTree::canSplit(const MeshTriNode* node) const
{
    std::int32_t mid[2];
    return splitPoint(node, mid);
}

void MeshTriTree::split(MeshTriNode* node)
{
    MeshTriNode* base = node->baseNeighbour;
    std::int32_t mid[2];
    // A hypotenuse on the rim has nothing across it, so this triangle can be split alone.
    if (!base) {
        if (chooseSplit(node->apex, node->left, node->right, nullptr, mid))
            splitNode(node, mid);
        return;
    }
    if (base->baseNeighbour != node) {
        // The neighbour is larger: split it first, which hands this node the half that shares
        // its hypotenuse.
        split(base);
        // The pointer is read again because relink, called while the neighbour was split, replaced
        // it with the half that now shares the whole hypotenuse.
        base = node->baseNeighbour;
        if (base->baseNeighbour != node)
            return; // the neighbour could not split (callers ask canSplit first)
    }
    if (!chooseSplit(node->apex, node->left, node->right, base->apex, mid))
        return;
    splitNode(node, mid);
    splitNode(base, mid);
    // The four halves meet at mid, and each leg on the old hypotenuse is joined to the one
    // opposite. The first half here touches the old left corner, which is the right corner of
    // base, hence its second half.
    node->firstChild->rightNeighbour = base->secondChild;
    node->secondChild->leftNeighbour = base->firstChild;
    base->firstChild->rightNeighbour = node->secondChild;
    base->secondChild->leftNeighbour = node->firstChild;
}

void MeshTriTree::refine(std::int32_t limit)
{
    std::deque<MeshTriNode*> queue(m_roots.begin(), m_roots.end());
    // Breadth-first order spreads the nodes over the whole grid before the limit is reached. The
    // limit is tested between nodes, and one split can drag several neighbours along, so the pool
    // may end slightly above it.
    while (!queue.empty() && static_cast<std::int32_t>(m_pool.size()) < limit) {
        MeshTriNode* node = queue.front();
        queue.pop_front();
        refineNode(node, queue);
    }
}

void MeshTriTree::refineNode(MeshTriNode* node, std::deque<MeshTriNode*>& queue)
{
    // A node already split, by subdivide or by a neighbour while it waited in the queue, only
    // passes its children on.
    if (!node->isLeaf()) {
        queue.push_back(node->secondChild);
        queue.push_back(node->firstChild);
        return;
    }
    const tri t = nodeTri(node);
    // The corners come from nodeTri, rounded as in the surface filter of ReduceMesh, so both agree
    // on which corners are at the floor. With all three there, the triangle is dropped later and
    // detail would be wasted.
    const int low = (t.a.z <= m_floor) + (t.b.z <= m_floor) + (t.c.z <= m_floor);
    if (low == 3)
        return;

    // With its hypotenuse spanning at most one cell each way, the triangle has no finer grid
    // detail to pick up.
    if (std::abs(node->right[0] - node->left[0]) <= 1 && std::abs(node->right[1] - node->left[1]) <= 1)
        return;
    const MeshTriNode* base = node->baseNeighbour;
    // A leaf with its hypotenuse on the rim has no plane across to compare with. It isn't split
    // from here, but the split of a smaller neighbour can still divide it.
    if (!base)
        return;

    const MeshPlane plane = nodePlane(node);
    const Point& n = plane.normal;
    // One or two low corners mean that the outline passes through, so the leaf is split however
    // flat it is.
    bool splitIt = low > 0;
    // The normals have unit length, so their dot product is the cosine of the bend; below m_cosine
    // the angle is larger than the configured one.
    splitIt = splitIt || dot(n, nodePlane(base).normal) < m_cosine;
    // Measures how far the apex across lies from this triangle's plane. It catches gentle bends
    // over long distances: 5 degrees passes a 10 degree test, yet lifts an apex 10 units beyond
    // the hypotenuse by about 0.87.
    splitIt = splitIt || std::abs(dot(worldPoint(base->apex) - worldPoint(node->apex), n)) > m_tolerance;
    if (!splitIt) {
        const MeshTriNode* leg = m_testLeftLeg ? node->leftNeighbour : node->rightNeighbour;
        splitIt = leg && dot(n, nodePlane(leg).normal) < m_cosine;
    }
    if (splitIt && canSplit(node))
        split(node);
    // The new halves go to the back of the queue and are tested in turn; a leaf left whole is not
    // queued again.
    if (!node->isLeaf()) {
        queue.push_back(node->secondChild);
        queue.push_back(node->firstChild);
    }
}

tri MeshTriTree::nodeTri(const MeshTriNode* node) const
{
    return tri{Pointf(worldPoint(node->apex)), Pointf(worldPoint(node->left)),
               Pointf(worldPoint(node->right))};
}

MeshPlane MeshTriTree::nodePlane(const MeshTriNode* node) const
{
    return meshPlaneFromPoints(worldPoint(node->apex), worldPoint(node->left), worldPoint(node->right));
}

void MeshTriTree::collectTris(const MeshTriNode* node, std::vector<tri>& out) const
{
    if (node->isLeaf()) {
        out.push_back(nodeTri(node));
        return;
    }
    collectTris(node->secondChild, out);
    collectTris(node->firstChild, out);
}

void MeshTriTree::collectSkirtEdges(const MeshTriNode* node, std::vector<MeshEdge>& out, std::int64_t columns,
                                    std::int64_t rows, double floor) const
{
    if (!node->isLeaf()) {
        collectSkirtEdges(node->secondChild, out, columns, rows, floor);
        collectSkirtEdges(node->firstChild, out, columns, rows, floor);
        return;
    }
    const Point apex = worldPoint(node->apex);
    const Point left = worldPoint(node->left);
    const Point right = worldPoint(node->right);

    const bool apexLow = floor >= apex.z;
    const bool leftLow = floor >= left.z;
    const bool rightLow = floor >= right.z;
    // With exactly one low corner the surface loses this triangle, and the edge between the two
    // high corners needs a wall. With two low corners no edge has both ends above the floor.
    if (apexLow + leftLow + rightLow == 1) {
        // Each branch keeps the direction apex, left, right, apex, so the two wall triangles built
        // from the edge keep a defined order.
        if (rightLow)
            out.push_back({apex, left});
        else if (leftLow)
            out.push_back({right, apex});
        else
            out.push_back({left, right});
    }

    // Rim cells are the first and last of a row or column: with 5 columns, 0 and 4. Cells at or
    // below the floor don't count, as a wall there would have no height.
    auto onRim = [&](const std::int32_t cell[2], double z) {
        return z > floor && (cell[0] <= 0 || cell[0] >= columns - 1 || cell[1] <= 0 || cell[1] >= rows - 1);
    };
    const bool apexRim = onRim(node->apex, apex.z);
    const bool leftRim = onRim(node->left, left.z);
    const bool rightRim = onRim(node->right, right.z);
    if (apexRim + leftRim + rightRim == 2) {
        if (apexRim && leftRim)
            out.push_back({apex, left});
        else if (leftRim && rightRim)
            out.push_back({left, right});
        else
            out.push_back({right, apex});
    }
}

void ReduceMesh(std::vector<tri>& out, const MeshHeightSource& heights, const MeshSettings& settings)
{
    const std::int64_t columns = heights.columns();
    const std::int64_t rows = heights.rows();
    if (columns < 1 || rows < 1)
        return;

    MeshTriTree tree(heights, settings);
    tree.init();
    // This pass ignores heights and the node limit. It gives the refinement a base mesh fine
    // enough that small features are not missed by comparing only the corners of huge triangles.
    for (MeshTriNode* root : tree.roots())
        tree.subdivide(root, 15);
    tree.refine(settings.nodeLimit);
    // The tree stops growing there; every split took its neighbour along, so the mesh is whole
    // and crack-free, only coarser where the limit stopped it.
    if (tree.nodeCount() >= static_cast<std::size_t>(std::max(settings.nodeLimit, 0)))
        vx::LogWarning(fmt::format("ReduceMesh: node limit {} reached, the rest of the mesh stays coarse",
                                   settings.nodeLimit));

    std::vector<tri> surface;
    // Leaves are fewer than or equal to nodes, so this is enough: two roots split once give 6
    // nodes and 4 leaves.
    surface.reserve(tree.nodeCount());
    for (const MeshTriNode* root : tree.roots())
        tree.collectTris(root, surface);
    vx::LogInfo(fmt::format("ReduceMesh: First pass triangle count {}", surface.size()));

    std::vector<MeshEdge> edges;
    for (const MeshTriNode* root : tree.roots())
        tree.collectSkirtEdges(root, edges, columns, rows, settings.floor);

    // Every corner is rounded to float before the shift and once more after it, the same way for
    // walls and surface, so that a wall's top meets the surface edge exactly.
    const Point shift(settings.originX, settings.originY, 0.0);
    auto moved = [&](const Pointf& p) { return Pointf(Point(p) + shift); };
    auto place = [&](const Point& p) { return moved(Pointf(p)); };
    auto lowered = [&](const Point& p) { return moved(Pointf(Point(p.x, p.y, settings.floor))); };
    // Each wall edge becomes a quad of two triangles, and anything already in out is kept.
    out.reserve(out.size() + 2 * edges.size() + surface.size());
    for (const MeshEdge& e : edges) {
        out.push_back({place(e.p), place(e.q), lowered(e.q)});
        out.push_back({place(e.p), lowered(e.q), lowered(e.p)});
    }
    for (const tri& t : surface) {
        if (t.a.z > settings.floor && t.b.z > settings.floor && t.c.z > settings.floor)
            out.push_back({moved(t.c), moved(t.b), moved(t.a)});
    }
}

void ReduceMesh(std::vector<tri>& out, const art::relief& relief, double cellSize, double heightScale,
                double tolerance, double angleDegrees, double floor)
{
    MeshSettings settings;
    settings.cellSize = cellSize;
    settings.heightScale = heightScale;
    settings.tolerance = tolerance;
    settings.angleDegrees = angleDegrees;
    settings.floor = floor;
    // The temporary height source lives until the call returns, which covers the tree that refers
    // to it. Origin, leg choice and node limit keep their defaults.
    ReduceMesh(out, ReliefHeights(relief), settings);
}

std::string buildRenderMesh(const art::relief& composite, double cellSize, std::vector<tri>& out)
{
    // A grid without cells is what a failed allocation leaves; both ways below read cells.
    if (!composite.hasData() || composite.cellCount() < 1)
        return "Render 0 model triangles";
    if (composite.uniform()) {
        const float z = composite.Get(0, 0);
        const auto w = static_cast<float>(static_cast<double>(composite.width()) * cellSize);
        const auto h = static_cast<float>(static_cast<double>(composite.height()) * cellSize);
        const Pointf o(0.0f, 0.0f, z), x(w, 0.0f, z), y(0.0f, h, z), xy(w, h, z);
        out.push_back({o, x, xy});
        out.push_back({xy, y, o});
        return "Render 2 model triangles (OPTIMIZED)";
    }
    // The vector may already hold triangles, so only the difference is reported.
    const std::size_t before = out.size();
    ReduceMesh(out, composite, cellSize, 1.0, 0.02, 10.0, 0.001);
    return fmt::format("Render {} model triangles", out.size() - before);
}

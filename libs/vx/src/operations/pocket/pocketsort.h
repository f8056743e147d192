#pragma once
// Pocket trees: closed outer contours paired with the islands inside them, cleaned of degenerate
// rings, duplicates and overlaps. The 3D roughing pairs a tree of the allowed area of a level with
// a tree of the region to machine. The same file holds a nested containment tree that carries open
// paths on its nodes.
#include "geom/polyline/Polyline.h"
#include "poly/clipper_poly2.h"
#include <cstdint>
#include <memory>
#include <vector>

namespace vx {
class progress;
}

namespace pocket_sort {

class pocket_node : public std::enable_shared_from_this<pocket_node>
{
public:
    pocket_node() = default;
    explicit pocket_node(const CPolyline& outline);
    pocket_node(const CPolyline& outline, const std::vector<CPolyline>& islandList);

    CPolyline contour;
    clipper_poly2 poly;
    std::vector<CPolyline> islands;
    std::vector<CPolyline> paths;
    std::vector<std::shared_ptr<pocket_node>> children;
};

using node_ptr = std::shared_ptr<pocket_node>;
using pocket_tree = std::vector<node_ptr>;

node_ptr MakeNode(const CPolyline& outline);
node_ptr MakeNode(const CPolyline& outline, const std::vector<CPolyline>& islandList);

// One flat node per surviving contour, with the islands its polygon contains (united where they
// overlap). Contours and islands are normalised in place: closed, counter-clockwise, on the
// 0.001 mm grid. Killed during the overlap resolution, the tree stays empty.
void BuildPocketTree(pocket_tree& tree, std::vector<CPolyline>& contours, std::vector<CPolyline>& islands,
                     std::shared_ptr<vx::progress> progress);

// The pockets where a node of `first` and a node of `second` overlap, minus the islands of both.
// Returns the node count of `out`, 0 when killed.
std::int64_t CombineTrees(const pocket_tree& first, const pocket_tree& second, pocket_tree& out,
                          std::shared_ptr<vx::progress> progress);

// Steps of BuildPocketTree, public for the tests.
std::int64_t ResolveOverlaps(std::vector<CPolyline>& contours, std::vector<CPolyline>& islands,
                             std::shared_ptr<vx::progress> progress);
std::int64_t MergeOverlapping(std::vector<CPolyline>& rings, std::shared_ptr<vx::progress> progress);
void AssignIslands(const pocket_tree& nodes, const std::vector<CPolyline>& islandRings,
                   std::shared_ptr<vx::progress> progress);

// Nested tree: callers pass outer contours before the contours inside them.
void BuildNestedTree(pocket_tree& tree, const std::vector<CPolyline>& contours);
bool InsertContour(pocket_node& node, const CPolyline& outline, const clipper_poly2& set);
bool AttachPath(pocket_node& node, const CPolyline& path);
bool PathOutside(const pocket_node& node, const CPolyline& path);
bool NodeContains(const pocket_node& node, const clipper_poly2& set);
int TreeDepth(const pocket_node& node);

} // namespace pocket_sort

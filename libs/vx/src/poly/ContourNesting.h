#pragma once
// The containment forest behind both SortContours variants. `Poly` is a polygon handle built
// from a CPolyline2d with Contains (the other minus this is empty, so touching from inside and
// equality both count) and IsEqual. Included only by the variants' source files.

#include "base/require.h"
#include "geom/polyline/Polyline2d.h"

#include <cstddef>
#include <limits>
#include <memory>
#include <vector>

namespace vx::nesting {

template <class Poly> class contour_node : public std::enable_shared_from_this<contour_node<Poly>>
{
public:
    using Ptr = std::shared_ptr<contour_node>;

    explicit contour_node(const CPolyline2d& c) : contour(c), poly(c) {}

    bool Contains(const contour_node& other) const { return poly.Contains(other.poly); }

    // Attaches p inside this node: into the first child that contains it, else here, taking
    // over the children that p contains.
    void Merge(const Ptr& p)
    {
        VX_REQUIRE(Contains(*p), "Contains(p)");
        for (const Ptr& child : children) {
            if (child->Contains(*p)) {
                child->Merge(p);
                return;
            }
        }
        std::vector<Ptr> kept;
        for (const Ptr& child : children) {
            if (p->Contains(*child))
                p->Merge(child);
            else
                kept.push_back(child);
        }
        children.swap(kept);
        children.push_back(p);
    }

    CPolyline2d contour;
    Poly poly;
    std::vector<Ptr> children;
    std::size_t depth = std::numeric_limits<std::size_t>::max();
};

template <class Poly>
void Collect(contour_node<Poly>& node, std::size_t depth, std::vector<CPolyline2d>& outers,
             std::vector<CPolyline2d>& holes)
{
    node.depth = depth;
    (depth % 2 == 0 ? outers : holes).push_back(node.contour);
    for (const auto& child : node.children)
        Collect(*child, depth + 1, outers, holes);
}

template <class Poly>
bool SortContours(const std::vector<CPolyline2d>& contours, std::vector<CPolyline2d>& outers,
                  std::vector<CPolyline2d>& holes)
{
    using Node = contour_node<Poly>;

    std::vector<typename Node::Ptr> nodes;
    nodes.reserve(contours.size());
    for (const CPolyline2d& c : contours)
        nodes.push_back(std::make_shared<Node>(c));
    // Of a group of equal contours only the first stays.
    std::vector<bool> duplicate(nodes.size(), false);
    for (std::size_t i = 0; i < nodes.size(); ++i)
        for (std::size_t j = i + 1; j < nodes.size(); ++j)
            if (!duplicate[j] && nodes[i]->poly.IsEqual(nodes[j]->poly))
                duplicate[j] = true;
    std::vector<typename Node::Ptr> roots;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (!duplicate[i])
            roots.push_back(nodes[i]);

    // Passes until nothing attaches: a root found inside another leaves the roots for good.
    for (bool attached = true; attached;) {
        attached = false;
        for (std::size_t g = 0; g < roots.size(); ++g) {
            for (std::size_t h = g + 1; h < roots.size();) {
                if (roots[g]->Contains(*roots[h])) {
                    roots[g]->Merge(roots[h]);
                    roots.erase(roots.begin() + static_cast<std::ptrdiff_t>(h));
                    attached = true;
                } else if (roots[h]->Contains(*roots[g])) {
                    roots[h]->Merge(roots[g]);
                    roots.erase(roots.begin() + static_cast<std::ptrdiff_t>(g));
                    attached = true;
                    h = g + 1; // the next root takes g's place
                } else {
                    ++h;
                }
            }
        }
    }

    for (const auto& root : roots)
        Collect(*root, 0, outers, holes);
    return true;
}

} // namespace vx::nesting

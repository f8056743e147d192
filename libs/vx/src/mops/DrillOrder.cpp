#include "mops/DrillOrder.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <utility>

namespace drill_order {

namespace {

// A complete binary tree over the list positions; each node holds the XY box of the locations at
// its positions. The nearest-next loop asks for the leftmost position after p whose location is
// strictly nearer to an anchor than a given squared distance; a box whose nearest possible point
// is not nearer cannot hold one and is skipped whole.
//
// The box bound never exceeds the distance of a point inside it as computed in doubles: the
// subtractions and squares are monotonic under rounding, and a leaf's box is its point, so a
// leaf's bound is that point's squared distance exactly. Skipping is therefore exact.
class PositionBoxTree
{
public:
    explicit PositionBoxTree(const std::vector<Point>& locations)
    {
        m_leaves = 1;
        while (m_leaves < locations.size())
            m_leaves *= 2;
        m_boxes.assign(2 * m_leaves, Box{});
        for (std::size_t i = 0; i < locations.size(); ++i)
            m_boxes[m_leaves + i] = Box{locations[i].x, locations[i].y, locations[i].x, locations[i].y};
        for (std::size_t k = m_leaves - 1; k >= 1; --k)
            m_boxes[k] = Merge(m_boxes[2 * k], m_boxes[2 * k + 1]);
    }

    void Set(std::size_t position, const Point& p)
    {
        std::size_t k = m_leaves + position;
        m_boxes[k] = Box{p.x, p.y, p.x, p.y};
        for (k /= 2; k >= 1; k /= 2)
            m_boxes[k] = Merge(m_boxes[2 * k], m_boxes[2 * k + 1]);
    }

    // The leftmost position at or after `from` whose squared distance to anchor is below limit,
    // or npos.
    std::size_t FirstNearer(std::size_t from, double ax, double ay, double limit) const
    {
        return Search(1, 0, m_leaves, from, ax, ay, limit);
    }

    static constexpr std::size_t npos = std::numeric_limits<std::size_t>::max();

private:
    struct Box
    {
        // Empty: a box no anchor is near.
        double minX = std::numeric_limits<double>::infinity();
        double minY = std::numeric_limits<double>::infinity();
        double maxX = -std::numeric_limits<double>::infinity();
        double maxY = -std::numeric_limits<double>::infinity();
    };

    static Box Merge(const Box& a, const Box& b)
    {
        return Box{std::min(a.minX, b.minX), std::min(a.minY, b.minY), std::max(a.maxX, b.maxX),
                   std::max(a.maxY, b.maxY)};
    }

    static double Gap(double lo, double hi, double a)
    {
        if (lo > a)
            return lo - a;
        if (hi < a)
            return a - hi;
        return 0.0;
    }

    static double BoundSquared(const Box& b, double ax, double ay)
    {
        if (b.minX > b.maxX)
            return std::numeric_limits<double>::infinity();
        const double dx = Gap(b.minX, b.maxX, ax);
        const double dy = Gap(b.minY, b.maxY, ay);
        return dx * dx + dy * dy;
    }

    std::size_t Search(std::size_t node, std::size_t lo, std::size_t hi, std::size_t from, double ax,
                       double ay, double limit) const
    {
        if (hi <= from || !(BoundSquared(m_boxes[node], ax, ay) < limit))
            return npos;
        if (hi - lo == 1)
            return lo;
        const std::size_t mid = lo + (hi - lo) / 2;
        const std::size_t left = Search(2 * node, lo, mid, from, ax, ay, limit);
        if (left != npos)
            return left;
        return Search(2 * node + 1, mid, hi, from, ax, ay, limit);
    }

    std::size_t m_leaves = 1;
    std::vector<Box> m_boxes;
};

double SquaredXY(const Point& a, const Point& b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    return dx * dx + dy * dy;
}

} // namespace

void MoveStartToFront(std::vector<Point>& locations)
{
    if (locations.empty())
        return;
    std::size_t candidate = 0;
    for (std::size_t i = 0; i < locations.size(); ++i)
        if (locations[i].x <= locations[candidate].x && locations[i].y < locations[candidate].y)
            candidate = i;
    std::swap(locations[0], locations[candidate]);
}

void OrderNearestNext(std::vector<Point>& locations)
{
    const std::size_t n = locations.size();
    if (n < 3)
        return; // the second of two has nothing after it to compete with
    PositionBoxTree tree(locations);
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const Point& anchor = locations[i - 1];
        // Each swap brings in a strictly nearer location; the places before the swapped-in one
        // were already no nearer than the one it replaced, so the next search starts after it.
        std::size_t from = i + 1;
        for (;;) {
            const double limit = SquaredXY(anchor, locations[i]);
            const std::size_t j = tree.FirstNearer(from, anchor.x, anchor.y, limit);
            if (j == PositionBoxTree::npos)
                break;
            std::swap(locations[i], locations[j]);
            tree.Set(i, locations[i]);
            tree.Set(j, locations[j]);
            from = j + 1;
        }
    }
}

void Order(std::vector<Point>& locations)
{
    if (locations.size() < 2)
        return;
    MoveStartToFront(locations);
    OrderNearestNext(locations);
}

} // namespace drill_order

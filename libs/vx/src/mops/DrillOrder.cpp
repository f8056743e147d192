#include "mops/DrillOrder.h"

#include <cstddef>
#include <utility>

namespace drill_order {

namespace {

double SquaredXY(double ax, double ay, double x, double y)
{
    const double dx = x - ax;
    const double dy = y - ay;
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
    // The swap loop restarts its search after every swap. It need not: the places before the
    // swapped-in location were no nearer than the one it replaced, and that one now sits where the
    // new one was, so no restart can find anything before the place of the swap. One pass per
    // position gives the same order in O(n^2) distance tests instead of O(n^2) per swap, and the
    // coordinates are kept apart so the pass reads memory in order.
    std::vector<double> xs(n), ys(n);
    for (std::size_t i = 0; i < n; ++i) {
        xs[i] = locations[i].x;
        ys[i] = locations[i].y;
    }
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double ax = xs[i - 1];
        const double ay = ys[i - 1];
        double nearest = SquaredXY(ax, ay, xs[i], ys[i]);
        for (std::size_t j = i + 1; j < n; ++j) {
            const double d = SquaredXY(ax, ay, xs[j], ys[j]);
            if (d < nearest) {
                nearest = d;
                std::swap(xs[i], xs[j]);
                std::swap(ys[i], ys[j]);
                std::swap(locations[i], locations[j]);
            }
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

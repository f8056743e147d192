#pragma once
// The nearest-next order of drill locations written as the plain swap loop, to hold the fast
// order to: for each position, while some later location is strictly nearer to the previous one,
// the first such location is swapped in, and the search starts over.

#include "geom/Primitives.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace drill_reference {

inline double SquaredXY(const Point& a, const Point& b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    return dx * dx + dy * dy;
}

inline void OrderNearestNext(std::vector<Point>& locations)
{
    for (std::size_t i = 1; i < locations.size(); ++i) {
        bool swapped = true;
        while (swapped) {
            swapped = false;
            const double current = SquaredXY(locations[i - 1], locations[i]);
            for (std::size_t j = i + 1; j < locations.size(); ++j) {
                if (SquaredXY(locations[i - 1], locations[j]) < current) {
                    std::swap(locations[i], locations[j]);
                    swapped = true;
                    break;
                }
            }
        }
    }
}

} // namespace drill_reference

#pragma once
// The cleanliness test shared by the polygon sets: a contour is not clean when a vertex repeats
// its neighbour, or lies on the segment joining its two neighbours (a redundant vertex).

#include "geom/Primitives.h"

#include <cstddef>

namespace vx {

// Distance below which a vertex counts as lying on its neighbours' segment.
constexpr double kRedundantVertexTolerance = 1e-7;

// `at(k)` gives vertex k (0 <= k < n) as a Point2d. Contours of fewer than three vertices pass.
template <class VertexAt> bool IsCleanContour(std::size_t n, VertexAt at)
{
    if (n < 3)
        return true;
    for (std::size_t k = 0; k < n; ++k) {
        const Point2d a = at(k), b = at((k + 1) % n), c = at((k + 2) % n);
        if (a == c || a == b || b == c)
            return false;
        const Point2d ac = c - a, ab = b - a;
        const double t = (ab.x * ac.x + ab.y * ac.y) / (ac.x * ac.x + ac.y * ac.y);
        const Point2d foot = a + ac * t;
        if (t >= 0.0 && t <= 1.0 && foot.Distance(b) < kRedundantVertexTolerance)
            return false;
    }
    return true;
}

} // namespace vx

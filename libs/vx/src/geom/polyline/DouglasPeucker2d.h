#pragma once
// Douglas-Peucker point reduction shared by the 2D point sequences. Each caller supplies its own
// measure of a point against a span (a chord type built from the span's two ends).

#include "geom/Primitives.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace vx::detail {

// Marks in `remove` the inside points of `points` that the reduction drops and returns their
// number. In a span, the point with the largest measure strictly beyond the tolerance splits it
// (the first of equals wins) and both halves are reduced; a span without such a point loses all its
// inside points. The spans wait on an explicit stack, left half first, so a long contour cannot
// exhaust the call stack.
template <class Chord>
std::size_t MarkDouglasPeucker(const std::vector<Point2d>& points, double tolerance,
                               std::vector<bool>& remove)
{
    remove.assign(points.size(), false);
    if (points.size() < 3)
        return 0;
    std::size_t removed = 0;
    std::vector<std::pair<std::size_t, std::size_t>> spans{{0, points.size() - 1}};
    while (!spans.empty()) {
        const auto [a, b] = spans.back();
        spans.pop_back();
        if (b - a < 2)
            continue;
        const Chord chord(points[a], points[b]);
        double farthest = 0.0;
        std::size_t split = a;
        for (std::size_t i = a + 1; i < b; ++i) {
            const double m = chord.DistanceOf(points[i]);
            if (m > farthest && m > tolerance) {
                farthest = m;
                split = i;
            }
        }
        if (split != a) {
            spans.emplace_back(split, b);
            spans.emplace_back(a, split);
            continue;
        }
        for (std::size_t i = a + 1; i < b; ++i)
            remove[i] = true;
        removed += b - a - 1;
    }
    return removed;
}

// Keeps the unmarked points in order.
inline void DropMarked(std::vector<Point2d>& points, const std::vector<bool>& remove)
{
    std::size_t out = 0;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (!remove[i])
            points[out++] = points[i];
    points.resize(out);
}

} // namespace vx::detail

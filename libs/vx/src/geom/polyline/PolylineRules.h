#pragma once
// Rules shared by the double and single precision polylines: subdivision and the removal of
// repeated polylines from a list. Each works on the point type's own arithmetic, so the float
// polyline measures and interpolates in single precision.

#include "geom/Bounds.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace vx {
namespace detail {

// Inserts points so that no segment is longer than maxLength. With closed set the segment from the
// last point back to the first is subdivided too (the first point is not repeated at the end).
// An open path ends with the last interpolated point before its end: callers that resample a path
// step by step append the end themselves. A length that is not above 0 leaves the points as they
// are: it cannot be met.
template <class P> void SubdividePoints(std::vector<P>& points, bool closed, double maxLength)
{
    const size_t n = points.size();
    if (n == 0 || !(maxLength > 0.0))
        return;
    std::vector<P> out;
    out.reserve(n);
    const size_t segments = closed ? n : n - 1;
    for (size_t j = 0; j < segments; ++j) {
        const P& q = points[j];
        const P& r = points[(j + 1) % n];
        out.push_back(q);
        const double d = q.Distance(r);
        if (!(d > 0.0))
            continue;
        const double e = std::ceil(d / maxLength);
        for (double i = 1; i < e; ++i)
            out.push_back(q * (1.0 - i / e) + r * (i / e));
    }
    points.swap(out);
}

// Sorts the list by the minimum X of each polyline's bounds and empties every polyline that lies
// within `tolerance` of an earlier one (bounds corners first, then the one-sided distance of its
// points from the earlier polyline). Each polyline removes at most one later duplicate per call.
// Empty polylines are dropped only when a duplicate was found.
template <class Poly, class Distance>
void RemoveDuplicates(std::vector<Poly>& list, bool xy, double tolerance, Distance distance)
{
    const size_t n = list.size();
    std::vector<std::pair<double, size_t>> order(n);
    for (size_t i = 0; i < n; ++i) {
        const double x = list[i].GetBounds().GetMin().x;
        // NaN would break the ordering the sort needs; such polylines go last.
        order[i] = {std::isnan(x) ? std::numeric_limits<double>::infinity() : x, i};
    }
    std::sort(order.begin(), order.end(),
              [](const std::pair<double, size_t>& a, const std::pair<double, size_t>& b) {
                  return a.first < b.first;
              });
    std::vector<Poly> sorted;
    sorted.reserve(n);
    for (const auto& o : order)
        sorted.push_back(std::move(list[o.second]));
    list.swap(sorted);

    std::vector<Bounds> bounds(n);
    for (size_t i = 0; i < n; ++i)
        bounds[i] = list[i].GetBounds();
    auto cornerDistance = [xy](const Point& a, const Point& b) {
        return xy ? a.Distance2D(b) : a.Distance(b);
    };

    bool found = false;
    for (size_t j = 0; j < n; ++j) {
        if (list[j].Size() == 0)
            continue;
        for (size_t b = j + 1; b < n; ++b) {
            if (list[b].Size() == 0)
                continue;
            if (std::fabs(bounds[b].min.x - bounds[j].min.x) > 2 * tolerance)
                break;
            if (cornerDistance(bounds[b].min, bounds[j].min) > tolerance ||
                cornerDistance(bounds[b].max, bounds[j].max) > tolerance)
                continue;
            if (!(distance(list[b], list[j], xy, 1.5 * tolerance) < tolerance))
                continue;
            list[b].Clear();
            found = true;
            break;
        }
    }
    if (found)
        list.erase(std::remove_if(list.begin(), list.end(), [](const Poly& p) { return p.Size() == 0; }),
                   list.end());
}

} // namespace detail
} // namespace vx

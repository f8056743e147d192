#pragma once
// Turns the staircase of a traced outline into a short polygon whose vertices sit on the picture's
// corners and straight edges: smoothing, simplification, vertex shifts towards lower penalty,
// restored square corners and vertices refitted onto least-squares lines.
//
// Polygons are closed without repeating the first point. Distances are in the polygon's units
// (pixels for traced outlines).

#include "geom/Primitives.h"

#include <cstdint>
#include <vector>

namespace RichTrace {

struct OptimizeOptions
{
    double tolerance = 1.0;           // simplification tolerance, a distance
    double smoothing = 0.5;           // weight of the neighbours' mean, clamped to [0, 1]
    std::int32_t smoothingPasses = 1; // none when not positive
};

// True when the polygon was replaced by its optimised vertices; false when the outline should be
// dropped (fewer than 3 points, or fewer than 3 vertices left after simplification). Logs the
// total penalty after each stage.
bool OptimizePolygon(std::vector<Point2d>& polygon, OptimizeOptions options);

// One pass: p[i] = (1 - w) p[i] + w (p[i - 1] + p[i + 1]) / 2 from the points before the pass.
void SmoothPolygon(std::vector<Point2d>& polygon, double weight);

// Ramer–Douglas–Peucker over the closed polygon; `kept` receives the surviving indices in
// increasing order. False, with an empty list, below 3 points.
bool SimplifyPolygon(const std::vector<Point2d>& polygon, double tolerance, std::vector<std::int32_t>& kept);

// Root mean square distance of the points between a and b from the chord a-b, 0 for spans of
// fewer than 3 steps. A span with b <= a wraps and counts n + 1 extra steps.
double SpanPenalty(const std::vector<Point2d>& polygon, std::int32_t a, std::int32_t b);

} // namespace RichTrace

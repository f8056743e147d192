#pragma once
// Tolerances of the core, in millimetres, in one place.

namespace vx {

// Two points closer than this are the same point.
constexpr double kPointTolerance = 1e-5;
// Below this a direction or a denominator is degenerate.
constexpr double kDegenerateTolerance = 1e-8;

} // namespace vx

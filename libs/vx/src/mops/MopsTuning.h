#pragma once
// Tuning values of the machine operations whose role differs from the machining core's getters
// of a similar name; fixed, like the core's, for every calculation.

namespace mops_tuning {

// Height above the surface that a link between passes keeps (0.1 inch).
constexpr double kLinkClearanceMM = 2.54;
// The shortest arc the arc fitter of the passes accepts, as a multiple of the tolerance.
constexpr double kMinArcLengthFactor = 1.0;

} // namespace mops_tuning

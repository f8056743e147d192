#pragma once
// The polygon constructions of nesting: integer outlines, turns, and the inner-fit and no-fit
// polygons that say where a part's reference point may go.

#include "nesting/Clipper2Adapter.h"

class CPolyline2d;

namespace micronest {

// Millimetres to thousandths, halves away from zero. A last point equal to the first is dropped:
// a repeated closing point would block every ear next to it.
Path64 toPath64(const CPolyline2d& polyline);

// A counter-clockwise turn about the origin, to the nearest integers (halves away from zero).
Path64 rotatePath(const Path64& path, double angle);

// The reference positions at which every vertex of the part lies in the container.
Paths64 innerFitPolygon(const Path64& container, const Path64& part);

// Where the moving part's reference point makes it overlap the stationary one at the origin:
// stationary (+) reflected moving, convex pieces by ear clipping.
Paths64 noFitPolygon(const Path64& stationary, const Path64& moving);

} // namespace micronest

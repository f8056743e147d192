#pragma once
// The polygon constructions of nesting: integer outlines, turns, and the inner-fit and no-fit
// polygons that say where a part's reference point may go.

#include "nesting/Clipper2Adapter.h"

#include <cstdint>
#include <vector>

class CPolyline2d;

namespace micronest {

// Millimetres to thousandths, halves away from zero. A last point equal to the first is dropped:
// a repeated closing point would block every ear next to it.
Path64 toPath64(const CPolyline2d& polyline);

// A counter-clockwise turn about the origin, to the nearest integers (halves away from zero).
Path64 rotatePath(const Path64& path, double angle);

// Of n turns, the count that makes an exact quarter or half turn (n/4 when n divides by 4, else n/2
// when even), or 0 when none does. Integer points turn by those exactly.
std::int32_t exactTurnStep(std::int32_t rotations);

// The path turned by r of n turns: the remainder of r by the exact step turned as rotatePath
// does, then the exact quarter or half turns on integers. Turned so, a part's fit polygons in
// turn r + step are those of turn r turned exactly, and need not be computed again.
Path64 turnPath(const Path64& path, std::int32_t rotation, std::int32_t rotations);

// Each point turned by a quarter turn counter-clockwise, `quarters` times.
void turnQuarters(Path64& path, std::int32_t quarters);

// The corners of the points' convex hull, counter-clockwise; fewer than three points as they are.
Path64 convexHull(Path64 points);

// The reference positions at which every vertex of the part lies in the container.
Paths64 innerFitPolygon(const Path64& container, const Path64& part);

// Where the moving part's reference point makes it overlap the stationary one at the origin:
// stationary (+) reflected moving, as the union of the sums of their convex pieces.
Paths64 noFitPolygon(const Path64& stationary, const Path64& moving);

// A cut of a counter-clockwise outline into convex pieces, each a list of the indices of its
// corners, counter-clockwise. Empty when the outline cannot be cut exactly (it crosses or touches
// itself, or repeats a point): callers then sum the outline whole.
using ConvexCut = std::vector<std::vector<std::uint32_t>>;
ConvexCut convexCut(const Path64& outline);

// The pieces of a cut drawn from `outline`'s points, which may be a turn of the outline cut (a
// turn keeps the indices), reflected through the origin when asked. Each piece is the convex hull
// of its corners: rounding a turn may dent a piece, and the hull never leaves out any of it.
std::vector<Path64> convexPieces(const Path64& outline, const ConvexCut& cut, bool reflect);

// The no-fit polygon from the stationary part's pieces and the moving part's reflected ones: the
// union of every pair's sum, which is exactly the sum of the wholes.
Paths64 noFitPolygon(const std::vector<Path64>& stationaryPieces, const std::vector<Path64>& reflectedPieces);

// The same region from one side whole and the other side's pieces: the whole outline of the side
// with more pieces is swept around each piece of the other (its convolution with the piece), and
// the loops are united by positive winding. Far fewer edges reach the union than the sums of
// every pair of pieces bring. Both outlines counter-clockwise, `reflectedMoving` the moving
// outline reflected through the origin. Empty when an outline turns back on itself, where the
// sweep has no defined turn: callers then unite the pieces' sums.
Paths64 noFitPolygon(const Path64& stationary, const std::vector<Path64>& stationaryPieces,
                     const Path64& reflectedMoving, const std::vector<Path64>& reflectedPieces);

// The closed loop of a counter-clockwise outline swept around a convex counter-clockwise piece:
// every edge of the outline moved to the piece's corner whose turn holds its direction, and every
// edge of the piece moved to the outline's corners that turn across it, backwards at corners that
// turn right. Points of positive winding about it are exactly the sum of the two regions. Empty
// when the outline has a corner that turns straight back.
Path64 convolution(const Path64& outline, const Path64& convexPiece);

} // namespace micronest

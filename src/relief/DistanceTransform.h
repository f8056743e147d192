#pragma once
// Distances inside outlines and the round relief profile built from them. Everything works in
// cells on grids of one size; the cell size only enters the profile's heights.

#include "relief/relief2.h"

#include <memory>

namespace art {

// Non-empty cells become 1 when above 0 and 0 otherwise (the other way round with inverted);
// empty cells stay empty.
void binarize(relief& grid, bool inverted);

// Exact Euclidean distance, in cells, from every cell that is exactly 0 in the mask to the nearest
// cell that is not, the grid's border rows and columns counting as such. Other cells get 0.
std::shared_ptr<relief> distanceTransform(const relief& mask);

// 1 on the ridge cells of a distance field (strict extremes along one of the four lines through
// the cell, or plateaus two cells wide), 0 elsewhere.
std::shared_ptr<relief> ridgeCells(const relief& distance);

// a × b where both are non-empty; false, a unchanged, for grids of different sizes.
bool multiplyReliefs(relief& a, const relief& b);

// The upper envelope of spherical caps stamped on the ridge cells: across a ridge of half-width K
// a circular arc of radius K / sin(angle) meeting the outline at the angle (clamped to
// [1°, 89.9°]). A zero or negative angle gives the profile negated. Cells no cap reaches stay
// empty.
std::shared_ptr<relief> roundFromDistanceTransform(const std::shared_ptr<relief>& distance, double cellSize,
                                                   double angle);

} // namespace art

#pragma once
// The travel order of drill locations: start at the lowest location of the leftmost ones, then
// repeatedly take the nearest remaining one in XY. Ties keep the given order, exactly as a plain
// swap loop over the list does (strictly nearer, the first such later location), so the order
// never depends on how it was computed.

#include "geom/Primitives.h"

#include <vector>

namespace drill_order {

// The walk that picks the start: a location replaces the candidate when its X is not greater and
// its Y is strictly less; the final candidate is swapped to the front.
void MoveStartToFront(std::vector<Point>& locations);

// For each position after the first, while a later location is strictly nearer (squared XY
// distance) to the previous one, the first such location is swapped in. One pass per position.
void OrderNearestNext(std::vector<Point>& locations);

// Both steps, for two or more locations.
void Order(std::vector<Point>& locations);

} // namespace drill_order

#pragma once
// Sorting closed contours into outer boundaries and holes by containment, decided by the
// double-precision polygon engine: contours at even depth of the containment forest are outer
// boundaries, those at odd depth holes. Outputs are appended to in pre-order, roots in input
// order; of equal contours only the first is kept. Always true.

#include <vector>

class CPolyline;
class CPolyline2d;

namespace vx::vectorsort {

bool SortContours(const std::vector<CPolyline2d>& contours, std::vector<CPolyline2d>& outers,
                  std::vector<CPolyline2d>& holes);
// z is dropped on the way in; results have z 0.
bool SortContours(const std::vector<CPolyline>& contours, std::vector<CPolyline>& outers,
                  std::vector<CPolyline>& holes);
bool SortContours(const std::vector<CPolyline2d>& contours, std::vector<CPolyline>& outers,
                  std::vector<CPolyline>& holes);

} // namespace vx::vectorsort

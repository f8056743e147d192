#pragma once
// Sorting closed contours into outer boundaries and holes as vectorsort.h does, with
// containment decided by the integer polygon engine (coordinates truncated to 0.001 mm).

#include <vector>

class CPolyline2d;

namespace vx::vectorsort_clipper {

bool SortContours(const std::vector<CPolyline2d>& contours, std::vector<CPolyline2d>& outers,
                  std::vector<CPolyline2d>& holes);

} // namespace vx::vectorsort_clipper

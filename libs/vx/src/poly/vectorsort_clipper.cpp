/*
 * Hands the contours to the nesting template shared with vectorsort, choosing clipper_poly as the
 * engine that decides containment.
 */
#include "poly/vectorsort_clipper.h"

#include "poly/ContourNesting.h"
#include "poly/clipper_poly.h"

namespace vx::vectorsort_clipper {

bool SortContours(const std::vector<CPolyline2d>& contours, std::vector<CPolyline2d>& outers,
                  std::vector<CPolyline2d>& holes)
{
    return nesting::SortContours<clipper_poly>(contours, outers, holes);
}

} // namespace vx::vectorsort_clipper

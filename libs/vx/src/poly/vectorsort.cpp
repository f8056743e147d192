/*
 * The overloads funnel into one nesting template run with gpc_poly: the 3D form flattens its input
 * and calls the mixed form, which sorts in 2D and then converts the results.
 */
#include "poly/vectorsort.h"

#include "geom/polyline/Polyline.h"
#include "poly/ContourNesting.h"
#include "poly/gpc_poly.h"

namespace vx::vectorsort {

bool SortContours(const std::vector<CPolyline2d>& contours, std::vector<CPolyline2d>& outers,
                  std::vector<CPolyline2d>& holes)
{
    return nesting::SortContours<gpc_poly>(contours, outers, holes);
}

bool SortContours(const std::vector<CPolyline>& contours, std::vector<CPolyline>& outers,
                  std::vector<CPolyline>& holes)
{
    return SortContours(std::vector<CPolyline2d>(contours.begin(), contours.end()), outers, holes);
}

bool SortContours(const std::vector<CPolyline2d>& contours, std::vector<CPolyline>& outers,
                  std::vector<CPolyline>& holes)
{
    std::vector<CPolyline2d> outers2d, holes2d;
    // Sorting into temporaries and appending afterwards keeps whatever outers and holes already
    // contain in front.
    SortContours(contours, outers2d, holes2d);
    for (const CPolyline2d& c : outers2d)
        outers.emplace_back(c);
    for (const CPolyline2d& c : holes2d)
        holes.emplace_back(c);
    return true;
}

} // namespace vx::vectorsort

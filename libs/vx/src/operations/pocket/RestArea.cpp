#include "operations/pocket/RestArea.h"

#include "base/threads/progress.h"
#include "operations/pocket/pocketsort2.h"
#include "poly/clipper_poly2.h"

namespace cam {

RestArea::RestArea(const std::vector<CPolyline2d>& shapes)
    : progress(std::make_shared<vx::progress>()), input(shapes)
{}

bool RestArea::Calculate()
{
    done = false;
    if (!progress)
        progress = std::make_shared<vx::progress>();
    progress->SetChildCount(2);
    const std::vector<pocket_sort::region> regions =
        pocket_sort::BuildRegions(input, 0, progress->GetChild(0), tolerance);
    const std::shared_ptr<vx::progress> counting = progress->GetChild(1);
    counting->Reset(static_cast<std::int64_t>(regions.size()));

    std::vector<std::vector<CPolyline2d>> rest;
    rest.reserve(regions.size());
    for (const pocket_sort::region& region : regions) {
        clipper_poly2 shape;
        shape.AddContour(region.contour, false);
        for (const CPolyline2d& island : region.islands)
            shape.AddContour(island, true);
        // What the tool sweeps, grown a little so that its own boundary does not count as rest.
        const clipper_poly2 reached =
            clipper_poly2::Offset(clipper_poly2::Offset(shape, -reachRadius), reachRadius + tolerance);
        clipper_poly2 left = clipper_poly2::Difference(shape, reached);
        if (toolRadius > 0.0) {
            // The difference may leave a sliver crossing itself at a thin tip; the offset would
            // read the crossed lobe as a hole and cut the widening back there.
            left.Simplify();
            left = clipper_poly2::Intersection(clipper_poly2::Offset(left, 2.0 * toolRadius), shape);
        }
        std::vector<CPolyline2d> contours;
        for (int i = left.begin(); i != left.end(); ++i) {
            CPolyline2d contour;
            if (left.GetPolyline2d(i, contour) && contour.Size() >= 1)
                contours.push_back(std::move(contour));
        }
        rest.push_back(std::move(contours));
        counting->Step();
    }
    output = std::move(rest);
    progress->SetComplete();
    done = true;
    return true;
}

} // namespace cam

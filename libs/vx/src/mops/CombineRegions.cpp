/*
 * Computes the area to machine with polygon booleans and splits the result into outer contours and
 * holes. The outer polylines are united and narrowed first; islands are cut last, one at a time,
 * so no outer polyline can fill one again and islands may overlap. Each input polyline goes
 * through ToContour once, which advances the progress by one step.
 */
#include "mops/CombineRegions.h"

#include "base/threads/progress.h"
#include "geom/polyline/Polylinef.h"
#include "machining/MachineRegion.h"
#include "poly/clipper_poly2.h"

namespace {

// Only exact repeats and collinear runs go; the integer grid (1 µm) is far coarser.
constexpr double kSimplifyTolerance = 1e-8;

clipper_poly2 ToContour(const CPolylinef& polyline, vx::progress& progress)
{
    CPolyline p(polyline);
    p.Simplify(kSimplifyTolerance);
    clipper_poly2 contour(p);
    progress.Step();
    return contour;
}

clipper_poly2 UnionOf(const std::vector<CPolylinef>& polylines, vx::progress& progress)
{
    clipper_poly2 result;
    for (const CPolylinef& p : polylines)
        result = clipper_poly2::Union(result, ToContour(p, progress));
    return result;
}

} // namespace

void CombineRegions(const MachineRegion::Polylines& jobRegion, const MachineRegion::Polylines& opRegion,
                    std::vector<CPolyline>& outer, std::vector<CPolyline>& holes,
                    std::shared_ptr<vx::progress> progress)
{
    if (!progress)
        progress = std::make_shared<vx::progress>();
    // One step per polyline: two job outers, one job island and one operation outer give 4.
    const std::size_t count =
        jobRegion.outer.size() + jobRegion.islands.size() + opRegion.outer.size() + opRegion.islands.size();
    vx::ResetKeepingKill(*progress, static_cast<int64_t>(count));

    const clipper_poly2 opOuter = UnionOf(opRegion.outer, *progress);
    clipper_poly2 area = UnionOf(jobRegion.outer, *progress);
    // Tests the input list, not opOuter: without outer polylines the operation sets no limit,
    // whereas outlines that enclose nothing leave an empty area.
    if (!opRegion.outer.empty())
        area = clipper_poly2::Intersection(area, opOuter);
    for (const CPolylinef& island : jobRegion.islands)
        area = clipper_poly2::Difference(area, ToContour(island, *progress));
    for (const CPolylinef& island : opRegion.islands)
        area = clipper_poly2::Difference(area, ToContour(island, *progress));

    // Results are appended; what outer and holes already contain stays.
    for (int i = area.begin(); i < area.end(); ++i) {
        CPolyline contour;
        bool isHole = false;
        if (!area.GetPolyline(i, contour, isHole))
            continue;
        (isHole ? holes : outer).push_back(std::move(contour));
    }
    progress->SetComplete();
}

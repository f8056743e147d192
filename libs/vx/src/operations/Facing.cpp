/*
 * Groups the closed contours into regions, rasters each region with its own ParallelPocket2 and
 * collects the paths locally, moving them into results only once the loop has ended or was killed.
 */
#include "operations/Facing.h"

#include "base/threads/progress.h"
#include "operations/pocket/ParallelPocket2.h"
#include "operations/pocket/pocketsort2.h"

namespace cam {

Facing::Facing(const std::vector<CPolyline2d>& input) : progress(std::make_shared<vx::progress>())
{
    contours.reserve(input.size());
    for (const CPolyline2d& c : input)
        contours.emplace_back(c);
}

bool Facing::Calculate()
{
    results.clear();
    // The progress member is public and may have been emptied since construction.
    if (!progress)
        progress = std::make_shared<vx::progress>();
    progress->SetChildCount(2);
    const std::vector<pocket_sort::region> regions =
        pocket_sort::BuildRegions(contours, 0, progress->GetChild(0), tolerance);

    const std::shared_ptr<vx::progress> rastering = progress->GetChild(1);
    rastering->SetChildCount(static_cast<std::int64_t>(regions.size()));
    std::vector<CPolyline> local;
    // A kill is seen between regions; whatever paths the region running at that moment holds are
    // still appended.
    for (std::size_t i = 0; i < regions.size() && !progress->IsKilled(); ++i) {
        ParallelPocket2 raster;
        CPolyline outline(regions[i].contour);
        raster.AddContour(outline);
        for (const CPolyline2d& island : regions[i].islands) {
            CPolyline ring(island);
            raster.AddIsland(ring);
        }
        raster.Calculate(false, rastering->GetChild(static_cast<std::int64_t>(i)), stepover, angle);
        local.insert(local.end(), raster.paths.begin(), raster.paths.end());
    }
    results = std::move(local);
    // Read before the node is completed, so the answer rests on the state the loop left.
    const bool killed = progress->IsKilled();
    progress->SetComplete();
    return !killed;
}

} // namespace cam

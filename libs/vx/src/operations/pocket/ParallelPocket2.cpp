/*
 * Turns a copy of the region by the angle, lays lines along X across its box, has LinkRaster join
 * the pieces into paths and turns those back by the opposite angle. The stored boundaries are
 * never turned, so they can be appended as they are once the paths are back in place.
 */
#include "operations/pocket/ParallelPocket2.h"

#include "base/logging.h"
#include "base/threads/progress.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>

namespace cam {

double CentredRasterStart(double extent, double spacing)
{
    // With extent 12 and spacing 5 the remainder is 2 and the start 1, so lines at 1, 6 and 11
    // leave 1 free at both ends.
    const double remainder = extent - std::floor(extent / spacing) * spacing;
    // Rounding can leave a whole spacing over.
    return remainder < spacing ? remainder / 2.0 : 0.0;
}

std::size_t ParallelPocket2::Calculate(bool appendBoundaries, std::shared_ptr<vx::progress> progress,
                                       double spacing, double angle)
{
    const auto started = std::chrono::steady_clock::now();
    paths.clear();

    // The raster always runs along X; the region is turned instead.
    std::vector<CPolyline> turned(boundaries);
    vx::Bounds box;
    for (CPolyline& ring : turned)
        for (Point& p : ring.GetPoints()) {
            p.RotateZDegrees(angle);
            box.Include(p);
        }
    if (turned.empty() || CountOuterPoints(turned) == 0 || !box.IsValid())
        return 0;
    if (!progress)
        progress = std::make_shared<vx::progress>();
    // A spacing of zero or less would lay lines without end.
    if (!(spacing > 0.0)) {
        progress->SetComplete();
        return 0;
    }
    box.InflateXY(1.0);

    const double extent = box.max.y - box.min.y;
    const double first = CentredRasterStart(extent, spacing);
    std::vector<double> at;
    // Lines are added in pairs, so the last may lie past the box, where it crosses nothing: extent
    // 12, spacing 5 and start 1 give offsets 1, 6, 11 and 16.
    for (std::int64_t k = 0; first + static_cast<double>(k) * spacing < extent; k += 2) {
        at.push_back(box.min.y + first + static_cast<double>(k) * spacing);
        at.push_back(box.min.y + first + static_cast<double>(k + 1) * spacing);
    }
    paths = LinkRaster(turned, MakeRasterLayout(box, true, at), progress.get());
    progress->SetComplete();

    for (CPolyline& path : paths)
        for (Point& p : path.GetPoints())
            p.RotateZDegrees(-angle);
    if (appendBoundaries)
        AppendClosedBoundaries(boundaries, paths);

    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    vx::LogInfo(fmt::format("cam::ParallelPocket2 completed in {} seconds", took.count()));
    return paths.size();
}

} // namespace cam

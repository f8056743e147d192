#include "operations/ParallelFinish.h"

#include "base/threads/progress.h"
#include "machining/DropCutterTarget.h"
#include "operations/Facing.h"

namespace cam {

std::vector<CPolyline> SplitPath(const CPolyline& path, double maxGap)
{
    std::vector<CPolyline> pieces(1);
    const auto& pts = path.GetPoints();
    for (std::size_t i = 0; i < pts.size(); ++i) {
        if (i > 0 && pts[i].Distance2D(pts[i - 1]) > maxGap)
            pieces.emplace_back();
        pieces.back().AddPoint(pts[i]);
    }
    if (pieces.back().Size() == 0)
        pieces.pop_back();
    return pieces;
}

CPolyline JoinPaths(const std::vector<CPolyline>& paths)
{
    CPolyline joined;
    for (const auto& path : paths)
        for (const auto& p : path.GetPoints())
            if (joined.Size() == 0 || !joined.Back().IsIdentical(p))
                joined.AddPoint(p);
    return joined;
}

ParallelFinish::ParallelFinish(const std::vector<CPolyline2d>& input)
    : progress(std::make_shared<vx::progress>()), polylines(input)
{}

bool ParallelFinish::Calculate(std::shared_ptr<DropCutterTarget> target)
{
    done = false;
    progress->SetChildCount(2);
    rasterPaths = GenerateRaster(polylines, progress->GetChild(0), stepover, angle);
    bool result = false;
    if (!progress->IsKilled()) {
        result = DropRaster(*target, rasterPaths, paths, progress->GetChild(1), tolerance, startZ, cutter);
        progress->SetComplete();
    }
    done = true;
    return result;
}

std::vector<CPolyline> ParallelFinish::GenerateRaster(const std::vector<CPolyline2d>& input,
                                                      std::shared_ptr<vx::progress> progress, double stepover,
                                                      double angle)
{
    // The passes are a facing of the regions, grouped at a fine tolerance.
    Facing raster(input);
    raster.stepover = stepover;
    raster.angle = angle;
    raster.tolerance = 0.001;
    raster.progress = std::move(progress);
    raster.Calculate();
    return std::move(raster.results);
}

bool ParallelFinish::DropRaster(const DropCutterTarget& target, const std::vector<CPolyline>& passes,
                                std::vector<CPolyline>& out, std::shared_ptr<vx::progress> progress,
                                double tolerance, double startZ, const vx::drop_cutter& cutter)
{
    progress->SetChildCount(static_cast<std::int64_t>(passes.size()));
    const double step = cutter.StepoverForScallop(tolerance);
    for (std::size_t i = 0; i < passes.size(); ++i) {
        CPolyline pass = passes[i];
        pass.SetZ(startZ);
        const bool dropped = target.SubdivideAndDropPath(
            pass, cutter, progress->GetChild(static_cast<std::int64_t>(i)), startZ, step);
        if (!dropped || progress->IsKilled()) {
            progress->SetComplete();
            return false;
        }
        pass.Simplify(tolerance / 2.0);
        out.push_back(std::move(pass));
        if (progress->IsKilled()) {
            progress->SetComplete();
            return false;
        }
    }
    progress->SetComplete();
    return true;
}

} // namespace cam

/*
 * Turns the selected outlines into roughing paths, region by region and level by level.
 * ParallelRough3D::Calculate groups the outlines into regions, builds one net over all of them and
 * hands each region to CalculateRegion, which cuts its height into equal steps and makes one
 * ParallelRough3DLayer per step. A layer writes only to its own paths, so the shared lists are
 * filled after the parallel part has ended. Progress nodes carry a kill down through these stages,
 * and it is checked between them.
 */
#include "operations/ParallelRough3D.h"

#include "base/dimension.h"
#include "base/logging.h"
#include "base/threads/ThreadPool.h"
#include "base/threads/progress.h"
#include "machining/DropCutterTarget.h"
#include "machining/Tool.h"
#include "machining/TuningValues.h"
#include "machining/clNet.h"
#include "operations/RoughLevel.h"
#include "operations/SimpleLinker.h"
#include "operations/pocket/ParallelPocket.h"
#include "operations/pocket/pocketsort.h"
#include "operations/pocket/pocketsort2.h"
#include "operations/pocket/pointpocket.h"
#include "poly/areamodel.h"
#include "poly/clipper_poly2.h"

#include <algorithm>
#include <cmath>

namespace cam {

namespace {

// BuildPocketTree is given CPolyline vectors while a region stores CPolylinef rings, so each ring
// is converted, keeping its order.
std::vector<CPolyline> Widen(const std::vector<CPolylinef>& rings)
{
    std::vector<CPolyline> out;
    out.reserve(rings.size());
    for (const auto& r : rings)
        out.emplace_back(r);
    return out;
}

} // namespace

// Settings and region are copied into the layer, so levels running side by side share neither with
// the record nor with each other.
ParallelRough3DLayer::ParallelRough3DLayer(const Rough3DSettings& s, const MachineRegion::Polylines& r,
                                           std::shared_ptr<vx::progress> node, double levelZ,
                                           double levelBand, double clearance)
    : settings(s), region(r), z(levelZ), band(levelBand), rapidClearance(clearance), progress(std::move(node))
{}

void ParallelRough3DLayer::Calculate(const DropCutterTarget& target, const vx::drop_cutter& cutter,
                                     const vx::cl_net& net)
{
    if (vx::ResetKeepingKill(*progress, 1))
        return;
    progress->SetChildCount(2);
    auto trees = progress->GetChild(0);
    trees->SetChildCount(3);
    const double tol = settings.tolerance;
    double sampleStep = cutter.StepoverForScallop(tol);

    // The net's spans mark where the cutter cannot reach the level; their complement within the
    // grid is where it can, traced as outer loops (clockwise) and holes.
    vx::area_model model;
    // Reading at the top of the band also takes in places where the surface rises within this
    // level: with z 5 and band 2 the net is read at 7. Flat levels have band 0 and read at z
    // itself.
    net.VisitRows(model, z + band);
    model.Finish();
    std::vector<CPolyline> holes, outers;
    model.ExtractBoundaries(holes, outers);
    KeepClearOfSampling(outers, holes, tol);

    pocket_sort::pocket_tree allowed, wanted, pockets;
    pocket_sort::BuildPocketTree(allowed, outers, holes, trees->GetChild(0));
    std::vector<CPolyline> regionOuter = Widen(region.outer), regionIslands = Widen(region.islands);
    pocket_sort::BuildPocketTree(wanted, regionOuter, regionIslands, trees->GetChild(1));
    pocket_sort::CombineTrees(wanted, allowed, pockets, trees->GetChild(2));
    // Checked before the trees are used, since a kill may have cut their building short.
    if (progress->IsKilled())
        return;

    // A raster line can cross the surface diagonally, so the step shrinks by the same factor as
    // the net spacing: 1.0 becomes about 0.707.
    if (settings.followSurface)
        sampleStep /= std::sqrt(2.0);

    auto perPocket = progress->GetChild(1);
    perPocket->SetChildCount(static_cast<std::int64_t>(pockets.size()));
    std::vector<CPolyline> cuts;
    for (std::size_t k = 0; k < pockets.size(); ++k) {
        auto pocketProgress = perPocket->GetChild(static_cast<std::int64_t>(k));
        const auto& pocket = *pockets[k];
        if (pocket.contour.Size() == 0)
            continue;
        // The pocket is reached through a const reference and Simplify edits in place, so contour
        // and islands are copied first.
        CPolyline contour = pocket.contour;
        contour.Simplify(1e-8);
        std::vector<CPolyline> islands;
        for (const auto& island : pocket.islands) {
            if (island.Size() == 0)
                continue;
            islands.push_back(island);
            islands.back().Simplify(1e-8);
        }
        if (settings.pointPocket) {
            PointPocket pp(tol);
            pp.AddContour(contour);
            for (const auto& island : islands)
                pp.AddIsland(island);
            if (!pp.BestFitBounds(settings.pointPocketReverse, cuts, pocketProgress, settings.stepover,
                                  settings.stepover)) {
                // A false result can come from a kill or from a real failure. Only a failure is
                // logged, and the remaining pockets are still cut.
                if (progress->IsKilled())
                    return;
                vx::LogError("3D roughing: point pocketing failed for a pocket at z " + std::to_string(z));
            }
        } else {
            ParallelPocket raster;
            raster.AddContour(contour);
            for (auto& island : islands)
                raster.AddIsland(island);
            // The raster is given none of this layer's progress nodes, so a kill during it takes
            // effect only once this pocket is finished.
            raster.Calculate(true, nullptr, true, settings.stepover);
            for (std::size_t i = 0; i < raster.GetPathCount(); ++i)
                cuts.push_back(raster.GetPath(i));
        }
        pocketProgress->SetComplete();
        if (progress->IsKilled())
            return;
    }

    // Paths leave the local list only here, after the last kill check, so a killed level adds
    // none. The height is set first because FollowSurface starts from a path lying at z.
    for (auto& path : cuts) {
        if (path.Size() == 0)
            continue;
        path.SetZ(z);
        if (settings.followSurface)
            FollowSurface(path, target, cutter, sampleStep);
        else
            path.Simplify(tol);
        paths.push_back(std::move(path));
    }
    progress->SetComplete();
}

void ParallelRough3DLayer::FollowSurface(CPolyline& path, const DropCutterTarget& target,
                                         const vx::drop_cutter& cutter, double sampleStep) const
{
    FollowSurfaceBand(path, target, cutter, z, band, settings.tolerance, sampleStep);
}

// Only the outlines and heights are set here. The inherited settings start at zero or null, so
// tool must be set and stepdown be above zero before Calculate: one is dereferenced, the other is
// a divisor.
ParallelRough3D::ParallelRough3D(const std::vector<CPolyline2d>& input, double bottomZ, double topZ)
    : progress(std::make_shared<vx::progress>()), polylines(input), bottom(bottomZ), top(topZ)
{}

bool ParallelRough3D::Calculate(std::shared_ptr<DropCutterTarget> target)
{
    if (vx::ResetKeepingKill(*progress, 1))
        return false;
    progress->SetChildCount(3);
    auto grouping = progress->GetChild(0);
    auto offsetting = progress->GetChild(1, L"Offsetting Surface");
    auto roughing = progress->GetChild(2, L"Roughing Toolpath");

    const auto regions = pocket_sort::BuildRegions(polylines, 0, grouping, tolerance);
    paths.clear();
    feedDepth.clear();
    if (progress->IsKilled())
        return false;
    if (regions.empty()) {
        // Nothing selected to machine: no net to build over an empty box.
        progress->SetComplete();
        done = true;
        return true;
    }

    vx::Bounds box;
    for (const auto& p : polylines) {
        const vx::Bounds b = p.GetBounds();
        if (b.validX && b.validY) {
            box.Include(Point(b.min.x, b.min.y, bottom));
            box.Include(Point(b.max.x, b.max.y, top));
        }
    }
    // The margin of a full tool diameter lets the net cover cutter positions beyond the outlines.
    box.InflateXY(tool->GetDiameterMM());
    box.SetMinZ(bottom);
    box.SetMaxZ(top);

    const vx::drop_cutter cutter = tool->ToDropCutter(Dimension::MM, stockToLeave);
    auto net = std::make_shared<vx::cl_net>(0.001);
    const double spacing = cutter.StepoverForScallop(tolerance) / std::sqrt(2.0);
    if (!net->Build(target, box, spacing, tolerance, cutter, bottom, tolerance, offsetting))
        return false;

    double m = 0.0, highest = 0.0;
    net->ZRange(&m, &highest, false, box);
    // Levels stop at the lowest height found in the net: with bottom -20 and a net reaching -12,
    // low is -12. If that lies above top there is nothing to cut, which counts as success.
    const double low = std::max(bottom, m), high = top;
    if (low > high) {
        progress->SetComplete();
        done = true;
        return true;
    }

    roughing->SetChildCount(static_cast<std::int64_t>(regions.size()));
    bool failed = false;
    for (std::size_t r = 0; r < regions.size(); ++r) {
        MachineRegion::Polylines region;
        region.outer.emplace_back(regions[r].contour);
        for (const auto& island : regions[r].islands)
            region.islands.emplace_back(island);
        if (!CalculateRegion(target, region, net, high, low,
                             roughing->GetChild(static_cast<std::int64_t>(r)))) {
            failed = true;
            break;
        }
        if (roughing->IsKilled())
            break;
    }
    // Read before SetComplete, so the result reflects the state in which the work ended. Paths of
    // regions finished before a kill stay in the list, and done is set even then.
    const bool killed = progress->IsKilled();
    progress->SetComplete();
    done = true;
    return !failed && !killed;
}

bool ParallelRough3D::CalculateRegion(std::shared_ptr<DropCutterTarget> target,
                                      const MachineRegion::Polylines& region, std::shared_ptr<vx::cl_net> net,
                                      double regionTop, double regionBottom,
                                      std::shared_ptr<vx::progress> regionProgress)
{
    // Three tolerances more than the net's cutter carries: tolerance 0.1 and stock 0.5 give 0.8.
    const vx::drop_cutter levelCutter = tool->ToDropCutter(Dimension::MM, 3.0 * tolerance + stockToLeave);
    const double lowest = regionBottom + tolerance;
    const double span = regionTop - lowest;
    // Rounding up keeps each step within stepdown. From 0 to -10 with tolerance 0.1 and stepdown
    // 3, span is 9.9, n is 4 and step 2.475, giving levels -2.475, -4.95, -7.425 and -9.9. A span
    // of zero or less gives no levels.
    const int n = std::max(0, static_cast<int>(std::ceil(span / stepdown)));
    regionProgress->SetChildCount(n);

    std::vector<std::shared_ptr<ParallelRough3DLayer>> layers;
    if (n >= 1) {
        const double step = span / n;
        const double band = followSurface ? step : 0.0;
        for (int i = 1; i <= n; ++i) {
            const double z = std::max(lowest, regionTop - i * step);
            // Puts the rapid height three tolerances above the previous level: in that example
            // level 2 gets -4.95 + 2.775 = -2.175, just over -2.475. Zero marks the first level,
            // which has no cut above it.
            const double clearance = i == 1 ? 0.0 : 3.0 * tolerance + step;
            layers.push_back(std::make_shared<ParallelRough3DLayer>(
                *this, region, regionProgress->GetChild(i - 1), z, band, clearance));
        }
        vx::parallel_for(n, [&](int begin, int end) {
            for (int i = begin; i < end; ++i) {
                if (layers[i]->progress->IsKilled())
                    return;
                layers[i]->Calculate(*target, levelCutter, *net);
            }
        });
    }

    // A killed region adds nothing, as some of its levels may be missing.
    if (progress->IsKilled())
        return false;
    // Walking layers by index keeps the order top down whichever thread finished first. Each path
    // pushed gets one feedDepth entry, so both lists share an index.
    for (const auto& layer : layers) {
        SimpleLinker::OrderOpenPaths(layer->paths);
        for (auto& path : layer->paths) {
            if (path.Size() == 0)
                continue;
            paths.push_back(std::move(path));
            feedDepth.push_back(layer->rapidClearance > 0.0 ? layer->z + layer->rapidClearance
                                                            : kNoFeedDepth);
        }
    }
    regionProgress->SetComplete();
    return true;
}

} // namespace cam

/*
 * Computes V-carving centre lines once and turns them into tool moves on replay. Calculate stores
 * paths whose Z is the clearance to the walls and does not look at the cutter; Output converts a
 * copy to depths for the tool's shape and cuts it in passes from the top down. Calculate must
 * therefore have filled results before Output has anything to send.
 */
#include "operations/vcarve/VCarveOp.h"

#include "base/str.h"
#include "base/threads/ThreadPool.h"
#include "base/threads/progress.h"
#include "machining/Output.h"
#include "machining/Tool.h"
#include "operations/SimpleLinker.h"
#include "operations/pocket/pocketsort2.h"
#include "operations/vcarve/VCarve2D.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

constexpr double kFineGrouping = 0.005;
constexpr double kCoarseGrouping = 0.025;
constexpr double kMergeTolerance = 0.005;
constexpr double kChainSimplify = 0.025;

} // namespace

double VCarveOp::GroupingTolerance(std::size_t points)
{
    return points < kManyPoints ? kFineGrouping : kCoarseGrouping;
}

bool VCarveOp::Calculate(std::shared_ptr<vx::progress> progress)
{
    if (!progress)
        progress = std::make_shared<vx::progress>();
    ClearResults();
    std::size_t points = 0;
    for (const CPolyline2d& p : input)
        points += p.Size();
    progress->SetChildCount(2);

    const std::vector<pocket_sort::region> regions =
        pocket_sort::BuildRegions(input, 0, progress->GetChild(0), GroupingTolerance(points));
    if (regions.empty()) {
        progress->SetComplete();
        return true;
    }

    const std::shared_ptr<vx::progress> regionsNode = progress->GetChild(1);
    regionsNode->SetChildCount(std::int64_t(regions.size()));
    std::vector<std::shared_ptr<vx::progress>> nodes;
    for (std::size_t i = 0; i < regions.size(); ++i)
        nodes.push_back(regionsNode->GetChild(std::int64_t(i)));

    cam::CentreLineSettings settings;
    settings.circleTolerance = tolerance;
    settings.mergeTolerance = kMergeTolerance;
    settings.simplifyTolerance = kChainSimplify;
    std::vector<std::vector<CPolyline>> groups;
    std::mutex mutex;
    vx::parallel_for(int(regions.size()), [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            std::vector<CPolyline> lines = cam::RegionCentreLines(regions[i], settings, nodes[i]);
            std::lock_guard<std::mutex> lock(mutex);
            if (progress->IsKilled())
                results.clear();
            if (!lines.empty())
                groups.push_back(std::move(lines));
        }
    });

    cam::SimpleLinker linker;
    // Each group counts as one link from the start of its first line to the end of its last, so
    // only the travel between regions is ordered here and the order within a region stays. Empty
    // groups were left out above, which makes front and back valid.
    for (std::size_t g = 0; g < groups.size(); ++g)
        linker.Add(groups[g].front().Front(), groups[g].back().Back(), g);
    linker.calculate();
    for (std::size_t k = 0; k < linker.GetCount(); ++k) {
        const std::vector<CPolyline>& group = groups[linker.GetIndex(k)];
        results.insert(results.end(), group.begin(), group.end());
    }
    progress->SetComplete();
    return true;
}

// Gives the depth at which the cutter's radius equals c, held at the depth where the cutter is at
// its widest.
double VCarveOp::DepthForClearance(double c) const
{
    const std::shared_ptr<CTool> cutter = AnnouncedTool();
    const double taper = tool.taperAngle;
    if (taper > 0.0) {
        const double t = std::tan(taper * M_PI / 180.0);
        const double r = cutter->GetShaftDiameter() / 2.0;
        const double reach = r / t;
        // With a 45 degree taper and a 6 mm shaft, a clearance of 2 gives depth 2, while a
        // clearance of 10 is held at 3, where the flank ends.
        return c <= r ? std::min(reach, c / t) : reach;
    }
    const double r = cutter->GetDiameter() / 2.0;
    // Without a taper the tip is treated as a ball: radius 5 and clearance 3 give 5 - 4 = 1.
    // Handling wider clearances first keeps the square root's argument from going negative.
    if (c > r)
        return r;
    return std::min(r, r - std::sqrt(r * r - c * c));
}

bool VCarveOp::Output(const Point& origin, COutput* receiver, std::shared_ptr<vx::progress> progress,
                      double safeHeight)
{
    if (!progress)
        progress = std::make_shared<vx::progress>();
    AnnounceReplay(*receiver);

    // The conversion works on a copy because results hold clearances; converting them in place
    // would apply it again on the next replay.
    std::vector<CPolyline> paths = results;
    double deepest = 0.0;
    std::int64_t points = 0;
    for (CPolyline& path : paths) {
        for (Point& p : path.GetPoints()) {
            p.z = DepthForClearance(p.z);
            deepest = std::max(deepest, p.z);
        }
        points += std::int64_t(path.Size());
    }
    // A stepdown that is not positive cannot divide the depth: the whole depth is one pass.
    const bool stepped = stepdown > 0.0 && std::isfinite(stepdown);
    // A deepest point of 5 with a stepdown of 2 gives 3 passes, with floors at -2, -4 and -5. When
    // nothing lies below the top there are no passes and no moves are sent.
    const int passes = stepped ? int(std::ceil(deepest / stepdown)) : (deepest > 0.0 ? 1 : 0);
    if (passes <= 0)
        return true;

    progress->SetChildCount(passes);
    for (int k = 1; k <= passes; ++k) {
        // The pass floor and the point depths are both heights below the top; the origin's Z
        // shifts the final height of either once.
        const double floor = stepped ? std::max(-deepest, -k * stepdown) : -deepest;
        const std::shared_ptr<vx::progress> pass = progress->GetChild(k - 1);
        pass->Reset(points);
        for (const CPolyline& path : paths) {
            if (path.Size() < 2)
                continue;
            for (std::size_t i = 0; i < path.Size(); ++i) {
                const Point& p = path[i];
                const double x = p.x - origin.x, y = p.y - origin.y;
                // Both values are negative heights, so the larger is the shallower: a point at
                // depth 3 is cut at -2 in the first of those passes and at -3 afterwards. Points
                // already at full depth are followed again in later passes.
                const double z = std::max(floor, -p.z) - origin.z;
                if (i == 0) {
                    receiver->Rapid(Point(x, y, safeHeight));
                    receiver->Plunge(z);
                } else {
                    receiver->Linear(Point(x, y, z));
                }
                pass->Step();
            }
            receiver->Retract();
        }
        // Points of skipped paths were counted in the total but not stepped, so the pass is
        // completed explicitly.
        pass->MarkComplete();
    }
    progress->MarkComplete();
    return true;
}

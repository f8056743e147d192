/*
 * Turns closed shapes into V-cutter paths in stages: shapes are grouped into regions, each region
 * gives centre lines whose Z is the clearance to the walls, and the clearances become depths by
 * dividing by the tangent of the half angle. Only then are the paths clipped or capped at the
 * depth limit, simplified and ordered. The tolerance is shared between sampling the centre lines
 * and simplifying the depths, so CarveSettings and ClearancesToDepths must be changed together.
 * Regions are computed in parallel and meet only in a list guarded by a mutex.
 */
#include "operations/vcarve/VCarve2D.h"

#include "base/threads/ThreadPool.h"
#include "base/threads/progress.h"
#include "geom/Bounds.h"
#include "geom/CircleFit.h"
#include "operations/MergeSegments.h"
#include "operations/SimpleLinker.h"
#include "operations/pocket/pocketsort2.h"
#include "poly/clipper_poly2.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace {

// Regions are grouped and chains linked at no coarser tolerance than this (mm).
constexpr double kMaxGroupingTolerance = 0.005;
// The part of the tolerance the sampling of the centre lines may take.
constexpr double kSamplingShare = 0.4;
// An edge this much longer than the side of the regular n-gon is a gap in the circle.
constexpr double kCircleGapFactor = 1.25;
// Close to 2π; the value circle detection has always been checked against.
constexpr double kFullTurn = 6.28318;

// Measures the spread about the mean distance, not about a given radius: distances of 9.99 and
// 10.01 in equal number have mean 10 and deviation 0.01. The list must not be empty, as its size
// is the divisor.
double MeanAbsoluteDeviation(const std::vector<Point2d>& points, const Point2d& centre)
{
    double mean = 0.0;
    for (const Point2d& p : points)
        mean += p.Distance(centre);
    mean /= double(points.size());
    double e = 0.0;
    for (const Point2d& p : points)
        e += std::fabs(p.Distance(centre) - mean);
    return e / double(points.size());
}

} // namespace

// Points lying on a circle are not enough, since an arc closed by a long straight edge would pass
// too; the edge lengths are therefore tested after the fit. The caller's minPoints is read from
// result before anything is written there.
bool IsCircle(IsCircleResult& result, const CPolyline2d& polyline, double tolerance)
{
    const std::vector<Point2d>& points = polyline.GetPoints();
    if (points.empty() || points.size() < std::size_t(std::max(result.minPoints, 0)))
        return false;
    vx::CircleFitRules rules;
    rules.error = MeanAbsoluteDeviation;
    rules.minPoints = std::size_t(std::max(result.minPoints, 1));
    // The gap rule here counts the sides of a closed run and measures against the chord of the
    // n-gon, so the shared search only fits.
    rules.gapFactor = std::numeric_limits<double>::infinity();
    const vx::CircleFitResult fit = vx::FitCircleOnGrid(points, tolerance, rules);
    if (!fit.fitted)
        return false;
    // These are stored before the gap test, so they can be filled even when the function returns
    // false; use them only on true.
    result.centre = fit.centre;
    result.radius = fit.radius;

    const std::size_t count = points.size();
    // A repeated end point is not a side of its own. Nine points with the last equal to the first
    // give n = 8, and the wrap-around below still measures the closing edge in either form.
    const std::size_t n = points.front() == points.back() ? count - 1 : count;
    if (n == 0)
        return false;
    // The chord of the regular n-gon plus a quarter: 8 points at radius 10 have sides of about
    // 7.65, so an edge longer than about 9.57 is a gap.
    const double longest = std::sin(kFullTurn / double(n) * 0.5) * 2.0 * fit.radius * kCircleGapFactor;
    for (std::size_t k = 0; k < n; ++k)
        if (points[k].Distance(points[(k + 1) % count]) > longest)
            return false;
    return true;
}

namespace cam {

std::vector<CPolyline> RegionCentreLines(const pocket_sort::region& region,
                                         const CentreLineSettings& settings,
                                         std::shared_ptr<vx::progress> progress, double* maxClearance)
{
    if (maxClearance)
        *maxClearance = -1.0;
    std::vector<CPolyline> lines;
    IsCircleResult circle;
    circle.minPoints = 8;
    if (region.islands.empty() && IsCircle(circle, region.contour, settings.circleTolerance)) {
        const Point centre(circle.centre.x, circle.centre.y, circle.radius);
        lines.emplace_back();
        // The centre is added twice because paths of fewer than two points are skipped when
        // clipping; the repeated point keeps the plunge alive.
        lines.back().AddPoint(centre);
        lines.back().AddPoint(centre);
        if (maxClearance)
            *maxClearance = circle.radius;
        if (progress)
            progress->SetComplete();
        return lines;
    }

    MergeSegmentsInput merge;
    merge.clearanceTolerance = settings.clearanceTolerance;
    merge.exactClearances = settings.exactClearances;
    // Simplifying a boundary can split it into several rings, so every ring obtained is added to
    // the merge input separately.
    auto add = [&merge](const CPolyline2d& boundary) {
        const clipper_poly2 set = clipper_poly2::FromPolyline2dSimplified(boundary);
        for (int k = set.begin(); k < set.end(); ++k) {
            CPolyline2d ring;
            if (set.GetPolyline2d(k, ring))
                merge.AddPolyline(ring);
        }
    };
    add(region.contour);
    for (const CPolyline2d& island : region.islands)
        add(island);
    MergeSegments(merge, std::move(progress), settings.mergeTolerance);
    if (maxClearance)
        *maxClearance = merge.maxClearance;
    lines = std::move(merge.results);
    // Z takes part here as a clearance, not a depth. A caller that converts to depths and
    // simplifies afterwards passes 0, so the error is not spent twice.
    if (settings.simplifyTolerance > 0.0)
        for (CPolyline& line : lines)
            line.Simplify(settings.simplifyTolerance);
    if (settings.order)
        SimpleLinker::OrderOpenPaths(lines);
    return lines;
}

// Works in two passes: the first builds a walk with a point inserted at each crossing, the second
// cuts that walk at the points that are too deep. For depths 1, 3, 1 and a limit of 2 the walk is
// 1, 2, 3, 2, 1 and the runs are 1, 2 and 2, 1.
std::vector<CPolyline> ClipPathAtDepth(const CPolyline& path, double depth)
{
    std::vector<Point> walk;
    const std::vector<Point>& points = path.GetPoints();
    if (points.empty())
        return {};
    // The extra step back to the first point is added only when the closed path does not already
    // end there, otherwise the walk would hold a zero-length move.
    const bool closed = path.IsClosed() && !points.back().IsIdentical(points.front());
    const std::size_t steps = points.size() + (closed ? 1 : 0);
    walk.push_back(points.front());
    for (std::size_t k = 1; k < steps; ++k) {
        const Point& a = walk.back();
        const Point& b = points[k % points.size()];
        const bool deepA = a.z > depth, deepB = b.z > depth;
        // An end exactly at the depth is its own crossing point.
        if (deepA != deepB && a.z != depth && b.z != depth) {
            const double t = (depth - a.z) / (b.z - a.z);
            // The reference a points into walk and may dangle once this append reallocates, so it
            // must not be read afterwards.
            walk.emplace_back(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), depth);
        }
        walk.push_back(b);
    }

    std::vector<CPolyline> runs;
    CPolyline run;
    for (const Point& p : walk) {
        // Points exactly at the limit stay in the run, so both neighbouring runs keep their
        // crossing point. A path lying wholly below the limit yields nothing, and a closed path
        // starting in a shallow part keeps its first and last runs separate.
        if (p.z > depth) {
            if (run.Size() > 0)
                runs.push_back(std::move(run));
            run = CPolyline();
        } else {
            run.AddPoint(p);
        }
    }
    if (run.Size() > 0)
        runs.push_back(std::move(run));
    return runs;
}

// Repeatedly splits a span at its worst point until the points between its ends are within
// tolerance, using an explicit stack instead of recursion. Both path ends are always kept, so clip
// points at the depth limit survive.
void SimplifyCarvePath(CPolyline& path, double tolerance, double halfAngleDegrees)
{
    std::vector<Point>& points = path.GetPoints();
    const std::size_t n = points.size();
    if (n < 3)
        return;
    const double slope = 1.0 / std::tan(halfAngleDegrees * M_PI / 180.0);
    // Adds the depth error to the sideways error times the slope: at a half angle of 45 degrees,
    // 0.001 mm sideways and 0.0005 mm in depth count as 0.0015 mm. When a and b coincide in XY, as
    // in a closed path, u is 0 and the distance is taken to a.
    auto deviation = [&](const Point& a, const Point& b, const Point& p) {
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double l2 = dx * dx + dy * dy;
        const double u = l2 > 0.0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0.0;
        const double off = std::hypot(p.x - (a.x + u * dx), p.y - (a.y + u * dy));
        return std::fabs(p.z - (a.z + u * (b.z - a.z))) + off * slope;
    };
    std::vector<bool> keep(n, false);
    keep.front() = keep.back() = true;
    std::vector<std::pair<std::size_t, std::size_t>> spans{{0, n - 1}};
    while (!spans.empty()) {
        const auto [first, last] = spans.back();
        spans.pop_back();
        double worst = tolerance;
        // Zero can stand for "none found" because inner indices start at first + 1. As worst
        // begins at the tolerance, a point exactly at it is dropped.
        std::size_t at = 0;
        for (std::size_t k = first + 1; k < last; ++k) {
            const double d = deviation(points[first], points[last], points[k]);
            if (d > worst) {
                worst = d;
                at = k;
            }
        }
        if (at == 0)
            continue;
        keep[at] = true;
        spans.emplace_back(first, at);
        spans.emplace_back(at, last);
    }
    std::size_t out = 0;
    for (std::size_t k = 0; k < n; ++k)
        if (keep[k])
            points[out++] = points[k];
    points.resize(out);
}

CentreLineSettings CarveSettings(double angle, double maxDepth, double tolerance)
{
    // The depth of a straight move may stray from the V's by the tolerance: part of it goes to
    // the sampling of the centre lines, the rest to the simplification of the depths. The chains
    // are not simplified on their own, as that would measure the clearance, not the depth.
    const double tanA = std::tan(angle * M_PI / 180.0);
    CentreLineSettings settings;
    settings.circleTolerance = tolerance;
    settings.mergeTolerance = std::min(tolerance, kMaxGroupingTolerance);
    settings.simplifyTolerance = 0.0;
    // A clearance error e becomes a depth error of e / tanA, so the depth share is multiplied by
    // tanA. With tolerance 0.002 at 45 degrees this is 0.0008 mm, leaving 0.0012 mm for
    // simplification.
    settings.clearanceTolerance = kSamplingShare * tolerance * tanA;
    // This clearance maps back to maxDepth, which puts a real point where the cutter reaches its
    // limit instead of leaving the bend between two samples.
    settings.exactClearances = {maxDepth * tanA};
    return settings;
}

std::vector<CPolyline> ClearancesToDepths(std::vector<CPolyline> lines, double angle, double maxDepth,
                                          bool clip, double tolerance)
{
    const double tanA = std::tan(angle * M_PI / 180.0);
    const double simplify = (1.0 - kSamplingShare) * tolerance;
    std::vector<CPolyline> paths;
    for (CPolyline& path : lines) {
        if (!clip) {
            for (Point& p : path.GetPoints())
                p.z = std::min(maxDepth, p.z / tanA);
            SimplifyCarvePath(path, simplify, angle);
            paths.push_back(std::move(path));
            continue;
        }
        if (path.Size() < 2)
            continue;
        for (Point& p : path.GetPoints()) {
            p.z = p.z / tanA;
            // The sampled point where the depth reaches the limit lands on it exactly.
            if (std::fabs(p.z - maxDepth) < 1e-9)
                p.z = maxDepth;
        }
        // Clipping comes before simplification: the crossing points are then ends of their pieces
        // and cannot be removed or moved.
        for (CPolyline& piece : ClipPathAtDepth(path, maxDepth)) {
            SimplifyCarvePath(piece, simplify, angle);
            paths.push_back(std::move(piece));
        }
    }
    return paths;
}

VCarve2D::VCarve2D(const std::vector<CPolyline2d>& shapes)
    : progress(std::make_shared<vx::progress>()), input(shapes)
{}

bool VCarve2D::Calculate()
{
    // Written so that a NaN angle is refused too.
    if (!(angle > 0.0))
        return false;
    if (!progress)
        progress = std::make_shared<vx::progress>();
    output.clear();
    const double t = std::min(tolerance, kMaxGroupingTolerance);
    progress->SetChildCount(3);

    const std::vector<pocket_sort::region> regions =
        pocket_sort::BuildRegions(input, 0, progress->GetChild(0), t);
    const std::shared_ptr<vx::progress> regionsNode = progress->GetChild(1);
    const bool killed = regionsNode->IsKilled();
    if (killed || regions.empty()) {
        progress->SetComplete();
        // No regions is a success with an empty output; only a kill makes this false.
        return !killed;
    }

    return CarveRegions(regions);
}

bool VCarve2D::CarveRegions(const std::vector<pocket_sort::region>& regions)
{
    const std::shared_ptr<vx::progress> regionsNode = progress->GetChild(1);
    regionsNode->SetChildCount(std::int64_t(regions.size()));
    // The progress nodes are fetched before the parallel loop, so the workers only read the list
    // and each region reports to its own node.
    std::vector<std::shared_ptr<vx::progress>> nodes;
    for (std::size_t i = 0; i < regions.size(); ++i)
        nodes.push_back(regionsNode->GetChild(std::int64_t(i)));

    const CentreLineSettings settings = CarveSettings(angle, maxDepth, tolerance);
    std::vector<std::vector<CPolyline>> groups;
    std::mutex groupsMutex;
    vx::parallel_for(int(regions.size()), [&](int begin, int end) {
        for (int i = begin; i < end && !regionsNode->IsKilled(); ++i) {
            if (nodes[i]->IsKilled())
                continue;
            std::vector<CPolyline> lines = RegionCentreLines(regions[i], settings, nodes[i]);
            if (!lines.empty())
                lines = ClearancesToDepths(std::move(lines), angle, maxDepth, clipAtMaxDepth, tolerance);
            std::lock_guard<std::mutex> lock(groupsMutex);
            // The kill is checked again after the computation, so a region interrupted midway does
            // not add incomplete lines.
            if (!regionsNode->IsKilled() && !lines.empty())
                groups.push_back(std::move(lines));
        }
    });

    progress->GetChild(2)->MarkComplete();
    progress->GetChild(2)->SetComplete();

    // Groups arrive in whatever order the workers finish, so the cutting order is settled here.
    SimpleLinker::OrderClosedPaths(groups);
    for (std::vector<CPolyline>& group : groups)
        output.insert(output.end(), group.begin(), group.end());
    progress->SetComplete();
    return true;
}

} // namespace cam

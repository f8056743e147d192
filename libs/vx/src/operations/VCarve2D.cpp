/*
 * Turns closed 2D shapes into V-carving paths, centre lines whose depth grows with the local width
 * of the shape. Calculate groups the shapes into regions, lets RegionCentreLines work on them in
 * parallel and divides each z by the tangent of the angle. Until that division z is a radius and a
 * larger z means deeper, so the limit to maxDepth has to come after it: either by flattening or by
 * cutting with ClipPathAtDepth. The groups are ordered and joined into output last.
 */
#include "operations/VCarve2D.h"

#include "base/threads/ThreadPool.h"
#include "base/threads/progress.h"
#include "geom/Bounds.h"
#include "geom/CircleFit.h"
#include "operations/MergeSegments.h"
#include "operations/SimpleLinker.h"
#include "operations/pocketsort2.h"
#include "poly/clipper_poly2.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace {

// Regions are grouped and chains linked at no coarser tolerance than this (mm).
constexpr double kMaxGroupingTolerance = 0.005;
// An edge this much longer than the side of the regular n-gon is a gap in the circle.
constexpr double kCircleGapFactor = 1.25;
// Close to 2π; the value circle detection has always been checked against.
constexpr double kFullTurn = 6.28318;

// Distances of 9, 10 and 11 have the mean 10 and give (1 + 0 + 1) / 3, about 0.67. Both sums are
// divided by the point count, so the list must not be empty.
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

// Fits a circle, then rejects runs with too long a side. Centre and radius are stored once the fit
// succeeds, so they can change even when the answer is false.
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
    result.centre = fit.centre;
    result.radius = fit.radius;

    const std::size_t count = points.size();
    // A repeated closing point adds no side, so it is left out of the count.
    const std::size_t n = points.front() == points.back() ? count - 1 : count;
    if (n == 0)
        return false;
    // With 8 sides and radius 10 the regular side is about 7.65, so a side may reach about 9.57.
    const double longest = std::sin(kFullTurn / double(n) * 0.5) * 2.0 * fit.radius * kCircleGapFactor;
    for (std::size_t k = 0; k < n; ++k)
        if (points[k].Distance(points[(k + 1) % count]) > longest)
            return false;
    return true;
}

namespace cam {

std::vector<CPolyline> RegionCentreLines(const pocket_sort::region& region,
                                         const CentreLineSettings& settings,
                                         std::shared_ptr<vx::progress> progress)
{
    std::vector<CPolyline> lines;
    IsCircleResult circle;
    circle.minPoints = 8;
    // An island rules out the short cut, because the centre lines then have to run around it.
    if (region.islands.empty() && IsCircle(circle, region.contour, settings.circleTolerance)) {
        // The radius travels in z, like the widths along other centre lines, and becomes a depth
        // in Calculate. The point is added twice so that the path passes the two-point minimum of
        // the clipping branch.
        const Point centre(circle.centre.x, circle.centre.y, circle.radius);
        lines.emplace_back();
        lines.back().AddPoint(centre);
        lines.back().AddPoint(centre);
        if (progress)
            progress->SetComplete();
        return lines;
    }

    MergeSegmentsInput merge;
    auto add = [&merge](const CPolyline2d& boundary) {
        const clipper_poly2 set = clipper_poly2::FromPolyline2dSimplified(boundary);
        // One boundary can give several rings after simplification, and each must take part in the
        // merge.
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
    lines = merge.results;
    for (CPolyline& line : lines)
        line.Simplify(settings.simplifyTolerance);
    SimpleLinker::OrderOpenPaths(lines);
    return lines;
}

// Splits a path into the runs at or above the depth and drops what lies deeper. Points exactly at
// the depth are kept, so a run can consist of one point.
std::vector<CPolyline> ClipPathAtDepth(const CPolyline& path, double depth)
{
    std::vector<Point> walk;
    const std::vector<Point>& points = path.GetPoints();
    if (points.empty())
        return {};
    // A closed path without a repeated first point gets one extra step back to its start, so that
    // its last side is clipped too.
    const bool closed = path.IsClosed() && !points.back().IsIdentical(points.front());
    const std::size_t steps = points.size() + (closed ? 1 : 0);
    walk.push_back(points.front());
    for (std::size_t k = 1; k < steps; ++k) {
        const Point& a = walk.back();
        const Point& b = points[k % points.size()];
        const bool deepA = a.z > depth, deepB = b.z > depth;
        // An end exactly at the depth is its own crossing point.
        if (deepA != deepB && a.z != depth && b.z != depth) {
            // From z 1 to z 4 with depth 2, t is 1/3. The new point gets the depth itself, so
            // rounding cannot push it below the limit.
            const double t = (depth - a.z) / (b.z - a.z);
            walk.emplace_back(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), depth);
        }
        walk.push_back(b);
    }

    std::vector<CPolyline> runs;
    CPolyline run;
    for (const Point& p : walk) {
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
    // Cleared only after the angle check, so a refused angle leaves the earlier output in place.
    output.clear();
    const double t = std::min(tolerance, kMaxGroupingTolerance);
    progress->SetChildCount(3);

    const std::vector<pocket_sort::region> regions =
        pocket_sort::BuildRegions(input, 0, progress->GetChild(0), t);
    const std::shared_ptr<vx::progress> regionsNode = progress->GetChild(1);
    // Read once, so that the branch and the return value agree: a kill gives false, while input
    // without regions gives true and no paths.
    const bool killed = regionsNode->IsKilled();
    if (killed || regions.empty()) {
        progress->SetComplete();
        return !killed;
    }

    regionsNode->SetChildCount(std::int64_t(regions.size()));
    std::vector<std::shared_ptr<vx::progress>> nodes;
    // Fetched before the parallel loop, so the workers only read this vector.
    for (std::size_t i = 0; i < regions.size(); ++i)
        nodes.push_back(regionsNode->GetChild(std::int64_t(i)));

    CentreLineSettings settings;
    settings.circleTolerance = tolerance;
    settings.mergeTolerance = t;
    settings.simplifyTolerance = 0.001;
    std::vector<std::vector<CPolyline>> groups;
    std::mutex groupsMutex;
    vx::parallel_for(int(regions.size()), [&](int begin, int end) {
        for (int i = begin; i < end && !regionsNode->IsKilled(); ++i) {
            if (nodes[i]->IsKilled())
                continue;
            std::vector<CPolyline> lines = RegionCentreLines(regions[i], settings, nodes[i]);
            std::lock_guard<std::mutex> lock(groupsMutex);
            // Checked again because a kill may have come while the lines were being computed;
            // those lines are then dropped. The lock covers only this short step.
            if (!regionsNode->IsKilled() && !lines.empty())
                groups.push_back(std::move(lines));
        }
    });

    const double tanA = std::tan(angle * M_PI / 180.0);
    // At 30 degrees a radius of 5 becomes a depth of about 8.66. With maxDepth 6 this branch runs
    // flat at 6 there, while the other one removes that stretch.
    if (!clipAtMaxDepth) {
        for (std::vector<CPolyline>& group : groups)
            for (CPolyline& path : group) {
                for (Point& p : path.GetPoints())
                    p.z = std::min(maxDepth, p.z / tanA);
                path.Simplify(tolerance);
            }
    } else {
        std::vector<std::vector<CPolyline>> clipped;
        for (std::vector<CPolyline>& group : groups) {
            std::vector<CPolyline> paths;
            for (CPolyline& path : group) {
                if (path.Size() < 2)
                    continue;
                for (Point& p : path.GetPoints())
                    p.z = p.z / tanA;
                for (CPolyline& piece : ClipPathAtDepth(path, maxDepth)) {
                    piece.Simplify(tolerance);
                    paths.push_back(std::move(piece));
                }
            }
            // Keeps groups without paths away from the ordering below.
            if (!paths.empty())
                clipped.push_back(std::move(paths));
        }
        groups.swap(clipped);
    }
    progress->GetChild(2)->MarkComplete();
    progress->GetChild(2)->SetComplete();

    SimpleLinker::OrderClosedPaths(groups);
    for (std::vector<CPolyline>& group : groups)
        output.insert(output.end(), group.begin(), group.end());
    progress->SetComplete();
    // A kill after the check above shortens the output but still returns true.
    return true;
}

} // namespace cam

#include "operations/ParallelFinish.h"

#include "base/threads/ThreadPool.h"
#include "base/threads/progress.h"
#include "machining/DropCutterTarget.h"
#include "operations/Facing.h"

#include <algorithm>
#include <cmath>
#include <utility>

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

namespace {

// A stretch of a raster pass between two of its vertices: a raster line (one segment the drop
// samples at the step) or a run of short segments along the boundary between two lines.
struct PassPiece
{
    std::size_t first = 0, last = 0; // vertices of the pass
    std::size_t points = 0;          // points after sampling, the first vertex left out
    bool line = false;
};

// The samples the drop gives segment a-b, its start included.
std::size_t SampledPoints(const Point& a, const Point& b, double step)
{
    const double length = a.Distance2D(b);
    if (!(length > step))
        return 1;
    return static_cast<std::size_t>(std::max(1.0, std::floor(length / step + 0.5)));
}

std::vector<PassPiece> PassPieces(const std::vector<Point>& pts, double step)
{
    std::vector<PassPiece> pieces;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        const std::size_t samples = SampledPoints(pts[i], pts[i + 1], step);
        const bool line = samples > 1;
        if (line || pieces.empty() || pieces.back().line)
            pieces.push_back({i, i, 0, line});
        pieces.back().last = i + 1;
        pieces.back().points += samples;
    }
    return pieces;
}

// Consecutive pieces, [begin, end), dropped in one go: at most a hundredth of the pass's lines or
// of its points each, so that the progress moves at least once per percent of the pass.
std::vector<std::pair<std::size_t, std::size_t>> Batches(const std::vector<PassPiece>& pieces)
{
    std::size_t lines = 0, points = 0;
    for (const PassPiece& piece : pieces) {
        lines += piece.line ? 1 : 0;
        points += piece.points;
    }
    const std::size_t maxLines = std::max<std::size_t>(1, (lines + 99) / 100);
    const std::size_t maxPoints = std::max<std::size_t>(1, (points + 99) / 100);
    std::vector<std::pair<std::size_t, std::size_t>> batches;
    std::size_t begin = 0, batchLines = 0, batchPoints = 0;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        batchLines += pieces[k].line ? 1 : 0;
        batchPoints += pieces[k].points;
        if (batchLines >= maxLines || batchPoints >= maxPoints || k + 1 == pieces.size()) {
            batches.emplace_back(begin, k + 1);
            begin = k + 1;
            batchLines = batchPoints = 0;
        }
    }
    return batches;
}

// Drops the pieces [begin, end) of the pass and appends them to out, each simplified on its own.
// False when the progress was killed.
bool DropBatch(const DropCutterTarget& target, const std::vector<Point>& pass,
               const std::vector<PassPiece>& pieces, std::size_t begin, std::size_t end, CPolyline& out,
               vx::progress& progress, vx::ThreadPool& pool, double tolerance, double startZ,
               const vx::drop_cutter& cutter, double step)
{
    progress.SetChildCount(2);
    const std::size_t firstVertex = pieces[begin].first, lastVertex = pieces[end - 1].last;
    CPolyline dropped;
    dropped.Reserve(lastVertex - firstVertex + 1);
    for (std::size_t i = firstVertex; i <= lastVertex; ++i)
        dropped.AddPoint(Point(pass[i].x, pass[i].y, startZ));
    std::vector<std::size_t> origins;
    target.SubdivideAndDropPath(dropped, cutter, progress.GetChild(std::int64_t(0)), startZ, step, &pool,
                                &origins);
    if (progress.IsKilled())
        return false;

    const std::shared_ptr<vx::progress> simplifying = progress.GetChild(std::int64_t(1));
    simplifying->SetChildCount(std::int64_t(end - begin));
    const std::vector<Point>& points = dropped.GetPoints();
    for (std::size_t k = begin; k < end; ++k) {
        const std::size_t from = origins[pieces[k].first - firstVertex];
        const std::size_t to = origins[pieces[k].last - firstVertex];
        CPolyline piece;
        piece.GetPoints().assign(points.begin() + std::ptrdiff_t(from),
                                 points.begin() + std::ptrdiff_t(to) + 1);
        const std::shared_ptr<vx::progress> node = simplifying->GetChild(std::int64_t(k - begin));
        piece.SimplifyAndComplete(tolerance, node);
        if (node->IsKilled())
            return false;
        // Each piece starts on the point the one before it ends on.
        const std::vector<Point>& kept = piece.GetPoints();
        out.GetPoints().insert(out.GetPoints().end(), kept.begin() + (out.Size() == 0 ? 0 : 1), kept.end());
    }
    progress.MarkComplete();
    return true;
}

} // namespace

bool ParallelFinish::DropRaster(const DropCutterTarget& target, const std::vector<CPolyline>& passes,
                                std::vector<CPolyline>& out, std::shared_ptr<vx::progress> progress,
                                double tolerance, double startZ, const vx::drop_cutter& cutter)
{
    progress->SetChildCount(static_cast<std::int64_t>(passes.size()));
    const double step = cutter.StepoverForScallop(tolerance);
    // One pool for every drop of the calculation instead of one per drop.
    vx::ThreadPool pool;
    for (std::size_t i = 0; i < passes.size(); ++i) {
        const std::shared_ptr<vx::progress> node = progress->GetChild(static_cast<std::int64_t>(i));
        const std::vector<Point>& pass = passes[i].GetPoints();
        // A pass is one zig-zag through its region, and Douglas-Peucker over all of it splits off
        // about one line per step: its cost grows with the square of the lines. Each line and
        // each stretch between two lines is reduced on its own instead, with the same tolerance.
        const std::vector<PassPiece> pieces = PassPieces(pass, step);
        CPolyline dropped;
        bool whole = true;
        if (pieces.empty()) {
            dropped = passes[i];
            dropped.SetZ(startZ);
            target.SubdivideAndDropPath(dropped, cutter, node, startZ, step, &pool);
        } else {
            const auto batches = Batches(pieces);
            node->SetChildCount(static_cast<std::int64_t>(batches.size()));
            for (std::size_t b = 0; b < batches.size() && whole; ++b)
                whole = DropBatch(target, pass, pieces, batches[b].first, batches[b].second, dropped,
                                  *node->GetChild(static_cast<std::int64_t>(b)), pool, tolerance / 2.0,
                                  startZ, cutter, step);
        }
        if (!whole || progress->IsKilled()) {
            progress->SetComplete();
            return false;
        }
        out.push_back(std::move(dropped));
        node->MarkComplete();
    }
    progress->SetComplete();
    return true;
}

} // namespace cam

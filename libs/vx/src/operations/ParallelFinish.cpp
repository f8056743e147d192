#include "operations/ParallelFinish.h"

#include "base/threads/ThreadPool.h"
#include "base/threads/progress.h"
#include "machining/DropCutterTarget.h"
#include "operations/Facing.h"

#include <algorithm>
#include <cmath>
#include <thread>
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
        result = DropRaster(*target, rasterPaths, paths, progress->GetChild(1), tolerance, startZ, cutter,
                            threads);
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

// Points of a batch beyond which it ends, whatever the size of the pass: every worker holds one
// batch's points and their copies, and a hundredth of the dome bench's 0.01 mm pass (92,000
// points) on fifteen workers doubled the calculation's peak memory.
constexpr std::size_t kBatchPoints = 16384;

// Consecutive pieces, [begin, end), dropped in one go: at most a hundredth of the pass's lines or
// of its points each, so that the progress moves at least once per percent of the pass, and no
// more than kBatchPoints points unless one piece has more. Batches only group the pieces, which
// are simplified each on its own: the result is the same however they are grouped.
std::vector<std::pair<std::size_t, std::size_t>> Batches(const std::vector<PassPiece>& pieces)
{
    std::size_t lines = 0, points = 0;
    for (const PassPiece& piece : pieces) {
        lines += piece.line ? 1 : 0;
        points += piece.points;
    }
    const std::size_t maxLines = std::max<std::size_t>(1, (lines + 99) / 100);
    const std::size_t maxPoints = std::clamp<std::size_t>((points + 99) / 100, 1, kBatchPoints);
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
// Runs on one worker, a progress step a point, so that the progress moves and a cancel is seen
// whichever batch a worker holds. False when the progress was killed.
bool DropBatch(const DropCutterTarget& target, const std::vector<Point>& pass,
               const std::vector<PassPiece>& pieces, std::size_t begin, std::size_t end, CPolyline& out,
               vx::progress& progress, double tolerance, double startZ, const vx::drop_cutter& cutter,
               double step)
{
    progress.SetChildCount(2);
    const std::size_t firstVertex = pieces[begin].first, lastVertex = pieces[end - 1].last;
    CPolyline corners;
    corners.Reserve(lastVertex - firstVertex + 1);
    for (std::size_t i = firstVertex; i <= lastVertex; ++i)
        corners.AddPoint(Point(pass[i].x, pass[i].y, startZ));
    CPolyline dropped;
    std::vector<std::size_t> origins;
    const std::shared_ptr<vx::progress> dropping = progress.GetChild(std::int64_t(0));
    if (!DropCutterTarget::SubdividePath(corners, step, dropped, &origins, &progress) ||
        vx::ResetKeepingKill(*dropping, std::int64_t(dropped.Size())) ||
        !target.DropStretch(dropped.GetPoints(), 0, dropped.Size(), cutter, startZ, *dropping))
        return false;
    dropping->MarkComplete();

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

// One batch of one pass, the unit a worker takes.
struct DropJob
{
    std::size_t pass = 0;
    std::size_t batch = 0;
    std::size_t begin = 0, end = 0; // pieces of the pass
};

// The batches of a pass one after another, each freed once copied; each starts on the point the
// one before it ends on.
CPolyline JoinBatches(std::vector<CPolyline>& batches)
{
    if (batches.size() == 1)
        return std::move(batches.front());
    std::size_t total = 0;
    for (const CPolyline& batch : batches)
        total += batch.Size();
    CPolyline joined;
    std::vector<Point>& points = joined.GetPoints();
    points.reserve(total);
    for (CPolyline& batch : batches) {
        const std::vector<Point>& kept = batch.GetPoints();
        points.insert(points.end(), kept.begin() + (points.empty() || kept.empty() ? 0 : 1), kept.end());
        batch = CPolyline();
    }
    return joined;
}

} // namespace

bool ParallelFinish::DropRaster(const DropCutterTarget& target, const std::vector<CPolyline>& passes,
                                std::vector<CPolyline>& out, std::shared_ptr<vx::progress> progress,
                                double tolerance, double startZ, const vx::drop_cutter& cutter, int threads)
{
    progress->SetChildCount(static_cast<std::int64_t>(passes.size()));
    const double step = cutter.StepoverForScallop(tolerance);
    // A pass is one zig-zag through its region, and Douglas-Peucker over all of it splits off
    // about one line per step: its cost grows with the square of the lines. Each line and each
    // stretch between two lines is reduced on its own instead, with the same tolerance. The
    // pieces go in batches of a hundredth of a pass, and the batches of every pass go to the
    // workers in order: one region's raster is a single pass, and dropping only inside a batch
    // left every worker but one idle.
    std::vector<std::vector<PassPiece>> pieces(passes.size());
    std::vector<std::vector<CPolyline>> parts(passes.size());
    std::vector<DropJob> jobs;
    for (std::size_t i = 0; i < passes.size(); ++i) {
        pieces[i] = PassPieces(passes[i].GetPoints(), step);
        if (pieces[i].empty()) {
            jobs.push_back({i, 0, 0, 0});
            parts[i].resize(1);
            continue;
        }
        const auto batches = Batches(pieces[i]);
        // Every node is made here: the workers only fill them.
        const std::shared_ptr<vx::progress> node = progress->GetChild(static_cast<std::int64_t>(i));
        node->SetChildCount(static_cast<std::int64_t>(batches.size()));
        parts[i].resize(batches.size());
        for (std::size_t b = 0; b < batches.size(); ++b)
            jobs.push_back({i, b, batches[b].first, batches[b].second});
    }
    // Written by the job's worker only, read once the loop has ended.
    std::vector<char> finished(jobs.size(), 0);
    vx::ThreadPool pool(threads > 0 ? threads
                                    : vx::ThreadPool::WorkerCountFor(std::thread::hardware_concurrency()));
    vx::parallel_for(
        pool, static_cast<int>(jobs.size()),
        [&](int first, int last) {
            for (int j = first; j < last && !progress->IsKilled(); ++j) {
                const DropJob& job = jobs[std::size_t(j)];
                const std::shared_ptr<vx::progress> node = progress->GetChild(std::int64_t(job.pass));
                CPolyline& part = parts[job.pass][job.batch];
                if (pieces[job.pass].empty()) {
                    // Fewer than two points: nothing to sample or simplify.
                    part = passes[job.pass];
                    finished[std::size_t(j)] =
                        !vx::ResetKeepingKill(*node, std::int64_t(part.Size())) &&
                        target.DropStretch(part.GetPoints(), 0, part.Size(), cutter, startZ, *node);
                } else {
                    finished[std::size_t(j)] = DropBatch(
                        target, passes[job.pass].GetPoints(), pieces[job.pass], job.begin, job.end, part,
                        *node->GetChild(std::int64_t(job.batch)), tolerance / 2.0, startZ, cutter, step);
                }
            }
        },
        1);

    // The passes whose every batch was dropped, up to the first that was not.
    bool whole = true;
    std::size_t j = 0;
    for (std::size_t i = 0; i < passes.size() && whole; ++i) {
        const std::size_t jobsEnd = j + parts[i].size();
        for (; j < jobsEnd; ++j)
            whole = whole && finished[j] != 0;
        if (!whole)
            break;
        out.push_back(JoinBatches(parts[i]));
        std::vector<CPolyline>().swap(parts[i]);
        progress->GetChild(static_cast<std::int64_t>(i))->MarkComplete();
    }
    progress->SetComplete();
    return whole && !progress->IsKilled();
}

} // namespace cam

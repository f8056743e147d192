/*
 * Surrounds the calculation of a relief toolpath with its common steps: freezing the relief,
 * checking the input, logging, previewing, publishing and output. Both ways to start a calculation
 * take a snapshot and then hand over to the base. jobRelief copies that snapshot under the mutex,
 * so a worker need not ask the document. startLog must run before publish, which reads the clock
 * it started.
 */
#include "toolpaths/kinds/Relief3DToolpath.h"

#include "base/logging.h"
#include "base/threads/progress.h"
#include "geom/polyline/Polyline.h"
#include "machining/Output.h"
#include "relief/relief2.h"
#include "toolpaths/kinds/HoleTargets.h"

#include <algorithm>

Relief3DToolpath::Relief3DToolpath(ToolpathDocument* document, const QString& uuid, int version)
    : LinkedToolpath(document, uuid, version)
{}

Relief3DToolpath::Relief3DToolpath(const Relief3DToolpath& other, const QString& uuid, int version)
    : LinkedToolpath(other, uuid, version)
{}

void Relief3DToolpath::takeSnapshot()
{
    // A running job keeps the snapshot it started with; the base refuses the start anyway.
    if (isCalculating())
        return;
    // The document is asked before the lock is taken, so the mutex is held only for the move.
    // Without a document the snapshot is a default one.
    ReliefSnapshot snapshot = document() ? document()->reliefSnapshot() : ReliefSnapshot();
    std::lock_guard<std::mutex> lock(m_snapshotMutex);
    m_snapshot = std::move(snapshot);
}

// Returns a copy, so a later takeSnapshot replaces the member but not the snapshot a caller
// already holds.
ReliefSnapshot Relief3DToolpath::jobRelief() const
{
    std::lock_guard<std::mutex> lock(m_snapshotMutex);
    return m_snapshot;
}

bool Relief3DToolpath::calculate(const ToolpathTile& tile, ExpressionContextConstPtr context, bool force)
{
    // Has to come before the base call, which may start the job at once; the job would otherwise
    // read the previous snapshot.
    takeSnapshot();
    return LinkedToolpath::calculate(tile, std::move(context), force);
}

bool Relief3DToolpath::calculateInThreadPool(const ToolpathTile& tile, ExpressionContextConstPtr context,
                                             vx::ThreadPool& pool, bool force)
{
    takeSnapshot();
    return LinkedToolpath::calculateInThreadPool(tile, std::move(context), pool, force);
}

// Copies the published paths; the list is empty when nothing is published or the result is of
// another type.
std::vector<CPolyline> Relief3DToolpath::paths() const
{
    auto result = std::dynamic_pointer_cast<const Result>(publishedResult());
    return result ? result->paths : std::vector<CPolyline>();
}

void Relief3DToolpath::startLog(const CalculationJob& job, QElapsedTimer& clock) const
{
    vx::LogInfo(typeKey() + "::doCalculate() : START --" + job.name.toStdString() + "--");
    clock.start();
}

void Relief3DToolpath::publish(CalculationJob& job, std::shared_ptr<const Result> result,
                               const QVector<QPolygonF>& preview, const QElapsedTimer& clock)
{
    // A cancelled job does not even try to publish. If setResult refuses, the progress is not
    // marked complete here and the closing log line is left out.
    if (job.progress->IsKilled() || !setResult(job, std::move(result), preview))
        return;
    job.progress->MarkComplete();
    vx::LogInfo(typeKey() + "::doCalculate() : " + std::to_string(clock.elapsed()) + " milliseconds for --" +
                job.name.toStdString() + "--");
}

bool Relief3DToolpath::checkRelief(CalculationJob& job, const ReliefSnapshot& relief)
{
    // The pointer is tested before it is used, and a cell size of zero, below zero or NaN is
    // refused as well.
    if (relief.relief && relief.relief->hasData() && relief.cellSize > 0.0)
        return true;
    job.progress->MarkComplete();
    job.fail(2, "No 3D model to machine");
    return false;
}

bool Relief3DToolpath::closedOutlines(CalculationJob& job, std::vector<CPolyline2d>& outlines)
{
    // On failure the progress is finished and the error already set, so a caller has only to
    // return.
    if (closedOutlinesInTile(job.input, job.tile, outlines))
        return true;
    job.progress->MarkComplete();
    job.fail(2, "No closed vectors selected");
    return false;
}

void Relief3DToolpath::simplifyInChunks(CPolyline& path, double tolerance,
                                        std::shared_ptr<vx::progress> progress)
{
    // A caller without progress gets a throwaway one, so the simplification always has an object
    // to report to.
    if (!progress)
        progress = std::make_shared<vx::progress>();
    path.SimplifyInChunks(progress, kChunkPoints, tolerance);
}

QVector<QPolygonF> Relief3DToolpath::chunkedPreview(const std::vector<CPolyline>& paths, double tolerance,
                                                    const std::shared_ptr<vx::progress>& progress)
{
    if (progress)
        progress->SetChildCount(static_cast<std::int64_t>(paths.size()));
    QVector<QPolygonF> preview;
    preview.reserve(static_cast<int>(paths.size()));
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // A cancel leaves a preview with fewer polygons than paths. publish checks for the same
        // cancel, so such a preview is not shown as a result.
        if (progress && progress->IsKilled())
            break;
        // Simplifying changes the polyline in place; the copy keeps the paths meant for cutting at
        // full detail.
        CPolyline copy = paths[i];
        simplifyInChunks(copy, tolerance,
                         progress ? progress->GetChild(static_cast<std::int64_t>(i)) : nullptr);
        preview.append(previewPolygon(copy));
    }
    return preview;
}

// Returns true on every branch, also when no moves are written. A disabled toolpath that is not
// forced still writes its name as a comment.
bool Relief3DToolpath::output(const Point& origin, COutput* out, std::shared_ptr<vx::progress> progress,
                              bool force, double retractHeight)
{
    if (!out)
        return true;
    out->Comment(name().toStdString());
    // Created before the branches below, because completeWithoutMoves takes the progress by
    // dereferencing it.
    if (!progress)
        progress = std::make_shared<vx::progress>();
    if (!isEnabled() && !force) {
        completeWithoutMoves(*progress);
        return true;
    }
    // An invalid toolpath or one in error writes no moves: its last cuts may belong to another
    // relief or other settings.
    if (!LinkedToolpath::output(origin, out, progress, force, retractHeight))
        progress->MarkComplete();
    return true;
}

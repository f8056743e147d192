/*
 * Clears closed regions with raster passes in two stages. doCalculate clips the selected closed
 * outlines to the job's tile, checks depths and stepover, runs cam::Facing once and publishes flat
 * 2D paths with their depth range. writeMoves later repeats those same paths at every level, so Z
 * exists only there: the depths are kept as positive numbers and negated on output. The stepdown
 * comes from the settings handed to writeMoves, not from the result.
 */
#include "toolpaths/kinds/FacingToolpath.h"

#include "base/logging.h"
#include "base/threads/progress.h"
#include "machining/Output.h"
#include "operations/Facing.h"
#include "toolpaths/JobDepths.h"
#include "toolpaths/kinds/HoleTargets.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>

namespace {
// Shared by all facing toolpaths and only ever raised; the increment comes before use, so the
// first name gets 1. The copying constructor does not advance it.
std::atomic<int> g_facingCount{0};
} // namespace

std::shared_ptr<IToolpath> FacingToolpath::create(ToolpathDocument* document, const QString& uuid)
{
    return makeToolpath<FacingToolpath>(document, uuid);
}

FacingToolpath::FacingToolpath(ToolpathDocument* document, const QString& uuid)
    : LinkedToolpath(document, uuid, 1)
{
    setName(QString("Facing Toolpath %1").arg(++g_facingCount));
    setEnabled(true);
}

FacingToolpath::FacingToolpath(const FacingToolpath& other, const QString& uuid)
    : LinkedToolpath(other, uuid, 1)
{}

QVector<std::shared_ptr<IToolpath>> FacingToolpath::clone(const QString& uuid) const
{
    return {makeToolpath<FacingToolpath>(*this, uuid)};
}

std::vector<CPolyline2d> FacingToolpath::paths() const
{
    // The cast gives null when nothing is published, and the caller then gets an empty list. The
    // paths are returned as a copy, so changing them leaves the result untouched.
    auto result = std::dynamic_pointer_cast<const Result>(publishedResult());
    return result ? result->paths : std::vector<CPolyline2d>();
}

void FacingToolpath::clearResults()
{
    clearError();
}

void FacingToolpath::doCalculate(CalculationJob& job)
{
    vx::LogInfo(typeKey() + "::doCalculate() : START --" + job.name.toStdString() + "--");
    QElapsedTimer clock;
    clock.start();
    std::vector<CPolyline2d> regions;
    // False means that the selection has no closed outline at all, which is an error; closed
    // outlines that all lie outside the tile pass here and are handled below.
    if (!closedOutlinesInTile(job.input, job.tile, regions)) {
        job.progress->MarkComplete();
        job.fail(2, "No closed vectors selected");
        return;
    }
    auto result = std::make_shared<Result>();
    if (regions.empty()) {
        // Closed outlines, none inside this tile: an empty result, so that the paths of another
        // tile are never written for this one.
        if (setResult(job, result, {}))
            job.progress->MarkComplete();
        return;
    }
    if (!evaluateJobDepths(job, result->startDepth, result->endDepth))
        return;
    if (!checkDepthOrder(job, result->startDepth, result->endDepth) ||
        !checkLevelCount(job, result->endDepth - result->startDepth))
        return;
    const double stepover = job.settings->stepover;
    // Written as a negated comparison so that NaN fails too: NaN > 0.0 is false. Infinity passes
    // that test and is caught by isfinite.
    if (!(stepover > 0.0) || !std::isfinite(stepover)) {
        job.progress->MarkComplete();
        job.fail(2, "Invalid Stepover");
        return;
    }
    result->name = job.name;

    job.progress->SetChildCount(2);
    cam::Facing facing(regions);
    facing.stepover = stepover;
    facing.angle = job.settings->angle;
    // A finer setting is raised to 0.005, so 0.001 runs as 0.005 while 0.02 stays.
    facing.tolerance = std::max(job.settings->tolerance, 0.005);
    facing.progress = job.progress->GetChild(std::int64_t(0));
    const bool done = facing.Calculate();
    if (done && !job.progress->IsKilled())
        for (const CPolyline& path : facing.results)
            result->paths.emplace_back(path);
    if (job.progress->IsKilled())
        return;

    // The preview is built from 3D polylines, while the result keeps the 2D ones because their Z
    // depends on the level.
    std::vector<CPolyline> flat;
    flat.reserve(result->paths.size());
    for (const CPolyline2d& path : result->paths)
        flat.emplace_back(path);
    QVector<QPolygonF> preview = makePreview(flat, job.previewTolerance);
    if (!setResult(job, result, preview))
        return;
    job.progress->MarkComplete();
    vx::LogInfo(typeKey() + "::doCalculate() : " + std::to_string(clock.elapsed()) + " milliseconds for --" +
                job.name.toStdString() + "--");
}

bool FacingToolpath::writeMoves(const ToolpathResult& base, const ToolSettings& settings, const Point& origin,
                                COutput* out, const std::shared_ptr<vx::progress>& progress, double h)
{
    // The unchecked cast relies on the caller passing a result made by this class's doCalculate.
    const auto& result = static_cast<const Result&>(base);
    const double S = result.startDepth;
    const double E = result.endDepth;
    const double d = settings.stepdown;
    // An end depth above the start gives no levels, and so no output.
    const int levels = E - S < 0.0 ? 0 : ToolSettings::levelCount(E - S, d);
    // Reset clears a pending cancel, so look at it first.
    if (result.paths.empty() || levels <= 0 || progress->IsKilled()) {
        progress->MarkComplete();
        return true;
    }
    out->Comment(result.name.toStdString() + " - Pocket");
    sendTool(out, settings);
    out->SetSpindleSpeed(settings.speeds.GetRpm());
    out->SetPlungeRate(settings.speeds.GetPlungeRate());
    out->SetFeedrate(settings.speeds.GetFeedrate());

    progress->Reset(std::int64_t(result.paths.size()) * levels);
    double previous = 0.0;
    for (int i = 0; i < levels; ++i) {
        // With S = 0, E = 5, d = 2 and three levels, Z runs -2, -4, -5: the max stops the last
        // level at the end depth instead of -6.
        const double Z = std::max(-E, -S - (i + 1) * d);
        // Later levels drop fast to just above the floor of the level before.
        const double clearance = i == 0 ? h : std::min(h, previous - origin.z + 0.25);
        // Updated after the clearance is taken, so that still refers to the level above. With
        // origin.z = 0 and h = 5, Z values of -2, -4 and -5 give clearances of 5, -1.75 and -3.75.
        previous = Z;
        for (const CPolyline2d& path : result.paths) {
            if (path.Size() == 0)
                continue;
            const std::vector<Point2d>& points = path.GetPoints();
            out->Rapid(Point(points.front().x - origin.x, points.front().y - origin.y, h));
            out->RapidZ(clearance);
            // The descent runs at the plunge rate; the cutting feedrate must be set again before
            // the first linear move, or the whole pass would run at the plunge rate.
            out->SetFeedrate(settings.speeds.GetPlungeRate());
            out->Plunge(Z - origin.z);
            out->SetFeedrate(settings.speeds.GetFeedrate());
            for (std::size_t k = 1; k < points.size(); ++k)
                out->Linear(Point(points[k].x - origin.x, points[k].y - origin.y, Z - origin.z));
            // Same XY as the last cut point, so this is a straight lift to h. The cancel check
            // comes after it, which leaves the tool raised when the output stops early.
            out->Rapid(Point(points.back().x - origin.x, points.back().y - origin.y, h));
            progress->Step();
            if (progress->IsKilled()) {
                progress->MarkComplete();
                return true;
            }
        }
    }
    progress->MarkComplete();
    return true;
}

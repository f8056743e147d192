/*
 * Turns the selected vectors of a job into ordered hole centres and later streams the moves for
 * them. calculateHoles comes first: it fills a HoleResult and publishes it together with its
 * preview. writeHoles then takes centres, depths and name from such a result, not from the
 * toolpath, so output matches the calculation. How a hole is cut comes in as a callback, which
 * writeHoles wraps in the rapids down to and up from the hole.
 */
#include "toolpaths/kinds/HoleToolpath.h"

#include "base/threads/progress.h"
#include "machining/Output.h"
#include "toolpaths/JobDepths.h"
#include "toolpaths/kinds/HoleTargets.h"

HoleToolpath::HoleToolpath(ToolpathDocument* document, const QString& uuid, const char* kind,
                           std::atomic<int>& count)
    : LinkedToolpath(document, uuid, 1)
{
    // The atomic pre-increment gives two toolpaths made at once on different threads different
    // numbers; a counter at 0 names the first one 1.
    setName(QString("%1 %2").arg(QString::fromLatin1(kind)).arg(++count));
    setEnabled(true);
}

HoleToolpath::HoleToolpath(const HoleToolpath& other, const QString& uuid) : LinkedToolpath(other, uuid, 1) {}

std::vector<Point2d> HoleToolpath::holes() const
{
    auto result = std::dynamic_pointer_cast<const HoleResult>(publishedResult());
    return result ? result->holes : std::vector<Point2d>();
}

void HoleToolpath::clearResults()
{
    clearError();
}

bool HoleToolpath::calculateHoles(CalculationJob& job, const std::shared_ptr<HoleResult>& result,
                                  const std::optional<Point2d>& slot)
{
    if (job.input.empty()) {
        job.progress->MarkComplete();
        job.fail(2, "No closed vectors selected");
        return false;
    }
    // Without a slot the zero vector puts the slot's end on the centre itself, so the tile test
    // for the end asks nothing more than the one for the centre.
    result->holes = orderedHoleCentres(job.input, job.tile, job.progress->GetKillFlag(),
                                       slot.value_or(Point2d(0.0, 0.0)));
    if (!evaluateJobDepths(job, result->startDepth, result->endDepth))
        return false;
    result->name = job.name;

    const double radius = job.settings->tool.diameter() * 0.5;
    std::vector<CPolyline> markers;
    for (const Point2d& hole : result->holes) {
        appendHoleMarker(markers, hole, radius);
        if (slot) {
            CPolyline line;
            line.Add(hole.x, hole.y, 0.0).Add(hole.x + slot->x, hole.y + slot->y, 0.0);
            markers.push_back(line);
        }
    }
    QVector<QPolygonF> preview = makePreview(markers, job.previewTolerance);
    if (job.progress->IsKilled())
        return false;
    if (!setResult(job, result, preview))
        return false;
    job.progress->MarkComplete();
    return true;
}

void HoleToolpath::writeHoles(const HoleResult& result, const ToolSettings& settings, double feedrate,
                              const Point& origin, COutput* out,
                              const std::shared_ptr<vx::progress>& progress, double retractHeight,
                              const CutHole& cut)
{
    // With no holes neither the name nor the tool is sent and the loop below does nothing, yet the
    // progress still completes.
    if (!result.holes.empty()) {
        out->Comment(result.name.toUtf8().toStdString());
        sendTool(out, settings);
        out->SetFeedrate(feedrate);
        out->SetPlungeRate(settings.speeds.GetPlungeRate());
    }
    // Depths count downwards and Z upwards, hence the sign: start 2 and end 10 with origin.z 0
    // give -2 and -10.
    const double zStart = -result.startDepth - origin.z;
    const double zEnd = -result.endDepth - origin.z;
    for (const Point2d& hole : result.holes) {
        const double x = hole.x - origin.x;
        const double y = hole.y - origin.y;
        out->Rapid(Point(x, y, retractHeight));
        cut(x, y, zStart, zEnd);
        // This rapid starts wherever the callback stopped, so a callback must end at x, y;
        // otherwise the lift would also travel sideways.
        out->Rapid(Point(x, y, retractHeight));
    }
    progress->MarkComplete();
}

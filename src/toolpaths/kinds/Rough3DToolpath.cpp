/*
 * Turns the relief snapshot and the closed outlines into roughing passes, and later writes those
 * passes as machine moves. doCalculate works from the job's settings and the snapshot and hands
 * its result over through publish; writeMoves reads just that result and the settings passed in.
 * The two sides use different zero heights: paths are stored from the bottom of the stock upwards,
 * and the output shifts them by the thickness stored with them. Paths and feed heights are matched
 * by index, so code that adds, drops or reorders one list must do the same to the other.
 */
#include "toolpaths/kinds/Rough3DToolpath.h"

#include "base/threads/progress.h"
#include "machining/Output.h"
#include "machining/Tool.h"
#include "operations/ParallelRough3D.h"
#include "relief/ArtDropCutterTarget.h"

#include <algorithm>

namespace {
// Numbers the default names across all documents of the process. Numbers are not given back, and
// the copying constructor takes none.
std::atomic<int> g_rough3dCount{0};
} // namespace

std::shared_ptr<IToolpath> Rough3DToolpath::create(ToolpathDocument* document, const QString& uuid)
{
    return makeToolpath<Rough3DToolpath>(document, uuid);
}

Rough3DToolpath::Rough3DToolpath(ToolpathDocument* document, const QString& uuid)
    : Relief3DToolpath(document, uuid, 1)
{
    setName(QString("3D Rough Toolpath %1").arg(++g_rough3dCount));
    setEnabled(true);
}

Rough3DToolpath::Rough3DToolpath(const Rough3DToolpath& other, const QString& uuid)
    : Relief3DToolpath(other, uuid, 1)
{}

QVector<std::shared_ptr<IToolpath>> Rough3DToolpath::clone(const QString& uuid) const
{
    return {makeToolpath<Rough3DToolpath>(*this, uuid)};
}

// Empty before a calculation has been published, since the cast of a null or foreign result gives
// null.
std::vector<double> Rough3DToolpath::feedHeights() const
{
    auto result = std::dynamic_pointer_cast<const Result>(publishedResult());
    return result ? result->feedHeights : std::vector<double>();
}

void Rough3DToolpath::doCalculate(CalculationJob& job)
{
    QElapsedTimer clock;
    startLog(job, clock);

    std::vector<CPolyline2d> outlines;
    if (!closedOutlines(job, outlines))
        return;
    const ReliefSnapshot relief = jobRelief();
    if (!checkRelief(job, relief))
        return;

    const ToolSettings& s = *job.settings;
    cam::ParallelRough3D rough(outlines, 0.0, relief.thickness);
    // std::max keeps its first argument against a NaN, so a NaN setting takes the floor too.
    rough.stepover = std::max(0.01, s.stepover);
    rough.tolerance = std::max(0.01, s.tolerance);
    // Zero is a valid amount to leave, so the floor here is 0 and not 0.01; negative settings
    // would cut into the relief.
    rough.stockToLeave = std::max(0.0, s.stock_to_leave);
    rough.stepdown = std::max(0.01, s.stepdown);
    rough.followSurface = false;
    rough.pointPocket = false;
    rough.tool = s.tool.toDropCutter();
    // The second child is never advanced: the roughing shows at most half until the end.
    job.progress->SetChildCount(2);
    rough.progress = job.progress->GetChild(std::int64_t(0));

    auto target = std::make_shared<art::ArtDropCutterTarget>(relief.relief, relief.cellSize, relief.originX,
                                                             relief.originY);
    const bool done = rough.Calculate(target);
    // The kill is tested before the return value, so a cancelled job ends silently and is not
    // reported as a failed one.
    if (job.progress->IsKilled())
        return;
    if (!done) {
        job.progress->MarkComplete();
        job.fail(2, "The 3D roughing could not be calculated");
        return;
    }

    auto result = std::make_shared<Result>();
    result->paths = std::move(rough.paths);
    result->feedHeights = std::move(rough.feedDepth);
    // Gives every path a feed height: missing entries are filled with kNoFeedDepth and surplus
    // ones dropped, because writeMoves indexes this list by path.
    result->feedHeights.resize(result->paths.size(), cam::kNoFeedDepth);
    result->thickness = relief.thickness;
    // Half of the raw setting, not of the floored value above: 0.02 keeps points within 0.01,
    // while 0, a negative value or NaN gives 0.
    const double keep = std::max(0.0, s.tolerance) / 2.0;
    for (CPolyline& path : result->paths)
        simplifyInChunks(path, keep);
    const QVector<QPolygonF> preview = chunkedPreview(result->paths, job.previewTolerance);
    publish(job, result, preview, clock);
}

std::shared_ptr<CTool> Rough3DToolpath::outputTool(const ToolSettings& settings)
{
    // Not CTool::FromToolParams, which reports a tapered tool as a tiny tip on a cone: the post is
    // given the record's own diameter.
    const qvTool& record = settings.tool;
    auto tool = std::make_shared<CTool>();
    tool->SetUnits(Dimension::MM);
    tool->SetToolNumber(record.number());
    tool->SetDiameter(record.diameter());
    // Shape code 1 is the ball: a 6 mm tool gets a corner radius of 3, any other shape gets 0.
    tool->SetCornerRadius(record.toCutter().shapeCode == 1 ? record.diameter() / 2.0 : 0.0);
    tool->SetTaperAngle(record.angle());
    tool->SetRpm(settings.speeds.GetRpm());
    return tool;
}

bool Rough3DToolpath::writeMoves(const ToolpathResult& base, const ToolSettings& settings,
                                 const Point& origin, COutput* out,
                                 const std::shared_ptr<vx::progress>& progress, double h)
{
    const auto& result = static_cast<const Result&>(base);
    // Relief heights run up from the bottom of the stock; the machine's Z 0 is its top.
    const Point o(origin.x, origin.y, origin.z + result.thickness);
    // No tool section, and so no tool change, for a tile without cuts.
    if (result.paths.empty()) {
        progress->MarkComplete();
        return true;
    }
    out->SetTool(outputTool(settings));
    // The speed travels with the tool.
    out->SetSpindleSpeed(1);
    out->SetPlungeRate(settings.speeds.GetPlungeRate());
    out->SetFeedrate(settings.speeds.GetFeedrate());

    // Reset clears a pending cancel, so look at it first.
    if (progress->IsKilled())
        return true;
    progress->Reset(static_cast<std::int64_t>(result.paths.size()));
    for (std::size_t i = 0; i < result.paths.size(); ++i) {
        const std::vector<Point>& points = result.paths[i].GetPoints();
        if (!points.empty()) {
            // With origin Z 0 and thickness 20, a point at relief height 15 is written as Z -5.
            const Point first = points.front() - o;
            const double feedFrom = result.feedHeights[i] - o.z;
            // The rapid in XY is never lower than the start of the path. With h at 5, a feed
            // height of 17 and the numbers above, the tool rapids across at 5, rapids down to -3
            // and feeds to -5.
            const double top = std::max(h, first.z);
            out->Rapid(Point(first.x, first.y, top));
            if (top > feedFrom)
                out->RapidZ(feedFrom);
            out->Plunge(first.z);
            for (std::size_t k = 1; k < points.size(); ++k)
                out->Linear(points[k] - o);
            const Point last = points.back() - o;
            // Leaves the cut straight up at feed rate; the maximum prevents a downward move when
            // the path ends above the retract height.
            out->Linear(Point(last.x, last.y, std::max(h, last.z)));
        }
        // Empty paths are stepped too, to match the count given to Reset.
        progress->Step();
        if (progress->IsKilled())
            return true;
    }
    progress->SetComplete();
    return true;
}

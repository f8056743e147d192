#include "toolpaths/kinds/Finish3DToolpath.h"

#include "base/threads/progress.h"
#include "cad2d/Parameter.h"
#include "machining/Output.h"
#include "machining/Tool.h"
#include "operations/ParallelFinish.h"
#include "operations/SimpleLinker.h"
#include "relief/ArtDropCutterTarget.h"
#include "toolpaths/kinds/HoleTargets.h"

#include <algorithm>

namespace {
std::atomic<int> g_finish3dCount{0};
} // namespace

std::shared_ptr<IToolpath> Finish3DToolpath::create(ToolpathDocument* document, const QString& uuid)
{
    return makeToolpath<Finish3DToolpath>(document, uuid);
}

Finish3DToolpath::Finish3DToolpath(ToolpathDocument* document, const QString& uuid)
    : Relief3DToolpath(document, uuid, kVersion)
{
    setEnabled(true);
    setName(QString("3D Finish Toolpath %1").arg(++g_finish3dCount));
}

Finish3DToolpath::Finish3DToolpath(const Finish3DToolpath& other, const QString& uuid)
    : Relief3DToolpath(other, uuid, kVersion)
{}

Finish3DToolpath::~Finish3DToolpath() = default;

QVector<std::shared_ptr<IToolpath>> Finish3DToolpath::clone(const QString& uuid) const
{
    return {makeToolpath<Finish3DToolpath>(*this, uuid)};
}

bool Finish3DToolpath::readExtraParameters(const QJsonObject& object, int version)
{
    if (version <= 1)
        setStockToLeave(0.0);
    return true;
}

void Finish3DToolpath::doCalculate(CalculationJob& job)
{
    QElapsedTimer clock;
    startLog(job, clock);

    // The thickness variable must evaluate before anything is cut.
    Parameter thickness("T");
    double thicknessValue = 0.0;
    std::string error;
    if (!thickness.toValue(std::const_pointer_cast<ExpressionContext>(job.context), thicknessValue, error)) {
        job.progress->MarkComplete();
        job.fail(2, "Error parsing Max Depth");
        return;
    }
    std::vector<CPolyline2d> outlines;
    if (!closedOutlines(job, outlines))
        return;
    const ReliefSnapshot relief = jobRelief();
    if (!checkRelief(job, relief))
        return;

    auto finish = std::make_shared<cam::ParallelFinish>(outlines);
    const ToolSettings& s = *job.settings;
    // std::max keeps its first argument against a NaN, so a NaN setting takes the floor too.
    finish->stepover = std::max(0.01, s.stepover);
    finish->angle = s.angle;
    finish->tolerance = std::max(0.01, s.tolerance);
    finish->startZ = 0.0;
    finish->maxDepth = thicknessValue;
    finish->cutter = s.tool.toDropCutter()->ToDropCutter(Dimension::MM, std::max(0.0, s.stock_to_leave));
    job.progress->SetChildCount(2);
    finish->progress = job.progress->GetChild(std::int64_t(0));
    {
        // A pass still running for an outdated input stops early. The new one is held only once
        // set up: another calculation reads its progress under the lock.
        std::lock_guard<std::mutex> lock(m_computationMutex);
        if (m_computation && m_computation->progress)
            m_computation->progress->Kill();
        m_computation = finish;
    }

    auto target = std::make_shared<art::ArtDropCutterTarget>(relief.relief, relief.cellSize, relief.originX,
                                                             relief.originY);
    finish->Calculate(target);
    std::vector<CPolyline> paths = std::move(finish->paths);
    // The held computation is there to be stopped, not read: its raster and boundary lines would
    // otherwise stay in memory until the next calculation.
    finish->paths = std::vector<CPolyline>();
    finish->rasterPaths = std::vector<CPolyline>();
    finish->polylines = std::vector<CPolyline2d>();
    if (job.progress->IsKilled())
        return;

    auto result = std::make_shared<Result>();
    result->paths = std::move(paths);
    result->thickness = relief.thickness;
    // A cancel stops the ordering's search too; the result is thrown away then.
    cam::SimpleLinker::OrderOpenPathsReversible(result->paths, job.progress->GetKillFlag());
    if (job.progress->IsKilled())
        return;
    const QVector<QPolygonF> preview =
        chunkedPreview(result->paths, job.previewTolerance, job.progress->GetChild(std::int64_t(1)));
    publish(job, result, preview, clock);
}

bool Finish3DToolpath::writeMoves(const ToolpathResult& base, const ToolSettings& settings,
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
    sendTool(out, settings);
    // The speed travels with the tool.
    out->SetSpindleSpeed(1);
    out->SetPlungeRate(settings.speeds.GetPlungeRate());
    out->SetFeedrate(settings.speeds.GetFeedrate());

    progress->SetChildCount(static_cast<std::int64_t>(result.paths.size()));
    for (std::size_t i = 0; i < result.paths.size(); ++i) {
        const std::shared_ptr<vx::progress> child = progress->GetChild(static_cast<std::int64_t>(i));
        const std::vector<Point>& points = result.paths[i].GetPoints();
        if (points.empty()) {
            child->MarkComplete();
            continue;
        }
        // Reset clears a pending cancel, so look at it first.
        if (child->IsKilled())
            return true;
        child->Reset(static_cast<std::int64_t>(points.size() / kChunkPoints + 1));
        const Point first = points.front() - o;
        out->Rapid(Point(first.x, first.y, h));
        out->SetFeedrate(settings.speeds.GetPlungeRate());
        out->Plunge(first.z);
        out->SetFeedrate(settings.speeds.GetFeedrate());
        for (std::size_t k = 1; k < points.size(); ++k) {
            out->Linear(points[k] - o);
            if (k % kChunkPoints == 0) {
                child->Step();
                if (child->IsKilled())
                    return true;
            }
        }
        const Point last = points.back() - o;
        out->Linear(Point(last.x, last.y, std::max(h, last.z)));
        child->MarkComplete();
        if (progress->IsKilled())
            return true;
    }
    progress->MarkComplete();
    return true;
}

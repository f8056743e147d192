#include "toolpaths/kinds/DrillingToolpath.h"

#include "base/logging.h"
#include "base/threads/progress.h"
#include "machining/Output.h"
#include "toolpaths/JobDepths.h"
#include "toolpaths/kinds/HoleTargets.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>

namespace {
std::atomic<int> g_drillingCount{0};
} // namespace

std::shared_ptr<IToolpath> DrillingToolpath::create(ToolpathDocument* document, const QString& uuid)
{
    return makeToolpath<DrillingToolpath>(document, uuid);
}

DrillingToolpath::DrillingToolpath(ToolpathDocument* document, const QString& uuid)
    : LinkedToolpath(document, uuid, 1)
{
    setName(QString("Drilling Toolpath %1").arg(++g_drillingCount));
    setEnabled(true);
}

DrillingToolpath::DrillingToolpath(const DrillingToolpath& other, const QString& uuid)
    : LinkedToolpath(other, uuid, 1), m_drillType(other.drillType()), m_peckDistance(other.peckDistance())
{}

QVector<std::shared_ptr<IToolpath>> DrillingToolpath::clone(const QString& uuid) const
{
    return {makeToolpath<DrillingToolpath>(*this, uuid)};
}

void DrillingToolpath::setDrillType(int type)
{
    storeAndInvalidate(m_drillType, type);
}

void DrillingToolpath::setPeckDistance(double distance)
{
    storeAndInvalidate(m_peckDistance, distance);
}

std::vector<Point2d> DrillingToolpath::holes() const
{
    auto result = std::dynamic_pointer_cast<const Result>(publishedResult());
    return result ? result->holes : std::vector<Point2d>();
}

void DrillingToolpath::clearResults()
{
    clearError();
}

void DrillingToolpath::doCalculate(CalculationJob& job)
{
    vx::LogInfo(typeKey() + "::doCalculate() : START --" + job.name.toStdString() + "--");
    QElapsedTimer clock;
    clock.start();
    if (job.input.empty()) {
        job.progress->MarkComplete();
        job.fail(2, "No closed vectors selected");
        return;
    }
    auto result = std::make_shared<Result>();
    result->holes = orderedHoleCentres(job.input, job.tile, job.progress->GetKillFlag());
    if (!evaluateJobDepths(job, result->startDepth, result->endDepth))
        return;
    result->drillType = drillType();
    result->peckDistance = peckDistance();
    result->name = job.name;

    const double radius = job.settings->tool.diameter() * 0.5;
    std::vector<CPolyline> markers;
    for (const Point2d& hole : result->holes)
        appendHoleMarker(markers, hole, radius);
    QVector<QPolygonF> preview = makePreview(markers, job.previewTolerance);
    if (job.progress->IsKilled())
        return;
    if (!setResult(job, result, preview))
        return;
    job.progress->MarkComplete();
    vx::LogInfo(typeKey() + "::doCalculate() : " + std::to_string(clock.elapsed()) + " milliseconds for --" +
                job.name.toStdString() + "--");
}

void DrillingToolpath::writeExtraParameters(QJsonObject& object)
{
    object.insert("drill_type", drillType());
    object.insert("peck_distance", peckDistance());
}

bool DrillingToolpath::readExtraParameters(const QJsonObject& object, int /*version*/)
{
    const int type = object.value("drill_type").toInt(FullDepth);
    m_drillType.store(type == FullDepth || type == Peck ? type : int(PeckFullRetract));
    m_peckDistance.store(object.value("peck_distance").toDouble(2.0));
    return true;
}

bool DrillingToolpath::writeMoves(const ToolpathResult& base, const ToolSettings& settings,
                                  const Point& origin, COutput* out,
                                  const std::shared_ptr<vx::progress>& progress, double h)
{
    const auto& result = static_cast<const Result&>(base);
    if (result.holes.empty()) {
        progress->MarkComplete();
        return true;
    }
    out->Comment(result.name.toUtf8().toStdString());
    sendTool(out, settings);
    // Every move of a hole, the pecks included, runs at the plunge rate.
    out->SetFeedrate(settings.speeds.GetPlungeRate());
    out->SetPlungeRate(settings.speeds.GetPlungeRate());

    const double S = result.startDepth;
    const double E = result.endDepth;
    const double p = result.peckDistance;
    const double r = settings.tool.diameter() * 0.5;
    // No pecks unless there is depth to cut and a usable peck distance.
    const int pecks = (E > S && p > 0.0) ? ToolSettings::levelCount(E - S, p) : 0;
    const double zS = -S - origin.z;
    const double zE = -E - origin.z;
    for (const Point2d& hole : result.holes) {
        const double X = hole.x - origin.x;
        const double Y = hole.y - origin.y;
        out->Rapid(Point(X, Y, h));
        if (result.drillType == FullDepth) {
            out->RapidZ(zS + 0.25);
            out->Plunge(zE);
        } else {
            for (int i = 0; i < pecks; ++i) {
                out->RapidZ(std::min(zS, zS - i * p) + 0.25);
                const double bottom = std::max(zE, zS - (i + 1) * p);
                out->Plunge(bottom);
                if (i + 1 == pecks)
                    break;
                if (result.drillType == PeckFullRetract)
                    out->Rapid(Point(X, Y, zS + r));
                else
                    out->Rapid(Point(X, Y, bottom + r));
            }
        }
        out->Rapid(Point(X, Y, h));
    }
    progress->MarkComplete();
    return true;
}

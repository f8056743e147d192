/*
 * Calculates drilled holes and streams each one as a single plunge or a series of pecks.
 * doCalculate copies the drill type and peck distance into a Result and passes it to the base's
 * calculateHoles. writeMoves later reads that Result instead of the members, so a setter cannot
 * alter the moves of a finished result. The base's writeHoles takes the vertical moves of a hole
 * as a callback.
 */
#include "toolpaths/kinds/DrillingToolpath.h"

#include "base/logging.h"
#include "machining/Output.h"

#include <QElapsedTimer>

#include <algorithm>

namespace {
std::atomic<int> g_drillingCount{0};
} // namespace

std::shared_ptr<IToolpath> DrillingToolpath::create(ToolpathDocument* document, const QString& uuid)
{
    return makeToolpath<DrillingToolpath>(document, uuid);
}

DrillingToolpath::DrillingToolpath(ToolpathDocument* document, const QString& uuid)
    : HoleToolpath(document, uuid, "Drilling Toolpath", g_drillingCount)
{}

// Atomics cannot be copied, so the values are loaded through the getters.
DrillingToolpath::DrillingToolpath(const DrillingToolpath& other, const QString& uuid)
    : HoleToolpath(other, uuid), m_drillType(other.drillType()), m_peckDistance(other.peckDistance())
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

void DrillingToolpath::doCalculate(CalculationJob& job)
{
    vx::LogInfo(typeKey() + "::doCalculate() : START --" + job.name.toStdString() + "--");
    QElapsedTimer clock;
    clock.start();
    auto result = std::make_shared<Result>();
    result->drillType = drillType();
    result->peckDistance = peckDistance();
    if (!calculateHoles(job, result))
        return;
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
    // A missing key gives FullDepth; a number outside the enum, say 7, becomes PeckFullRetract.
    m_drillType.store(type == FullDepth || type == Peck ? type : int(PeckFullRetract));
    m_peckDistance.store(object.value("peck_distance").toDouble(2.0));
    return true;
}

bool DrillingToolpath::writeMoves(const ToolpathResult& base, const ToolSettings& settings,
                                  const Point& origin, COutput* out,
                                  const std::shared_ptr<vx::progress>& progress, double h)
{
    const auto& result = static_cast<const Result&>(base);
    const double S = result.startDepth;
    const double E = result.endDepth;
    const double p = result.peckDistance;
    const double r = settings.tool.diameter() * 0.5;
    // No pecks unless there is depth to cut and a usable peck distance.
    const int pecks = (E > S && p > 0.0) ? ToolSettings::levelCount(E - S, p) : 0;
    // Every move of a hole, the pecks included, runs at the plunge rate.
    writeHoles(result, settings, settings.speeds.GetPlungeRate(), origin, out, progress, h,
               [&](double X, double Y, double zS, double zE) {
                   if (result.drillType == FullDepth) {
                       out->RapidZ(zS + 0.25);
                       out->Plunge(zE);
                       return;
                   }
                   for (int i = 0; i < pecks; ++i) {
                       // Stops 0.25 above the floor of the previous peck: with zS 0 and p 2, the
                       // second peck rapids to -1.75 and plunges from there.
                       out->RapidZ(std::min(zS, zS - i * p) + 0.25);
                       // The last peck is cut short at the hole's end: with zS 0, zE -5 and p 2,
                       // the third bottom is max(-5, -6) = -5.
                       const double bottom = std::max(zE, zS - (i + 1) * p);
                       out->Plunge(bottom);
                       if (i + 1 == pecks)
                           break;
                       // The full retract lifts to the tool radius above the start depth, the
                       // other to the radius above the floor just cut: with zS 0, bottom -2 and r
                       // 3, Z 3 against Z 1.
                       if (result.drillType == PeckFullRetract)
                           out->Rapid(Point(X, Y, zS + r));
                       else
                           out->Rapid(Point(X, Y, bottom + r));
                   }
               });
    return true;
}

#include "toolpaths/kinds/KeyholeToolpath.h"

#include "base/threads/progress.h"
#include "machining/Output.h"
#include "toolpaths/JobDepths.h"
#include "toolpaths/kinds/HoleTargets.h"

#include <cmath>

namespace {
std::atomic<int> g_keyholeCount{0};
} // namespace

std::shared_ptr<IToolpath> KeyholeToolpath::create(ToolpathDocument* document, const QString& uuid)
{
    return makeToolpath<KeyholeToolpath>(document, uuid);
}

KeyholeToolpath::KeyholeToolpath(ToolpathDocument* document, const QString& uuid)
    : LinkedToolpath(document, uuid, 1)
{
    setName(QString("Keyhole Toolpath %1").arg(++g_keyholeCount));
    setEnabled(true);
}

KeyholeToolpath::KeyholeToolpath(const KeyholeToolpath& other, const QString& uuid)
    : LinkedToolpath(other, uuid, 1), m_length(other.length()), m_angle(other.angle())
{}

QVector<std::shared_ptr<IToolpath>> KeyholeToolpath::clone(const QString& uuid) const
{
    return {makeToolpath<KeyholeToolpath>(*this, uuid)};
}

void KeyholeToolpath::setLength(double length)
{
    storeAndInvalidate(m_length, length);
}

void KeyholeToolpath::setAngle(double degrees)
{
    storeAndInvalidate(m_angle, degrees);
}

Point2d KeyholeToolpath::slotVector(double length, double degrees)
{
    // 3.14159 keeps the slot ends where earlier versions put them.
    const double a = degrees * 3.14159 / 180.0;
    return Point2d(length * std::cos(a), length * std::sin(a));
}

std::vector<Point2d> KeyholeToolpath::holes() const
{
    auto result = std::dynamic_pointer_cast<const Result>(publishedResult());
    return result ? result->holes : std::vector<Point2d>();
}

void KeyholeToolpath::clearResults()
{
    clearError();
}

void KeyholeToolpath::doCalculate(CalculationJob& job)
{
    if (job.input.empty()) {
        job.progress->MarkComplete();
        job.fail(2, "No closed vectors selected");
        return;
    }
    auto result = std::make_shared<Result>();
    result->slot = slotVector(length(), angle());
    result->holes = orderedHoleCentres(job.input, job.tile, job.progress->GetKillFlag(), result->slot);
    if (!evaluateJobDepths(job, result->startDepth, result->endDepth))
        return;
    result->name = job.name;

    const double radius = job.settings->tool.diameter() * 0.5;
    std::vector<CPolyline> markers;
    for (const Point2d& hole : result->holes) {
        appendHoleMarker(markers, hole, radius);
        CPolyline slot;
        slot.Add(hole.x, hole.y, 0.0).Add(hole.x + result->slot.x, hole.y + result->slot.y, 0.0);
        markers.push_back(slot);
    }
    QVector<QPolygonF> preview = makePreview(markers, job.previewTolerance);
    if (job.progress->IsKilled())
        return;
    if (setResult(job, result, preview))
        job.progress->MarkComplete();
}

void KeyholeToolpath::writeExtraParameters(QJsonObject& object)
{
    // Replaces the settings block's "angle", written just before.
    object.insert("angle", angle());
    object.insert("length", length());
}

bool KeyholeToolpath::readExtraParameters(const QJsonObject& object, int /*version*/)
{
    m_angle.store(object.value("angle").toDouble(0.0));
    m_length.store(object.value("length").toDouble(0.0));
    return true;
}

bool KeyholeToolpath::writeMoves(const ToolpathResult& base, const ToolSettings& settings,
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
    out->SetFeedrate(settings.speeds.GetFeedrate());
    out->SetPlungeRate(settings.speeds.GetPlungeRate());
    const double zS = -result.startDepth - origin.z;
    const double zE = -result.endDepth - origin.z;
    for (const Point2d& hole : result.holes) {
        const double X = hole.x - origin.x;
        const double Y = hole.y - origin.y;
        out->Rapid(Point(X, Y, h));
        out->RapidZ(zS + 0.25);
        out->Plunge(zE);
        out->Linear(Point(X + result.slot.x, Y + result.slot.y, zE));
        out->Linear(Point(X, Y, zE));
        out->Rapid(Point(X, Y, h));
    }
    progress->MarkComplete();
    return true;
}

std::function<bool(ToolpathDocument*)> KeyholeToolpath::restoreStateAction()
{
    std::function<bool(ToolpathDocument*)> restoreBase = LinkedToolpath::restoreStateAction();
    std::weak_ptr<IToolpath> weak = sharedSelf();
    const double savedLength = length();
    const double savedAngle = angle();
    return [restoreBase, weak, savedLength, savedAngle](ToolpathDocument* document) {
        if (!restoreBase(document))
            return false;
        auto toolpath = std::dynamic_pointer_cast<KeyholeToolpath>(weak.lock());
        if (!toolpath)
            return false;
        toolpath->setLength(savedLength);
        toolpath->setAngle(savedAngle);
        return true;
    };
}

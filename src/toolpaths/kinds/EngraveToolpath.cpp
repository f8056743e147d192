/*
 * Engraves the selected outlines at one depth. fillJob fixes the outline settings, doCalculate
 * sorts the outlines into open and closed, runs cam::Engrave, clips the paths to the tile and
 * publishes them with a preview, and writeMoves turns the published paths into moves. The result
 * carries its own copy of the settings, so output uses the values the paths were calculated with
 * even after a setter ran. m_settings is shared between threads under m_calculationMutex, which is
 * not recursive, so code holding it must not call toolSettings().
 */
#include "toolpaths/kinds/EngraveToolpath.h"

#include "base/logging.h"
#include "base/threads/progress.h"
#include "cad2d/JsonForms.h"
#include "geom/polyline/Polyline.h"
#include "machining/Output.h"
#include "machining/Tool.h"
#include "operations/Engrave.h"
#include "toolpaths/kinds/HoleTargets.h"
#include "tools/ToolJson.h"

#include <QJsonValue>

#include <atomic>
#include <chrono>
#include <cmath>

namespace {

std::atomic<int> g_engraveCount{0};

// The tolerance is absolute. Settings holding a NaN therefore differ even from themselves, and
// setToolSettings stores and invalidates each time it gets them.
bool sameValue(double a, double b)
{
    // A NaN is never equal.
    return std::abs(a - b) < 1e-8;
}

// Uses the steady clock, so a change of the system time cannot distort the logged duration;
// fractions of a millisecond are dropped.
long long millisecondsSince(std::chrono::steady_clock::time_point started)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
        .count();
}

} // namespace

EngraveSettings::EngraveSettings()
{
    speeds.feedrate = 10.0;
    speeds.plungerate = 10.0;
    speeds.rpm = 1000;
}

// Decides whether setToolSettings has anything to do. Tools are compared with sameCutting, so a
// tool that differs only in what that call ignores counts as unchanged. A new field must be added
// here, or changing it alone would be ignored.
bool EngraveSettings::operator==(const EngraveSettings& other) const
{
    return tool.sameCutting(other.tool) && speeds == other.speeds &&
           sameValue(startDepth, other.startDepth) && sameValue(cutDepth, other.cutDepth) &&
           sameValue(outlineStepover, other.outlineStepover) && sameValue(fillStepover, other.fillStepover) &&
           sameValue(angle, other.angle) && outlinePathCount == other.outlinePathCount &&
           bothWays == other.bothWays && outlineEnable == other.outlineEnable &&
           fillEnable == other.fillEnable && fillType == other.fillType;
}

std::shared_ptr<IToolpath> EngraveToolpath::create(ToolpathDocument* document, const QString& uuid)
{
    return makeToolpath<EngraveToolpath>(document, uuid);
}

EngraveToolpath::EngraveToolpath(ToolpathDocument* document, const QString& uuid)
    : LinkedToolpath2(document, uuid, kVersion)
{
    // The counter is incremented first, so numbering starts at 1; it is shared by the whole
    // process and numbers are not reused.
    setName(QString("Engraving %1").arg(++g_engraveCount));
    setEnabled(true);
}

// toolSettings() locks the source's mutex, so the copy gets a consistent set even if another
// thread is writing to it.
EngraveToolpath::EngraveToolpath(const EngraveToolpath& other, const QString& uuid)
    : LinkedToolpath2(other, uuid, kVersion), m_settings(other.toolSettings())
{}

QVector<std::shared_ptr<IToolpath>> EngraveToolpath::clone(const QString& uuid) const
{
    return {makeToolpath<EngraveToolpath>(*this, uuid)};
}

EngraveSettings EngraveToolpath::toolSettings() const
{
    std::lock_guard<std::mutex> lock(m_calculationMutex);
    return m_settings;
}

void EngraveToolpath::setToolSettings(const EngraveSettings& settings)
{
    {
        std::lock_guard<std::mutex> lock(m_calculationMutex);
        // Equal settings return early and leave the finished result valid.
        if (m_settings == settings)
            return;
        m_settings = settings;
    }
    // Called after the lock is released, because anything reached from here that reads
    // toolSettings() would otherwise lock the same mutex twice.
    invalidate();
    emitChanged();
}

qvTool EngraveToolpath::tool() const
{
    return toolSettings().tool;
}

bool EngraveToolpath::evaluateEndDepth(ExpressionContextConstPtr, double& out)
{
    out = toolSettings().cutDepth;
    return true;
}

// Null when nothing is published.
std::shared_ptr<const EngraveResult> EngraveToolpath::result() const
{
    return std::dynamic_pointer_cast<const EngraveResult>(publishedResult());
}

// Writes the members directly instead of through setToolSettings, which would invalidate the
// toolpath while its calculation is being started.
void EngraveToolpath::fillJob(CalculationJob& job)
{
    LinkedToolpath2::fillJob(job);
    // Stored from now on and written to JSON; the calculation always traces one outline.
    m_settings.outlineEnable = true;
    m_settings.outlinePathCount = kFixedOutlineCount;
    m_settings.outlineStepover = kFixedOutlineStepover;
}

void EngraveToolpath::doCalculate(CalculationJob& job)
{
    const std::string key = typeKey();
    const std::string name = job.name.toStdString();
    vx::LogInfo(key + "::doCalculate() : START --" + name + "--");

    std::vector<CPolyline2d> open;
    std::vector<CPolyline2d> closed;
    for (const CPolyline2d& outline : job.input) {
        // A single point gives no line to cut.
        if (outline.Size() < 2)
            continue;
        if (isClosedOutline(outline))
            closed.push_back(outline);
        else
            open.push_back(outline);
    }
    if (open.empty() && closed.empty()) {
        job.progress->SetComplete();
        job.fail(2, "No vectors selected");
        return;
    }

    // A setter that ran since the start invalidated the job, so its result is dropped anyway.
    auto result = std::make_shared<EngraveResult>();
    // One locked snapshot serves both the calculation and the later output, and s below refers to
    // this copy, not to the members.
    result->settings = toolSettings();
    result->name = name;
    const EngraveSettings& s = result->settings;
    const auto started = std::chrono::steady_clock::now();

    // Both lists are moved into the operation and must not be used after this.
    auto engrave = std::make_shared<cam::Engrave>(std::move(open), std::move(closed), s.outlineStepover,
                                                  s.outlinePathCount, s.angle, s.fillStepover, s.fillType,
                                                  s.outlineEnable, s.fillEnable, s.bothWays);
    // The operation works on the job's own progress object, the one tested for a kill below.
    engrave->progress = job.progress;
    if (!cam::Engrave::Calculate(engrave)) {
        job.progress->SetComplete();
        vx::LogInfo(key + "::doCalculate() : " + std::to_string(millisecondsSince(started)) +
                    " milliseconds for --" + name + "--");
        return;
    }
    // A killed run is partial: setResult refuses it, and the toolpath was invalidated or
    // cancelled by whoever killed it.
    if (job.progress->IsKilled())
        return;
    result->paths = std::move(engrave->results);
    // Clipping can leave no paths at all; such a result is still published, and writeMoves handles
    // it.
    job.tile.ClipPolylines(result->paths);

    std::vector<CPolyline> previewPaths;
    previewPaths.reserve(result->paths.size());
    for (const CPolyline2d& path : result->paths)
        previewPaths.emplace_back(path);
    QVector<QPolygonF> preview = makePreview(previewPaths, job.previewTolerance);
    // A refused result, such as one from a stale job, is not marked complete.
    if (!setResult(job, result, preview))
        return;
    job.progress->SetComplete();
    vx::LogInfo(key + "::doCalculate() : " + std::to_string(millisecondsSince(started)) +
                " milliseconds for --" + name + "--");
}

bool EngraveToolpath::writeMoves(const ToolpathResult& base, const Point& origin, COutput* out,
                                 const std::shared_ptr<vx::progress>& progress, double retractHeight)
{
    // The cast is unchecked: base must be a result made by doCalculate of this class.
    const auto& result = static_cast<const EngraveResult&>(base);
    const EngraveSettings& s = result.settings;
    out->Comment(result.name);
    // No tool section, and so no tool change, for a tile without cuts.
    if (result.paths.empty()) {
        progress->MarkComplete();
        return true;
    }
    std::shared_ptr<CTool> cutter = s.tool.toDropCutter();
    cutter->SetRpm(s.speeds.rpm);
    out->SetTool(cutter);
    out->SetFeedrate(s.speeds.feedrate);
    out->SetPlungeRate(s.speeds.plungerate);

    const double h = retractHeight;
    // Depths count downwards whatever their sign: a start depth of 1 or -1 with a cut depth of 0.5
    // and origin.z 0 gives zS -1 and Z -1.5.
    const double zS = -std::abs(s.startDepth) - origin.z;
    const double Z = -std::abs(s.startDepth) - std::abs(s.cutDepth) - origin.z;
    std::int64_t total = 0;
    for (const CPolyline2d& path : result.paths)
        total += static_cast<std::int64_t>(path.Size());
    if (progress->IsKilled())
        return false;
    // The total counts points, but the loop steps once per segment: two paths of 5 points give a
    // total of 10 and 8 steps. SetComplete at the end closes the gap, and the minimum of 1 avoids
    // an empty range.
    progress->Reset(std::max<std::int64_t>(total, 1));

    for (const CPolyline2d& path : result.paths) {
        // An empty path has no front point to move to.
        if (path.Size() == 0)
            continue;
        const Point2d first = path.GetFront();
        out->Rapid(Point(first.x - origin.x, first.y - origin.y, h));
        // Moves down at the same X and Y to kApproach above the start depth, so only the rest is
        // done at the plunge rate.
        out->Rapid(Point(first.x - origin.x, first.y - origin.y, zS + kApproach));
        out->Plunge(Z);
        // Starts at 1 because the plunge already stands on the first point.
        for (std::size_t i = 1; i < path.Size(); ++i) {
            out->Linear(Point(path[i].x - origin.x, path[i].y - origin.y, Z));
            progress->Step();
            if (progress->IsKilled())
                return false;
        }
        const Point2d last = path.GetBack();
        // Lifts straight up at the end point, so the rapid to the next path travels at the retract
        // height.
        out->Rapid(Point(last.x - origin.x, last.y - origin.y, h));
    }
    out->Retract();
    progress->SetComplete();
    return true;
}

// Reads m_settings directly, since toolSettings() would try to take the mutex again.
void EngraveToolpath::writeExtraParameters(QJsonObject& object)
{
    // The base holds the calculation mutex.
    const EngraveSettings& s = m_settings;
    object.insert("speeds", jsonFromFeeds(s.speeds));
    object.insert("tool", toolToJson(s.tool));
    object.insert("start_depth", s.startDepth);
    object.insert("cut_depth", s.cutDepth);
    object.insert("outline_stepover", s.outlineStepover);
    object.insert("fill_stepover", s.fillStepover);
    object.insert("angle", s.angle);
    object.insert("num_outline_paths", s.outlinePathCount);
    object.insert("outline_enable", s.outlineEnable);
    object.insert("fill_enable", s.fillEnable);
    object.insert("fill_type", s.fillType);
    object.insert("both_ways", s.bothWays);
}

bool EngraveToolpath::readExtraParameters(const QJsonObject& object, int)
{
    const EngraveSettings defaults;
    // Filled without the lock and stored in one assignment at the end, so no other thread sees
    // half-read settings. A missing number or flag takes its default.
    EngraveSettings s;
    s.speeds = feedsFromJson(object.value("speeds").toObject());
    s.tool = toolFromJson(object.value("tool").toObject());
    s.startDepth = object.value("start_depth").toDouble(defaults.startDepth);
    s.cutDepth = object.value("cut_depth").toDouble(defaults.cutDepth);
    s.outlineStepover = object.value("outline_stepover").toDouble(defaults.outlineStepover);
    s.fillStepover = object.value("fill_stepover").toDouble(defaults.fillStepover);
    s.angle = object.value("angle").toDouble(defaults.angle);
    s.outlinePathCount = object.value("num_outline_paths").toInt(defaults.outlinePathCount);
    s.outlineEnable = object.value("outline_enable").toBool(defaults.outlineEnable);
    s.fillEnable = object.value("fill_enable").toBool(defaults.fillEnable);
    s.bothWays = object.value("both_ways").toBool(defaults.bothWays);
    s.fillType = object.value("fill_type").toInt(defaults.fillType);
    // Locked here, unlike in writeExtraParameters, so the caller must not hold the mutex.
    std::lock_guard<std::mutex> lock(m_calculationMutex);
    m_settings = s;
    return true;
}

std::function<bool(ToolpathDocument*)> EngraveToolpath::restoreStateAction()
{
    // A weak pointer keeps a stored action from prolonging the toolpath's life; once the toolpath
    // is gone, the action returns false.
    std::weak_ptr<IToolpath> weak = sharedSelf();
    const ToolpathSelection saved = selection();
    auto savedSettings = std::make_shared<const EngraveSettings>(toolSettings());
    return [weak, saved, savedSettings](ToolpathDocument*) {
        auto toolpath = std::dynamic_pointer_cast<EngraveToolpath>(weak.lock());
        if (!toolpath)
            return false;
        {
            // The settings go in before setSelection, so its invalidation covers both changes, and
            // the lock ends before that call.
            std::lock_guard<std::mutex> lock(toolpath->m_calculationMutex);
            toolpath->m_settings = *savedSettings;
        }
        // Invalidates and emits.
        toolpath->setSelection(saved);
        return true;
    };
}

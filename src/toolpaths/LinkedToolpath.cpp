/*
 * Carries a toolpath from its settings and selected vectors to a published result. A start reads
 * the input, makeJob copies what the calculation needs into a CalculationJob, and runJob computes
 * it on a pool thread or in place. A result becomes visible through setResult, and only while its
 * run is still the current one; finishCalculation then announces the stroke. The settings and the
 * published result share m_calculationMutex, which is not recursive, so code that holds it must
 * not call the locking getters. A changed setting drops the published result, and the toolpath has
 * to be calculated again.
 */
#include "toolpaths/LinkedToolpath.h"

#include "base/logging.h"
#include "base/threads/ThreadPool.h"
#include "base/threads/progress.h"
#include "geom/polyline/Polyline.h"
#include "toolpaths/CalcTimeOutput.h"
#include "tools/ToolJson.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace {

// Numbers the default names. Copies do not count, and the number never goes down, so deleting a
// toolpath does not free its number for the next one.
std::atomic<int> g_linkedToolpathCount{0};
// The two calculation counters feed the log lines and nothing else.
std::atomic<int> g_poolCalculations{0};
std::atomic<int> g_directCalculations{0};

} // namespace

ToolpathResult::~ToolpathResult() = default;

LinkedCalculation::LinkedCalculation(ToolpathDocument* document, const QString& uuid, int version)
    : IToolpath(document, uuid, version)
{
    setUpTimer();
}

// The base copies selection and name; the progress node and the timer are made new, so the copy
// does not follow a calculation running in the other toolpath.
LinkedCalculation::LinkedCalculation(const LinkedCalculation& other, const QString& uuid, int version)
    : IToolpath(other, uuid, version)
{
    setUpTimer();
}

void LinkedCalculation::setUpTimer()
{
    m_calc.setProgress(std::make_shared<vx::progress>());
    m_timer = new QTimer(this);
    m_timer->setInterval(kProgressIntervalMs);
    // Single shot: onTimer arms the next tick itself for as long as the calculation runs.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &LinkedCalculation::onTimer);
}

LinkedCalculation::~LinkedCalculation() = default;

LinkedToolpath::LinkedToolpath(ToolpathDocument* document, const QString& uuid, int version)
    : LinkedCalculation(document, uuid, version)
{
    setName(QString("Toolpath %1").arg(++g_linkedToolpathCount));
    // The setters check read-only each time: a locked library tool keeps its own geometry.
    m_settings.tool.setDiameter(3.0);
    // Half of the 3.0 diameter, a ball end.
    m_settings.tool.setCornerRadius(1.5);
    m_settings.tool.setOverallLength(20.0);
    m_settings.stepover = 0.5;
}

// Reads the other's settings through settings(), which takes the other's lock, so the copy cannot
// catch them half changed.
LinkedToolpath::LinkedToolpath(const LinkedToolpath& other, const QString& uuid, int version)
    : LinkedCalculation(other, uuid, version), m_automaticParameters(other.m_automaticParameters),
      m_settings(other.settings())
{}

LinkedToolpath::~LinkedToolpath() = default;

// Returns a copy made under the lock. Must not be called with m_calculationMutex held, as in
// fillJob or writeExtraParameters: those use m_settings directly.
ToolSettings LinkedToolpath::settings() const
{
    std::lock_guard<std::mutex> lock(m_calculationMutex);
    return m_settings;
}

qvTool LinkedToolpath::tool() const
{
    std::lock_guard<std::mutex> lock(m_calculationMutex);
    return m_settings.tool;
}

QVector<QPolygonF> LinkedCalculation::stroke() const
{
    std::lock_guard<std::mutex> lock(m_calculationMutex);
    return m_published ? m_published->stroke : QVector<QPolygonF>();
}

// The returned pointer keeps the result alive for the caller even when invalidate drops it a
// moment later.
std::shared_ptr<const ToolpathResult> LinkedCalculation::publishedResult() const
{
    std::lock_guard<std::mutex> lock(m_calculationMutex);
    return m_published ? m_published->result : nullptr;
}

// Takes the lock itself, so callers must have released it. The time goes together with the result
// it was estimated from.
void LinkedCalculation::dropPublished()
{
    std::lock_guard<std::mutex> lock(m_calculationMutex);
    m_published.reset();
    setMachiningTime(0.0);
}

void LinkedCalculation::invalidate()
{
    // A job that is still computing can no longer publish.
    m_calc.invalidate();
    // Has to follow m_calc.invalidate(): the other way round, a job finishing in between could
    // publish its outdated result after the drop.
    dropPublished();
    if (ToolpathDocument* doc = document())
        doc->notifyToolpathChanged();
    clearError();
    // finishCalculation takes this mark back and emits the stroke, which is empty by then.
    m_calc.setPending(true);
    emit toolpathValidChanged(this);
}

void LinkedCalculation::cancel()
{
    m_calc.cancel();
}

double LinkedCalculation::progress() const
{
    if (!m_calc.isValid())
        return 0.0;
    std::shared_ptr<vx::progress> node = m_calc.progress();
    return node ? node->GetPercentComplete() : 0.0;
}

bool LinkedCalculation::reliefChanged()
{
    if (dependsOnRelief())
        invalidate();
    return true;
}

// The common gate of startInPool and startHere. Only Go leaves a calculation to be run; NoInput
// has already set its error, while Refused and AlreadyValid return before the timer or the input
// is touched.
LinkedCalculation::Start LinkedCalculation::beginCalculation(bool force)
{
    switch (m_calc.begin(force)) {
    case BackgroundCalculation::Start::Refused:
        return Start::Refused;
    case BackgroundCalculation::Start::AlreadyValid:
        return Start::AlreadyValid;
    case BackgroundCalculation::Start::Go:
        break;
    }
    // Started before the input is checked, so a start that ends in NoInput still gets a tick
    // through onTimer and with it a progressChanged.
    m_timer->start(kProgressIntervalMs);
    readInput(m_input);
    if (m_input.empty()) {
        // valid stays: the manager leaves it alone until something invalidates it.
        m_calc.abandon(true);
        // The kind's clearing must not wipe the message set after it.
        dropPublished();
        discardResults();
        setError(2, "No vectors selected");
        return Start::NoInput;
    }
    return Start::Go;
}

// Gathers all a calculation needs into the job, so that the computing thread does not read members
// the GUI thread may change meanwhile. The generation ties the job to its run: setResult and
// applyJobError ignore a job that has been overtaken.
std::shared_ptr<CalculationJob> LinkedCalculation::makeJob(const ToolpathTile& tile,
                                                           ExpressionContextConstPtr context)
{
    auto job = std::make_shared<CalculationJob>();
    const BackgroundCalculation::Run run = m_calc.newRun();
    job->progress = run.progress;
    job->generation = run.generation;
    {
        // fillJob reads the settings, so it runs with the lock held and must not take it again.
        std::lock_guard<std::mutex> lock(m_calculationMutex);
        fillJob(*job);
    }
    job->tile = tile;
    job->context = std::move(context);
    job->input = m_input;
    job->retractHeight = documentRetractHeight();
    // Never finer than 0.05: a document tolerance of 0.01, or no document at all, gives 0.05,
    // while 0.2 stays 0.2.
    job->previewTolerance = std::max(document() ? document()->previewTolerance() : 0.0, 0.05);
    job->name = name();
    return job;
}

// Lets no exception out. Failures are only noted in the job, because setError belongs to the GUI
// thread; applyJobError hands them over later.
void LinkedCalculation::runJob(CalculationJob& job)
{
    try {
        runCalculation(job);
    } catch (const vx::progress_exception&) {
        // Killed: the job only returns.
    } catch (const std::exception& e) {
        job.fail(2, e.what());
    } catch (...) {
        job.fail(2, "Unknown error while calculating");
    }
}

bool LinkedCalculation::startInPool(const ToolpathTile& tile, ExpressionContextConstPtr context,
                                    vx::ThreadPool& pool, bool force)
{
    // Taken before anything changes, since it throws when no shared pointer owns the toolpath. It
    // is handed to runInPool because the two lambdas hold only a raw this.
    std::shared_ptr<IToolpath> self = sharedSelf();
    switch (beginCalculation(force)) {
    case Start::Refused:
    case Start::NoInput:
        return false;
    case Start::AlreadyValid:
        return true;
    case Start::Go:
        break;
    }
    std::shared_ptr<CalculationJob> job = makeJob(tile, std::move(context));
    // The first lambda computes; the second ends in onTimer, which starts or stops a QTimer and so
    // has to run on the timer's own thread.
    m_calc.runInPool(
        pool, self, this, job->name, [this, job] { runJob(*job); },
        [this, job] { onCalculationComplete(job); });
    return true;
}

// Blocks until the job is done. True means that the calculation ran or was not needed, not that it
// succeeded: a failed job also returns true and shows in errorCode().
bool LinkedCalculation::startHere(const ToolpathTile& tile, ExpressionContextConstPtr context, bool force)
{
    switch (beginCalculation(force)) {
    case Start::Refused:
    case Start::NoInput:
        return false;
    case Start::AlreadyValid:
        return true;
    case Start::Go:
        break;
    }
    std::shared_ptr<CalculationJob> job = makeJob(tile, std::move(context));
    runJob(*job);
    // Before finishCalculation, so that a failed job's old stroke is already dropped when the
    // stroke is emitted.
    applyJobError(*job);
    finishCalculation();
    m_calc.finish();
    emit progressChanged(this);
    // finishCalculation has emitted this too, but before m_calc.finish(); listeners that query the
    // state need the signal once more afterwards.
    emit toolpathValidChanged(this);
    return true;
}

// Clears the valid flag as well as the polylines, so that the next start does not count the old
// calculation as still good.
void LinkedCalculation::forgetInput()
{
    m_input.clear();
    m_calc.setValid(false);
}

bool LinkedToolpath::calculateInThreadPool(const ToolpathTile& tile, ExpressionContextConstPtr context,
                                           vx::ThreadPool& pool, bool force)
{
    vx::LogInfo(typeName() + "::calculateInThreadPool() " + std::to_string(++g_poolCalculations));
    return startInPool(tile, std::move(context), pool, force);
}

bool LinkedToolpath::calculate(const ToolpathTile& tile, ExpressionContextConstPtr context, bool force)
{
    clearError();
    vx::LogInfo(typeName() + "::calculate() " + std::to_string(++g_directCalculations));
    {
        // A text that does not evaluate keeps the previous value.
        std::lock_guard<std::mutex> lock(m_calculationMutex);
        // Written in place instead of through storeSetting: the text stays the same, so nothing
        // needs invalidating. The job made below copies the settings with these values.
        m_settings.end_depth.evaluate(evaluationContext(context));
        m_settings.start_depth.evaluate(evaluationContext(context));
    }
    return startHere(tile, std::move(context), force);
}

void LinkedToolpath::readInput(std::vector<CPolyline2d>& input)
{
    gatherInput(input, true);
}

// Called by makeJob with the lock held. The job gets its own constant copy of the settings, which
// setResult later publishes with the result, so a setter called meanwhile cannot alter either.
void LinkedToolpath::fillJob(CalculationJob& job)
{
    job.progress->SetMessage(name().toStdWString());
    job.settings = std::make_shared<const ToolSettings>(m_settings);
}

// Uses the settings published with the result, not m_settings, so the moves match what was
// calculated.
bool LinkedToolpath::writePublished(const ToolpathResult& result,
                                    const std::shared_ptr<const ToolSettings>& settings, const Point& origin,
                                    COutput* out, const std::shared_ptr<vx::progress>& progress,
                                    double retractHeight)
{
    return writeMoves(result, *settings, origin, out, progress, retractHeight);
}

void LinkedCalculation::applyJobError(const CalculationJob& job)
{
    // A late error of an overtaken job must not wipe newer work: one from generation 3 is ignored
    // once the current generation is 4.
    if (job.errorCode == 0 || job.generation != m_calc.generation())
        return;
    dropPublished();
    discardResults();
    setError(job.errorCode, job.errorMessage);
}

// The error goes first, because onTimer may finish the calculation and emit the stroke at once. If
// the calculation still counts as running, onTimer waits for another tick instead.
void LinkedCalculation::onCalculationComplete(const std::shared_ptr<CalculationJob>& job)
{
    applyJobError(*job);
    onTimer();
}

void LinkedCalculation::onTimer()
{
    if (isCalculating()) {
        m_timer->start(kProgressIntervalMs);
    } else {
        // When the call comes from onCalculationComplete a tick may still be waiting; without the
        // stop it would finish the calculation a second time.
        m_timer->stop();
        finishCalculation();
    }
    emit progressChanged(this);
}

// Copies the stroke under the lock and emits after releasing it: a directly connected slot may
// call stroke() or settings(), which would deadlock on the same mutex. With nothing published the
// emitted stroke is empty.
void LinkedCalculation::finishCalculation()
{
    QVector<QPolygonF> copy;
    {
        std::lock_guard<std::mutex> lock(m_calculationMutex);
        m_calc.takePending();
        if (m_published)
            copy = m_published->stroke;
    }
    emit toolpathStrokeChnaged(copy);
    emit toolpathValidChanged(this);
}

// Publishes a finished result, its settings, preview and time as one block. False when the result
// is null or the run is no longer current.
bool LinkedCalculation::setResult(CalculationJob& job, std::shared_ptr<const ToolpathResult> result,
                                  QVector<QPolygonF> preview)
{
    const BackgroundCalculation::Run run{job.progress, job.generation};
    if (!result || !m_calc.isCurrent(run))
        return false;
    // The estimate streams the new result before anyone else can see it.
    CCalcTimeOutput sink;
    sink.SetRetractHeight(job.retractHeight);
    // Streams with a progress node of its own, so the estimate does not move the job's percentage.
    // Has to come before result is moved away below.
    writePublished(*result, job.settings, Point(0, 0, 0), &sink, std::make_shared<vx::progress>(),
                   job.retractHeight);
    auto published = std::make_shared<Published>();
    published->result = std::move(result);
    published->settings = job.settings;
    published->stroke = std::move(preview);
    published->machiningTime = sink.estimate();

    // The run is passed again because it may have been overtaken during the estimate. The lambda
    // holds published by reference, so it must run before publish returns.
    return m_calc.publish(run, [this, &published] {
        m_published = std::move(published);
        setMachiningTime(m_published->machiningTime);
    });
}

bool LinkedCalculation::output(const Point& origin, COutput* out, std::shared_ptr<vx::progress> progress,
                               bool force, double retractHeight)
{
    if (!out || (!isEnabled() && !force))
        return false;
    // Holding the block by its own pointer lets the moves be written without the lock: a long
    // output does not stall the GUI thread, and an invalidate meanwhile cannot free the result.
    std::shared_ptr<const Published> published;
    {
        std::lock_guard<std::mutex> lock(m_calculationMutex);
        published = m_published;
    }
    // No tool and no move from a stale, failed or missing result.
    if (!published || !m_calc.isValid() || errorCode() != 0)
        return false;
    if (!progress)
        progress = std::make_shared<vx::progress>();
    return writePublished(*published->result, published->settings, origin, out, progress, retractHeight);
}

bool LinkedToolpath::checkStepdown(CalculationJob& job)
{
    // The height of 1.0 is only a probe for a usable stepdown; checkLevelCount tests the real
    // height and also caps the number of levels.
    if (ToolSettings::levelCount(1.0, job.settings->stepdown) > 0)
        return true;
    job.fail(2, "Invalid Stepdown");
    return false;
}

QVector<QPolygonF> LinkedCalculation::makePreview(const std::vector<CPolyline>& paths, double tolerance)
{
    QVector<QPolygonF> preview;
    preview.reserve(static_cast<int>(paths.size()));
    // Taken by value on purpose: Simplify changes the path, and the caller's paths must keep their
    // full detail.
    for (CPolyline path : paths) {
        path.Simplify(tolerance);
        preview.append(previewPolygon(path));
    }
    return preview;
}

bool LinkedToolpath::evaluateEndDepth(ExpressionContextConstPtr context, double& out)
{
    return evaluateDepth(endDepth(), context, out);
}

std::function<bool(ToolpathDocument*)> LinkedToolpath::restoreStateAction()
{
    // A weak pointer, so a stored undo step does not keep a deleted toolpath alive; the action
    // then returns false.
    std::weak_ptr<IToolpath> weak = sharedSelf();
    const ToolpathSelection saved = selection();
    // The name too: an edit's undo must give back the name the pane changed.
    const QString savedName = name();
    // Shared, so that copying the std::function copies a pointer and not the whole settings block.
    auto savedSettings = std::make_shared<const ToolSettings>(settings());
    return [weak, saved, savedName, savedSettings](ToolpathDocument*) {
        auto toolpath = std::dynamic_pointer_cast<LinkedToolpath>(weak.lock());
        if (!toolpath)
            return false;
        toolpath->setName(savedName);
        toolpath->restoreState(saved, *savedSettings);
        return true;
    };
}

// ---- settings ----

template <class T, class Same>
void LinkedToolpath::storeSetting(T ToolSettings::*field, const T& value, Same same)
{
    {
        // An equal value returns before anything is invalidated, so setting the same value again
        // keeps the calculated result.
        std::lock_guard<std::mutex> lock(m_calculationMutex);
        if (same(m_settings.*field, value))
            return;
        m_settings.*field = value;
    }
    // Outside the locked block: invalidate takes the same mutex through dropPublished and would
    // deadlock inside it.
    invalidate();
    emitChanged();
}

namespace {

const auto kSameLength = [](double a, double b) { return ToolSettings::sameLength(a, b); };
const auto kEqual = [](const auto& a, const auto& b) { return a == b; };
// Compares the typed text, not the value: "10" and "5+5" count as different, while the evaluation
// in calculate() does not count as a change.
const auto kSameText = [](const Parameter& a, const Parameter& b) { return a.getString() == b.getString(); };

} // namespace

int LinkedToolpath::rpm() const
{
    return settings().speeds.rpm;
}

void LinkedToolpath::setRpm(int value)
{
    FeedSpeeds speeds = settings().speeds;
    speeds.rpm = value;
    storeSetting(&ToolSettings::speeds, speeds, kEqual);
}

double LinkedToolpath::feedrate() const
{
    return settings().speeds.feedrate;
}

void LinkedToolpath::setFeedrate(double value)
{
    FeedSpeeds speeds = settings().speeds;
    // storeSetting compares the whole FeedSpeeds block with ==, so the sameLength test the other
    // lengths get has to be made here first.
    if (ToolSettings::sameLength(speeds.feedrate, value))
        return;
    speeds.feedrate = value;
    storeSetting(&ToolSettings::speeds, speeds, kEqual);
}

double LinkedToolpath::plungeRate() const
{
    return settings().speeds.plungerate;
}

void LinkedToolpath::setPlungeRate(double value)
{
    FeedSpeeds speeds = settings().speeds;
    if (ToolSettings::sameLength(speeds.plungerate, value))
        return;
    speeds.plungerate = value;
    storeSetting(&ToolSettings::speeds, speeds, kEqual);
}

double LinkedToolpath::stepover() const
{
    return settings().stepover;
}

void LinkedToolpath::setStepover(double value)
{
    storeSetting(&ToolSettings::stepover, value, kSameLength);
}

double LinkedToolpath::stepdown() const
{
    return settings().stepdown;
}

void LinkedToolpath::setStepdown(double value)
{
    storeSetting(&ToolSettings::stepdown, value, kSameLength);
}

double LinkedToolpath::stockToLeave() const
{
    return settings().stock_to_leave;
}

void LinkedToolpath::setStockToLeave(double value)
{
    storeSetting(&ToolSettings::stock_to_leave, value, kSameLength);
}

double LinkedToolpath::angle() const
{
    return settings().angle;
}

void LinkedToolpath::setAngle(double value)
{
    storeSetting(&ToolSettings::angle, value, kSameLength);
}

double LinkedToolpath::rampAngle() const
{
    return settings().ramp_angle;
}

void LinkedToolpath::setRampAngle(double value)
{
    storeSetting(&ToolSettings::ramp_angle, value, kSameLength);
}

bool LinkedToolpath::rampingEnabled() const
{
    return settings().enable_ramping;
}

void LinkedToolpath::setRampingEnabled(bool value)
{
    storeSetting(&ToolSettings::enable_ramping, value, kEqual);
}

Parameter LinkedToolpath::startDepth() const
{
    return settings().start_depth;
}

void LinkedToolpath::setStartDepth(const Parameter& depth)
{
    storeSetting(&ToolSettings::start_depth, depth, kSameText);
}

Parameter LinkedToolpath::endDepth() const
{
    return settings().end_depth;
}

void LinkedToolpath::setEndDepth(const Parameter& depth)
{
    storeSetting(&ToolSettings::end_depth, depth, kSameText);
}

// A tool that sameCutting finds equal is not stored at all: the present one stays, and so does the
// result.
void LinkedToolpath::setTool(const qvTool& tool)
{
    storeSetting(&ToolSettings::tool, tool,
                 [](const qvTool& a, const qvTool& b) { return a.sameCutting(b); });
}

// Replaces the whole block with a single invalidation, where the separate setters would invalidate
// once per changed field.
void LinkedToolpath::setToolSettings(const ToolSettings& value)
{
    {
        std::lock_guard<std::mutex> lock(m_calculationMutex);
        if (m_settings == value)
            return;
        m_settings = value;
    }
    invalidate();
    emitChanged();
}

// Does not compare the settings as setToolSettings does: the selection may have changed even when
// they are equal, so the toolpath is invalidated in either case.
void LinkedToolpath::restoreState(const ToolpathSelection& saved, const ToolSettings& value)
{
    setSelection(saved);
    {
        std::lock_guard<std::mutex> lock(m_calculationMutex);
        m_settings = value;
    }
    invalidate();
    emitChanged();
}

double LinkedToolpath::toolDiameter() const
{
    return tool().diameter();
}

double LinkedToolpath::toolAngle() const
{
    return tool().angle();
}

int LinkedToolpath::toolNumber() const
{
    return tool().number();
}

bool LinkedToolpath::toolHasCornerRadius() const
{
    return tool().storedCornerRadius() > 0.0;
}

bool LinkedToolpath::toolHasAngle() const
{
    return tool().angle() > 0.0;
}

// ---- JSON ----

void LinkedToolpath::writeParameters(QJsonObject& object)
{
    std::lock_guard<std::mutex> lock(m_calculationMutex);
    m_settings.writeJson(object);
    // Runs with the lock held: an override must not call settings(), tool() or a setter.
    writeExtraParameters(object);
    object.insert("automatic_parameters", m_automaticParameters);
}

bool LinkedToolpath::readParameters(const QJsonObject& object, int version)
{
    {
        std::lock_guard<std::mutex> lock(m_calculationMutex);
        m_settings.readJson(object);
    }
    m_automaticParameters = object.value("automatic_parameters").toBool(false);
    // setTool locks for itself, so the block above has to end first. It invalidates only when the
    // cutting geometry differs, which is why forgetInput follows in any case.
    setTool(toolFromJson(object.value("tool").toObject()));
    forgetInput();
    // Called without the lock, unlike writeExtraParameters, so an override may use the setters but
    // has to lock for direct access to m_settings.
    readExtraParameters(object, version);
    return true;
}

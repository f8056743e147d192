/*
 * Cuts along the selected outlines by turning the stored settings into a ContourOp, running it,
 * and keeping the finished operation so that output can stream it later. Both ways of calculating
 * pass through beginCalculation, prepare and runJob in that order; they differ in whether runJob
 * runs on the calling thread or in a pool. The job carries its own copies of what the run needs,
 * and its result becomes visible through m_published in one step. The parameter mutex guards
 * settings, geometry, tabs and results, and it is not recursive, so code holding it must not call
 * the locking getters or setters. An edit that changes a setting ends in invalidate(), which
 * empties the preview but leaves the operation for output.
 */
#include "toolpaths/kinds/ContourToolpath.h"

#include "base/logging.h"
#include "base/threads/ThreadPool.h"
#include "base/threads/progress.h"
#include "cad2d/JsonForms.h"
#include "operations/ContourOp.h"
#include "toolpaths/CalcTimeOutput.h"
#include "toolpaths/ToolSettings.h"
#include "tools/ToolJson.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <string>

namespace {

// Shared by the whole process and raised before use, so the first toolpath is named "Contour
// Toolpath 1". Clones do not advance it.
std::atomic<int> g_contourCount{0};

// Adds to the list without clearing it, so it can be called once per element. Null geometry adds
// nothing.
void appendTabs(const ToolpathDocument::GeometryPtr& geometry, std::vector<Point2d>& out)
{
    if (!geometry)
        return;
    for (const Tab& tab : geometry->tabs())
        out.push_back(tab.pos);
}

// These comparisons decide whether a setter counts as an edit. When one returns true, storeSetting
// keeps the old value and leaves the result valid.
const auto kExact = [](const auto& a, const auto& b) { return a == b; };
// A change that sameLength treats as equal is dropped entirely: the old number stays stored and
// nothing is recalculated.
const auto kFuzzy = [](double a, double b) { return ToolSettings::sameLength(a, b); };
// NaN differs from everything, itself included, so storing it always counts as a change.
const auto kExactNumber = [](double a, double b) { return a == b; };
// Compares the expression as typed, not its value: replacing "2" with "1+1" is an edit although
// both come to 2.
const auto kSameText = [](const Parameter& a, const Parameter& b) { return a.getString() == b.getString(); };

} // namespace

ContourSettings::ContourSettings()
{
    speeds.feedrate = 10.0;
    speeds.plungerate = 10.0;
    speeds.rpm = 1000;
}

std::shared_ptr<IToolpath> ContourToolpath::create(ToolpathDocument* document, const QString& uuid)
{
    return makeToolpath<ContourToolpath>(document, uuid);
}

ContourToolpath::ContourToolpath(ToolpathDocument* document, const QString& uuid)
    : IToolpath(document, uuid, 1)
{
    // The timer is a child of this object, so Qt deletes it together with the toolpath.
    m_timer = new QTimer(this);
    m_timer->setSingleShot(false);
    connect(m_timer, &QTimer::timeout, this, &ContourToolpath::onTimer);
    setName(QString("Contour Toolpath %1").arg(++g_contourCount));
    // Uses the ordinary setter, so if the field held another value this also runs invalidate() and
    // signals a change during construction.
    setOffsetDirection(-1);
}

// The settings are read through other.settings(), which takes the lock of the source object. The
// published result is not copied, so a clone has nothing to stream until it has been calculated.
ContourToolpath::ContourToolpath(const ContourToolpath& other, const QString& uuid)
    : IToolpath(other, uuid, 1), m_automaticParameters(other.m_automaticParameters),
      m_settings(other.settings())
{
    m_timer = new QTimer(this);
    m_timer->setSingleShot(false);
    connect(m_timer, &QTimer::timeout, this, &ContourToolpath::onTimer);
}

ContourToolpath::~ContourToolpath() = default;

QVector<IToolpath::Ptr> ContourToolpath::clone(const QString& uuid) const
{
    return {makeToolpath<ContourToolpath>(*this, uuid)};
}

QString ContourToolpath::typeId() const
{
    // Asks a temporary operation for its key, which keeps the toolpath's type id and the
    // operation's key the same string.
    return ContourOp().GetTypeKey();
}

// Empty before the first result and also after an invalidation, even though the operation behind
// it may still be available to output.
QVector<QPolygonF> ContourToolpath::stroke() const
{
    std::lock_guard<std::mutex> lock(m_parameterMutex);
    return m_published ? m_published->stroke : QVector<QPolygonF>();
}

// Returns a copy taken under the lock, so the caller sees one consistent set of values while
// others edit. Calling it with m_parameterMutex already held would deadlock.
ContourSettings ContourToolpath::settings() const
{
    std::lock_guard<std::mutex> lock(m_parameterMutex);
    return m_settings;
}

qvTool ContourToolpath::tool() const
{
    std::lock_guard<std::mutex> lock(m_parameterMutex);
    return m_settings.tool;
}

// This is the operation most recently set up by prepare, which may still be calculating or may
// have failed. The finished one that output uses is in m_published.
std::shared_ptr<const ContourOp> ContourToolpath::lastOperation() const
{
    std::lock_guard<std::mutex> lock(m_parameterMutex);
    return m_lastOperation;
}

std::vector<Point2d> ContourToolpath::tabPositions() const
{
    std::lock_guard<std::mutex> lock(m_parameterMutex);
    return m_tabPositions;
}

bool ContourToolpath::evaluateEndDepth(ExpressionContextConstPtr context, double& out)
{
    return evaluateDepth(endDepth(), context, out);
}

// ---- state ----

bool ContourToolpath::isValid() const
{
    return m_calc.isValid();
}

bool ContourToolpath::isCalculating() const
{
    return m_calc.isRunning();
}

bool ContourToolpath::hasPendingResult() const
{
    return m_calc.isPending();
}

// An idle toolpath reports 1.0 even if it was never calculated. A run without a progress node
// reports 0.5.
double ContourToolpath::progress() const
{
    if (!m_calc.isRunning())
        return 1.0;
    std::shared_ptr<vx::progress> node = m_calc.progress();
    return node ? node->GetPercentComplete() : 0.5;
}

void ContourToolpath::cancel()
{
    // The preparation already dropped the last result and a stopped job publishes none: the
    // helper leaves a running toolpath invalid, so it is calculated again.
    m_calc.cancel();
}

void ContourToolpath::invalidate()
{
    m_calc.invalidate();
    if (ToolpathDocument* doc = document())
        doc->notifyToolpathChanged();
    clearError();
    setMachiningTime(0.0);
    {
        // The operation stays: output keeps streaming it until the next calculation starts.
        std::lock_guard<std::mutex> lock(m_parameterMutex);
        // Readers may hold the current object through a shared pointer to const, so it is not
        // changed in place: a copy loses its stroke and takes its place.
        if (m_published && !m_published->stroke.isEmpty()) {
            auto kept = std::make_shared<Published>(*m_published);
            kept->stroke.clear();
            m_published = std::move(kept);
        }
    }
    // Emitted after the lock is released, because a directly connected listener that calls
    // stroke() or settings() would otherwise deadlock.
    emit toolpathStrokeChnaged(QVector<QPolygonF>());
    emit toolpathValidChanged(this);
}

// Sends whatever stroke is current. After a failed or dropped run that is an empty one, since
// prepare removed the earlier result.
void ContourToolpath::finishCalculation()
{
    m_calc.takePending();
    emit toolpathStrokeChnaged(stroke());
    emit toolpathValidChanged(this);
}

// Polls the run instead of being told of its end. The first tick that finds no run stops the timer
// and announces the result, then still emits a last progress change.
void ContourToolpath::onTimer()
{
    if (!isCalculating()) {
        vx::LogInfo("ContourToolpath::onTimer - " + name().toStdString() + ", END");
        m_timer->stop();
        finishCalculation();
    }
    emit progressChanged(this);
}

// Passed to the pool helper as the completion callback. It does not send the stroke; that follows
// from finishCalculation on a timer tick.
void ContourToolpath::toolpathCalculationDone()
{
    emit progressChanged(this);
    emit toolpathValidChanged(this);
}

// ---- calculation ----

ContourToolpath::Start ContourToolpath::beginCalculation(bool force, const char* caller,
                                                         BackgroundCalculation::Run& run)
{
    // Only Go fills run and starts the timer. After Refused or AlreadyValid the caller must return
    // without using run.
    switch (m_calc.begin(force)) {
    case BackgroundCalculation::Start::Refused:
        vx::LogInfo(std::string("ContourToolpath::") + caller + " - " + name().toStdString() +
                    " - Already Running");
        return Start::Refused;
    case BackgroundCalculation::Start::AlreadyValid:
        vx::LogInfo(std::string("ContourToolpath::") + caller + " - " + name().toStdString() +
                    " - Already Valid");
        return Start::AlreadyValid;
    case BackgroundCalculation::Start::Go:
        break;
    }
    run = m_calc.newRun(name().toStdWString());
    // A QTimer must be started from the thread it lives in, so both calculation entry points are
    // bound to that thread. During an inline calculation the thread is busy, and ticks wait until
    // it returns to its event loop.
    m_timer->start(kProgressIntervalMs);
    return Start::Go;
}

// The common exit for input that cannot be cut: it records the message, gives up the run begun by
// beginCalculation and completes the progress node. prepare must return null straight afterwards.
bool ContourToolpath::prepareFailed(const std::shared_ptr<vx::progress>& progress, const std::string& message)
{
    setError(2, message);
    m_calc.abandon(false);
    progress->SetComplete();
    return false;
}

std::shared_ptr<ContourToolpath::Job> ContourToolpath::prepare(const ToolpathTile& tile,
                                                               const ExpressionContextConstPtr& context,
                                                               const BackgroundCalculation::Run& run)
{
    // Everything runJob needs is copied in here on the calling thread, so that renaming the
    // toolpath or editing a setting during the run does not alter the job.
    auto job = std::make_shared<Job>();
    job->progress = run.progress;
    job->generation = run.generation;
    job->name = name();
    job->retractHeight = documentRetractHeight();
    // The preview is never finer than 0.05: a document tolerance of 0.01, or no document at all,
    // gives 0.05, while 0.2 stays 0.2.
    job->previewTolerance = std::max(document() ? document()->previewTolerance() : 0.0, 0.05);
    vx::LogInfo("ContourToolpath::doCalculate() - " + job->name.toStdString() + " (" +
                std::to_string(++m_calculationCount) + ")");

    // The previous result goes now; a G-code writer that already holds it finishes with it.
    {
        std::lock_guard<std::mutex> lock(m_parameterMutex);
        m_published.reset();
    }
    clearError();
    emit toolpathStrokeChnaged(QVector<QPolygonF>());

    const ContourSettings s = settings();
    // Evaluation works on local copies of both depths, so the stored parameters are not touched by
    // it.
    Parameter end = s.endDepth;
    if (!end.evaluate(evaluationContext(context))) {
        prepareFailed(job->progress, "Error parsing Max Depth");
        return nullptr;
    }
    Parameter start = s.startDepth;
    if (!start.evaluate(evaluationContext(context))) {
        prepareFailed(job->progress, "Error parsing Start Depth");
        return nullptr;
    }
    // Signs are ignored: a start of 2 and an end of either 5 or -5 give top 2 and bottom 5, which
    // reach the operation as Z -2 and -5. Equal non-zero depths are accepted, an end of 0 is not.
    const double top = std::abs(start.value());
    const double bottom = std::abs(end.value());
    if (end.value() == 0.0 || top > bottom) {
        prepareFailed(job->progress, "Max Depth must be grater than Start Depth");
        return nullptr;
    }
    // A stepdown that is not a positive number would never reach the bottom.
    if (!(s.stepdown > 0.0) || !std::isfinite(s.stepdown)) {
        prepareFailed(job->progress, "Invalid Stepdown");
        return nullptr;
    }

    // Each run gets a new operation, because the previous one may still be streaming to a writer.
    auto op = std::make_shared<ContourOp>();
    op->Reset();
    op->tool = s.tool.toCutter();
    op->feeds = s.speeds;
    op->SetStartZ(-top);
    op->SetEndZ(-bottom);
    op->SetStepdown(s.stepdown);
    // Stock is passed on only for directions 1 and -1. For any other direction the operation gets
    // zero, whatever the setting holds.
    const bool offset = s.offsetDirection == 1 || s.offsetDirection == -1;
    op->SetStockToLeave(offset ? s.stockToLeave : 0.0);
    op->SetClimb(s.climb);
    op->SetRampAngle(s.rampAngle);
    op->SetEnableRamping(s.rampingEnabled);
    op->SetTabHeight(s.tabHeight);
    op->SetTabWidth(s.tabWidth);
    // Only -1, 0, 1 and 2 are taken over. Any other stored value leaves the last accepted
    // direction in use: after a run with 1, a setting of 7 still cuts with 1.
    if (offset || s.offsetDirection == 0 || s.offsetDirection == 2)
        m_operationDirection = s.offsetDirection;
    op->SetOffsetDir(m_operationDirection);

    // Must come before m_geometry and m_tabPositions are read below, and outside that block, since
    // it takes the same mutex itself.
    refreshGeometryAndTabs(true);
    op->SetTileRect(tile);

    bool empty;
    {
        std::lock_guard<std::mutex> lock(m_parameterMutex);
        m_lastOperation = op;
        empty = m_geometry.empty();
        if (!empty) {
            for (const CPolyline2d& outline : m_geometry) {
                // A single point or an empty outline has no length to follow and is skipped.
                if (outline.Size() < 2)
                    continue;
                // A path is closed only if its last point repeats the first exactly. A square
                // stored as five points is closed; the same corners stored as four points form an
                // open path.
                if (outline.GetFront() == outline.GetBack())
                    op->AddClosedPath(outline);
                else
                    op->AddOpenPath(outline);
            }
            op->ClearTabs();
            for (const Point2d& tab : m_tabPositions)
                op->AddTab(tab);
        }
    }
    // The flag is carried out of the locked block so that the failure is reported without holding
    // the mutex.
    if (empty) {
        prepareFailed(job->progress, "No vectors selected");
        return nullptr;
    }
    job->operation = std::move(op);
    return job;
}

// Runs on the calling thread or on a pool worker, so it works from the job and takes the lock only
// to publish. Exceptions derived from std::exception end here as a false result rather than
// leaving the function.
bool ContourToolpath::runJob(Job& job)
{
    QElapsedTimer clock;
    clock.start();
    bool result = false;
    std::shared_ptr<const Published> published;
    try {
        result = job.operation->Calculate(job.progress);
        // A stopped cut is partial: it must never reach G-code.
        const bool killed = job.progress->IsKilled();
        job.progress->SetComplete();
        if (killed)
            throw vx::progress_exception();

        auto made = std::make_shared<Published>();
        made->operation = job.operation;
        // Each path is taken by value, so simplifying it for the preview leaves the operation's
        // own results at full detail for the G-code.
        for (CPolyline path : job.operation->GetResults()) {
            path.Simplify(job.previewTolerance);
            made->stroke.append(previewPolygon(path));
        }
        // The estimate streams the new operation before anyone else can see it.
        CCalcTimeOutput sink;
        sink.SetRetractHeight(job.retractHeight);
        // Streams from a zero origin into the counting sink with a progress node of its own, as
        // the job's node has already been completed.
        job.operation->Output(Point(0, 0, 0), &sink, std::make_shared<vx::progress>(), job.retractHeight);
        made->machiningTime = sink.estimate();
        // Assigned last: if anything above throws, published stays null and no half-built result
        // is offered.
        published = std::move(made);
    } catch (const vx::progress_exception&) {
        result = false;
        job.progress->SetComplete();
    } catch (const std::exception& e) {
        vx::LogInfo("ContourToolpath::doCalculate() - " + job.name.toStdString() + " FAILED - " + e.what());
        result = false;
        job.progress->SetComplete();
    }

    {
        // The parameter lock first, then the state lock inside the publish.
        std::lock_guard<std::mutex> lock(m_parameterMutex);
        if (published) {
            // A result of a run that was invalidated or cancelled meanwhile is dropped.
            m_calc.publish({job.progress, job.generation}, [&] {
                m_published = published;
                setMachiningTime(published->machiningTime);
            });
        }
        vx::LogInfo("ContourToolpath::doCalculate() - " + job.name.toStdString() + " COMPLETE -  " +
                    std::to_string(clock.elapsed()) + "ms");
    }
    // Set after failures and cancelled runs too, so that the end of every job is marked for
    // finishCalculation, not just a success.
    m_calc.setPending(true);
    return result;
}

bool ContourToolpath::calculate(const ToolpathTile& tile, ExpressionContextConstPtr p, bool force)
{
    BackgroundCalculation::Run run;
    switch (beginCalculation(force, "calculate", run)) {
    case Start::Refused:
        return false;
    case Start::AlreadyValid:
        return true;
    case Start::Go:
        break;
    }
    std::shared_ptr<Job> job = prepare(tile, p, run);
    bool result = false;
    // A null job means prepareFailed has already abandoned the run, so finish() is called only
    // when a job really ran.
    if (job) {
        result = runJob(*job);
        m_calc.finish();
    }
    emit progressChanged(this);
    finishCalculation();
    emit progressChanged(this);
    emit toolpathValidChanged(this);
    return result;
}

bool ContourToolpath::calculateInThreadPool(const ToolpathTile& tile, ExpressionContextConstPtr context,
                                            vx::ThreadPool& pool, bool force)
{
    // The callbacks below capture a bare this, so the toolpath must outlive the job; this shared
    // pointer is handed to the pool helper along with them.
    std::shared_ptr<IToolpath> self = sharedSelf();
    BackgroundCalculation::Run run;
    switch (beginCalculation(force, "calculateInThreadPool", run)) {
    case Start::Refused:
        return false;
    case Start::AlreadyValid:
        return true;
    case Start::Go:
        break;
    }
    std::shared_ptr<Job> job = prepare(tile, context, run);
    // The error is already recorded and the run abandoned. True from this method means that the
    // job was handed over or the result was already valid, not that the cut succeeded.
    if (!job)
        return false;
    m_calc.runInPool(
        pool, self, this, job->name, [this, job] { runJob(*job); }, [this] { toolpathCalculationDone(); });
    return true;
}

void ContourToolpath::refreshGeometryAndTabs(bool force)
{
    bool changed;
    {
        std::lock_guard<std::mutex> lock(m_parameterMutex);
        // gatherInput fills m_geometry in place, hence the lock, and its answer decides below
        // whether the tabs need collecting again.
        changed = gatherInput(m_geometry, force);
    }
    const ToolpathSelection chosen = selection();
    std::vector<Point2d> tabs;
    const bool ignore = settings().ignoreTabs;
    // With tabs in use and unchanged input the existing positions stay. With tabs ignored the code
    // goes on with an empty list, which clears positions left from earlier.
    if (!ignore && !changed)
        return;
    if (!ignore && document()) {
        // Selected element ids take precedence: layers are searched for tabs only when no id is
        // selected.
        if (!chosen.elementIds.isEmpty()) {
            for (const QString& id : chosen.elementIds)
                appendTabs(document()->findElementGeometry(id), tabs);
        } else {
            for (const QString& layer : chosen.layerNames)
                for (const auto& geometry : document()->elementGeometriesOnLayer(layer))
                    appendTabs(geometry, tabs);
        }
    }
    std::lock_guard<std::mutex> lock(m_parameterMutex);
    m_tabPositions = std::move(tabs);
}

// Returns false while a calculation runs. True does not mean that moves were written: a disabled
// toolpath that is not forced, a missing result or a null out also return true, with nothing
// streamed.
bool ContourToolpath::output(const Point& origin, COutput* out, std::shared_ptr<vx::progress> progress,
                             bool force, double retractHeight)
{
    if (m_calc.isRunning())
        return false;
    if (!progress)
        progress = std::make_shared<vx::progress>();
    if (!isEnabled() && !force) {
        completeWithoutMoves(*progress);
        return true;
    }
    std::shared_ptr<const Published> published;
    {
        std::lock_guard<std::mutex> lock(m_parameterMutex);
        // Copying the pointer keeps the operation alive, so the streaming below needs no lock and
        // a new calculation can drop m_published meanwhile.
        published = m_published;
    }
    if (!published || !out)
        return true;
    return published->operation->Output(origin, out, progress, retractHeight);
}

// ---- settings ----

// field is a member pointer or a function from the settings to one of its values.
template <class Field, class T, class Same>
void ContourToolpath::storeSetting(Field field, const T& value, Same same)
{
    {
        std::lock_guard<std::mutex> lock(m_parameterMutex);
        // std::invoke accepts both forms of field: &ContourSettings::stepdown and a lambda
        // returning a reference to speeds.feedrate each yield the slot to compare and overwrite.
        T& slot = std::invoke(field, m_settings);
        if (same(slot, value))
            return;
        slot = value;
    }
    // Signalled after the lock is let go: a listener may read the settings back.
    invalidate();
    emitChanged();
}

int ContourToolpath::rpm() const
{
    return settings().speeds.rpm;
}

void ContourToolpath::setRpm(int value)
{
    // T is deduced from the value and the slot is bound as a T&, so the value must have exactly
    // the field's type; hence the cast.
    storeSetting([](ContourSettings& s) -> std::int32_t& { return s.speeds.rpm; },
                 static_cast<std::int32_t>(value), kExact);
}

double ContourToolpath::feedrate() const
{
    return settings().speeds.feedrate;
}

void ContourToolpath::setFeedrate(double value)
{
    storeSetting([](ContourSettings& s) -> double& { return s.speeds.feedrate; }, value, kFuzzy);
}

double ContourToolpath::plungeRate() const
{
    return settings().speeds.plungerate;
}

void ContourToolpath::setPlungeRate(double value)
{
    storeSetting([](ContourSettings& s) -> double& { return s.speeds.plungerate; }, value, kFuzzy);
}

double ContourToolpath::stepdown() const
{
    return settings().stepdown;
}

void ContourToolpath::setStepdown(double value)
{
    // Stored as given, even if zero, negative or NaN; prepare refuses such a stepdown when a
    // calculation starts. The exact comparison makes even a tiny difference count as an edit.
    storeSetting(&ContourSettings::stepdown, value, kExactNumber);
}

Parameter ContourToolpath::startDepth() const
{
    return settings().startDepth;
}

void ContourToolpath::setStartDepth(const Parameter& depth)
{
    storeSetting(&ContourSettings::startDepth, depth, kSameText);
}

Parameter ContourToolpath::endDepth() const
{
    return settings().endDepth;
}

void ContourToolpath::setEndDepth(const Parameter& depth)
{
    storeSetting(&ContourSettings::endDepth, depth, kSameText);
}

double ContourToolpath::tabWidth() const
{
    return settings().tabWidth;
}

void ContourToolpath::setTabWidth(double value)
{
    storeSetting(&ContourSettings::tabWidth, value, kFuzzy);
}

double ContourToolpath::tabHeight() const
{
    return settings().tabHeight;
}

void ContourToolpath::setTabHeight(double value)
{
    storeSetting(&ContourSettings::tabHeight, value, kFuzzy);
}

double ContourToolpath::rampAngle() const
{
    return settings().rampAngle;
}

void ContourToolpath::setRampAngle(double value)
{
    storeSetting(&ContourSettings::rampAngle, value, kFuzzy);
}

double ContourToolpath::stockToLeave() const
{
    return settings().stockToLeave;
}

void ContourToolpath::setStockToLeave(double value)
{
    storeSetting(&ContourSettings::stockToLeave, value, kExactNumber);
}

void ContourToolpath::setIgnoreTabs(bool value)
{
    storeSetting(&ContourSettings::ignoreTabs, value, kExact);
}

bool ContourToolpath::rampingEnabled() const
{
    return settings().rampingEnabled;
}

void ContourToolpath::setRampingEnabled(bool value)
{
    storeSetting(&ContourSettings::rampingEnabled, value, kExact);
}

bool ContourToolpath::climb() const
{
    return settings().climb;
}

void ContourToolpath::setClimb(bool value)
{
    storeSetting(&ContourSettings::climb, value, kExact);
}

int ContourToolpath::offsetDirection() const
{
    return settings().offsetDirection;
}

void ContourToolpath::setOffsetDirection(int value)
{
    storeSetting(&ContourSettings::offsetDirection, static_cast<std::int32_t>(value), kExact);
}

void ContourToolpath::setTool(const qvTool& tool)
{
    // If sameCutting finds the tools equal, the new one is not stored at all, so any details that
    // it disregards keep their old values.
    storeSetting(&ContourSettings::tool, tool,
                 [](const qvTool& a, const qvTool& b) { return a.sameCutting(b); });
}

// ---- JSON and undo ----

void ContourToolpath::writeParameters(QJsonObject& object)
{
    // Held throughout, so the object describes a single state. m_settings is read directly because
    // settings() would lock the same mutex again.
    std::lock_guard<std::mutex> lock(m_parameterMutex);
    const ContourSettings& s = m_settings;
    object.insert("speeds", jsonFromFeeds(s.speeds));
    object.insert("tool", toolToJson(s.tool));
    object.insert("stepdown", s.stepdown);
    object.insert("stepover", s.stepover);
    // Depths are saved as expression text, so a formula survives saving and loading instead of
    // being frozen to its current value.
    object.insert("start_depth", QString::fromStdString(s.startDepth.getString()));
    object.insert("end_depth", QString::fromStdString(s.endDepth.getString()));
    object.insert("tab_height", s.tabHeight);
    object.insert("tab_width", s.tabWidth);
    object.insert("ignore_tabs", s.ignoreTabs);
    object.insert("ramp_angle", s.rampAngle);
    object.insert("enable_ramping", s.rampingEnabled);
    // readParameters looks up this exact spelling; if the two differed, the direction would
    // silently load as 0.
    object.insert("ofset_dir", static_cast<int>(s.offsetDirection));
    object.insert("tolerance", s.tolerance);
    object.insert("automatic_parameters", m_automaticParameters);
    object.insert("stock_to_leave", s.stockToLeave);
    object.insert("climb", s.climb);
}

// Missing keys fall back to the defaults given here, such as a tab height of 5, a tab width of 10
// and a ramp angle of 20. The locked work is split into two blocks because the setter between them
// takes the same mutex.
bool ContourToolpath::readParameters(const QJsonObject& object, int /*version*/)
{
    {
        std::lock_guard<std::mutex> lock(m_parameterMutex);
        ContourSettings& s = m_settings;
        s.speeds = feedsFromJson(object.value("speeds").toObject());
        s.stepdown = object.value("stepdown").toDouble(0.0);
        s.startDepth = ToolSettings::depthFromJson(object.value("start_depth"));
        s.endDepth = ToolSettings::depthFromJson(object.value("end_depth"));
        s.tolerance = object.value("tolerance").toDouble(0.0);
        s.tabHeight = object.value("tab_height").toDouble(5.0);
        s.tabWidth = object.value("tab_width").toDouble(10.0);
        s.ignoreTabs = object.value("ignore_tabs").toBool(false);
        s.stepover = object.value("stepover").toDouble(0.0);
        // Reading always counts as an edit, unless the file holds this placeholder itself.
        s.offsetDirection = -10;
    }
    // With -10 in the field, a stored 1, or the default 0, differs from it, so the setter goes on
    // to invalidate the result and signal the change.
    setOffsetDirection(object.value("ofset_dir").toInt(0));
    {
        std::lock_guard<std::mutex> lock(m_parameterMutex);
        ContourSettings& s = m_settings;
        s.rampAngle = object.value("ramp_angle").toDouble(20.0);
        s.rampingEnabled = object.value("enable_ramping").toBool(false);
        // Outlines gathered before the load may not belong to the loaded toolpath, so they are
        // dropped.
        m_geometry.clear();
        m_automaticParameters = object.value("automatic_parameters").toBool(false);
        s.stockToLeave = object.value("stock_to_leave").toDouble(0.0);
        s.climb = object.value("climb").toBool(false);
    }
    // Called after the lock is released, since setTool takes it again through storeSetting.
    setTool(toolFromJson(object.value("tool").toObject()));
    return true;
}

std::function<bool(ToolpathDocument*)> ContourToolpath::restoreStateAction()
{
    // A weak pointer keeps a stored undo step from holding a removed toolpath alive; the action
    // then returns false.
    std::weak_ptr<IToolpath> weak = sharedSelf();
    auto saved = std::make_shared<const ContourSettings>(settings());
    const ToolpathSelection chosen = selection();
    const QString savedName = name();
    return [weak, saved, chosen, savedName](ToolpathDocument*) {
        auto toolpath = std::dynamic_pointer_cast<ContourToolpath>(weak.lock());
        if (!toolpath)
            return false;
        {
            std::lock_guard<std::mutex> lock(toolpath->m_parameterMutex);
            // The whole block is replaced without going through the setters, so the invalidation
            // and change signal they would give are issued explicitly below.
            toolpath->m_settings = *saved;
        }
        toolpath->setSelection(chosen);
        toolpath->setName(savedName);
        toolpath->invalidate();
        toolpath->emitChanged();
        // Comes after the settings and the selection are restored, because it reads both: the
        // selection says where to look for tabs and ignoreTabs whether to look at all.
        toolpath->refreshGeometryAndTabs(true);
        return true;
    };
}

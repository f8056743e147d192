/*
 * Calculates texture strokes inside the selected closed vectors, and handles their output,
 * parameter edits, JSON and undo. A calculation passes through beginCalculation, prepare, runJob,
 * applyJobError and finishCalculation; calculate does this in the caller's thread, while
 * calculateInThreadPool hands runJob to the pool. runJob works on a private copy of the operation,
 * so parameters may be edited meanwhile. m_lock guards the operation, depths, tool and published
 * strokes, and the run's generation tells a current result from one overtaken by an edit. Signals
 * are emitted after m_lock is released, because listeners may call getters that lock it again.
 */
#include "toolpaths/kinds/TextureToolpath.h"

#include "base/logging.h"
#include "base/threads/ThreadPool.h"
#include "base/threads/progress.h"
#include "cad2d/JsonForms.h"
#include "machining/Output.h"
#include "machining/Tool.h"
#include "toolpaths/CalcTimeOutput.h"
#include "toolpaths/ToolSettings.h"
#include "tools/ToolJson.h"

#include <QElapsedTimer>
#include <QJsonValue>

#include <cmath>
#include <exception>
#include <random>

namespace {

// Shared by all documents and atomic; the copying constructor does not draw a number from it.
std::atomic<int> g_textureCount{0};

// The difference is absolute, and one of exactly kCompareTolerance already counts as a change. It
// serves rates, angles and overlaps as well as lengths.
bool sameLength(double a, double b)
{
    // A NaN always counts as a change.
    return std::abs(a - b) < TextureToolpath::kCompareTolerance;
}

} // namespace

std::shared_ptr<IToolpath> TextureToolpath::create(ToolpathDocument* document, const QString& uuid)
{
    return makeToolpath<TextureToolpath>(document, uuid);
}

TextureToolpath::TextureToolpath(ToolpathDocument* document, const QString& uuid)
    : IToolpath(document, uuid, kVersion)
{
    // Each toolpath has its own progress object, so cancelling one does not stop another.
    m_calc.setProgress(std::make_shared<vx::progress>());
    m_operation.feeds.feedrate = 10.0;
    m_operation.feeds.plungerate = 10.0;
    m_operation.feeds.rpm = 1000;
    m_operation.tolerance = 0.01;
    setName(QString("Texture Toolpath %1").arg(++g_textureCount));
    m_timer = new QTimer(this);
    m_timer->setInterval(kProgressIntervalMs);
    // Single shot, because checkProgress starts it again only while a calculation is running; the
    // polling then ends by itself.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &TextureToolpath::checkProgress);
}

// Copies the parameters but neither the published strokes nor the gathered geometry, so the copy
// needs a calculation of its own before it can output moves.
TextureToolpath::TextureToolpath(const TextureToolpath& other, const QString& uuid)
    : IToolpath(other, uuid, kVersion), m_automaticParameters(other.m_automaticParameters)
{
    m_calc.setProgress(std::make_shared<vx::progress>());
    {
        // The source may be edited or finish a calculation meanwhile, so its values are read in
        // one go under its own lock.
        std::lock_guard<std::mutex> lock(other.m_lock);
        m_operation = other.m_operation;
        m_startDepth = other.m_startDepth;
        m_minDepth = other.m_minDepth;
        m_maxDepth = other.m_maxDepth;
        m_tool = other.m_tool;
    }
    // Two copies must not lay the same texture.
    m_operation.Seed(std::random_device()());
    m_timer = new QTimer(this);
    m_timer->setInterval(kProgressIntervalMs);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &TextureToolpath::checkProgress);
}

TextureToolpath::~TextureToolpath() = default;

QVector<IToolpath::Ptr> TextureToolpath::clone(const QString& uuid) const
{
    return {makeToolpath<TextureToolpath>(*this, uuid)};
}

QVector<QPolygonF> TextureToolpath::stroke() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_stroke;
}

// Returns a copy, which stays usable when a later calculation replaces the published strokes.
// Empty when nothing is published.
std::vector<CPolyline> TextureToolpath::results() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_published ? m_published->strokes : std::vector<CPolyline>();
}

// The values the published strokes were made with, which can differ from the current ones after an
// edit. Default values when nothing is published.
TextureParameters TextureToolpath::resultParameters() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_published ? m_published->parameters : TextureParameters();
}

qvTool TextureToolpath::tool() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_tool;
}

// The deepest cut is taken from the maximum depth alone. maxDepth() returns a copy, so the
// expression is evaluated without holding the lock.
bool TextureToolpath::evaluateEndDepth(ExpressionContextConstPtr context, double& out)
{
    return evaluateDepth(maxDepth(), context, out);
}

// ---- calculation ----

double TextureToolpath::progress() const
{
    if (m_calc.isRunning()) {
        std::shared_ptr<vx::progress> node = m_calc.progress();
        return node ? node->GetPercentComplete() : 0.0;
    }
    // An idle toolpath shows 1.0 when its result is valid and 0.01 when it still has to be
    // calculated.
    return m_calc.isValid() ? 1.0 : 0.01;
}

// Must be called without m_lock, as the notifications can lead back into the getters. It leaves
// the old strokes in m_published and m_stroke; prepare drops them when the next calculation
// starts.
void TextureToolpath::invalidate()
{
    // A job that is still computing can no longer publish.
    m_calc.invalidate();
    if (ToolpathDocument* doc = document())
        doc->notifyToolpathChanged();
    clearError();
    setMachiningTime(0.0);
    emit toolpathValidChanged(this);
}

void TextureToolpath::cancel()
{
    m_calc.cancel();
}

// Go obliges the caller to see the run through to its end, including when prepare fails. The other
// two answers start neither the timer nor a run.
TextureToolpath::Start TextureToolpath::beginCalculation(bool force)
{
    switch (m_calc.begin(force)) {
    case BackgroundCalculation::Start::Refused:
        return Start::Refused;
    case BackgroundCalculation::Start::AlreadyValid:
        return Start::AlreadyValid;
    case BackgroundCalculation::Start::Go:
        break;
    }
    emit progressChanged(this);
    m_timer->start(kProgressIntervalMs);
    return Start::Go;
}

// Does the part of a calculation that needs the toolpath and its document: drops the old result,
// gathers the outlines and copies the parameters into a job. Returns null with the error already
// set when there is no closed outline; the caller must then finish the run itself.
std::shared_ptr<TextureToolpath::Job> TextureToolpath::prepare(const ToolpathTile& tile,
                                                               const ExpressionContextConstPtr& context)
{
    clearError();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stroke.clear();
        m_published.reset();
    }
    // Sent after the lock is released; the empty stroke list lets views remove the old preview.
    emit toolpathStrokeChnaged(QVector<QPolygonF>());

    gatherInput(m_geometry, true);
    auto job = std::make_shared<Job>();
    // The run is taken before the parameters are copied. An edit falling in between makes this run
    // out of date, whereas the opposite order could publish old values as current.
    const BackgroundCalculation::Run run = m_calc.newRun();
    job->progress = run.progress;
    job->generation = run.generation;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        job->operation = std::make_shared<TextureOp>(m_operation);
        job->startDepth = m_startDepth;
        job->minDepth = m_minDepth;
        job->maxDepth = m_maxDepth;
    }
    // A copy carries the generator's state: without a new seed two calculations would match.
    job->operation->Seed(std::random_device()());
    // The copy may also bring along results and outlines held by the member operation; this job
    // must see only the geometry gathered above.
    job->operation->ClearResults();
    job->operation->ClearInput();
    // Closed means that the last point repeats the first exactly, so a square needs five points.
    // Open vectors are skipped without a message as long as one closed vector remains.
    for (const CPolyline2d& outline : m_geometry)
        if (outline.Size() > 1 && outline.GetFront() == outline.GetBack())
            job->operation->AddPolyline(outline);
    if (job->operation->GetInputCount() == 0) {
        job->progress->SetComplete();
        setError(2, "No closed vectors selected");
        return nullptr;
    }
    job->tile = tile;
    job->context = context;
    // Document values and the name are read here, and runJob uses the copies. Without a document
    // the preview tolerance is 0.025.
    job->previewTolerance = document() ? document()->previewTolerance() : 0.025;
    job->retractHeight = documentRetractHeight();
    job->name = name();
    return job;
}

// Runs in the pool thread or in the caller of calculate. Errors are only noted in the job, and
// applyJobError passes them to the toolpath afterwards. True needs a successful Calculate and no
// error.
bool TextureToolpath::runJob(Job& job)
{
    QElapsedTimer clock;
    clock.start();
    TextureOp& op = *job.operation;
    bool result = false;
    // Evaluates the job's own copy of a depth, leaving the member expression untouched.
    auto evaluate = [&job](Parameter& depth, const char* message) {
        if (depth.evaluate(evaluationContext(job.context)))
            return true;
        job.errorCode = 2;
        job.errorMessage = message;
        return false;
    };
    // The chain stops at the first depth that cannot be evaluated, so one message is reported,
    // with the maximum depth checked first.
    if (evaluate(job.maxDepth, "Error parsing Max Depth") &&
        evaluate(job.startDepth, "Error parsing Start Depth") &&
        evaluate(job.minDepth, "Error parsing min Depth")) {
        // Depths are passed on as positive amounts: an expression giving -3 and one giving 3 mean
        // the same.
        op.SetStartDepth(std::abs(job.startDepth.value()));
        op.SetMaxDepth(std::abs(job.maxDepth.value()));
        op.SetMinDepth(std::abs(job.minDepth.value()));
        // A vx::progress_exception ends the work without an error code, so a cancelled run shows
        // no message. It has to be caught ahead of std::exception, whose text becomes the error
        // shown to the user.
        try {
            // Reset clears a kill: one that came before it must still count.
            if (!job.progress->IsKilled()) {
                job.progress->Reset(100);
                result = op.Calculate(job.progress);
            }
        } catch (const vx::progress_exception&) {
        } catch (const std::exception& e) {
            job.errorCode = 2;
            job.errorMessage = e.what();
        }
    }

    if (job.errorCode == 0 && !job.progress->IsKilled()) {
        auto published = std::make_shared<Published>();
        published->strokes = op.GetResults();
        // Clipping comes first, so that simplification, preview and machining time all deal with
        // the part inside the tile.
        job.tile.ClipPolylines(published->strokes);
        QVector<QPolygonF> stroke;
        stroke.reserve(static_cast<int>(published->strokes.size()));
        for (CPolyline& path : published->strokes) {
            // Changes the published strokes themselves. The same reduced points are drawn, timed
            // and later cut, so the preview tolerance also affects the moves.
            path.Simplify(job.previewTolerance);
            stroke.append(previewPolygon(path));
        }
        // Filled by position: the order must follow the members of TextureParameters. Note that
        // maximum overlap comes before minimum overlap, the reverse of depth and length.
        published->parameters = {op.GetMinDepth(),  op.GetMaxDepth(),          op.GetMinLength(),
                                 op.GetMaxLength(), op.GetMaxOverlap(),        op.GetMinOverlap(),
                                 op.GetStepover(),  op.GetStepoverVariation(), op.GetStartDepth(),
                                 op.GetAngle()};
        published->generation = job.generation;
        // The time is estimated by writing the real moves into a counting output at origin zero.
        // It gets a progress of its own, since writeStrokes would otherwise reset the job's.
        CCalcTimeOutput sink;
        sink.SetRetractHeight(job.retractHeight);
        writeStrokes(published->strokes, op.GetStartDepth(), op, job.name.toStdString(), Point(0, 0, 0),
                     &sink, std::make_shared<vx::progress>(), job.retractHeight);

        // Strokes, preview and time are handed over in one callback tied to this run, so that they
        // belong to the same calculation. Both locals are moved from and must not be used
        // afterwards.
        m_calc.publish({job.progress, job.generation}, [&] {
            m_published = std::move(published);
            m_stroke = std::move(stroke);
            setMachiningTime(sink.estimate());
        });
        vx::LogInfo("TextureToolpath::doCalculate() - " + job.name.toStdString() + " COMPLETE -  " +
                    std::to_string(clock.elapsed()) + "ms");
    } else {
        result = false;
    }
    // Also reached after an error or a cancel, so whoever watches the progress is not left
    // waiting.
    job.progress->SetComplete();
    return result && job.errorCode == 0;
}

// An error from a run that an edit has since overtaken is dropped; it would describe parameters
// that are no longer set.
void TextureToolpath::applyJobError(const Job& job)
{
    if (job.errorCode != 0 && job.generation == m_calc.generation())
        setError(job.errorCode, job.errorMessage);
}

// Blocks until the strokes are done. When prepare returns null the result stays false, but the
// closing steps still run, because beginCalculation has already marked the toolpath as busy.
bool TextureToolpath::calculate(const ToolpathTile& tile, ExpressionContextConstPtr p, bool force)
{
    switch (beginCalculation(force)) {
    case Start::Refused:
        return false;
    case Start::AlreadyValid:
        return true;
    case Start::Go:
        break;
    }
    bool result = false;
    if (std::shared_ptr<Job> job = prepare(tile, p)) {
        result = runJob(*job);
        applyJobError(*job);
    }
    // The run is ended before the signals go out, so that listeners asking for progress() find it
    // finished.
    m_calc.finish();
    finishCalculation();
    emit progressChanged(this);
    emit toolpathValidChanged(this);
    return result;
}

// True means that the job was handed to the pool or that the result was already valid; it does not
// say that the strokes succeeded. Later failures show up through the error state.
bool TextureToolpath::calculateInThreadPool(const ToolpathTile& tile, ExpressionContextConstPtr context,
                                            vx::ThreadPool& pool, bool force)
{
    // The shared pointer goes along with the pool job and keeps the toolpath alive, which the raw
    // this in the callbacks relies on.
    std::shared_ptr<IToolpath> self = sharedSelf();
    switch (beginCalculation(force)) {
    case Start::Refused:
        return false;
    case Start::AlreadyValid:
        return true;
    case Start::Go:
        break;
    }
    std::shared_ptr<Job> job = prepare(tile, context);
    if (!job) {
        m_calc.finish();
        finishCalculation();
        emit progressChanged(this);
        emit toolpathValidChanged(this);
        return false;
    }
    // Both callbacks share the job: the first computes and leaves any error in it, the second
    // reads that error and sends the closing signals.
    m_calc.runInPool(
        pool, self, this, job->name, [this, job] { runJob(*job); },
        [this, job] {
            applyJobError(*job);
            toolpathCalculationDone();
        });
    return true;
}

// Emits once more after the run has ended, so displays also receive the final value.
void TextureToolpath::checkProgress()
{
    if (m_calc.isRunning())
        m_timer->start(kProgressIntervalMs);
    emit progressChanged(this);
}

void TextureToolpath::toolpathCalculationDone()
{
    finishCalculation();
    emit progressChanged(this);
    emit toolpathValidChanged(this);
}

// Common end of both ways to calculate, also after a failed prepare, when the stroke list is
// empty.
void TextureToolpath::finishCalculation()
{
    QVector<QPolygonF> copy;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_calc.takePending();
        // Copied so that the signal below can be emitted without holding the lock.
        copy = m_stroke;
        // The values the operation tidied, unless an edit came after the calculation started.
        if (m_published && !m_published->applied && m_published->generation == m_calc.generation()) {
            // Marks the values as written back, so that a later call with the same result does not
            // overwrite them again.
            m_published->applied = true;
            // Deliberately without invalidate: these are the values the strokes were made with, so
            // the result remains valid.
            setParametersLocked(m_published->parameters);
        }
    }
    emit toolpathStrokeChnaged(copy);
    emit toolpathValidChanged(this);
}

// ---- output ----

void TextureToolpath::writeStrokes(const std::vector<CPolyline>& strokes, double startDepth,
                                   const TextureOp& operation, const std::string& name, const Point& origin,
                                   COutput* out, const std::shared_ptr<vx::progress>& progress,
                                   double retractHeight)
{
    // Used for both the time estimate and the real output, so a change to the moves here changes
    // the two alike.
    out->Comment(name);
    out->SetTool(CTool::FromToolParams(operation.tool, operation.feeds.rpm));
    // The real speed travels with the tool.
    out->SetSpindleSpeed(1);
    out->SetPlungeRate(operation.feeds.plungerate);
    out->SetFeedrate(operation.feeds.feedrate);
    // An empty list still gets a total of 1, which avoids a progress with nothing to count.
    if (!progress->IsKilled())
        progress->Reset(std::max<std::int64_t>(static_cast<std::int64_t>(strokes.size()), 1));
    // Subtracting the shift lowers the strokes by the start depth: with origin Z 0 and start depth
    // 2, a stroke point at Z -1 is written as -3.
    const Point shift(origin.x, origin.y, origin.z + startDepth);
    for (const CPolyline& stroke : strokes) {
        // A single point makes no cut, so it gets no rapid or plunge either.
        if (stroke.Size() < 2)
            continue;
        const std::vector<Point>& points = stroke.GetPoints();
        const Point first = points[0] - shift;
        // The retract height is used as given, without the shift that applies to the stroke
        // points.
        out->Rapid(Point(first.x, first.y, retractHeight));
        out->Plunge(first.z);
        progress->Step();
        for (std::size_t i = 1; i < points.size(); ++i) {
            out->Linear(points[i] - shift);
            progress->Step();
        }
        // Each stroke ends clear of the material, since the next one begins with a rapid across
        // it.
        out->Retract();
    }
    progress->SetComplete();
}

bool TextureToolpath::output(const Point& origin, COutput* out, std::shared_ptr<vx::progress> progress,
                             bool force, double retractHeight)
{
    if (!progress)
        progress = std::make_shared<vx::progress>();
    // A missing output or a disabled toolpath counts as success, so the remaining toolpaths of a
    // job can go on. force overrides only the disabled state.
    if (!out || (!isEnabled() && !force)) {
        completeWithoutMoves(*progress);
        return true;
    }
    std::shared_ptr<const Published> published;
    TextureOp operation;
    {
        // Holding the shared pointer keeps these strokes alive if a new calculation replaces them
        // during the output. Tool and rates come from the current operation, so a changed feed
        // rate takes effect without recalculating.
        std::lock_guard<std::mutex> lock(m_lock);
        published = m_published;
        operation.tool = m_operation.tool;
        operation.feeds = m_operation.feeds;
    }
    // No moves from a stale or failed calculation.
    if (!published || !m_calc.isValid() || errorCode() != 0) {
        progress->SetComplete();
        return true;
    }
    // The start depth is the one the strokes were calculated with, not the current expression.
    writeStrokes(published->strokes, published->parameters.startDepth, operation, name().toStdString(),
                 origin, out, progress, retractHeight);
    return true;
}

// ---- parameters ----

TextureParameters TextureToolpath::parametersLocked() const
{
    // The caller must hold m_lock; the mutex is not recursive, so locking here would deadlock. The
    // order again follows the members of TextureParameters.
    const TextureOp& op = m_operation;
    return {op.GetMinDepth(),   op.GetMaxDepth(),   op.GetMinLength(), op.GetMaxLength(),
            op.GetMaxOverlap(), op.GetMinOverlap(), op.GetStepover(),  op.GetStepoverVariation(),
            op.GetStartDepth(), op.GetAngle()};
}

// Expects m_lock to be held and neither invalidates nor emits; that is left to the caller. It sets
// the depth numbers in the operation, while the depth expressions in the members stay as they are.
void TextureToolpath::setParametersLocked(const TextureParameters& v)
{
    TextureOp& op = m_operation;
    op.SetMinDepth(v.minDepth);
    op.SetMaxDepth(v.maxDepth);
    op.SetMinLength(v.minLength);
    op.SetMaxLength(v.maxLength);
    op.SetMaxOverlap(v.maxOverlap);
    op.SetMinOverlap(v.minOverlap);
    op.SetStepover(v.stepover);
    op.SetStepoverVariation(v.stepoverVariation);
    op.SetStartDepth(v.startDepth);
    op.SetAngle(v.angle);
}

// Writes the field directly through a member pointer. A value within the compare tolerance is
// ignored, so a repeated edit does not throw away a valid result. The inner block ends before
// invalidate so that listeners can read the values back.
void TextureToolpath::storeValue(double TextureOp::*field, double value)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (sameLength(m_operation.*field, value))
            return;
        m_operation.*field = value;
    }
    invalidate();
    emitChanged();
}

// Compares the text of the expressions, not their values: replacing 2 by 1+1 counts as a change
// and invalidates the strokes.
void TextureToolpath::storeDepth(Parameter TextureToolpath::*field, const Parameter& depth)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if ((this->*field).getString() == depth.getString())
            return;
        this->*field = depth;
    }
    invalidate();
    emitChanged();
}

// No invalidate here, because the rates do not alter the strokes and output reads them afresh.
void TextureToolpath::storeRates(const FeedSpeeds& speeds)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_operation.feeds = speeds;
    }
    emitChanged();
}

int TextureToolpath::rpm() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_operation.feeds.rpm;
}

// Copies the whole set of rates, changes one and stores the set again. The lock is released in
// between because storeRates takes it itself.
void TextureToolpath::setRpm(int value)
{
    FeedSpeeds speeds;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_operation.feeds.rpm == value)
            return;
        speeds = m_operation.feeds;
    }
    speeds.rpm = value;
    storeRates(speeds);
}

double TextureToolpath::feedrate() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_operation.feeds.feedrate;
}

void TextureToolpath::setFeedrate(double value)
{
    FeedSpeeds speeds;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (sameLength(m_operation.feeds.feedrate, value))
            return;
        speeds = m_operation.feeds;
    }
    speeds.feedrate = value;
    storeRates(speeds);
}

double TextureToolpath::plungeRate() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_operation.feeds.plungerate;
}

void TextureToolpath::setPlungeRate(double value)
{
    FeedSpeeds speeds;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (sameLength(m_operation.feeds.plungerate, value))
            return;
        speeds = m_operation.feeds;
    }
    speeds.plungerate = value;
    storeRates(speeds);
}

Parameter TextureToolpath::startDepth() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_startDepth;
}

// Takes effect in two steps: the expression is stored here, and its number reaches the operation
// when a job evaluates it.
void TextureToolpath::setStartDepth(const Parameter& depth)
{
    storeDepth(&TextureToolpath::m_startDepth, depth);
}

Parameter TextureToolpath::minDepth() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_minDepth;
}

void TextureToolpath::setMinDepth(const Parameter& depth)
{
    storeDepth(&TextureToolpath::m_minDepth, depth);
}

Parameter TextureToolpath::maxDepth() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_maxDepth;
}

void TextureToolpath::setMaxDepth(const Parameter& depth)
{
    storeDepth(&TextureToolpath::m_maxDepth, depth);
}

// The plain numbers from here on share two helpers: operationValue reads a field under the lock,
// and storeValue compares, stores and invalidates.
double TextureToolpath::stepover() const
{
    return operationValue(&TextureOp::stepover);
}

void TextureToolpath::setStepover(double value)
{
    storeValue(&TextureOp::stepover, value);
}

double TextureToolpath::stepoverVariation() const
{
    return operationValue(&TextureOp::stepoverVariation);
}

void TextureToolpath::setStepoverVariation(double value)
{
    storeValue(&TextureOp::stepoverVariation, value);
}

double TextureToolpath::maxLength() const
{
    return operationValue(&TextureOp::maxLength);
}

void TextureToolpath::setMaxLength(double value)
{
    storeValue(&TextureOp::maxLength, value);
}

double TextureToolpath::minLength() const
{
    return operationValue(&TextureOp::minLength);
}

void TextureToolpath::setMinLength(double value)
{
    storeValue(&TextureOp::minLength, value);
}

double TextureToolpath::angle() const
{
    return operationValue(&TextureOp::angle);
}

void TextureToolpath::setAngle(double value)
{
    storeValue(&TextureOp::angle, value);
}

double TextureToolpath::maxOverlap() const
{
    return operationValue(&TextureOp::maxOverlap);
}

void TextureToolpath::setMaxOverlap(double value)
{
    storeValue(&TextureOp::maxOverlap, value);
}

double TextureToolpath::minOverlap() const
{
    return operationValue(&TextureOp::minOverlap);
}

void TextureToolpath::setMinOverlap(double value)
{
    storeValue(&TextureOp::minOverlap, value);
}

double TextureToolpath::tolerance() const
{
    return operationValue(&TextureOp::tolerance);
}

double TextureToolpath::operationValue(double TextureOp::*field) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_operation.*field;
}

// Unlike the other setters it does not compare first, so passing the same tool again still
// invalidates the result. readParameters and the undo action rely on this for their notification.
void TextureToolpath::setTool(const qvTool& tool)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_tool = tool;
        m_operation.Reset();
        Op2dCutter& cutter = m_operation.tool;
        cutter.diameter = tool.diameter();
        cutter.fluteLength = tool.length();
        cutter.taperAngle = tool.angle();
        cutter.numFlutes = tool.flutes();
        cutter.toolNumber = tool.number();
        // Any corner radius other than zero selects shape 1: a radius of 3 gives 1, a radius of 0
        // gives 0.
        cutter.shapeCode = tool.cornerRadius() != 0.0 ? 1 : 0;
    }
    invalidate();
    emitChanged();
}

// ---- JSON and undo ----

void TextureToolpath::writeParameters(QJsonObject& object)
{
    // Strokes are not saved, so a loaded toolpath has to be calculated again.
    std::lock_guard<std::mutex> lock(m_lock);
    const TextureOp& op = m_operation;
    object.insert("speeds", jsonFromFeeds(op.feeds));
    object.insert("tool", toolToJson(m_tool));
    object.insert("tolerance", op.tolerance);
    object.insert("automatic_parameters", m_automaticParameters);
    // Depths are saved as expression text, which keeps formulas intact instead of freezing their
    // current value.
    object.insert("start_depth", QString::fromStdString(m_startDepth.getString()));
    object.insert("max_depth", QString::fromStdString(m_maxDepth.getString()));
    object.insert("min_depth", QString::fromStdString(m_minDepth.getString()));
    object.insert("max_length", op.GetMaxLength());
    object.insert("min_length", op.GetMinLength());
    object.insert("max_overlap", op.GetMaxOverlap());
    object.insert("min_overlap", op.GetMinOverlap());
    object.insert("angle", op.GetAngle());
    object.insert("stepover", op.GetStepover());
    object.insert("stepover_variation", op.GetStepoverVariation());
}

// Missing or mistyped values fall back to the defaults given here, so reading does not fail and
// the result is true. The version argument is ignored.
bool TextureToolpath::readParameters(const QJsonObject& object, int)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        TextureOp& op = m_operation;
        op.feeds = feedsFromJson(object.value("speeds").toObject());
        op.tolerance = object.value("tolerance").toDouble(0.0);
        m_startDepth = ToolSettings::depthFromJson(object.value("start_depth"));
        m_maxDepth = ToolSettings::depthFromJson(object.value("max_depth"));
        m_minDepth = ToolSettings::depthFromJson(object.value("min_depth"));
        // With neither length present both become 30, that is, strokes without variation in
        // length.
        op.SetMaxLength(object.value("max_length").toDouble(30.0));
        op.SetMinLength(object.value("min_length").toDouble(30.0));
        op.SetMaxOverlap(object.value("max_overlap").toDouble(0.0));
        op.SetMinOverlap(object.value("min_overlap").toDouble(0.0));
        op.SetAngle(object.value("angle").toDouble(0.0));
        op.SetStepover(object.value("stepover").toDouble(3.0));
        op.SetStepoverVariation(object.value("stepover_variation").toDouble(0.0));
    }
    // The outlines belong to the previous state; prepare gathers them anew.
    m_geometry.clear();
    m_automaticParameters = object.value("automatic_parameters").toBool(false);
    // Stands outside the block above because setTool locks m_lock itself. Coming after the other
    // values, its signals reach listeners when those are already in place.
    setTool(toolFromJson(object.value("tool").toObject()));
    m_calc.setValid(false);
    return true;
}

// Captures the present state and returns an action that puts it back. The snapshot is shared and
// only read, so the action can be run more than once.
std::function<bool(ToolpathDocument*)> TextureToolpath::restoreStateAction()
{
    struct Snapshot
    {
        ToolpathSelection selection;
        QString name;
        qvTool tool;
        TextureParameters values;
        Parameter startDepth{0.0};
        Parameter minDepth{0.0};
        Parameter maxDepth{0.0};
    };
    auto saved = std::make_shared<Snapshot>();
    saved->selection = selection();
    saved->name = name();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        saved->tool = m_tool;
        // Taken under the same lock as the tool and the depth expressions, so the snapshot cannot
        // mix values from before and after an edit.
        saved->values = parametersLocked();
        saved->startDepth = m_startDepth;
        saved->minDepth = m_minDepth;
        saved->maxDepth = m_maxDepth;
    }
    // A weak pointer, so a stored action does not keep a removed toolpath alive; it then returns
    // false and changes nothing.
    std::weak_ptr<IToolpath> weak = sharedSelf();
    return [weak, saved](ToolpathDocument*) {
        auto toolpath = std::dynamic_pointer_cast<TextureToolpath>(weak.lock());
        if (!toolpath)
            return false;
        {
            // Stores the values directly rather than through the setters, which would invalidate
            // and emit for each one and would lock the mutex again.
            std::lock_guard<std::mutex> lock(toolpath->m_lock);
            toolpath->setParametersLocked(saved->values);
            toolpath->m_startDepth = saved->startDepth;
            toolpath->m_minDepth = saved->minDepth;
            toolpath->m_maxDepth = saved->maxDepth;
        }
        toolpath->setSelection(saved->selection);
        toolpath->setName(saved->name);
        // Copies the cutting values into the operation; invalidates and emits.
        toolpath->setTool(saved->tool);
        // Refreshes the outlines after the selection has been restored, so that they are not left
        // from the state being undone.
        toolpath->gatherInput(toolpath->m_geometry, true);
        return true;
    };
}

#pragma once
// The calculation machinery of the toolpath kinds that cut from one ToolSettings block: the
// valid, running and pending flags, the progress object and its polling timer, starting a
// calculation on the calling thread or on the manager's pool from a snapshot of the inputs,
// publishing the result, handing it back to the GUI thread, invalidation and cancellation.
//
// A calculation touches only its snapshot (CalculationJob). The kind's result is one immutable
// object, published together with its preview, its machining time and the settings it was made
// with; output streams that published object, so the GUI may edit the toolpath while another
// thread writes G-code. Every invalidation starts a new generation, and a result of an older
// generation is dropped. Error state and signals change only on the GUI thread.

#include "geom/polyline/Polyline.h"
#include "toolpaths/BackgroundCalculation.h"
#include "toolpaths/IToolpath.h"
#include "toolpaths/ToolSettings.h"

#include <QTimer>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

// What a kind computes; made on the worker and never changed once published.
class ToolpathResult
{
public:
    virtual ~ToolpathResult();
};

// The snapshot one calculation works on, taken on the GUI thread.
struct CalculationJob
{
    ToolpathTile tile;
    ExpressionContextConstPtr context;
    // Shared with the published result; copy a depth Parameter before evaluating it.
    std::shared_ptr<const ToolSettings> settings;
    std::vector<CPolyline2d> input;
    std::shared_ptr<vx::progress> progress;
    std::uint64_t generation = 0;
    double retractHeight = 3.0;
    // max(the document's preview tolerance, 0.05).
    double previewTolerance = 0.05;
    QString name;

    // Set by the kind when the input cannot be used; applied on the GUI thread while the job is
    // still current.
    int errorCode = 0;
    std::string errorMessage;
    void fail(int code, const std::string& message)
    {
        errorCode = code;
        errorMessage = message;
    }
};

// The machinery both linked bases share: flags, progress object and timer, the snapshot job on
// the calling thread or on the pool, publishing, completion, invalidation and cancellation. The
// bases differ only in how they read the input, what their jobs carry and how they write moves.
class LinkedCalculation : public IToolpath
{
    Q_OBJECT
public:
    static constexpr int kProgressIntervalMs = 100;

    ~LinkedCalculation() override;

    virtual bool dependsOnRelief() const = 0;

    QVector<QPolygonF> stroke() const override;
    bool isValid() const override { return m_calc.isValid(); }
    void invalidate() override;
    bool isCalculating() const override { return m_calc.isRunning(); }
    double progress() const override;
    void cancel() override;
    bool output(const Point& origin, COutput* out, std::shared_ptr<vx::progress> progress, bool force,
                double retractHeight) override;
    bool hasPendingResult() const override { return m_calc.isPending(); }
    void finishCalculation() override;
    bool reliefChanged() override;

    // The generation the next result must carry; for tests and diagnostics.
    std::uint64_t generation() const { return m_calc.generation(); }
    // The calculation state, read-only; for tests and diagnostics.
    const BackgroundCalculation& calculation() const { return m_calc; }
    BackgroundCalculation& calculation() { return m_calc; }

protected:
    LinkedCalculation(ToolpathDocument* document, const QString& uuid, int version);
    // Only the IToolpath part: no input, no result, all flags clear.
    LinkedCalculation(const LinkedCalculation& other, const QString& uuid, int version);

    // Reads the input of a new calculation on the GUI thread; empty: nothing to cut.
    virtual void readInput(std::vector<CPolyline2d>& input) = 0;
    // A start found no input or a job failed; called before the error is set.
    virtual void discardResults() {}
    // Fills the base's part of a new job, on the GUI thread with the calculation mutex held.
    virtual void fillJob(CalculationJob& job) {}
    // The computation; on a worker thread in the pool case.
    virtual void runCalculation(CalculationJob& job) = 0;
    // Streams a published result; settings are the job's (null for a base without a block).
    virtual bool writePublished(const ToolpathResult& result,
                                const std::shared_ptr<const ToolSettings>& settings, const Point& origin,
                                COutput* out, const std::shared_ptr<vx::progress>& progress,
                                double retractHeight) = 0;

    // Both ways of starting, after the base's own logging and error clearing.
    bool startInPool(const ToolpathTile& tile, ExpressionContextConstPtr context, vx::ThreadPool& pool,
                     bool force);
    bool startHere(const ToolpathTile& tile, ExpressionContextConstPtr context, bool force);
    // Empties the input and clears valid, for a reader of stored parameters.
    void forgetInput();

    // From doCalculate: estimates the machining time of the result, then publishes it with its
    // preview unless the job was killed or invalidated meanwhile. True when published.
    bool setResult(CalculationJob& job, std::shared_ptr<const ToolpathResult> result,
                   QVector<QPolygonF> preview);
    // The published result, null before the first one and after an invalidation.
    std::shared_ptr<const ToolpathResult> publishedResult() const;
    // Douglas-Peucker with the job's preview tolerance, as canvas polygons.
    static QVector<QPolygonF> makePreview(const std::vector<CPolyline>& paths, double tolerance);
    // A kind's own setting that a worker reads: stores it and invalidates when it changed. The
    // compare is exact, so a NaN always counts as a change.
    template <class T> void storeAndInvalidate(std::atomic<T>& field, T value)
    {
        if (field.load() == value)
            return;
        field.store(value);
        invalidate();
    }

    // Guards the published result, the current progress object and the settings of the bases.
    mutable std::mutex m_calculationMutex;

private slots:
    void onTimer();

private:
    struct Published
    {
        std::shared_ptr<const ToolpathResult> result;
        std::shared_ptr<const ToolSettings> settings;
        QVector<QPolygonF> stroke;
        double machiningTime = 0.0;
    };

    void onCalculationComplete(const std::shared_ptr<CalculationJob>& job);
    // Steps shared by both ways of starting: running, valid and force, timer, input.
    enum class Start
    {
        Refused,
        AlreadyValid,
        NoInput,
        Go
    };
    Start beginCalculation(bool force);
    std::shared_ptr<CalculationJob> makeJob(const ToolpathTile& tile, ExpressionContextConstPtr context);
    void runJob(CalculationJob& job);
    void applyJobError(const CalculationJob& job);
    void dropPublished();
    void setUpTimer();

    QTimer* m_timer = nullptr;
    std::vector<CPolyline2d> m_input;
    BackgroundCalculation m_calc{m_calculationMutex};
    std::shared_ptr<const Published> m_published;
};

class LinkedToolpath : public LinkedCalculation
{
    Q_OBJECT
public:
    LinkedToolpath(ToolpathDocument* document, const QString& uuid, int version);
    LinkedToolpath(const LinkedToolpath& other, const QString& uuid, int version);
    ~LinkedToolpath() override;

    virtual void setTool(const qvTool& tool);
    // A copy: the block is edited on the GUI thread while G-code may be written elsewhere.
    virtual ToolSettings settings() const;
    virtual void clearResults() = 0;
    // The computation, on a worker thread in the pool case. Reads only the job; publishes with
    // setResult, reports unusable input with job.fail, returns early when the progress is killed.
    virtual void doCalculate(CalculationJob& job) = 0;
    virtual void writeExtraParameters(QJsonObject& object) {}
    virtual bool readExtraParameters(const QJsonObject& object, int version) { return true; }
    // Streams a published result, made with those settings, into the sink.
    virtual bool writeMoves(const ToolpathResult& result, const ToolSettings& settings, const Point& origin,
                            COutput* out, const std::shared_ptr<vx::progress>& progress,
                            double retractHeight) = 0;

    qvTool tool() const override;
    std::function<bool(ToolpathDocument*)> restoreStateAction() override;
    bool evaluateEndDepth(ExpressionContextConstPtr context, double& out) override;
    bool calculate(const ToolpathTile& tile, ExpressionContextConstPtr context, bool force) override;
    bool calculateInThreadPool(const ToolpathTile& tile, ExpressionContextConstPtr context,
                               vx::ThreadPool& pool, bool force) override;
    void writeParameters(QJsonObject& object) override;
    bool readParameters(const QJsonObject& object, int version) override;

    int rpm() const;
    void setRpm(int rpm);
    double feedrate() const;
    void setFeedrate(double value);
    double plungeRate() const;
    void setPlungeRate(double value);
    double stepover() const;
    void setStepover(double value);
    double stepdown() const;
    void setStepdown(double value);
    double stockToLeave() const;
    void setStockToLeave(double value);
    double angle() const;
    void setAngle(double value);
    double rampAngle() const;
    void setRampAngle(double value);
    bool rampingEnabled() const;
    void setRampingEnabled(bool value);
    Parameter startDepth() const;
    void setStartDepth(const Parameter& depth);
    Parameter endDepth() const;
    void setEndDepth(const Parameter& depth);
    void setToolSettings(const ToolSettings& settings);
    void restoreState(const ToolpathSelection& selection, const ToolSettings& settings);
    bool automaticParameters() const { return m_automaticParameters; }
    void setAutomaticParameters(bool value) { m_automaticParameters = value; }

    double toolDiameter() const;
    double toolAngle() const;
    int toolNumber() const;
    bool toolHasCornerRadius() const;
    bool toolHasAngle() const;

protected:
    // Fails the job with "Invalid Stepdown" unless its stepdown is a positive finite number.
    static bool checkStepdown(CalculationJob& job);

    void readInput(std::vector<CPolyline2d>& input) override;
    void discardResults() override { clearResults(); }
    void fillJob(CalculationJob& job) override;
    void runCalculation(CalculationJob& job) override { doCalculate(job); }
    bool writePublished(const ToolpathResult& result, const std::shared_ptr<const ToolSettings>& settings,
                        const Point& origin, COutput* out, const std::shared_ptr<vx::progress>& progress,
                        double retractHeight) override;

private:
    // Stores a field under the calculation mutex when it differs, then invalidates and emits.
    template <class T, class Same> void storeSetting(T ToolSettings::*field, const T& value, Same same);

    bool m_automaticParameters = true;
    ToolSettings m_settings;
};

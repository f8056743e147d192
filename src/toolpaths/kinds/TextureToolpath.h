#pragma once
// Covers the inside of the selected closed vectors with short random strokes between two depths
// below the start depth; the strokes are TextureOp's. The toolpath keeps the parameters in an
// operation of its own that only the GUI thread touches. Every calculation works on a copy of it,
// freshly seeded, and its result (strokes, preview, machining time and the values as the
// operation tidied them) comes back as one object; the tidied values reach the toolpath on the
// GUI thread. Every invalidation starts a new generation, and a result of an older one is dropped
// and never made valid.

#include "cad2d/Parameter.h"
#include "geom/polyline/Polyline.h"
#include "geom/polyline/Polyline2d.h"
#include "operations/TextureOp.h"
#include "toolpaths/BackgroundCalculation.h"
#include "toolpaths/IToolpath.h"

#include <QTimer>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class TextureToolpath : public IToolpath
{
    Q_OBJECT
public:
    static constexpr int kVersion = 1;
    static constexpr int kProgressIntervalMs = 200;
    // How far apart two rates or lengths must be to count as a change.
    static constexpr double kCompareTolerance = 5e-4;

    static std::shared_ptr<IToolpath> create(ToolpathDocument* document, const QString& uuid);
    TextureToolpath(ToolpathDocument* document, const QString& uuid);
    // Parameters, tool, operation and selection; no cache, no result: the copy calculates anew.
    TextureToolpath(const TextureToolpath& other, const QString& uuid);
    ~TextureToolpath() override;

    QVector<Ptr> clone(const QString& uuid) const override;
    QVector<QPolygonF> stroke() const override;
    std::string typeName() const override { return "Texture Toolpath"; }
    QString typeId() const override { return "texture2d"; }
    std::string typeKey() const override { return "texture_toolpath"; }
    std::function<bool(ToolpathDocument*)> restoreStateAction() override;
    bool isValid() const override { return m_calc.isValid(); }
    // Keeps the old preview until the next calculation prepares.
    void invalidate() override;
    qvTool tool() const override;
    // The max depth.
    bool evaluateEndDepth(ExpressionContextConstPtr context, double& out) override;
    Q_INVOKABLE bool calculate(const ToolpathTile& tile, ExpressionContextConstPtr p,
                               bool force = false) override;
    bool calculateInThreadPool(const ToolpathTile& tile, ExpressionContextConstPtr context,
                               vx::ThreadPool& pool, bool force) override;
    bool isCalculating() const override { return m_calc.isRunning(); }
    // 0.01 while invalid and idle, the fraction while calculating, else 1.
    double progress() const override;
    void cancel() override;
    // Streams the strokes of the current result with the current tool and rates.
    bool output(const Point& origin, COutput* out, std::shared_ptr<vx::progress> progress, bool force,
                double retractHeight) override;
    bool hasPendingResult() const override { return m_calc.isPending(); }
    void finishCalculation() override;
    void writeParameters(QJsonObject& object) override;
    bool readParameters(const QJsonObject& object, int version) override;

    // Always invalidates: the tool's cutting values go into the operation.
    virtual void setTool(const qvTool& tool);
    virtual qvTool settings() const { return tool(); }

    // The rates do not change the strokes: they neither invalidate nor take effect before output.
    int rpm() const;
    void setRpm(int value);
    double feedrate() const;
    void setFeedrate(double value);
    double plungeRate() const;
    void setPlungeRate(double value);
    Parameter startDepth() const;
    void setStartDepth(const Parameter& depth);
    Parameter minDepth() const;
    void setMinDepth(const Parameter& depth);
    Parameter maxDepth() const;
    void setMaxDepth(const Parameter& depth);
    double stepover() const;
    void setStepover(double value);
    double stepoverVariation() const;
    void setStepoverVariation(double value);
    double maxLength() const;
    void setMaxLength(double value);
    double minLength() const;
    void setMinLength(double value);
    double angle() const;
    void setAngle(double value);
    double maxOverlap() const;
    void setMaxOverlap(double value);
    double minOverlap() const;
    void setMinOverlap(double value);
    double tolerance() const;
    bool automaticParameters() const { return m_automaticParameters; }
    void setAutomaticParameters(bool value) { m_automaticParameters = value; }

    // The strokes output writes (z below the job's zero), empty before a result; for tests.
    std::vector<CPolyline> results() const;
    // The parameters the current result was made with, as the operation tidied them.
    TextureParameters resultParameters() const;
    std::uint64_t generation() const { return m_calc.generation(); }
    // The calculation state, read-only; for tests and diagnostics.
    const BackgroundCalculation& calculation() const { return m_calc; }
    BackgroundCalculation& calculation() { return m_calc; }

private slots:
    void toolpathCalculationDone();
    void checkProgress();

private:
    struct Published
    {
        std::vector<CPolyline> strokes;
        TextureParameters parameters;
        std::uint64_t generation = 0;
        bool applied = false;
    };
    struct Job
    {
        std::shared_ptr<TextureOp> operation;
        Parameter startDepth{0.0};
        Parameter minDepth{0.0};
        Parameter maxDepth{0.0};
        ToolpathTile tile;
        ExpressionContextConstPtr context;
        std::shared_ptr<vx::progress> progress;
        std::uint64_t generation = 0;
        double previewTolerance = 0.025;
        double retractHeight = 3.0;
        QString name;
        int errorCode = 0;
        std::string errorMessage;
    };
    enum class Start
    {
        Refused,
        AlreadyValid,
        Go
    };

    Start beginCalculation(bool force);
    // On the GUI thread: the snapshot of a new calculation, null (error set) without usable input.
    std::shared_ptr<Job> prepare(const ToolpathTile& tile, const ExpressionContextConstPtr& context);
    // On the calculating thread; the caller clears running after it.
    bool runJob(Job& job);
    void applyJobError(const Job& job);
    // The moves of the strokes at the start depth; shared by output and the time estimate.
    static void writeStrokes(const std::vector<CPolyline>& strokes, double startDepth,
                             const TextureOp& operation, const std::string& name, const Point& origin,
                             COutput* out, const std::shared_ptr<vx::progress>& progress,
                             double retractHeight);
    TextureParameters parametersLocked() const;
    void setParametersLocked(const TextureParameters& values);
    double operationValue(double TextureOp::*field) const;
    // Stores a texture value when it differs by the tolerance; invalidates and emits after.
    void storeValue(double TextureOp::*field, double value);
    void storeDepth(Parameter TextureToolpath::*field, const Parameter& depth);
    void storeRates(const FeedSpeeds& speeds);

    QTimer* m_timer = nullptr;
    std::vector<CPolyline2d> m_geometry;
    bool m_automaticParameters = true;
    // Guards everything below.
    mutable std::mutex m_lock;
    BackgroundCalculation m_calc{m_lock};
    QVector<QPolygonF> m_stroke;
    std::shared_ptr<Published> m_published;
    TextureOp m_operation;
    Parameter m_startDepth{0.0};
    Parameter m_minDepth{5.0};
    Parameter m_maxDepth{10.0};
    qvTool m_tool;
};

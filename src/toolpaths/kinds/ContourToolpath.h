#pragma once
// A profile along the selected vectors: inside, outside or on the line, pass by pass from the
// start depth to the end depth, entered by a plunge or a ramp, with tabs left standing at the tab
// marks of the elements. The cutting itself is ContourOp's; this class keeps the settings, reads
// the document, calculates in the background and reports.
//
// Everything that reads the document (the outlines, the tab marks, the depth expressions) runs on
// the GUI thread when a calculation starts and fills an operation made for that calculation alone.
// The worker only runs that operation; the finished operation, its preview and its machining time
// are published together as one object, so output from any thread streams a complete result while
// the GUI edits the toolpath and the next calculation prepares.

#include "cad2d/Parameter.h"
#include "geom/polyline/Polyline2d.h"
#include "machining/FeedSpeeds.h"
#include "toolpaths/BackgroundCalculation.h"
#include "toolpaths/IToolpath.h"

#include <QTimer>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class ContourOp;

struct ContourSettings
{
    ContourSettings();

    qvTool tool;
    FeedSpeeds speeds;
    double tolerance = 0.01;
    double stepover = 3.0;
    Parameter startDepth{0.0};
    Parameter endDepth{10.0};
    double stepdown = 3.0;
    double stockToLeave = 0.0;
    double rampAngle = 20.0;
    bool rampingEnabled = false;
    double tabWidth = 12.0;
    double tabHeight = 3.0;
    bool ignoreTabs = false;
    bool climb = false;
    // 1 outside / right, -1 inside / left, 0 on the line; the constructor turns it to -1.
    std::int32_t offsetDirection = 1;
};

class ContourToolpath : public IToolpath
{
    Q_OBJECT
public:
    static constexpr int kProgressIntervalMs = 100;

    static std::shared_ptr<IToolpath> create(ToolpathDocument* document, const QString& uuid);

    ContourToolpath(ToolpathDocument* document, const QString& uuid);
    // Settings, selection and name; no result, no cache, no tabs: the copy calculates anew.
    ContourToolpath(const ContourToolpath& other, const QString& uuid);
    ~ContourToolpath() override;

    QVector<Ptr> clone(const QString& uuid) const override;
    QVector<QPolygonF> stroke() const override;
    std::string typeName() const override { return "Toolpath"; }
    QString typeId() const override;
    std::string typeKey() const override { return "contour"; }
    std::function<bool(ToolpathDocument*)> restoreStateAction() override;
    bool isValid() const override;
    void invalidate() override;
    qvTool tool() const override;
    bool evaluateEndDepth(ExpressionContextConstPtr context, double& out) override;
    Q_INVOKABLE bool calculate(const ToolpathTile& tile, ExpressionContextConstPtr p,
                               bool force = false) override;
    bool calculateInThreadPool(const ToolpathTile& tile, ExpressionContextConstPtr context,
                               vx::ThreadPool& pool, bool force) override;
    bool isCalculating() const override;
    double progress() const override;
    void cancel() override;
    // Refused (false, nothing written) while a calculation runs. Streams the last finished
    // operation even while the toolpath is invalid, until the next calculation starts.
    bool output(const Point& origin, COutput* out, std::shared_ptr<vx::progress> progress, bool force,
                double retractHeight) override;
    bool hasPendingResult() const override;
    void finishCalculation() override;
    void writeParameters(QJsonObject& object) override;
    bool readParameters(const QJsonObject& object, int version) override;

    virtual void setTool(const qvTool& tool);
    virtual ContourSettings settings() const;

    int rpm() const;
    void setRpm(int value);
    double feedrate() const;
    void setFeedrate(double value);
    double plungeRate() const;
    void setPlungeRate(double value);
    double stepdown() const;
    void setStepdown(double value);
    Parameter startDepth() const;
    void setStartDepth(const Parameter& depth);
    Parameter endDepth() const;
    void setEndDepth(const Parameter& depth);
    double tabWidth() const;
    void setTabWidth(double value);
    double tabHeight() const;
    void setTabHeight(double value);
    double rampAngle() const;
    void setRampAngle(double value);
    double stockToLeave() const;
    void setStockToLeave(double value);
    void setIgnoreTabs(bool value);
    bool rampingEnabled() const;
    void setRampingEnabled(bool value);
    bool climb() const;
    void setClimb(bool value);
    int offsetDirection() const;
    void setOffsetDirection(int value);
    bool automaticParameters() const { return m_automaticParameters; }
    void setAutomaticParameters(bool value) { m_automaticParameters = value; }

    // What the last started calculation handed to its operation, null before the first one; for
    // the tests and diagnostics.
    std::shared_ptr<const ContourOp> lastOperation() const;
    // The tab marks gathered at the last refresh.
    std::vector<Point2d> tabPositions() const;
    // The calculation state, read-only; for tests and diagnostics.
    const BackgroundCalculation& calculation() const { return m_calc; }
    BackgroundCalculation& calculation() { return m_calc; }

private slots:
    void onTimer();
    void toolpathCalculationDone();

private:
    struct Published
    {
        std::shared_ptr<ContourOp> operation;
        QVector<QPolygonF> stroke;
        double machiningTime = 0.0;
    };
    struct Job
    {
        std::shared_ptr<ContourOp> operation;
        std::shared_ptr<vx::progress> progress;
        std::uint64_t generation = 0;
        double previewTolerance = 0.05;
        double retractHeight = 3.0;
        QString name;
    };

    enum class Start
    {
        Refused,
        AlreadyValid,
        Go
    };
    // On Go, run is the new calculation's.
    Start beginCalculation(bool force, const char* caller, BackgroundCalculation::Run& run);
    // Reads the document and the settings into a new operation; null (error state set, toolpath
    // invalid and idle) when the input cannot be used.
    std::shared_ptr<Job> prepare(const ToolpathTile& tile, const ExpressionContextConstPtr& context,
                                 const BackgroundCalculation::Run& run);
    bool prepareFailed(const std::shared_ptr<vx::progress>& progress, const std::string& message);
    // On the calculating thread: cuts, publishes unless stale, sets pending; the caller clears
    // running after it.
    bool runJob(Job& job);
    void refreshGeometryAndTabs(bool force);
    template <class Field, class T, class Same> void storeSetting(Field field, const T& value, Same same);

    QTimer* m_timer = nullptr;
    std::vector<CPolyline2d> m_geometry;
    std::vector<Point2d> m_tabPositions;
    std::shared_ptr<const Published> m_published;
    bool m_automaticParameters = true;
    // Guards the calculation's flags and progress object; taken after the parameter lock.
    mutable std::mutex m_stateMutex;
    BackgroundCalculation m_calc{m_stateMutex};
    // Guards the settings, the geometry cache, the tab positions and the published result.
    mutable std::mutex m_parameterMutex;
    ContourSettings m_settings;
    int m_calculationCount = 0;
    // The direction the operations get; a stored value the operation does not know keeps the
    // previous one.
    std::int32_t m_operationDirection = 0;
    std::shared_ptr<const ContourOp> m_lastOperation;
};

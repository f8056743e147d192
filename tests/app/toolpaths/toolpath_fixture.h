#pragma once
// A stand-in design document, a toolpath kind whose calculation loops on its progress, a move
// recorder and the manager's pass, for the toolpath tests.

#include "base/threads/ThreadPool.h"
#include "base/threads/progress.h"
#include "cad2d/PathGeometry.h"
#include "machining/NullOutput.h"
#include "toolpaths/LinkedToolpath.h"

#include "conditionwait.h"

#include <QCoreApplication>
#include <QMap>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace fixture {

class TestDocument : public ToolpathDocument
{
public:
    GeometryPtr findElementGeometry(const QString& uuid) const override { return elements.value(uuid); }
    QVector<GeometryPtr> elementGeometriesOnLayer(const QString& layerName) const override
    {
        QVector<GeometryPtr> out;
        for (const QString& id : layers.value(layerName))
            if (elements.contains(id))
                out.append(elements.value(id));
        return out;
    }
    double retractHeight() const override { return retract; }
    double previewTolerance() const override { return 0.025; }
    void notifyToolpathChanged() override { ++changedSignals; }
    ReliefSnapshot reliefSnapshot() const override { return relief3d; }

    // A closed square of the given size at (x, y).
    void addSquare(const QString& id, double x, double y, double size, const QString& layer = QString())
    {
        CPolyline2d p;
        p.Add(x, y).Add(x + size, y).Add(x + size, y + size).Add(x, y + size).Add(x, y);
        elements.insert(id, PathGeometry::fromPolyline(p));
        if (!layer.isEmpty())
            layers[layer].append(id);
    }
    void remove(const QString& id) { elements.remove(id); }

    QMap<QString, GeometryPtr> elements;
    QMap<QString, QStringList> layers;
    double retract = 5.0;
    int changedSignals = 0;
    ReliefSnapshot relief3d;
};

struct TestResult : ToolpathResult
{
    std::vector<CPolyline> paths;
};

// Writes every move as one text line, so that two outputs compare as strings.
class RecordingOutput : public CNullOutput
{
public:
    void Retract() override { line("R"); }
    void Plunge(double z) override { line("P", z); }
    void Rapid(const Point& p) override { line("G0", p.x, p.y, p.z); }
    void Linear(const Point& p) override { line("G1", p.x, p.y, p.z); }
    void SetFeedrate(double r) override { line("F", r); }
    void SetPlungeRate(double r) override { line("FP", r); }
    bool SetTool(std::shared_ptr<const CTool>) override
    {
        line("T");
        return true;
    }
    std::string text;

private:
    void line(const char* what, double a = 0, double b = 0, double c = 0)
    {
        std::ostringstream s;
        s << what << ' ' << a << ' ' << b << ' ' << c << '\n';
        text += s.str();
    }
};

// Cuts every input outline once at the end depth; the calculation steps its progress with a
// short sleep per step until done or killed.
class LoopToolpath : public LinkedToolpath
{
public:
    static std::shared_ptr<LoopToolpath> create(ToolpathDocument* doc)
    {
        return makeToolpath<LoopToolpath>(doc, newUuid());
    }
    LoopToolpath(ToolpathDocument* doc, const QString& uuid) : LinkedToolpath(doc, uuid, 1) {}
    LoopToolpath(const LoopToolpath& other, const QString& uuid) : LinkedToolpath(other, uuid, 1) {}

    QVector<std::shared_ptr<IToolpath>> clone(const QString& uuid) const override
    {
        return {makeToolpath<LoopToolpath>(*this, uuid)};
    }
    std::string typeName() const override { return "Loop Toolpath"; }
    QString typeId() const override { return "loop"; }
    std::string typeKey() const override { return "loop_toolpath"; }
    void clearResults() override { ++clears; }
    bool dependsOnRelief() const override { return false; }

    void doCalculate(CalculationJob& job) override
    {
        ++started;
        running.store(true);
        Parameter depth = job.settings->end_depth;
        if (!depth.evaluate(std::const_pointer_cast<ExpressionContext>(job.context))) {
            running.store(false);
            job.fail(2, "Error parsing Max Depth");
            return;
        }
        if (!throwText.empty()) {
            running.store(false);
            throw std::runtime_error(throwText);
        }
        for (int i = 1; i <= steps.load(); ++i) {
            if (job.progress->IsKilled()) {
                while (holdWhenKilled.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                running.store(false);
                return;
            }
            job.progress->SetPercentComplete(double(i) / steps.load());
            stepsRun.store(i);
            std::this_thread::sleep_for(std::chrono::microseconds(stepMicros.load()));
        }
        auto result = std::make_shared<TestResult>();
        for (const CPolyline2d& outline : job.input) {
            CPolyline path(outline);
            path.SetZ(-std::abs(depth.value()));
            result->paths.push_back(path);
        }
        QVector<QPolygonF> preview = makePreview(result->paths, job.previewTolerance);
        RecordingOutput text;
        writeMoves(*result, *job.settings, Point(0, 0, 0), &text, job.progress, job.retractHeight);
        running.store(false);
        // Recorded before publishing, so that a reader never sees an output it cannot match.
        std::multiset<std::string>::iterator entry;
        {
            std::lock_guard<std::mutex> lock(publishedMutex);
            entry = publishedOutputs.insert(text.text);
        }
        if (setResult(job, result, preview)) {
            ++published;
        } else {
            std::lock_guard<std::mutex> lock(publishedMutex);
            publishedOutputs.erase(entry);
        }
    }

    bool writeMoves(const ToolpathResult& result, const ToolSettings& settings, const Point& origin,
                    COutput* out, const std::shared_ptr<vx::progress>&, double retractHeight) override
    {
        const auto& r = static_cast<const TestResult&>(result);
        out->SetTool(nullptr);
        out->SetFeedrate(settings.speeds.feedrate);
        out->SetPlungeRate(settings.speeds.plungerate);
        out->SetRetractHeight(retractHeight);
        for (const CPolyline& path : r.paths) {
            out->Rapid(Point(path.Front().x, path.Front().y, retractHeight) - origin);
            out->Plunge(path.Front().z - origin.z);
            for (const Point& p : path.GetPoints())
                out->Linear(p - origin);
            out->Retract();
        }
        return true;
    }

    using LinkedToolpath::publishedResult;

    static QString newUuid() { return QUuid::createUuid().toString(); }

    std::atomic<int> steps{20};
    std::atomic<int> stepMicros{1000};
    // While set, a cancelled job keeps its worker busy, as a slow operation between checks would.
    std::atomic<bool> holdWhenKilled{false};
    std::atomic<int> started{0};
    std::atomic<int> published{0};
    // Steps of the latest calculation that ran: fewer than steps when it was killed.
    std::atomic<int> stepsRun{0};
    std::atomic<bool> running{false};
    int clears = 0;
    std::string throwText;
    std::mutex publishedMutex;
    std::multiset<std::string> publishedOutputs;
};

// Processes GUI events until the condition holds or the time is up. The limit only bounds a
// failing run: a loaded machine (sanitizers, parallel test processes) can take many seconds for a
// calculation that takes a fraction of one alone.
inline bool waitFor(const std::function<bool()>& condition, int milliseconds = tsupport::kConditionWaitMs)
{
    return tsupport::WaitUntil(condition, milliseconds);
}

// One pass of the toolpath manager: announce finished results, then start what needs it.
inline void managerPass(IToolpath& toolpath, vx::ThreadPool& pool, ExpressionContextConstPtr context)
{
    if (toolpath.hasPendingResult())
        toolpath.finishCalculation();
    if (!toolpath.isValid() && !toolpath.isCalculating() && toolpath.isEnabled() && toolpath.errorCode() != 2)
        toolpath.calculateInThreadPool(ToolpathTile(), context, pool, false);
}

inline ExpressionContextConstPtr metricContext()
{
    return ExpressionContext::create(VariableTable(), true);
}

} // namespace fixture

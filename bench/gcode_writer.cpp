// One million moves of ten toolpaths streamed through the document's G-code writer into a receiver
// that drops them. The baseline calls the same toolpaths' output into it directly: what remains is
// the writer's own cost (comments, tool table, progress, timing and the log line per toolpath).
// The second argument streams only 100 moves per toolpath, so that the writer's fixed cost shows.
#include "docfile/DocWriters.h"
#include "document/CADDoc.h"
#include "shell/QuarvelApp.h"
#include "toolpaths/IToolpath.h"

#include "base/threads/progress.h"
#include "machining/NullOutput.h"

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <QApplication>
#include <QDir>
#include <QUuid>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int kToolpaths = 10;
constexpr int kMovesPerToolpath = 100000;
// How many of its moves each toolpath streams.
std::size_t g_moves = kMovesPerToolpath;

// Creates the application on the first call and returns the same one afterwards; it is never
// deleted. The argument count and array are static because QApplication keeps referring to them
// for its whole life. Both environment variables are set before the constructor runs, since Qt
// picks its platform plugin there.
QApplication* App()
{
    static int argc = 1;
    static char name[] = "bench_gcode_writer";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QUARVEL_DATA_DIR", QDir::temp().filePath("quarvel_bench_gcode").toUtf8());
        return new QApplication(argc, argv);
    }();
    return app;
}

// A calculated toolpath: its moves are stored, output only streams them.
class StoredToolpath : public IToolpath
{
public:
    StoredToolpath(ToolpathDocument* document, int index)
        : IToolpath(document, QUuid::createUuid().toString(), 1)
    {
        setName(QString("Stored %1").arg(index));
        // Tool numbers cycle 1, 2, 3, 1, so neighbouring toolpaths never share a number.
        m_tool.setNumber(index % 3 + 1);
        m_points.reserve(kMovesPerToolpath);
        // Points run in rows of 1000 at 0.1 spacing, and the index shifts the whole toolpath in Y.
        // Point 1234 of toolpath 2 is (23.4, 2.1, -1.2); Z stays between -1.0 and -1.6.
        for (int i = 0; i < kMovesPerToolpath; ++i)
            m_points.emplace_back((i % 1000) * 0.1, (i / 1000) * 0.1 + index, -1.0 - (i % 7) * 0.1);
    }
    QVector<Ptr> clone(const QString&) const override { return {}; }
    QVector<QPolygonF> stroke() const override { return {}; }
    std::string typeName() const override { return "Stored"; }
    QString typeId() const override { return "stored"; }
    std::string typeKey() const override { return "stored"; }
    std::function<bool(ToolpathDocument*)> restoreStateAction() override { return {}; }
    bool isValid() const override { return true; }
    void invalidate() override {}
    qvTool tool() const override { return m_tool; }
    bool evaluateEndDepth(ExpressionContextConstPtr, double& out) override
    {
        out = 0;
        return true;
    }
    bool calculate(const ToolpathTile&, ExpressionContextConstPtr, bool) override { return true; }
    bool calculateInThreadPool(const ToolpathTile&, ExpressionContextConstPtr, vx::ThreadPool&, bool) override
    {
        return false;
    }
    bool isCalculating() const override { return false; }
    double progress() const override { return 1; }
    void cancel() override {}
    bool hasPendingResult() const override { return false; }
    void finishCalculation() override {}
    void writeParameters(QJsonObject&) override {}
    bool readParameters(const QJsonObject&, int) override { return true; }
    bool output(const Point& origin, COutput* out, std::shared_ptr<vx::progress> progress, bool force,
                double retractHeight) override
    {
        // A disabled toolpath writes nothing and reports false unless forced.
        if (!isEnabled() && !force)
            return false;
        out->SetRetractHeight(retractHeight);
        // Reading the first point needs a non-empty list, which the constructor guarantees by
        // filling it.
        out->Rapid(Point(m_points.front().x, m_points.front().y, retractHeight) - origin);
        const std::size_t n = std::min(g_moves, m_points.size());
        // Progress is reported about 100 times whatever the length: 100000 moves give a step of
        // 1000, 100 moves a step of 1. The lower bound of 1 keeps the modulo below from dividing
        // by zero when fewer than 100 moves are streamed.
        const std::size_t step = std::max<std::size_t>(1, n / 100);
        for (std::size_t i = 0; i < n; ++i) {
            out->Linear(m_points[i] - origin);
            if (progress && (i + 1) % step == 0)
                progress->SetPercentComplete(double(i + 1) / n);
        }
        out->Retract();
        return true;
    }

private:
    qvTool m_tool;
    std::vector<Point> m_points;
};

struct Job
{
    Job()
    {
        // The application object has to exist before the document is built on it, so this call
        // stays first.
        App();
        doc = std::make_unique<CADDoc>(QuarvelApp::instance());
        doc->setProgramZero(10, 20);
        for (int i = 0; i < kToolpaths; ++i)
            doc->toolpathManager().attachToolpath(std::make_shared<StoredToolpath>(doc.get(), i),
                                                  doc->toolpathManager().lastGroup());
        // The writer logs a line per toolpath; the program's log is asynchronous, this one is off.
        spdlog::set_level(spdlog::level::warn);
    }
    std::unique_ptr<CADDoc> doc;
};

// Built on first use and shared by both benchmarks and all their arguments, so the million points
// are stored once and only g_moves differs between runs.
Job& TheJob()
{
    static Job job;
    return job;
}

void BM_WriteFile(benchmark::State& state)
{
    CADDoc* doc = TheJob().doc.get();
    // g_moves is global and keeps the last run's value, so each benchmark sets it before its loop.
    g_moves = std::size_t(state.range(0));
    CNullOutput out;
    for (auto _ : state) {
        auto progress = std::make_shared<vx::progress>();
        benchmark::DoNotOptimize(DocWriters::writeFile(doc, false, &out, progress));
    }
    state.SetItemsProcessed(state.iterations() * kToolpaths * state.range(0));
}

void BM_OutputDirectly(benchmark::State& state)
{
    CADDoc* doc = TheJob().doc.get();
    g_moves = std::size_t(state.range(0));
    // The toolpath list and job setup are fetched once outside the loop, which leaves only the
    // streaming and progress objects in the baseline's time.
    const QVector<IToolpath::Ptr> toolpaths = doc->toolpathManager().allToolpaths();
    const JobSetup job = doc->jobSetup();
    const Point origin(job.zeroX, job.zeroY, job.zeroZ);
    CNullOutput out;
    for (auto _ : state) {
        auto progress = std::make_shared<vx::progress>();
        // The child count is set before any child is requested; each toolpath then reports into
        // its own share.
        progress->SetChildCount(toolpaths.size());
        bool ok = true;
        // The compound assignment does not short-circuit, so every toolpath is still streamed
        // after one returns false.
        for (int j = 0; j < toolpaths.size(); ++j)
            ok &= toolpaths[j]->output(origin, &out, progress->GetChild(j), false, job.retract - job.zeroZ);
        benchmark::DoNotOptimize(ok);
    }
    // Moves are the items: 10 toolpaths at 100 moves count 1000 per iteration. The rapids and
    // retracts are left out.
    state.SetItemsProcessed(state.iterations() * kToolpaths * state.range(0));
}

} // namespace

// Both benchmarks take the same two arguments, so their times can be subtracted pair by pair.
BENCHMARK(BM_OutputDirectly)->Arg(kMovesPerToolpath)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteFile)->Arg(kMovesPerToolpath)->Arg(100)->Unit(benchmark::kMicrosecond);

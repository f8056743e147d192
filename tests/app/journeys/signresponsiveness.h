#pragma once
// The window's responsiveness while a sign's toolpaths calculate, shared by the journey (what holds
// on any machine) and its timing twin (the wall-clock limits). A 600 x 300 x 18 mm sign with a
// text of thirty characters and a border, and a height-map relief beside them: the V-carve of the
// text and a 3D finish over the relief are started from the Toolpaths tab while a probe on the GUI
// thread measures the event loop; each is calculated again and cancelled from the toolpath tree's
// menu, early and past the middle of the work; then the design is saved and opened again. With
// QUARVEL_RESPONSIVENESS_OUT set, the figures are appended to that file as "name value" lines.

#include "../commands/draw/textcommand.h"
#include "../toolpaths/finefinish.h"
#include "app/CommandDispatcher.h"
#include "app/FileActions.h"
#include "journeysupport.h"

#include "relief/qvArtDoc.h"
#include "shell/QuarvelApp.h"
#include "toolpaths/ToolpathModel.h"
#include "tools/qvTool.h"

#include "base/threads/progress.h"
#include "testsupport.h"

#include <QFile>
#include <QMenu>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <set>

namespace responsiveness {

// Sanitizers and -O1 make the GUI thread several times slower than a release build: its CPU limits
// are multiplied by this outside release builds.
#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
constexpr double kCpuFactor = 5.0;
#else
constexpr double kCpuFactor = 1.0;
#endif

constexpr double kStallLimitMs = 100.0;
constexpr double kCancelLimitMs = 250.0;
constexpr double kOpenLimitMs = 1000.0;

inline double wallMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

inline double cpuMs()
{
    return tsupport::ThreadCpuSeconds() * 1000.0;
}

// The time the calling thread has been ready to run but waited for a core (the kernel's
// schedstat), 0 where the kernel does not tell: the machine's load, not ours.
inline double runQueueMs()
{
    QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = stat.readAll().split(' ');
    return fields.size() >= 2 ? fields[1].toDouble() / 1e6 : 0;
}

// A 5 ms timer on the GUI thread: between two ticks it notes the wall time, the GUI thread's CPU
// time and the time it waited for a core. A long gap full of CPU is the GUI thread busy with our
// own work, whatever the load; the gap less the wait for a core also counts the time it was
// blocked (a lock, the X server); the rest of a long gap is the machine's load.
class LoopProbe
{
public:
    explicit LoopProbe(std::function<void()> eachTick = {}) : m_eachTick(std::move(eachTick))
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }

    void start()
    {
        m_lastWall = wallMs();
        m_lastCpu = cpuMs();
        m_lastQueued = runQueueMs();
        m_timer.start();
    }
    void stop()
    {
        tick();
        m_timer.stop();
    }

    double longestGapMs() const { return m_longestGap; }
    double longestBusyMs() const { return m_longestBusy; }
    double longestOwnMs() const { return m_longestOwn; }
    int ticks() const { return m_ticks; }

private:
    void tick()
    {
        const double wall = wallMs(), cpu = cpuMs(), queued = runQueueMs();
        m_longestGap = std::max(m_longestGap, wall - m_lastWall);
        m_longestBusy = std::max(m_longestBusy, cpu - m_lastCpu);
        m_longestOwn = std::max(m_longestOwn, wall - m_lastWall - (queued - m_lastQueued));
        ++m_ticks;
        if (m_eachTick)
            m_eachTick();
        // The sample's own time is not the loop's.
        m_lastWall = wallMs();
        m_lastCpu = cpuMs();
        m_lastQueued = runQueueMs();
    }

    QTimer m_timer;
    std::function<void()> m_eachTick;
    double m_lastWall = 0, m_lastCpu = 0, m_lastQueued = 0;
    double m_longestGap = 0, m_longestBusy = 0, m_longestOwn = 0;
    int m_ticks = 0;
};

struct Calculation
{
    double longestGapMs = 0;
    double longestBusyMs = 0;
    double longestOwnMs = 0;
    // The distinct "Calculating N%" texts the toolpath tree could show.
    int progressSteps = 0;
    // Whether the following began before the calculation's middle: on a starved GUI thread the
    // worker can be done before the window has come back from adding the toolpath.
    bool followedEarly = false;
    double calculateMs = 0;
    double cancelMs = 0;
    // After the cancel: no job left on the pool and the window calculates nothing.
    bool idleAfterCancel = false;
};

struct Figures
{
    Calculation vcarve, finish;
    double openMs = 0;
    double openBusyMs = 0;
    // Less the time the GUI thread waited for a core.
    double openOwnMs = 0;
    int openedElements = 0, openedToolpaths = 0;
};

inline void write(const Figures& f)
{
    const QString path = qEnvironmentVariable("QUARVEL_RESPONSIVENESS_OUT");
    QString lines;
    const auto line = [&lines](const char* name, double value) {
        lines += QString("%1 %2\n").arg(name).arg(value, 0, 'f', 1);
    };
    line("vcarve-stall-ms", f.vcarve.longestGapMs);
    line("vcarve-busy-ms", f.vcarve.longestBusyMs);
    line("vcarve-own-ms", f.vcarve.longestOwnMs);
    line("vcarve-calculate-ms", f.vcarve.calculateMs);
    line("vcarve-cancel-ms", f.vcarve.cancelMs);
    line("finish-stall-ms", f.finish.longestGapMs);
    line("finish-busy-ms", f.finish.longestBusyMs);
    line("finish-own-ms", f.finish.longestOwnMs);
    line("finish-calculate-ms", f.finish.calculateMs);
    line("finish-cancel-ms", f.finish.cancelMs);
    line("open-ms", f.openMs);
    line("open-busy-ms", f.openBusyMs);
    line("open-own-ms", f.openOwnMs);
    MESSAGE(lines.toStdString());
    if (path.isEmpty())
        return;
    QFile out(path);
    REQUIRE(out.open(QIODevice::Append | QIODevice::Text));
    out.write(lines.toUtf8());
}

inline qvTool veeBit()
{
    qvTool tool;
    tool.setName("Ninety degree vee");
    tool.setType(qvTool::Vee);
    tool.setDiameter(12.7);
    tool.setAngle(45.0);
    tool.setSurfacingFeedrate(1500);
    tool.setSlotFeedrate(800);
    tool.setPlungerate(300);
    tool.setSlotRpm(18000);
    tool.setSlotDepth(3);
    return tool;
}

inline qvTool ballMill()
{
    qvTool tool = veeBit();
    tool.setName("Three millimetre ball nose");
    tool.setType(qvTool::BallMill);
    tool.setDiameter(3.0);
    tool.setAngle(0.0);
    return tool;
}

// Times the calculation of TOOLPATH, already started, until its result is shown.
inline void followCalculation(ToolpathManager& manager, const IToolpath::Ptr& toolpath, Calculation& out)
{
    std::set<QString> texts;
    LoopProbe probe([&] {
        if (toolpath->isCalculating() && toolpath->progress() > 0)
            texts.insert(ToolpathModel::statusText(*toolpath));
    });
    out.followedEarly = toolpath->isCalculating() ? toolpath->progress() < 0.5
                                                  : !toolpath->isValid() && !toolpath->hasPendingResult();
    const double began = wallMs();
    probe.start();
    REQUIRE(journeys::waitUntil([&] {
        return toolpath->isValid() && !toolpath->isCalculating() && !manager.updateCalculatingState();
    }));
    probe.stop();
    out.calculateMs = wallMs() - began;
    out.longestGapMs = probe.longestGapMs();
    out.longestBusyMs = probe.longestBusyMs();
    out.longestOwnMs = probe.longestOwnMs();
    out.progressSteps = static_cast<int>(texts.size());
    CHECK(toolpath->errorCode() == 0);
}

// Calculates TOOLPATH again and, once its progress has passed FROM, disables it from the toolpath
// tree's menu as a user would; times the cancel until the pool has no job left. False, and OUT
// untouched, when the calculation ended before it got that far.
inline bool cancelFromTree(cmdtests::CommandDriver& d, const IToolpath::Ptr& toolpath, double from,
                           Calculation& out)
{
    ToolpathManager& manager = d.doc()->toolpathManager();
    toolpath->invalidate();
    manager.update();
    const auto running = [&] {
        return toolpath->isCalculating() && toolpath->progress() > from && manager.runningCount() > 0;
    };
    REQUIRE(toolpath->isCalculating());
    REQUIRE(journeys::waitUntil([&] { return running() || !toolpath->isCalculating(); }));
    if (!running())
        return false;

    auto* tree = d.window().findChild<ToolpathPane*>()->findChild<QTreeView*>("toolpathView");
    REQUIRE(tree);
    tree->expandAll();
    QModelIndex row;
    QAbstractItemModel* model = tree->model();
    for (int g = 0; g < model->rowCount() && !row.isValid(); ++g) {
        const QModelIndex group = model->index(g, 0);
        for (int t = 0; t < model->rowCount(group); ++t) {
            const QModelIndex each = model->index(t, 0, group);
            // The tree keeps the uuid where the pane's menu reads it.
            if (each.data(Qt::UserRole + 1).toString() == toolpath->uuid())
                row = each;
        }
    }
    REQUIRE(row.isValid());
    tree->scrollTo(row);
    d.chooseInMenus = QStringList{"Disable"};
    const double began = wallMs();
    emit tree->customContextMenuRequested(tree->visualRect(row).center());
    CHECK_FALSE(toolpath->isEnabled());
    REQUIRE(journeys::waitUntil([&] { return manager.runningCount() == 0; }));
    out.cancelMs = std::max(out.cancelMs, wallMs() - began);
    out.idleAfterCancel = !toolpath->isCalculating() && !manager.updateCalculatingState();
    // Enabled again, it waits for the next change.
    toolpath->setEnabled(true);
    return true;
}

// Cancels early in the calculation and past its middle; at least the early one must happen.
inline void cancelTwice(cmdtests::CommandDriver& d, const IToolpath::Ptr& toolpath, Calculation& out)
{
    CHECK(cancelFromTree(d, toolpath, 0.0, out));
    const bool idle = out.idleAfterCancel;
    cancelFromTree(d, toolpath, 0.5, out);
    out.idleAfterCancel = out.idleAfterCancel && idle;
}

inline Figures measureSign()
{
    Figures figures;
    tsupport::TempDir dir;
    cmdtests::CommandDriver d;
    windowtests::RecordedBoxes files(d.window());
    d.window().activateWindow();
    REQUIRE(QTest::qWaitForWindowExposed(&d.window(), 120000));
    CADDoc* doc = d.doc();
    doc->setDisplayMM(true);
    doc->setDocumentSize(0, 600.0, 300.0);
    doc->setThickness(18.0);
    doc->ensureDefaultLayer();
    QuarvelApp* app = QuarvelApp::instance();
    app->setLastCutDepth(Parameter(std::string("3")));
    ToolpathManager& manager = doc->toolpathManager();

    // The text, thirty characters across most of the sign, inside a border.
    d.run("CreateText", [&] {
        textcmd::typeAndApply(d, "fontHeight", "30");
        textcmd::typeAndApply(d, "text", "QUARVEL SIGN WORKS SINCE 2026!");
        textcmd::pressDone(d);
    });
    const auto text = doc->elements().last();
    REQUIRE(text->geometry()->boundingRect().width() > 300);
    REQUIRE(d.run("CreateRectangle", {"300", "150", "580", "280"}).status == CommandResult::Ok);
    REQUIRE(doc->elements().size() == 2);

    // The V-carve of the text, started from the Toolpaths tab.
    app->setLastTool(veeBit());
    doc->setSelectedElements({text});
    {
        cmdtests::DialogAnswers answers([](QDialog* dialog) {
            dialog->done(QDialog::Accepted);
            return dialog->result();
        });
        cmdtests::clickInBox(QStringLiteral("Select Features"), QStringLiteral("Use Current Selection"));
        d.window().findChild<ToolpathPane*>()->findChild<QPushButton*>("advancedVcarve")->click();
        REQUIRE(journeys::waitUntil(
            [&] { return manager.toolpathCount() == 1 && !d.window().commands().isCommandRunning(); }));
    }
    const IToolpath::Ptr vcarve = manager.toolpathAt(0);
    followCalculation(manager, vcarve, figures.vcarve);
    cancelTwice(d, vcarve, figures.vcarve);

    // A relief over the middle of the sign, and its 3D finish inside a boundary.
    CPolyline2d area;
    area.Add(150, 60).Add(450, 60).Add(450, 240).Add(150, 240).Add(150, 60);
    finefinish::addRampRelief(*doc->artDoc(), area);
    REQUIRE(d.run("CreateRectangle", {"300", "150", "300", "180"}).status == CommandResult::Ok);
    doc->setSelectedElements({doc->elements().last()});
    app->setLastTool(ballMill());
    const int count = journeys::addToolpathFromTab(d, "finishing3d", {}, false);
    const IToolpath::Ptr finish = manager.toolpathAt(count - 1);
    followCalculation(manager, finish, figures.finish);
    cancelTwice(d, finish, figures.finish);

    // Saved through the program's own save, then opened again in a new design.
    REQUIRE(journeys::waitUntil([&] {
        manager.update();
        return !manager.updateCalculatingState();
    }));
    const int elements = doc->elements().size();
    const int toolpaths = manager.toolpathCount();
    files.fileAnswer = QString::fromStdString(dir.file("sign.qvd"));
    REQUIRE(d.run("SaveAsQvd").status == CommandResult::Ok);
    REQUIRE(QFileInfo::exists(files.fileAnswer));
    d.window().files().newFile();
    REQUIRE(d.doc()->elements().isEmpty());
    const double wall = wallMs(), cpu = cpuMs(), queued = runQueueMs();
    REQUIRE(d.window().files().openFile(files.fileAnswer, false));
    figures.openMs = wallMs() - wall;
    figures.openBusyMs = cpuMs() - cpu;
    figures.openOwnMs = figures.openMs - (runQueueMs() - queued);
    figures.openedElements = d.doc()->elements().size();
    figures.openedToolpaths = d.doc()->toolpathManager().toolpathCount();
    CHECK(figures.openedElements == elements);
    CHECK(figures.openedToolpaths == toolpaths);
    CHECK(files.shown.filter(QStringLiteral("Error")).isEmpty());
    write(figures);
    return figures;
}

} // namespace responsiveness

// What the whole-session tests share: waiting on the window's event loop, answering a modal dialog
// once it opens, the Toolpaths tab's add-and-OK run and its G-code save, and starting the session in a
// child process on an X display; the boxes amended, pictures kept and their pixels counted.
#pragma once

#include "../app/windowfixture.h"
#include "../commands/modalanswers.h"
#include "../commands/support/CommandDriver.h"
#include "app/CommandDispatcher.h"
#include "app/PaneDock.h"

#include "commands/base/CadCommandEx.h"
#include "commands/base/CommandPrompts.h"
#include "dialogs/toolpaths/EditToolpathPane.h"
#include "document/CADDoc.h"
#include "forms/SimulateForm.h"
#include "panes/ToolpathPane.h"
#include "posts/PostProcessorList.h"
#include "shell/QuarvelApp.h"
#include "simulation/SimulationManager.h"
#include "toolpaths/ToolpathManager.h"
#include "tools/qvTool.h"

#include "conditionwait.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <functional>
#include <sstream>
#include <string>

namespace journeys {

// Runs the event loop until DONE holds (bounded only to end a failed run); returns DONE.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = tsupport::kConditionWaitMs)
{
    return tsupport::WaitUntil(done, timeoutMs);
}

// Runs ANSWER on the first modal widget named NAME once it is open (polled on the event loop).
inline void answerModal(const QString& name, std::function<void(QWidget*)> answer)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, name, answer] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != name)
            return;
        timer->stop();
        timer->deleteLater();
        answer(modal);
    });
    timer->start();
}

template <class T> T* withText(QWidget* parent, const QString& text)
{
    for (T* w : parent->findChildren<T*>())
        if (w->text() == text)
            return w;
    return nullptr;
}

// The outlines as "x y;x y;...|x y;..." with y up, for a Python judge.
inline std::string outlines(const CADDoc::ElementList& elements)
{
    std::ostringstream out;
    out.precision(10);
    for (const auto& element : elements) {
        bool closed = false;
        const CPolyline2d polyline = element->geometry()->polyline(0, closed);
        for (std::size_t i = 0; i < polyline.Size(); ++i)
            out << polyline[i].x << ' ' << polyline[i].y << ';';
        out << '|';
    }
    return out.str();
}

// Clicks the Toolpaths tab's button BUTTON (an object name such as "contour" or "pocket") for the
// current selection, runs EDIT on the docked toolpath form once it opens (may be empty) and presses
// its OK; returns once the toolpath is added and (unless calculated is false) calculated. Returns
// the new toolpath count.
inline int addToolpathFromTab(cmdtests::CommandDriver& d, const char* button,
                              std::function<void(EditToolpathPane*)> edit = {}, bool calculated = true)
{
    auto* toolpaths = d.window().findChild<ToolpathPane*>();
    REQUIRE(toolpaths);
    ToolpathManager& manager = d.doc()->toolpathManager();
    const int before = manager.toolpathCount();
    cmdtests::clickInBox(QStringLiteral("Select Features"), QStringLiteral("Use Current Selection"));
    bool answered = false;
    auto* okLater = new QTimer(qApp);
    okLater->setInterval(5);
    QObject::connect(okLater, &QTimer::timeout, okLater, [&d, okLater, &answered, edit] {
        auto* pane = qobject_cast<EditToolpathPane*>(d.window().dock().pane());
        if (!pane)
            return;
        okLater->stop();
        okLater->deleteLater();
        answered = true;
        if (edit)
            edit(pane);
        if (auto* ok = pane->findChild<QPushButton*>("okButton"))
            ok->click();
    });
    okLater->start();
    auto* start = toolpaths->findChild<QPushButton*>(button);
    REQUIRE_MESSAGE(start, button);
    start->click();
    REQUIRE(waitUntil(
        [&] { return manager.toolpathCount() == before + 1 && !d.window().commands().isCommandRunning(); }));
    CHECK(answered);
    if (!calculated)
        return manager.toolpathCount();
    REQUIRE(waitUntil([&] {
        return !manager.updateCalculatingState() &&
               manager.toolpathAt(manager.toolpathCount() - 1)->isValid();
    }));
    return manager.toolpathCount();
}

// Saves every toolpath as one G-code file from the Toolpaths tab's button, answering the save
// dialog and the file chooser with FILE (without extension; the post adds its own). Returns the
// written file's path.
inline std::string saveGcodeFromTab(cmdtests::CommandDriver& d, windowtests::RecordedBoxes& files,
                                    const std::string& file, const std::string& extension = ".nc")
{
    auto* toolpaths = d.window().findChild<ToolpathPane*>();
    REQUIRE(toolpaths);
    files.fileAnswer = QString::fromStdString(file);
    answerModal(QStringLiteral("SaveGcodeDialog"), [](QWidget* modal) {
        auto* choice = modal->findChild<QRadioButton*>("gcodeFile");
        auto* box = modal->findChild<QDialogButtonBox*>("buttonBox");
        if (choice && box) {
            choice->setChecked(true);
            box->button(QDialogButtonBox::Ok)->click();
        }
    });
    toolpaths->findChild<QPushButton*>("saveGcode")->click();
    const std::string written = file + extension;
    REQUIRE(QFileInfo::exists(QString::fromStdString(written)));
    return written;
}

// The body of a journey test case: in the child (CHILDFLAG set) runs JOURNEY in the real window;
// otherwise starts this test executable again on an X display for TESTCASE and checks it passed.
inline void runOnDisplay(const char* childFlag, const char* testCase, const std::function<void()>& journey)
{
    if (qEnvironmentVariableIsSet(childFlag)) {
        journey();
        return;
    }
    const tsupport::ProcessResult child = tsupport::RunUnderXvfb(childFlag, testCase);
    REQUIRE(child.finished);
    const QString out = QString::fromStdString(child.out);
    INFO(out.right(4000).toStdString());
    CHECK(child.exitCode == 0);
    CHECK(out.contains("Status: SUCCESS!"));
}

// Answers the window's "Open File" chooser, the import commands' among them, with PATH.
inline void answerOpenFile(QuarvelWindow& window, const QString& path)
{
    window.boxes().openFileName = [path](QWidget*, const QString&, const QString&, const QString&) {
        return path;
    };
}

// True once no toolpath calculates and every toolpath has its cuts.
inline bool allCalculated(ToolpathManager& manager)
{
    if (manager.updateCalculatingState())
        return false;
    for (int i = 0; i < manager.toolpathCount(); ++i)
        if (!manager.toolpathAt(i)->isValid())
            return false;
    return true;
}

// Clicks the Toolpaths tab's button BUTTON (such as "drill" or "advancedVcarve") for the current
// selection when its command asks through a modal dialog: ANSWER gets the dialog and gives its
// result. Returns once the command has added its toolpaths (a V-carve may add a pocket too) and every
// toolpath is calculated, with the new toolpath count.
inline int addDialogToolpathFromTab(cmdtests::CommandDriver& d, const char* button,
                                    std::function<int(QDialog*)> answer)
{
    auto* toolpaths = d.window().findChild<ToolpathPane*>();
    REQUIRE(toolpaths);
    ToolpathManager& manager = d.doc()->toolpathManager();
    const int before = manager.toolpathCount();
    cmdtests::clickInBox(QStringLiteral("Select Features"), QStringLiteral("Use Current Selection"));
    bool answered = false;
    cmdtests::DialogAnswers answers([&answered, answer](QDialog* dialog) {
        answered = true;
        return answer(dialog);
    });
    auto* start = toolpaths->findChild<QPushButton*>(button);
    REQUIRE_MESSAGE(start, button);
    start->click();
    REQUIRE(waitUntil([&] {
        return answered && manager.toolpathCount() > before && !d.window().commands().isCommandRunning();
    }));
    REQUIRE(waitUntil([&] { return allCalculated(manager); }));
    return manager.toolpathCount();
}

// Changes WINDOW's boxes (the Open dialog's answer, the post chooser); whoever put the boxes in
// puts back their predecessor when it goes.
inline void amendBoxes(QuarvelWindow& window, const std::function<void(WindowBoxes&)>& change)
{
    change(window.boxes());
}

// Answers WINDOW's post-processor chooser with the post whose file is FILENAME, in millimetres.
inline void choosePostProcessor(QuarvelWindow& window, const QString& fileName)
{
    amendBoxes(window, [fileName](WindowBoxes& boxes) {
        boxes.choosePostProcessor = [fileName](QWidget*, const std::vector<PostProcessorEntry>& posts,
                                               bool& metric, int) {
            metric = true;
            for (std::size_t i = 0; i < posts.size(); ++i)
                if (posts[i].fileName == fileName)
                    return int(i);
            return -1;
        };
    });
}

// The pixels of IMAGE inside AREA (clipped to the image) for which TEST holds.
inline int countPixels(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& test)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const QRect clipped = area.intersected(rgb.rect());
    int count = 0;
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            count += test(row[x]) ? 1 : 0;
    }
    return count;
}

// Runs "Simulate" from the window, fast-forwards it to the end of the last move, runs AT_END (may
// be empty; it runs on a timer, so it checks with CHECK, never REQUIRE) with the run's manager
// while the form is still docked, and leaves by Done. The run is left by Done after TIMEOUTMS too,
// and the test fails.
inline void simulateToEnd(cmdtests::CommandDriver& d,
                          const std::function<void(sim::SimulationManager&)>& atEnd, int timeoutMs = 240000)
{
    CadCommandEx* command = CadCommandEx::findCommand("Simulate", nullptr);
    REQUIRE(command);
    enum class Stage
    {
        Docking,
        Playing,
        Done
    } stage = Stage::Docking;
    bool reachedEnd = false;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* form = qobject_cast<SimulateForm*>(d.window().dock().pane());
        auto* manager = command->findChild<sim::SimulationManager*>();
        if (!form || !manager || stage == Stage::Done)
            return;
        auto* volumes = form->findChild<QPushButton*>("volumes");
        auto* done = form->findChild<QPushButton*>("done_");
        if (stage == Stage::Docking) {
            if (auto* fast = form->findChild<QPushButton*>("fast"))
                fast->click();
            stage = Stage::Playing;
        } else if (manager->isFinished() && volumes && !volumes->isHidden()) {
            reachedEnd = true;
            stage = Stage::Done;
            if (atEnd)
                atEnd(*manager);
        } else if (clock.elapsed() > timeoutMs) {
            stage = Stage::Done;
        }
        if (stage == Stage::Done && done)
            done->click();
    });
    poll.start();
    const CommandResult r = d.window().runCommand("Simulate");
    poll.stop();
    CHECK(r.status == CommandResult::Ok);
    CHECK_MESSAGE(reachedEnd, "the simulation did not reach its end");
}

// Makes an end mill of DIAMETER mm the last tool used, as if chosen from the tool library earlier:
// 1500/1000 mm/min surfacing and slot feeds, 300 plunge, 18000 rpm, SLOTDEPTH mm a pass.
inline void useEndMill(const QString& name, double diameter, double slotDepth, int number = 0)
{
    qvTool tool;
    tool.setName(name);
    if (number)
        tool.setNumber(number);
    tool.setType(qvTool::EndMill);
    tool.setDiameter(diameter);
    tool.setSurfacingFeedrate(1500);
    tool.setSlotFeedrate(1000);
    tool.setPlungerate(300);
    tool.setSlotRpm(18000);
    tool.setSlotDepth(slotDepth);
    QuarvelApp::instance()->setLastTool(tool);
}

} // namespace journeys

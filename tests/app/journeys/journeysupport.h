// What the whole-session tests share: waiting on the window's event loop, answering a modal dialog
// once it opens, the Toolpaths tab's add-and-OK run and its G-code save, and starting the session in a
// child process on an X display.
#pragma once

#include "../app/windowfixture.h"
#include "../commands/modalanswers.h"
#include "../commands/support/CommandDriver.h"

#include "dialogs/EditToolpathPane.h"
#include "document/CADDoc.h"
#include "panes/ToolpathPane.h"
#include "toolpaths/ToolpathManager.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <functional>
#include <sstream>
#include <string>

namespace journeys {

// Runs the event loop until DONE holds or TIMEOUTMS pass (a bound, not a measure); returns DONE.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 120000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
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
        auto* pane = qobject_cast<EditToolpathPane*>(d.window().dockedPane());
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
    REQUIRE(
        waitUntil([&] { return manager.toolpathCount() == before + 1 && !d.window().isCommandRunning(); }));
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
inline void runOnDisplay(const char* childFlag, const char* testCase, const std::function<void()>& journey,
                         int timeoutMs = 300000)
{
    if (qEnvironmentVariableIsSet(childFlag)) {
        journey();
        return;
    }
    const tsupport::ProcessResult child = tsupport::RunUnderXvfb(childFlag, testCase, timeoutMs);
    REQUIRE(child.finished);
    const QString out = QString::fromStdString(child.out);
    INFO(out.right(4000).toStdString());
    CHECK(child.exitCode == 0);
    CHECK(out.contains("Status: SUCCESS!"));
}

} // namespace journeys

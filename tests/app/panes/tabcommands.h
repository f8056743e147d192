#pragma once
// The commands that the buttons of the left pane's tabs run, found by pressing every button with
// the window's dispatch taken over, and what a run of each needs: a design to work on and answers
// for the modal windows it may open. For tests that must reach every form a user can reach.

#include "../commands/modalanswers.h"
#include "../commands/toolpaths/toolpathwindow.h"
#include "../toolpaths/manual_countdown.h"

#include "app/CommandDispatcher.h"
#include "app/PaneDock.h"
#include "shell/AppFonts.h"

#include "app/QuarvelWindow.h"
#include "conditionwait.h"
#include "document/CADDoc.h"
#include "testsupport.h"

#include "../document/docfixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QStandardPaths>
#include <QStringList>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <doctest/doctest.h>

#include <functional>
#include <memory>

namespace panetests {

// What every command finds: a fresh design with two overlapping squares selected, which the
// Booleans, Trim and Nest need, on a stock cut in three tiles (the Toolpaths tab offers its tile
// setup then).
inline void freshDesign(CADDoc* doc)
{
    doc->newDocument();
    doc->setDisplayMM(true);
    doc->ensureDefaultLayer();
    TileSettings tiles = doc->tileSettings();
    tiles.enabled = true;
    tiles.tileHeight = doc->jobSetup().height / 3 + 1;
    doc->setTileSettings(tiles);
    auto a = doctests::square(10, 10, 50);
    auto b = doctests::square(40, 40, 50);
    doc->addElementToActiveLayer(a);
    doc->addElementToActiveLayer(b);
    doc->setSelectedElements({a, b});
}

// Answers what a pressed button or a command may open besides the runner's dialogs, every 5 ms
// while it lives: the selection prompt with the selection, any other modal window with a
// rejection, a menu by closing it.
struct ModalCloser
{
    ModalCloser()
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [] {
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = cmdtests::modalTitled<QMessageBox>(modal, QStringLiteral("Select Features"))) {
                for (QAbstractButton* button : box->buttons())
                    if (button->text().remove('&') == QLatin1String("Use Current Selection") &&
                        button->isEnabled()) {
                        button->click();
                        return;
                    }
            }
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
        });
        timer.start();
    }
    QTimer timer;
};

// The commands the buttons of every tab ask for, in the order the buttons are pressed, first with
// nothing selected and then with the squares of freshDesign selected (the Design tab offers other
// buttons then); nothing runs meanwhile.
inline QStringList commandsOfTabs(QuarvelWindow* window, QTabWidget* tabs)
{
    QStringList names;
    auto note = [&names](const QString& name) {
        if (!names.contains(name))
            names << name;
    };
    window->commands().setDispatch([&note](QuarvelWindow*, const QString& name, const QStringList&) {
        note(name);
        return CommandResult::success();
    });
    CADDoc* doc = window->document();
    for (const bool selected : {false, true}) {
        freshDesign(doc);
        if (!selected)
            doc->clearSelection();
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QCoreApplication::processEvents();
            QWidget* page = tabs->widget(i);
            for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
                if (!button->isVisibleTo(page) || !button->isEnabled())
                    continue;
                button->click();
                QCoreApplication::processEvents();
                for (const CommandRequest& request : window->commands().queue())
                    note(request.name);
                window->commands().serveQueue();
            }
        }
    }
    window->commands().setDispatch({});
    window->setSimulationVisible(false);
    tabs->setCurrentIndex(0);
    return names;
}

// Runs the command NAME in WINDOW until it has ended, calling TICK every 5 ms meanwhile (from its
// wait, where a docked form is reached).
inline void runWatched(QuarvelWindow* window, const QString& name, const std::function<void()>& tick)
{
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, tick);
    watch.start();
    window->runCommand(name);
    REQUIRE(tsupport::WaitUntil([&] { return !window->commands().isCommandRunning(); }));
}

// Ends the command that docked the window's pane as the end of all commands does.
inline void endDockedCommand(QuarvelWindow* window)
{
    if (CadCommandEx* owner = window->dock().owner())
        owner->forceEnd();
}

// Drops what a command asked to run next: it is not the test's.
inline void dropQueuedCommands(QuarvelWindow* window)
{
    window->commands().setDispatch(
        [](QuarvelWindow*, const QString&, const QStringList&) { return CommandResult::success(); });
    window->commands().serveQueue();
    window->commands().setDispatch({});
}

// Runs BODY on the real main window shown on an X display, with the program's fonts, its
// toolpaths never calculated by themselves, and its tabs. The test's own process runs the case
// named TEST_CASE again in a child on the display (CHILD_FLAG set) and checks that it passed there.
inline void onTabsWindow(const char* childFlag, const char* testCase,
                         const std::function<void(QuarvelWindow*, CADDoc*, QTabWidget*)>& body)
{
    if (!qEnvironmentVariableIsSet(childFlag)) {
        REQUIRE_MESSAGE(!QStandardPaths::findExecutable("xvfb-run").isEmpty(), "xvfb-run is not installed");
        const tsupport::ProcessResult child = tsupport::RunUnderXvfb(childFlag, testCase);
        REQUIRE(child.finished);
        const QString out = QString::fromStdString(child.out);
        INFO(out.right(8000).toStdString());
        CHECK(child.exitCode == 0);
        CHECK(out.contains("Status: SUCCESS!"));
        return;
    }
    loadBuiltinFonts();
    tpcmdtests::ToolpathWindow f;
    f.manager().setCountdown(std::make_unique<ManualCountdown>());
    QuarvelWindow* window = f.window.get();
    window->resize(1200, 800);
    window->show();
    REQUIRE(QTest::qWaitForWindowExposed(window, 120000));
    auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("tabWidget"));
    REQUIRE(tabs);
    body(window, f.doc, tabs);
}

} // namespace panetests

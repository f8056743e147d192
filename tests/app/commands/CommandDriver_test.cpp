// The command driver itself: the answers it scripts for boxes, questions and popup menus, and a
// script that runs inside a command's nested wait.
#include "support/CommandDriver.h"

#include <doctest/doctest.h>

#include <QAction>
#include <QMenu>
#include <QPointer>

using namespace cmdtests;

// Runs one scripted command through the driver, which answers questions and menus from lists
// filled beforehand and records the boxes and menus shown. The command notes the answers in seen,
// then waits for an object that goes only when the script renames the command. The script
// therefore has to run inside the wait, or the run would not end.
TEST_CASE("command driver: scripted questions and menu choices, recorded boxes, a script inside the wait")
{
    CommandDriver d;
    QStringList seen;
    ScriptedCommand probe(
        {"DriverProbe"}, CadCommandEx::UndoBlocked,
        [&](ScriptedCommand& self, CommandWindow* window, CADDoc*, const CadCommandContext&) {
            seen << (window->messageBoxQuestion("Probe", "Go?") ? "yes" : "no");
            seen << (askYesNo(nullptr, "Sure?", "Really") ? "yes" : "no");
            for (int i = 0; i < 2; ++i) {
                QMenu menu;
                menu.addAction("&One");
                menu.addSeparator();
                QAction* two = menu.addAction("Two");
                QObject::connect(two, &QAction::triggered, [&] { seen << "triggered"; });
                // The first round picks "Two", which triggers the action. The second asks for
                // "Three", which the menu lacks, so null comes back and "none" is noted.
                QAction* chosen = dialogrunner::runMenu(&menu, QPoint(5, 5));
                seen << (chosen ? chosen->text() : QString("none"));
            }
            showError(nullptr, "bad value");
            // Waits until the script has closed this object.
            QPointer<QObject> gate(new QObject);
            // objectNameChanged fires only when the name differs, so this must not already be "go
            // on".
            self.setObjectName("waiting");
            QObject::connect(&self, &QObject::objectNameChanged, gate.data(),
                             [&gate] { gate->deleteLater(); });
            self.waitForDestroyed(gate.data());
            return CommandResult::error("probe done");
        });
    d.answerQuestions = {true, false};
    d.chooseInMenus = QStringList{"Two", "Three"};
    bool scriptRanInside = false;
    const CommandResult result = d.run("DriverProbe", [&] {
        scriptRanInside = probe.isRunning() && d.current() == &probe;
        probe.setObjectName("go on");
    });
    CHECK(scriptRanInside);
    CHECK(result.status == CommandResult::Error);
    CHECK(seen == QStringList{"yes", "no", "triggered", "Two", "none"});
    // The record drops the & of "&One" and leaves out the separator.
    CHECK(d.menus() == QStringList{"One|Two", "One|Two"});
    CHECK(d.boxes() ==
          QStringList{"? Probe: Go?", "? Sure?: Really", "Error: bad value", "Error: probe done"});
    CHECK(d.answerQuestions.isEmpty());
    CHECK(d.chooseInMenus.isEmpty());
}

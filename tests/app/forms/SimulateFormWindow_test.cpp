// The simulation form docked in the main window by a command run by name, over the window's own
// simulation view: Space on the canvas reaches the command as the form's signal, another dialog's
// field still takes spaces, and Escape on the canvas ends the command through the form.

#include "dialogs/toolpaths/DuplicateToolpathDialog.h"
#include "forms/SimulateForm.h"

#include "../commands/testcommands.h"
#include "formsfixture.h"
#include "formwidgets.h"

#include "app/QuarvelWindow.h"
#include "canvas/CADView.h"
#include "simulation/SimulationWidget.h"

#include <doctest/doctest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

TEST_CASE(
    "a command docks the simulation form in the main window; Space and Escape on the canvas are the form's")
{
    formtests::DocFixture f;
    cmdtests::ReopenAfter reopen;
    QuarvelWindow window;
    window.setDocument(f.doc.get());
    sim::SimulationWidget* view = window.simulationWidget();
    REQUIRE(view);
    const auto undoBefore = f.doc->undoStack().undoList().size();

    int spaces = 0;
    bool docked = false;
    bool formGone = false;
    cmdtests::ScriptedCommand simulate(
        {"SimulateProbe"}, CadCommandEx::UndoBlocked,
        [&](cmdtests::ScriptedCommand& self, CommandWindow*, CADDoc*, const CadCommandContext&) {
            auto* form = new SimulateForm(&window, window.simulationWidget());
            bool done = false;
            QObject::connect(form, &SimulateForm::spacePressed, [&] { ++spaces; });
            QObject::connect(form, &SimulateForm::done, [&] { done = true; });
            QObject::connect(form, &QObject::destroyed, [&] { formGone = true; });
            form->showStopped();
            docked = window.dockPane(form, &self);
            self.waitWhile([&] { return !done && !self.endRequested(); });
            window.releasePane(&self);
            return CommandResult::success();
        });

    QString typed;
    QTimer user;
    user.setInterval(5);
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* form = window.findChild<SimulateForm*>();
        if (!form || !form->isVisible())
            return;
        user.stop();
        // A field of another dialog, modal over the window, keeps its spaces.
        DuplicateToolpathDialog other(&window);
        other.setModal(true);
        other.show();
        auto* name = formtests::child<QLineEdit>(&other, "name");
        name->clear();
        QTest::keyClicks(name, "a b");
        typed = name->text();
        other.hide();

        formtests::child<QComboBox>(form, "materials")->setCurrentIndex(4);
        window.view()->setFocus();
        QTest::keyClick(window.view(), Qt::Key_Space);
        QTest::keyClick(window.view()->viewport(), Qt::Key_Space);
        QTest::keyClick(window.view(), Qt::Key_Escape);
    });
    user.start();
    window.show();

    const CommandResult r = window.runCommand("SimulateProbe");
    CHECK(r.status == CommandResult::Ok);
    CHECK(docked);
    CHECK(typed == "a b");
    CHECK(spaces == 2);
    CHECK(view->materialIndex() == 4);
    // Escape ended the run through the form, not through the command's own Escape handling.
    CHECK_FALSE(simulate.calls.contains("SimulateProbe:escape"));
    REQUIRE(QTest::qWaitFor([&] { return formGone; }, 120000));
    // Nothing of the document changed.
    CHECK(f.doc->undoStack().undoList().size() == undoBefore);

    // With the form gone, Space on the canvas is the canvas's again.
    QTest::keyClick(window.view(), Qt::Key_Space);
    CHECK(spaces == 2);
}

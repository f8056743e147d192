// The model shape pane in the real main window: a probe command of its own name (the shape
// command is registered too) docks it; the user types a name and presses Done; the window shows
// its left pane again and the owner has the name. The Show 3D button follows the window's 3D
// view meanwhile.

#include "../commands/support/CommandDriver.h"

#include "document/CADDoc.h"
#include "panes/ModelShapePane.h"

#include <doctest/doctest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

using cmdtests::CommandDriver;

// Runs a scripted command that docks a model shape pane in the main window, then acts as the user
// inside the driver's callback. The command's start function fills the pane, connects its signals
// to a journal and waits for the pane's destruction, which Done brings about. The callback presses
// Show 3D twice, types a name and presses Done. The checks after the run cover the signal order,
// the applied name and the window's return to its left pane.
TEST_CASE("model shape pane in the main window: a typed name and Done reach the owner, the left pane returns")
{
    CommandDriver d;
    d.doc()->setDisplayMM(true);
    QString appliedName;
    QStringList heard;
    bool docked = false;
    cmdtests::ScriptedCommand owner(
        {"ShapePaneProbe"}, CadCommandEx::UndoBlocked,
        [&](cmdtests::ScriptedCommand& self, CommandWindow* window, CADDoc* doc, const CadCommandContext&) {
            auto* pane = new ModelShapePane(nullptr, window);
            pane->metric = doc->displayMM();
            pane->height = 5.0;
            pane->name = "Shape 1";
            pane->setParameters();
            // Filling the pane can mark it changed; without this reset the first Show 3D could
            // send an extra "apply".
            pane->clearChanged();
            QObject::connect(pane, &ModelShapePane::apply, pane, [&](ModelShapePane* p) {
                appliedName = p->name;
                heard << "apply";
            });
            // The window pointer is copied because it is a parameter that ends with the start
            // function; the journal belongs to the test and outlives the run.
            QObject::connect(pane, &ModelShapePane::show3d, pane, [&, window](bool visible) {
                heard << QString("show3d %1").arg(visible);
                window->setSimulationVisible(visible);
            });
            QObject::connect(pane, &ModelShapePane::done, pane, [&] { heard << "done"; });
            // Deleted later rather than at once, since the pane is still emitting its own signal
            // here.
            QObject::connect(pane, &ModelShapePane::done, pane, &QObject::deleteLater);
            docked = window->dockPane(pane, &self);
            self.waitForDestroyed(pane);
            return CommandResult::success();
        });

    const CommandResult result = d.run("ShapePaneProbe", [&] {
        REQUIRE(docked);
        CHECK(d.window().leftStack()->currentIndex() == 1);
        auto* pane = qobject_cast<ModelShapePane*>(d.dockedForm());
        REQUIRE(pane);
        auto* show3d = pane->findChild<QPushButton*>("show3dButton");
        REQUIRE(show3d);
        CHECK(show3d->text() == "Show 3D");
        QTest::mouseClick(show3d, Qt::LeftButton);
        CHECK(d.window().simulationVisible());
        // Nothing in the test tells the pane about the view, so the text shows that it follows the
        // window.
        CHECK(show3d->text() == "Hide 3D");
        QTest::mouseClick(show3d, Qt::LeftButton);
        CHECK_FALSE(d.window().simulationVisible());
        CHECK(show3d->text() == "Show 3D");

        auto* name = pane->findChild<QLineEdit*>("name");
        REQUIRE(name);
        name->setFocus();
        // Typing replaces the selection; without it "Dome" would be added to "Shape 1".
        name->selectAll();
        QTest::keyClicks(name, "Dome");
        QTest::mouseClick(pane->findChild<QPushButton*>("doneButton"), Qt::LeftButton);
    });

    CHECK(result.status == CommandResult::Ok);
    // No "apply" precedes the first "show3d 1", as nothing was waiting then; Done sends it for the
    // typed name before "done".
    CHECK(heard == QStringList{"show3d 1", "show3d 0", "apply", "done"});
    CHECK(appliedName == "Dome");
    CHECK(d.window().leftStack()->currentIndex() == 0);
    CHECK(d.dockedForm() == nullptr);
    CHECK(d.boxes().isEmpty());
}

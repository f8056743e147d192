// The toolpath pane docked by a command in the main window: with a square selected, a probe command
// makes a pocket, the user types its depths and name and clicks Ok, and the document's toolpath
// manager holds the pocket with those values over the square.

#include "app/PaneDock.h"
#include "dialogs/toolpaths/EditToolpathPane.h"
#include "dialogs/toolpaths/SelectionPrompt.h"

#include "../commands/testcommands.h"
#include "dialogsfixture.h"
#include "scopedhook.h"

#include "app/QuarvelWindow.h"
#include "canvas/CADView.h"
#include "toolpaths/ToolpathManager.h"
#include "toolpaths/kinds/PocketToolpath.h"

#include "base/uuidmap.h"

#include <doctest/doctest.h>

#include <QEventLoop>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

using namespace dialogtests;

namespace {

// Drives the pane through a real window and command, with no user present. A zero-delay timer is
// queued first, then the command runs; it adds a pocket to the toolpath manager, docks the pane
// and waits in a nested event loop, where the timer callback fills in the fields through this
// helper and clicks Ok. The pane's end signal stops that loop, and the command copies the pane's
// members into the toolpath or removes it. The checks run once the command has returned.
void typeInto(QWidget* pane, const char* name, const QString& text)
{
    auto* edit = pane->findChild<QLineEdit*>(name);
    CHECK_MESSAGE(edit != nullptr, name);
    if (!edit)
        return;
    edit->setText(text);
    // setText clears the modified flag, so it is set afterwards to make the text count as typed by
    // a user.
    edit->setModified(true);
}

} // namespace

TEST_CASE("toolpath pane in the main window: a pocket made over the selected square")
{
    doctests::AppFolder folder;
    cmdtests::ReopenAfter reopen;
    QuarvelWindow window;
    CADDoc* doc = window.document();
    REQUIRE(doc);
    doc->setDisplayMM(true);
    doc->ensureDefaultLayer();
    auto square = doctests::square(10, 10, 30);
    doc->addElementToActiveLayer(square);
    doc->setSelectedElements({square});
    CapturedBoxes boxes;

    // The program puts in no prompt of its own (the dialogs ask with the box itself); the user's
    // answer here is "Use Current Selection".
    QList<bool> closedOnly;
    tsupport::ScopedHook prompt(setSelectionPrompt,
                                [&](QWidget*, CADDoc* d, ToolpathSelection& s, bool closed) {
                                    closedOnly << closed;
                                    s.elementIds = d->selectedIds();
                                    s.layerNames.clear();
                                    return true;
                                });
    CHECK_FALSE(static_cast<bool>(prompt.previous()));

    // A probe under a name of its own (the program's "PocketToolpath" is registered first), driving
    // the pane as that command does.
    QPointer<EditToolpathPane> docked;
    cmdtests::ScriptedCommand pocket(
        {"PanePocketProbe"}, CadCommandEx::UndoBlocked,
        [&](cmdtests::ScriptedCommand& self, CommandWindow* w, CADDoc* d, const CadCommandContext&) {
            ToolpathSelection selection;
            // A refused prompt returns before a toolpath exists, so there is nothing to take back
            // out of the manager.
            if (!promptForToolpathSelection(w->widget(), d, selection, false))
                return CommandResult::error("No vectors selected.");
            auto toolpath =
                std::dynamic_pointer_cast<PocketToolpath>(PocketToolpath::create(d, newUuidString()));
            if (!toolpath)
                return CommandResult::error("Could not create toolpath.");
            // The pocket is in the manager before the pane opens, which is why the branch for a
            // pane that was not accepted has to remove it.
            d->toolpathManager().addToolpath(toolpath, nullptr);
            toolpath->setSelection(selection);

            auto* main = dynamic_cast<QuarvelWindow*>(w);
            if (!main)
                return CommandResult::error("Not the main window");
            w->view()->guiSelectOnly();
            auto* pane = new EditToolpathPane(w->widget(), d);
            docked = pane;
            pane->setTitle("Pocket Toolpath");
            pane->hideAngle();
            pane->hideStockToLeave();
            pane->hideTextureFields();
            pane->hideOffset();
            pane->hideTabs();
            pane->hideToolpathSettings();
            pane->showRamp();
            // The members are filled first; setToolpath then shows them in the fields, so it has
            // to come last.
            pane->metric = d->displayMM();
            pane->name = toolpath->name();
            const ToolSettings settings = toolpath->settings();
            pane->toolSettings = settings;
            pane->elementIds = selection.elementIds;
            pane->layerIds = selection.layerNames;
            pane->restDiameter = toolpath->restDiameter();
            pane->restEnabled = toolpath->restEnabled();
            pane->stockTop = 0.0;
            // The stock top is 0 and the bottom is a positive depth, whatever sign the job's
            // thickness has.
            pane->stockBottom = std::abs(d->jobSetup().thickness);
            pane->setToolpath();

            // The loop keeps the command on the stack until endPane. The connection is made before
            // docking, so an early signal finds it in place.
            QEventLoop loop;
            QObject::connect(pane, &EditToolpathPane::endPane, &loop, &QEventLoop::quit);
            QObject::connect(pane, &QObject::destroyed, &loop, &QEventLoop::quit);
            if (!main->dockPane(pane, &self)) {
                delete pane;
                return CommandResult::error("Could not dock the pane");
            }
            loop.exec();

            if (pane->accepted == 1) {
                // Without a change of vectors, the selection stored before the pane opened stands.
                if (pane->vectorsChanged)
                    toolpath->setSelection(ToolpathSelection{pane->elementIds, pane->layerIds});
                toolpath->setName(pane->name);
                toolpath->setToolSettings(pane->toolSettings);
                toolpath->setRestDiameter(pane->restDiameter);
                toolpath->setRestEnabled(pane->restEnabled);
            } else {
                d->toolpathManager().removeToolpath(toolpath);
            }
            w->view()->guiNormal();
            main->dock().undock(&self);
            return CommandResult::success();
        });

    // The user, once the pane is docked.
    bool typed = false;
    // Queued before runCommand, because that call returns only after the pane has ended. The
    // callback runs when events are processed, by which time the pane must be docked.
    QTimer::singleShot(0, &window, [&] {
        QWidget* pane = window.dock().pane();
        if (!pane || pane != docked.data()) {
            FAIL_CHECK("the pane is not docked");
            return;
        }
        typeInto(pane, "startDepth", "0");
        typeInto(pane, "maxDepth", "6");
        typeInto(pane, "name", "P1");
        // Set before the click, which ends the pane; the later check on it proves that the
        // callback got past the docking test.
        typed = true;
        if (auto* ok = pane->findChild<QPushButton*>("okButton"))
            ok->click();
    });

    window.show();
    const CommandResult r = window.runCommand("PanePocketProbe");
    CHECK(r.status == CommandResult::Ok);
    CHECK(typed);
    CHECK(boxes.boxes.isEmpty());
    CHECK(closedOnly == QList<bool>{false});
    CHECK(window.dock().pane() == nullptr);

    const QVector<IToolpath::Ptr> toolpaths = doc->toolpathManager().allToolpaths();
    // Required, not just checked, because front() on an empty list is undefined.
    REQUIRE(toolpaths.size() == 1);
    auto made = std::dynamic_pointer_cast<PocketToolpath>(toolpaths.front());
    REQUIRE(static_cast<bool>(made));
    CHECK(made->name() == "P1");
    // The typed numbers, kept as millimetres with three decimals.
    CHECK(made->endDepth().getString() == "6.000");
    CHECK(made->startDepth().getString() == "0.000");
    // The ids come from the scripted prompt by way of the command's own setSelection, as the
    // vectors were not changed in the pane.
    CHECK(made->selection().elementIds == QStringList{square->id()});
    CHECK(made->selection().layerNames.isEmpty());
}

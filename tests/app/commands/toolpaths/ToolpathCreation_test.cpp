// The six pane commands run by name in the main window: the creation defaults of each kind, the
// one "Add Toolpath" entry of an accepted run, the ways a run ends without a toolpath, the
// messages of refused runs, the vectors of a layer, and the program closing during the wait.

#include "app/CommandDispatcher.h"
#include "app/PaneDock.h"
#include "scopedhook.h"
#include "toolpathwindow.h"

#include "commands/base/CadCommandEx.h"
#include "commands/toolpaths/ToolpathCommand.h"
#include "dialogs/layers/LayerSelectionDialog.h"
#include "toolpaths/kinds/ContourToolpath.h"
#include "toolpaths/kinds/FacingToolpath.h"
#include "toolpaths/kinds/Finish3DToolpath.h"
#include "toolpaths/kinds/PocketToolpath.h"
#include "toolpaths/kinds/Rough3DToolpath.h"
#include "toolpaths/kinds/TextureToolpath.h"
#include "widgets/DialogRunner.h"

#include "canvas/CADView.h"
#include "undo/undo_action.h"

#include <QLabel>

using namespace tpcmdtests;

namespace {

// A wrong count is recorded with CHECK and returned as null instead of ending the test. Inside a
// pane callback the code can then go on to the click that ends the run; callers must test for
// null.
IToolpath::Ptr onlyToolpath(ToolpathManager& manager)
{
    const QVector<IToolpath::Ptr> all = manager.allToolpaths();
    CHECK(all.size() == 1);
    return all.size() == 1 ? all.front() : nullptr;
}

// Shared by the kinds whose defaults agree. The start depth test is an ordinary if, not a
// compile-time one, so each Kind used here needs a startDepth() even when the flag is false.
template <class Kind> void checkLinkedDefaults(IToolpath& toolpath, bool hasStartDepth)
{
    auto* t = dynamic_cast<Kind*>(&toolpath);
    REQUIRE(t != nullptr);
    // The surfacing feed, not the slot feed; spindle and stepdown from the slot values.
    CHECK(t->feedrate() == doctest::Approx(1500));
    CHECK(t->plungeRate() == doctest::Approx(300));
    CHECK(t->rpm() == 18000);
    CHECK(t->stepdown() == doctest::Approx(3));
    // Half the tool's diameter: 6.35 / 2 = 3.175.
    CHECK(t->stepover() == doctest::Approx(3.175));
    CHECK(t->tool().diameter() == doctest::Approx(6.35));
    if (hasStartDepth)
        CHECK(t->startDepth().getString() == "0.000");
    // Depths are compared as text, so the way the value is written counts too: "6.35" here, but
    // "0.000" for a start depth.
    CHECK(t->endDepth().getString() == "6.35");
}

// One row for each command. check runs twice on the same toolpath: with the pane open and afterOk
// false, then after OK with true. A value that the pane changes on OK shows up as a difference
// between the two.
struct DefaultsRow
{
    const char* command;
    const char* title;
    // afterOk: the values once the untouched pane was accepted.
    std::function<void(IToolpath&, bool afterOk)> check;
};

} // namespace

TEST_CASE("toolpath commands: a new toolpath of each pane kind takes the last tool and the last cut depth")
{
    const DefaultsRow rows[] = {
        {"ContourToolpath", "Contour Toolpath",
         [](IToolpath& toolpath, bool) {
             // Written out instead of using the shared check, because no stepover is compared for
             // this kind.
             auto* t = dynamic_cast<ContourToolpath*>(&toolpath);
             REQUIRE(t != nullptr);
             CHECK(t->feedrate() == doctest::Approx(1500));
             CHECK(t->plungeRate() == doctest::Approx(300));
             CHECK(t->rpm() == 18000);
             CHECK(t->stepdown() == doctest::Approx(3));
             CHECK(t->startDepth().getString() == "0.000");
             CHECK(t->endDepth().getString() == "6.35");
         }},
        {"PocketToolpath", "Pocket Toolpath",
         [](IToolpath& t, bool) { checkLinkedDefaults<PocketToolpath>(t, true); }},
        {"FacingToolpath", "Facing Toolpath",
         [](IToolpath& t, bool) { checkLinkedDefaults<FacingToolpath>(t, true); }},
        {"3dRoughToolpath", "3D Roughing Toolpath",
         [](IToolpath& t, bool) { checkLinkedDefaults<Rough3DToolpath>(t, false); }},
        {"3dFinishToolpath", "3D Finishing Toolpath",
         [](IToolpath& toolpath, bool) {
             checkLinkedDefaults<Finish3DToolpath>(toolpath, false);
             CHECK(dynamic_cast<Finish3DToolpath&>(toolpath).stockToLeave() == 0.0);
         }},
        {"TextureToolpath", "Texture Toolpath",
         [](IToolpath& toolpath, bool afterOk) {
             auto* t = dynamic_cast<TextureToolpath*>(&toolpath);
             REQUIRE(t != nullptr);
             CHECK(t->feedrate() == doctest::Approx(1500));
             CHECK(t->plungeRate() == doctest::Approx(300));
             CHECK(t->rpm() == 18000);
             CHECK(t->stepover() == doctest::Approx(3.175));
             CHECK(t->maxDepth().getString() == "6.35");
             // Set aside while the pane was open: OK always writes 0.
             CHECK(t->minDepth().getString() == (afterOk ? "0.000" : "1.000"));
         }},
    };

    for (const DefaultsRow& row : rows) {
        CAPTURE(row.command);
        // A new window and document for each row, so the count of one toolpath and the new
        // defaults do not depend on the rows before.
        ToolpathWindow f;
        const auto square = f.selectSquare();
        // The answer to the prompt and the pane callback are both set before runCommand, which
        // returns only once the pane has been dealt with.
        answerPrompt("Use Current Selection");
        QString title;
        // Neither of the two expected modes, so a callback that was not run fails the check below.
        int modeWhileOpen = -1;
        onPane(f.window.get(), [&](EditToolpathPane* pane) {
            if (auto* label = pane->findChild<QLabel*>("titleLabel"))
                title = label->text();
            modeWhileOpen = f.window->view()->interactionMode();
            if (const IToolpath::Ptr made = onlyToolpath(f.manager())) {
                // Puts 1.0 in place before the first check, so that the 0 found after OK must have
                // been written by OK and cannot be a default left alone.
                if (auto* texture = dynamic_cast<TextureToolpath*>(made.get()))
                    texture->setMinDepth(Parameter(1.0));
                row.check(*made, false);
            }
            clickPane(pane, "okButton");
        });
        const CommandResult r = f.window->runCommand(row.command);
        CHECK(r.status == CommandResult::Ok);
        CHECK(r.message.empty());
        CHECK(f.boxes.shown.isEmpty());
        CHECK(title == row.title);
        // The view is in mode 1 while the pane is open and must be back in 0 when the command
        // returns.
        CHECK(modeWhileOpen == 1);
        CHECK(f.window->view()->interactionMode() == 0);
        CHECK(f.window->dock().pane() == nullptr);
        const IToolpath::Ptr made = onlyToolpath(f.manager());
        REQUIRE(static_cast<bool>(made));
        row.check(*made, true);
        // The current selection is stored as element ids; the layer list stays empty, the reverse
        // of a choice by layer.
        CHECK(made->selection().elementIds == QStringList{square->id()});
        CHECK(made->selection().layerNames.isEmpty());
    }
}

TEST_CASE("pocket command: OK leaves one Add Toolpath entry that undo and redo take out and put back")
{
    ToolpathWindow f;
    f.selectSquare();
    bool markerUndone = false;
    // A marker entry below the pocket's. It is pushed as already done, and its undo sets the flag,
    // so an undo that reaches too far is noticed.
    f.doc->pushUndo(CreateUndoRedoAlreadyExecuted(
        "Marker", [](CADDoc*) { return true; },
        [&markerUndone](CADDoc*) {
            markerUndone = true;
            return true;
        }));
    // Counted after the marker was pushed, so the runs below add to this number.
    const int before = f.undoCount();

    answerPrompt("Use Current Selection");
    bool stillDocked = false;
    onPane(f.window.get(), [&](EditToolpathPane* pane) {
        // Undo is refused while the pane is open, and the pane stays.
        f.window->undo();
        // Recorded here and checked after the run, when the pane itself no longer exists.
        stillDocked = f.window->dock().pane() == pane;
        clickPane(pane, "okButton");
    });
    REQUIRE(f.window->runCommand("PocketToolpath").status == CommandResult::Ok);
    CHECK(stillDocked);
    CHECK_FALSE(markerUndone);
    CHECK(f.undoCount() == before + 1);
    CHECK(f.lastUndoName() == "Add Toolpath");

    // No group before: the pocket is in a new "Group 1".
    REQUIRE(f.manager().groupCount() == 1);
    const ToolpathGroup::Ptr group = f.manager().groupAt(0);
    CHECK(group->name() == "Group 1");
    const IToolpath::Ptr made = onlyToolpath(f.manager());
    REQUIRE(static_cast<bool>(made));
    CHECK(f.manager().groupOf(made).get() == group.get());
    // Kept from before the undo, to look the toolpath up again after the redo.
    const QString uuid = made->uuid();

    f.doc->undo();
    CHECK(f.manager().toolpathCount() == 0);
    CHECK_FALSE(markerUndone);
    f.doc->redo();
    // Redo puts back the same object in the same group, not a new toolpath with equal values;
    // anything still holding the pointer stays right.
    CHECK(f.manager().findToolpath(uuid).get() == made.get());
    CHECK(f.manager().groupOf(made).get() == group.get());

    // With groups present, the next one goes into the last of them.
    const ToolpathGroup::Ptr last = f.manager().createGroup("Roughing");
    answerPrompt("Use Current Selection");
    onPane(f.window.get(), [](EditToolpathPane* pane) { clickPane(pane, "okButton"); });
    REQUIRE(f.window->runCommand("PocketToolpath").status == CommandResult::Ok);
    REQUIRE(last->toolpaths().size() == 1);
    CHECK(last->toolpaths().front().get() != made.get());
    // Two runs, two entries: creating the group "Roughing" in between added none.
    CHECK(f.undoCount() == before + 2);
}

TEST_CASE(
    "toolpath commands: Cancel, a pane destroyed from elsewhere or forceEnd leave no toolpath and no entry")
{
    // Each row ends the wait in its own way, and all must come to the same result: status Ok, no
    // message, and the document as it was.
    struct Row
    {
        const char* command;
        const char* how;
        std::function<void(EditToolpathPane*)> end;
    };
    const Row rows[] = {
        {"PocketToolpath", "Cancel", [](EditToolpathPane* pane) { clickPane(pane, "cancelButton"); }},
        {"ContourToolpath", "pane deleted",
         [](EditToolpathPane* pane) {
             // Values typed and OK's flag set, but the pane goes before anyone reads it.
             typeIntoPane(pane, "name", "Never read");
             // The accepted flag alone must not count as OK. With the pane gone there is nothing
             // to read the values from, so the run has to end as a cancel.
             pane->accepted = 1;
             delete pane;
         }},
        {"TextureToolpath", "forceEnd", [](EditToolpathPane*) { CommandManager::endAllCommands(); }},
        // The finishing pane is deleted later by forceEnd; its destruction ends the wait.
        {"3dFinishToolpath", "forceEnd", [](EditToolpathPane*) { CommandManager::endAllCommands(); }},
    };
    for (const Row& row : rows) {
        CAPTURE(row.command);
        CAPTURE(row.how);
        ToolpathWindow f;
        f.selectSquare();
        const int before = f.undoCount();
        answerPrompt("Use Current Selection");
        int countWhileOpen = -1;
        onPane(f.window.get(), [&](EditToolpathPane* pane) {
            // Read before the row's ending, which may destroy the pane. The toolpath is already in
            // the manager while the pane is open, so each of these endings has to take it out
            // again.
            countWhileOpen = f.manager().toolpathCount();
            row.end(pane);
        });
        const CommandResult r = f.window->runCommand(row.command);
        CHECK(r.status == CommandResult::Ok);
        CHECK(r.message.empty());
        CHECK(countWhileOpen == 1);
        CHECK(f.manager().toolpathCount() == 0);
        CHECK(f.undoCount() == before);
        CHECK(f.window->view()->interactionMode() == 0);
        CHECK(f.window->dock().pane() == nullptr);
        CHECK(f.boxes.shown.isEmpty());
        // A run that stayed marked as running would show here even when the document looks right.
        CHECK_FALSE(f.window->commands().isCommandRunning());
    }
}

TEST_CASE("toolpath commands: names in any case; refusals say the kind's own words and change nothing")
{
    ToolpathWindow f;
    f.selectSquare();

    // The name in lower case runs the pocket command.
    answerPrompt("Use Current Selection");
    bool pocketMade = false;
    onPane(f.window.get(), [&](EditToolpathPane* pane) {
        const IToolpath::Ptr made = onlyToolpath(f.manager());
        // The null test comes first, because onlyToolpath gives null on a wrong count.
        pocketMade = made && dynamic_cast<PocketToolpath*>(made.get()) != nullptr;
        clickPane(pane, "okButton");
    });
    REQUIRE(f.window->runCommand("pockettoolpath").status == CommandResult::Ok);
    CHECK(pocketMade);
    const IToolpath::Ptr pocket = onlyToolpath(f.manager());
    REQUIRE(static_cast<bool>(pocket));
    const int entries = f.undoCount();

    // The texts are compared whole and differ between kinds in words and in the final full stop,
    // so they cannot be merged into one constant.
    struct Row
    {
        const char* command;
        const char* promptCancelled;
        const char* notFound;
    };
    const Row rows[] = {
        {"ContourToolpath", "No vectors selected.", "Toolpath not found for edit"},
        {"PocketToolpath", "No vectors selected.", "Toolpath not found for edit"},
        {"FacingToolpath", "No vectors were selected.", "Toolpath not found for edit"},
        {"3dRoughToolpath", "No vectors selected.", "Toolpath not found for edit."},
        {"3dFinishToolpath", "No vectors selected", "Toolpath not found for edit"},
        {"TextureToolpath", "No vectors were selected.", "Toolpath not found for edit"},
    };
    for (const Row& row : rows) {
        CAPTURE(row.command);
        // Cleared for each row because the checks below look at the first and last box shown.
        f.boxes.shown.clear();
        answerPrompt("Cancel");
        CommandResult r = f.window->runCommand(row.command);
        CHECK(r.status == CommandResult::Error);
        CHECK(r.message == row.promptCancelled);

        // The pocket's uuid for every other kind, and a uuid that names nothing.
        const QString pocketUuid = pocket->uuid();
        for (const QString& uuid : {pocketUuid, QStringLiteral("{00000000-0000-0000-0000-000000000001}")}) {
            // For the pocket command this uuid names a toolpath of its own kind, which is no
            // refusal. For the other five it exists but is of the wrong kind.
            if (uuid == pocketUuid && QString(row.command) == "PocketToolpath")
                continue;
            r = f.window->runCommand(row.command, {uuid});
            CHECK(r.status == CommandResult::Error);
            CHECK(r.message == row.notFound);
        }
        // The first box comes from the cancelled prompt, the last from the unknown uuid. Both show
        // the command's message after "Error: ".
        CHECK(f.boxes.shown.first() == QString("Error: ") + row.promptCancelled);
        CHECK(f.boxes.shown.last() == QString("Error: ") + row.notFound);
        // The pocket made at the start is still the only toolpath, and no refused run left an
        // entry.
        CHECK(f.manager().toolpathCount() == 1);
        CHECK(f.undoCount() == entries);
    }
}

TEST_CASE("toolpath commands: Select by Layer gives one layer and no vectors; closed-only kinds count closed "
          "vectors")
{
    ToolpathWindow f;
    const QString layerId = f.doc->activeLayerId();
    f.doc->addElementToActiveLayer(doctests::square(0, 0, 20));
    const auto line = doctests::openLine(40, 40);
    f.doc->addElementToActiveLayer(line);
    // The first prompt must find nothing selected, so that the button for the current selection is
    // disabled.
    f.doc->clearSelection();

    // Starts as the opposite of what is expected, so a prompt that was never seen fails the check.
    bool currentEnabled = true;
    // Reads the button's state while the box is open. The text is compared without '&', which Qt
    // uses to mark a shortcut letter in a label.
    auto noteCurrent = [&currentEnabled](QMessageBox* box) {
        for (QAbstractButton* button : box->buttons())
            if (button->text().remove('&') == "Use Current Selection")
                currentEnabled = button->isEnabled();
    };
    cmdtests::clickInBox("Select Features", "Select by Layer", noteCurrent);
    // Stands in for running the dialog: the hook sends the signal that a user's choice would send
    // and returns Accepted. Any other dialog is rejected. Both returns are cast to int because a
    // lambda's deduced return type must be the same in each.
    tsupport::ScopedHook runner(dialogrunner::setModalRunner, [&](QDialog* dialog) {
        auto* layers = qobject_cast<LayerSelectionDialog*>(dialog);
        CHECK(layers != nullptr);
        if (!layers)
            return int(QDialog::Rejected);
        emit layers->selected(layerId);
        return int(QDialog::Accepted);
    });
    onPane(f.window.get(), [](EditToolpathPane* pane) { clickPane(pane, "okButton"); });
    const CommandResult r = f.window->runCommand("PocketToolpath");
    CHECK(r.status == CommandResult::Ok);
    CHECK_FALSE(currentEnabled);
    const IToolpath::Ptr made = onlyToolpath(f.manager());
    REQUIRE(static_cast<bool>(made));
    // The list is called layerNames but holds the layer's id.
    CHECK(made->selection().layerNames == QStringList{layerId});
    CHECK(made->selection().elementIds.isEmpty());

    // Only an open vector selected: enough for a pocket, not for the finishing kind.
    f.doc->setSelectedElements({line});
    // Set to false so that only the prompt can make it true.
    currentEnabled = false;
    cmdtests::clickInBox("Select Features", "Cancel", noteCurrent);
    CHECK(f.window->runCommand("PocketToolpath").status == CommandResult::Error);
    CHECK(currentEnabled);
    // The flag is still true from the pocket's prompt, so the false checked below must come from
    // this one. The same open line that counted for the pocket does not count here.
    cmdtests::clickInBox("Select Features", "Cancel", noteCurrent);
    CHECK(f.window->runCommand("3dFinishToolpath").message == "No vectors selected");
    CHECK_FALSE(currentEnabled);
}

TEST_CASE(
    "pocket command: the program closing during the wait ends the run with status 1 and touches nothing")
{
    ToolpathWindow f;
    f.selectSquare();
    const int before = f.undoCount();
    answerPrompt("Use Current Selection");
    QString nameWhileOpen;
    // Destroys the window from inside its own runCommand. From here on the command must not touch
    // the window, the pane or the typed name.
    onPane(f.window.get(), [&](EditToolpathPane* pane) {
        typeIntoPane(pane, "name", "Typed but not kept");
        if (const IToolpath::Ptr made = onlyToolpath(f.manager()))
            nameWhileOpen = made->name();
        // The window goes: the program is closing.
        f.window.reset();
    });
    // This pointer dangles once the call returns. The checks after it use only f, whose document
    // and manager outlive the window.
    QuarvelWindow* window = f.window.get();
    const CommandResult r = window->runCommand("PocketToolpath");
    // Neither Ok nor Error: the caller learns that the program is closing, and no box is shown.
    CHECK(r.status == CommandResult::Ended);
    CHECK(r.message.empty());
    CHECK(f.window == nullptr);
    CHECK(f.boxes.shown.isEmpty());
    // The toolpath stays as it was, and no entry was made.
    const IToolpath::Ptr made = onlyToolpath(f.manager());
    // Unlike Cancel, closing does not take the toolpath out of the manager.
    REQUIRE(static_cast<bool>(made));
    CHECK(made->name() == nameWhileOpen);
    CHECK(made->name() != "Typed but not kept");
    CHECK(f.undoCount() == before);

    // A closing run stays marked running; this process goes on with other tests.
    CadCommandEx* pocket = CadCommandEx::findCommand("PocketToolpath", nullptr);
    REQUIRE(static_cast<bool>(pocket));
    // The command object is found by name and shared between tests, so its running mark is cleared
    // by hand here.
    pocket->finishCommand();
}

TEST_CASE("toolpath commands: forceEnd between runs does nothing")
{
    CadCommandEx* contour = CadCommandEx::findCommand("ContourToolpath", nullptr);
    REQUIRE(static_cast<bool>(contour));
    auto* command = dynamic_cast<ToolpathCommand*>(contour);
    REQUIRE(command);
    int emitted = 0;
    // The command outlives this test and the lambda refers to a local counter, so the connection
    // has to be cut before the end of the test.
    QObject::connect(command, &ToolpathCommand::forceEndSignal, command, [&emitted] { ++emitted; });
    command->forceEnd();
    CHECK(emitted == 0);
    QObject::disconnect(command, &ToolpathCommand::forceEndSignal, command, nullptr);
}

TEST_CASE("pocket command: a pane the window cannot dock ends the run as Cancel instead of waiting unseen")
{
    ToolpathWindow f;
    f.selectSquare();
    cmdtests::ScriptedCommand other({"OtherPaneOwner"});
    QPointer<QWidget> otherPane = new QWidget;
    // Fills the dock first, so the pocket's pane has no place to go. No pane callback is set: if
    // the command waited for its pane, nothing would answer.
    REQUIRE(f.window->dockPane(otherPane, &other));
    const int before = f.undoCount();

    answerPrompt("Use Current Selection");
    const CommandResult r = f.window->runCommand("PocketToolpath");
    CHECK(r.status == CommandResult::Ok);
    // The toolpath made for the pane is taken out again, as after Cancel, and no entry is left.
    CHECK(f.manager().toolpathCount() == 0);
    CHECK(f.undoCount() == before);
    CHECK(f.window->view()->interactionMode() == 0);
    REQUIRE(f.boxes.shown.size() == 1);
    CHECK(f.boxes.shown.front().contains("tried to dock pane"));
    CHECK(f.window->dock().pane() == otherPane.data());
    // other is declared after f and so is destroyed before it; the dock lets go of the pane while
    // its owner still exists.
    f.window->releasePane(&other);
}

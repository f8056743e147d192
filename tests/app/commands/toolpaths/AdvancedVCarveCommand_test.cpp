// "AdvancedVcarveToolpath" keeps a V-carve and its pocket partner consistent: the pair made in one
// step, the pocket half's uuid opening the V-carve, an orphaned pocket refused, a deleted partner
// made again, a partner switched off removed and brought back by undo. The toolpath manager is on
// hold while the dialog is open and free again however the run ends.

#include "dialogcommands.h"

#include "dialogs/toolpaths/AdvancedVCarveDialog.h"
#include "toolpaths/kinds/AdvancedVCarveToolpath.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>

using namespace tpcmdtests;
using namespace tpdlgtests;

namespace {

using VCarvePtr = std::shared_ptr<AdvancedVCarveToolpath>;

// A toolpath window made ready for V-carve runs. Its run method answers the dialog through a
// callback and checks after every run that the manager's hold is gone, so cases that call
// runCommand directly must check that themselves.
struct VCarveWindow : ToolpathWindow
{
    VCarveWindow()
    {
        // Both preparations serve a new V-carve: the creation defaults read the last tools, and
        // the selected square is what "Use Current Selection" picks up.
        docs.folder.app()->setLastTool(veeTool());
        selectSquare(40);
    }

    // Runs the command; the dialog, seen with the manager's hold, gets answer. Checks that the
    // hold is gone afterwards.
    CommandResult run(const QStringList& parameters, std::function<int(AdvancedVCarveDialog*)> answer)
    {
        // Only a run without parameters makes a new toolpath and asks for vectors. An edit passes
        // a uuid, so no prompt answer is queued for it.
        if (parameters.isEmpty())
            answerPrompt("Use Current Selection");
        // Cleared for each run, because makePair leaves it true. A later run refused before its
        // dialog opens therefore reads false.
        heldDuringDialog = false;
        // The answers object must live across runCommand, which opens the dialog. A dialog of
        // another type fails the check and is rejected, so the run can still end.
        DialogAnswers answers([this, answer](QDialog* dialog) {
            heldDuringDialog = manager().isSuspended();
            auto* vcarve = qobject_cast<AdvancedVCarveDialog*>(dialog);
            CHECK(vcarve != nullptr);
            return vcarve ? answer(vcarve) : reject(dialog);
        });
        const CommandResult r = window->runCommand("AdvancedVcarveToolpath", parameters);
        CHECK_FALSE(manager().isSuspended());
        return r;
    }

    // A new pair, the pocket cut first: pocket half, then V-carve half.
    std::pair<VCarvePtr, VCarvePtr> makePair()
    {
        // Both switches matter: the first asks for the second toolpath, the other places the
        // pocket at index 0, which the casts below and the order of the returned pair rely on.
        const CommandResult r = run({}, [](AdvancedVCarveDialog* dialog) {
            check(dialog, "pocketEnabled")->setChecked(true);
            check(dialog, "cutPocketsFirst")->setChecked(true);
            return accept(dialog);
        });
        REQUIRE(r.status == CommandResult::Ok);
        REQUIRE(manager().toolpathCount() == 2);
        auto pocket = std::dynamic_pointer_cast<AdvancedVCarveToolpath>(manager().toolpathAt(0));
        auto vcarve = std::dynamic_pointer_cast<AdvancedVCarveToolpath>(manager().toolpathAt(1));
        REQUIRE(static_cast<bool>(pocket));
        REQUIRE(static_cast<bool>(vcarve));
        return {pocket, vcarve};
    }

    // Static, so that dialog callbacks can use it without capturing the window. A missing box
    // stops the case before the null pointer is used.
    static QCheckBox* check(QDialog* dialog, const char* name)
    {
        auto* box = dialog->findChild<QCheckBox*>(name);
        REQUIRE(box != nullptr);
        return box;
    }

    // True only if a dialog opened and the manager was suspended at that moment; a refusal without
    // a dialog leaves it false.
    bool heldDuringDialog = false;
};

// The new name is the visible mark of an edit: the cases look for it after OK and for its absence
// after undo.
int renameAndAccept(AdvancedVCarveDialog* dialog, const QString& name)
{
    auto* edit = dialog->findChild<QLineEdit*>("name");
    REQUIRE(edit != nullptr);
    edit->setText(name);
    return accept(dialog);
}

} // namespace

// Two toolpaths must cost the user a single undo. The case checks the link between the halves and
// their default settings, then takes the pair through undo and redo.
TEST_CASE("advanced V-carve: a new pair, the pocket first, is one entry in the last group")
{
    VCarveWindow f;
    // The shared pointers keep both halves alive while undo has them out of the document, so the
    // pointer comparison after redo shows that the same object returns, not a copy.
    const auto [pocket, vcarve] = f.makePair();
    CHECK(f.heldDuringDialog);
    CHECK(f.undoCount() == 1);
    CHECK(f.lastUndoName() == "Add Toolpath");
    CHECK(pocket->linkType() == AdvancedVCarveToolpath::PocketMember);
    CHECK(vcarve->linkType() == AdvancedVCarveToolpath::VCarveMember);
    CHECK(pocket->linkUuid() == vcarve->linkUuid());
    CHECK(pocket->isEnabled());
    REQUIRE(f.manager().groupCount() == 1);
    CHECK(f.manager().groupAt(0)->count() == 2);
    // The creation defaults: the vee block from the last vee tool, the pocket block from the last tool.
    CHECK(vcarve->settings().tool.angle() == doctest::Approx(45));
    CHECK(vcarve->settings().speeds.feedrate == doctest::Approx(800));
    CHECK(vcarve->settings().stepover == doctest::Approx(0.2));
    CHECK(vcarve->pocketToolSettings().tool.diameter() == doctest::Approx(6.35));
    // Half the pocket tool's diameter: 6.35 / 2 = 3.175.
    CHECK(vcarve->pocketToolSettings().stepover == doctest::Approx(3.175));
    CHECK(vcarve->pocketToolSettings().speeds.feedrate == doctest::Approx(1000));

    f.doc->undo();
    CHECK(f.manager().toolpathCount() == 0);
    f.doc->redo();
    CHECK(f.manager().toolpathCount() == 2);
    CHECK(f.manager().toolpathAt(0).get() == pocket.get());
}

// Three ways a run can end without a pair: a cancelled dialog, an accepted one with the pocket
// switch left off, and a cancelled vector prompt.
TEST_CASE("advanced V-carve: without the pocket only the V-carve is added; Cancel adds nothing")
{
    VCarveWindow f;
    CommandResult r = f.run({}, [](AdvancedVCarveDialog* dialog) { return reject(dialog); });
    // Cancel is neither success nor error: the status is Ended and the message stays empty.
    CHECK(r.status == CommandResult::Ended);
    CHECK(r.message.empty());
    CHECK(f.heldDuringDialog);
    CHECK(f.manager().toolpathCount() == 0);
    CHECK(f.undoCount() == 0);

    // The switches are left untouched, so the single toolpath also shows that the pocket is off
    // unless asked for.
    r = f.run({}, [](AdvancedVCarveDialog* dialog) { return accept(dialog); });
    CHECK(r.status == CommandResult::Ok);
    REQUIRE(f.manager().toolpathCount() == 1);
    auto vcarve = std::dynamic_pointer_cast<AdvancedVCarveToolpath>(f.manager().toolpathAt(0));
    REQUIRE(static_cast<bool>(vcarve));
    CHECK_FALSE(vcarve->pocketEnabled());
    CHECK(vcarve->getLinked() == nullptr);

    // Editing it: the whole pocket group is hidden, and OK leaves "Edit VCarve".
    bool groupHidden = false;
    // The group's state is read while the dialog is open and judged after the run. The flag starts
    // false, the opposite of what is expected, so a dialog that never opened fails the check.
    r = f.run({vcarve->uuid()}, [&](AdvancedVCarveDialog* dialog) {
        groupHidden = dialog->findChild<QGroupBox*>("pocketGroupBox")->isHidden();
        return renameAndAccept(dialog, "Edited alone");
    });
    CHECK(r.status == CommandResult::Ok);
    CHECK(groupHidden);
    CHECK(f.lastUndoName() == "Edit VCarve");
    CHECK(vcarve->name() == "Edited alone");
    f.doc->undo();
    CHECK(vcarve->name() != "Edited alone");

    // A prompt cancelled before anything is made.
    cmdtests::clickInBox("Select Features", "Cancel");
    // Called directly, since f.run would queue "Use Current Selection" for the same prompt. That
    // also bypasses its check of the hold, hence the one below.
    r = f.window->runCommand("AdvancedVcarveToolpath");
    CHECK(r.message == "No closed vectors selected");
    CHECK_FALSE(f.manager().isSuspended());
}

// Either half's uuid leads to the same edit. The pocket's is passed here, yet the dialog shows the
// V-carve's name, and both halves take the new name and give it back in one undo.
TEST_CASE("advanced V-carve: the pocket half's uuid opens the V-carve, and the pair stays in step")
{
    VCarveWindow f;
    const auto [pocket, vcarve] = f.makePair();
    // Both flags start with the wrong value, so neither check can pass unless the callback ran.
    bool optionsHidden = false;
    bool groupHidden = true;
    const QString oldName = vcarve->name();
    const CommandResult r = f.run({pocket->uuid()}, [&](AdvancedVCarveDialog* dialog) {
        optionsHidden = VCarveWindow::check(dialog, "pocketEnabled")->isHidden() &&
                        VCarveWindow::check(dialog, "cutPocketsFirst")->isHidden();
        groupHidden = dialog->findChild<QGroupBox*>("pocketGroupBox")->isHidden();
        CHECK(dialog->findChild<QLineEdit*>("name")->text() == oldName);
        return renameAndAccept(dialog, "Sign");
    });
    CHECK(r.status == CommandResult::Ok);
    CHECK(f.heldDuringDialog);
    CHECK(optionsHidden);
    CHECK_FALSE(groupHidden);
    CHECK(f.lastUndoName() == "Edit VCarve");
    CHECK(vcarve->name() == "Sign");
    CHECK(pocket->name() == "Sign");
    f.doc->undo();
    CHECK(vcarve->name() == oldName);
    CHECK(pocket->name() == oldName);
}

// Both refusals must come before the dialog: the callbacks would merely reject, and
// heldDuringDialog staying false tells that the manager was not held under one.
TEST_CASE("advanced V-carve: refusals for a uuid of another kind and for an orphaned pocket")
{
    VCarveWindow f;
    const auto [pocket, vcarve] = f.makePair();
    // Taken after the pair's own entry. The direct removal below adds none, so an equal count at
    // the end means that the refused runs left no entry either.
    const int entries = f.undoCount();

    CommandResult r = f.run({"no-such-uuid"}, [](AdvancedVCarveDialog* dialog) { return reject(dialog); });
    CHECK(r.message == "Toolpath not found for edit");
    CHECK_FALSE(f.heldDuringDialog);

    // The carve leaves the document but lives on here, still sharing the link.
    f.manager().removeToolpath(vcarve);
    // The vcarve pointer keeps the removed half alive, so the refusal has to depend on what the
    // document holds, not on whether the linked object still exists.
    r = f.run({pocket->uuid()}, [](AdvancedVCarveDialog* dialog) { return reject(dialog); });
    CHECK(r.status == CommandResult::Error);
    CHECK(r.message == "Orphaned V-Carve Pocket");
    CHECK_FALSE(f.heldDuringDialog);
    CHECK(f.undoCount() == entries);
    CHECK(f.manager().toolpathCount() == 1);
}

// The carve's pocket switch survives the partner's removal, so accepting an edit makes a new
// pocket half. The rename and the addition share one undo entry.
TEST_CASE(
    "advanced V-carve: a deleted partner is made again as \"Add Toolpath\"; undo also restores the carve")
{
    VCarveWindow f;
    const auto [pocket, vcarve] = f.makePair();
    f.manager().removeToolpath(pocket);
    REQUIRE(f.manager().toolpathCount() == 1);
    const QString oldName = vcarve->name();

    const CommandResult r = f.run({vcarve->uuid()}, [](AdvancedVCarveDialog* dialog) {
        // No partner in the document: the pocket group is hidden, its switch still set.
        CHECK(dialog->findChild<QGroupBox*>("pocketGroupBox")->isHidden());
        return renameAndAccept(dialog, "Carved again");
    });
    CHECK(r.status == CommandResult::Ok);
    CHECK(f.heldDuringDialog);
    // The entry is named after the addition although it also carries the rename; the undo below
    // must take back both.
    CHECK(f.lastUndoName() == "Add Toolpath");
    REQUIRE(f.manager().toolpathCount() == 2);
    // Pocket first: in front of the carve, in step with it.
    auto partner = std::dynamic_pointer_cast<AdvancedVCarveToolpath>(f.manager().toolpathAt(0));
    REQUIRE(static_cast<bool>(partner));
    CHECK(f.manager().toolpathAt(1).get() == vcarve.get());
    CHECK(partner->linkType() == AdvancedVCarveToolpath::PocketMember);
    // The link has to lead to the carve that was edited, the same object, for later edits to keep
    // the two in step.
    CHECK(partner->getLinked() == vcarve.get());
    CHECK(partner->name() == "Carved again");

    f.doc->undo();
    CHECK(f.manager().toolpathCount() == 1);
    CHECK(vcarve->name() == oldName);
    f.doc->redo();
    CHECK(f.manager().toolpathCount() == 2);
    CHECK(vcarve->name() == "Carved again");
}

// Clearing the switch during an edit removes the partner along with the rename, again as one
// entry. Undo must restore the toolpath, its place in front, the switch, both names and the
// pocket's settings.
TEST_CASE("advanced V-carve: a partner whose switch is cleared goes as \"Remove VCarve Pocket\"; undo brings "
          "it back")
{
    VCarveWindow f;
    const auto [pocket, vcarve] = f.makePair();
    const QString oldName = pocket->name();
    // A copy by value, so changes made to the pocket during the edit cannot reach the settings it
    // is compared with after undo.
    const ToolSettings oldPocketBlock = pocket->settings();

    const CommandResult r = f.run({vcarve->uuid()}, [](AdvancedVCarveDialog* dialog) {
        // Hidden in edit mode, but its state is still written.
        VCarveWindow::check(dialog, "pocketEnabled")->setChecked(false);
        return renameAndAccept(dialog, "No floor");
    });
    CHECK(r.status == CommandResult::Ok);
    CHECK(f.heldDuringDialog);
    CHECK(f.lastUndoName() == "Remove VCarve Pocket");
    REQUIRE(f.manager().toolpathCount() == 1);
    CHECK(f.manager().toolpathAt(0).get() == vcarve.get());
    CHECK_FALSE(vcarve->pocketEnabled());

    f.doc->undo();
    REQUIRE(f.manager().toolpathCount() == 2);
    // Index 0 and the same pointer: the original pocket returns to its old place in front of the
    // carve, not a new one at the end.
    CHECK(f.manager().toolpathAt(0).get() == pocket.get());
    CHECK(vcarve->pocketEnabled());
    CHECK(vcarve->name() == oldName);
    CHECK(pocket->name() == oldName);
    CHECK(pocket->settings() == oldPocketBlock);

    // Redo repeats the removal and the rename together, leaving the carve alone with its new name.
    f.doc->redo();
    CHECK(f.manager().toolpathCount() == 1);
    CHECK(vcarve->name() == "No floor");
}

// The exception leaves the dialog's run in the middle of the command. It must arrive as an error
// result instead of escaping runCommand, with the hold released and no toolpath added.
TEST_CASE("advanced V-carve: a throw from the dialog's run still releases the manager")
{
    VCarveWindow f;
    answerPrompt("Use Current Selection");
    // The explicit return type is needed: a lambda that only throws would otherwise return void,
    // where a dialog answer is an int.
    DialogAnswers answers([](QDialog*) -> int { throw std::runtime_error("dialog failed"); });
    const CommandResult r = f.window->runCommand("AdvancedVcarveToolpath");
    CHECK(r.status == CommandResult::Error);
    // The message is a fixed prefix followed by the exception's own text.
    CHECK(r.message == "Command failed: dialog failed");
    CHECK_FALSE(f.manager().isSuspended());
    CHECK(f.manager().toolpathCount() == 0);
}

// Destroys the window while its runCommand is still on the stack. The run must come back as Ended,
// not as an error, without a toolpath and without leaving the manager suspended.
TEST_CASE("advanced V-carve: the program closing under the dialog ends the run and releases the manager")
{
    VCarveWindow f;
    answerPrompt("Use Current Selection");
    {
        // The dialog goes with its window.
        DialogAnswers answers([&f](QDialog*) {
            // Nothing in the callback may touch the window after this. The run then continues with
            // a rejected dialog and no window.
            f.window.reset();
            return int(QDialog::Rejected);
        });
        // The call goes through a plain pointer because the callback empties f.window meanwhile.
        // The pointer dangles once the run returns, so only the result may be used.
        QuarvelWindow* window = f.window.get();
        const CommandResult r = window->runCommand("AdvancedVcarveToolpath");
        CHECK(r.status == CommandResult::Ended);
    }
    CHECK(f.window == nullptr);
    // The fixture's manager is still reachable after the window's end, which is what makes a hold
    // left behind visible here.
    CHECK_FALSE(f.manager().isSuspended());
    CHECK(f.manager().toolpathCount() == 0);
    CadCommandEx* command = CadCommandEx::findCommand("AdvancedVcarveToolpath", nullptr);
    REQUIRE(command != nullptr);
    // Finishes the command once more with its window already destroyed, so whatever finishCommand
    // does has to work without one.
    command->finishCommand();
}

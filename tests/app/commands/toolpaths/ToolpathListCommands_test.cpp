// The toolpath list's commands: a V-carve pair deleted and duplicated as one step, the duplicate
// dialog's name and vector choice, a group renamed by parameter, by prompt and not at all, the
// refusal messages, and toolpaths a running command edits left alone.

#include "dialogcommands.h"
#include "scopedhook.h"

#include "dialogs/toolpaths/DuplicateToolpathDialog.h"
#include "toolpaths/kinds/AdvancedVCarveToolpath.h"
#include "toolpaths/kinds/PocketToolpath.h"

#include "base/uuidmap.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

using namespace tpcmdtests;
using namespace tpdlgtests;

namespace {

// A V-carve and its pocket partner, pocket first, in the last group.
std::pair<IToolpath::Ptr, IToolpath::Ptr> addPair(ToolpathManager& manager)
{
    // The pair is built straight through the manager and not by a command, which leaves the undo
    // stack empty; the tests can therefore expect an absolute count of 1 after their first
    // command.
    AdvancedVCarveToolpath* vcarve = manager.addAdvancedVCarveToolpath(newUuidString(), nullptr);
    REQUIRE(vcarve != nullptr);
    vcarve->setPocketEnabled(true);
    // The partner comes from the V-carve itself once its pocket is enabled, and is then attached
    // to a group as a separate step.
    const IToolpath::Ptr pocket = vcarve->ensureLinked();
    manager.attachToolpath(pocket, manager.lastGroup());
    // The V-carve is first and the pocket second, the order in which the callers' structured
    // bindings take them apart.
    return {vcarve->sharedSelf(), pocket};
}

// Answers the text prompt with a fixed string through a hook, and records what was asked. The
// lambda captures this, so the object must stay where it was built; that is why copying is
// deleted.
struct TextAnswer
{
    // A null answer cancels.
    explicit TextAnswer(QString answer)
        : prompt(dialogrunner::setTextPrompt,
                 [this, answer](QWidget*, const QString& label, const QString& initial, QString& out) {
                     // One string for each prompt, label and proposed text joined by a bar, for
                     // example "Name: |Roughing".
                     asked << label + "|" + initial;
                     out = answer;
                     // Null and empty differ here: QString("") counts as confirmed with no text,
                     // while QString() counts as cancelled.
                     return !answer.isNull();
                 })
    {}
    TextAnswer(const TextAnswer&) = delete;
    TextAnswer& operator=(const TextAnswer&) = delete;

    // Declared before the hook, so it is built first and destroyed last, and outlives the lambda
    // that appends to it.
    QStringList asked;
    tsupport::ScopedHook<dialogrunner::TextPrompt> prompt;
};

} // namespace

TEST_CASE("list commands: a V-carve pair is deleted as one step from either half")
{
    // Each pass has its own window, so the counts start afresh. The first pass names the V-carve,
    // the second its pocket, and both must give the same result.
    for (const bool throughPocket : {false, true}) {
        CAPTURE(throughPocket);
        ToolpathWindow f;
        const auto [vcarve, pocket] = addPair(f.manager());
        // A bystander outside the pair: it has to survive the deletion, which shows that only the
        // two linked toolpaths go.
        IToolpath::Ptr other = f.manager().addPocketToolpath(newUuidString(), nullptr)->sharedSelf();
        REQUIRE(f.manager().toolpathCount() == 3);
        const QString uuid = throughPocket ? pocket->uuid() : vcarve->uuid();
        CHECK(f.window->commandAvailable("DeleteToolpath", {uuid}));

        const CommandResult r = f.window->runCommand("DeleteToolpath", {uuid});
        CHECK(r.status == CommandResult::Ok);
        CHECK(f.undoCount() == 1);
        CHECK(f.lastUndoName() == "Delete Toolpath");
        // Three toolpaths less the pair leaves one.
        REQUIRE(f.manager().toolpathCount() == 1);
        CHECK(f.manager().toolpathAt(0).get() == other.get());

        f.doc->undo();
        REQUIRE(f.manager().toolpathCount() == 3);
        // Pointers are compared, not only uuids: undo must bring back the very objects that were
        // removed, not copies rebuilt from saved data.
        CHECK(f.manager().findToolpath(vcarve->uuid()).get() == vcarve.get());
        CHECK(f.manager().findToolpath(pocket->uuid()).get() == pocket.get());
    }
}

TEST_CASE("list commands: duplicating a pair adds both copies, linked to each other, in one step")
{
    ToolpathWindow f;
    const auto [vcarve, pocket] = addPair(f.manager());
    DialogAnswers answers([](QDialog* dialog) {
        // Typed once, but expected on both copies further down.
        dialog->findChild<QLineEdit*>("name")->setText("Second sign");
        return accept(dialog);
    });
    const CommandResult r = f.window->runCommand("DuplicateToolpath", {vcarve->uuid()});
    CHECK(r.status == CommandResult::Ok);
    // One title in the list means that the dialog opened once for the pair, not once for each
    // half.
    CHECK(answers.shown == QStringList{"Duplicate Toolpath"});
    CHECK(f.undoCount() == 1);
    CHECK(f.lastUndoName() == "Add Toolpath");
    // Two originals and two copies; the copies are read at indexes 2 and 3, after the originals.
    REQUIRE(f.manager().toolpathCount() == 4);
    auto first = std::dynamic_pointer_cast<AdvancedVCarveToolpath>(f.manager().toolpathAt(2));
    // Both halves are of the V-carve class, the pocket partner included, so the same cast serves
    // for each.
    auto second = std::dynamic_pointer_cast<AdvancedVCarveToolpath>(f.manager().toolpathAt(3));
    REQUIRE(static_cast<bool>(first));
    REQUIRE(static_cast<bool>(second));
    CHECK(first->getLinked() == second.get());
    // The copies need a link uuid of their own; sharing the originals' would leave four toolpaths
    // under one link.
    CHECK(first->linkUuid() != dynamic_cast<AdvancedVCarveToolpath&>(*vcarve).linkUuid());
    CHECK(first->name() == "Second sign");
    CHECK(second->name() == "Second sign");
    f.doc->undo();
    CHECK(f.manager().toolpathCount() == 2);
}

TEST_CASE("list commands: the duplicate's name and vectors")
{
    ToolpathWindow f;
    // Kept for its id, which the subcases compare with the vectors of the source and of the copy.
    const auto square = f.selectSquare();
    answerPrompt("Use Current Selection");
    onPane(f.window.get(), [](EditToolpathPane* pane) { clickPane(pane, "okButton"); });
    REQUIRE(f.window->runCommand("PocketToolpath").status == CommandResult::Ok);
    const IToolpath::Ptr source = f.manager().toolpathAt(0);
    REQUIRE(static_cast<bool>(source));

    SUBCASE("nothing selected: the box is clear and disabled, and the copy keeps the source's vectors")
    {
        // The square is still selected from making the pocket, so the selection has to be emptied
        // to reach this case.
        f.doc->setSelectedElements({});
        // The flags start at the opposite of what is expected, so a dialog that never opened fails
        // the checks instead of passing them.
        bool checked = true;
        bool enabled = true;
        bool labelEnabled = true;
        QString shownName;
        DialogAnswers answers([&](QDialog* dialog) {
            auto* box = dialog->findChild<QCheckBox*>("useSelected");
            checked = box->isChecked();
            enabled = box->isEnabled();
            labelEnabled = dialog->findChild<QLabel*>("useSelectedLabel")->isEnabled();
            shownName = dialog->findChild<QLineEdit*>("name")->text();
            // An empty name keeps the source's.
            dialog->findChild<QLineEdit*>("name")->clear();
            return accept(dialog);
        });
        CHECK(f.window->runCommand("DuplicateToolpath", {source->uuid()}).status == CommandResult::Ok);
        CHECK_FALSE(checked);
        CHECK_FALSE(enabled);
        CHECK_FALSE(labelEnabled);
        CHECK(shownName == source->name());
        REQUIRE(f.manager().toolpathCount() == 2);
        const IToolpath::Ptr copy = f.manager().toolpathAt(1);
        // A copy has its own identity even when the name and vectors are the source's.
        CHECK(copy->uuid() != source->uuid());
        CHECK(copy->name() == source->name());
        CHECK(copy->selection().elementIds == QStringList{square->id()});
    }
    SUBCASE("something selected: the box is ticked, and the copy machines the selection")
    {
        const auto other = doctests::square(100, 100, 20);
        f.doc->addElementToActiveLayer(other);
        f.doc->setSelectedElements({other});
        bool checked = false;
        // The box is left as the dialog set it, so the copy's vectors below come from the default
        // choice.
        DialogAnswers answers([&](QDialog* dialog) {
            auto* box = dialog->findChild<QCheckBox*>("useSelected");
            checked = box->isChecked() && box->isEnabled();
            return accept(dialog);
        });
        CHECK(f.window->runCommand("DuplicateToolpath", {source->uuid()}).status == CommandResult::Ok);
        CHECK(checked);
        REQUIRE(f.manager().toolpathCount() == 2);
        // The copy takes the newly selected element, while the source must keep its square.
        CHECK(f.manager().toolpathAt(1)->selection().elementIds == QStringList{other->id()});
        CHECK(source->selection().elementIds == QStringList{square->id()});
    }
    SUBCASE("cancelled: nothing is added, and the run still succeeds")
    {
        // Creating the pocket has already made entries, so cancelling is checked against this
        // count and not against zero.
        const int entries = f.undoCount();
        DialogAnswers answers(reject);
        CHECK(f.window->runCommand("DuplicateToolpath", {source->uuid()}).status == CommandResult::Ok);
        CHECK(f.manager().toolpathCount() == 1);
        CHECK(f.undoCount() == entries);
    }
}

TEST_CASE("list commands: renaming a group by parameter, by prompt, and with an empty answer")
{
    ToolpathWindow f;
    const ToolpathGroup::Ptr group = f.manager().lastGroup();
    const QString uuid = group->uuid();
    const QString original = group->name();

    // A name given as second parameter is used directly; the prompt is answered by a TextAnswer
    // only in the runs below that leave the name out.
    CHECK(f.window->runCommand("RenameToolpathGroup", {uuid, "Roughing"}).status == CommandResult::Ok);
    CHECK(group->name() == "Roughing");
    CHECK(f.lastUndoName() == "Rename Group");
    f.doc->undo();
    CHECK(group->name() == original);
    f.doc->redo();
    CHECK(group->name() == "Roughing");

    {
        // The inner block ends this answer's life before the loop sets up its own.
        TextAnswer typed("Finishing");
        CHECK(f.window->runCommand("RenameToolpathGroup", {uuid}).status == CommandResult::Ok);
        // The prompt must propose the group's present name, which is "Roughing" again after the
        // redo.
        CHECK(typed.asked == QStringList{"Name: |Roughing"});
        CHECK(group->name() == "Finishing");
    }
    const int entries = f.undoCount();
    // Confirming an empty text and cancelling must end alike: status Ended, no message, no new
    // entry and the name untouched. Cancelling the duplicate dialog differs, as that run reports
    // Ok.
    for (const QString& answer : {QString(""), QString()}) {
        // Both answers would print as empty text, so the failure output shows which of them is
        // null.
        CAPTURE(answer.isNull());
        TextAnswer typed(answer);
        const CommandResult r = f.window->runCommand("RenameToolpathGroup", {uuid});
        CHECK(r.status == CommandResult::Ended);
        CHECK(r.message.empty());
        CHECK(group->name() == "Finishing");
        CHECK(f.undoCount() == entries);
    }
    CHECK(f.boxes.shown.isEmpty());
}

TEST_CASE("list commands: missing and unknown targets")
{
    // One command with the exact texts it must give for a call without parameters and for a uuid
    // that matches nothing.
    struct Row
    {
        const char* command;
        const char* noParameter;
        const char* notFound;
    };
    // The messages are compared to the letter, full stops included, so a change of wording in a
    // command has to be made here too.
    const Row rows[] = {
        {"DeleteToolpath", "No toolpath given.", "Could not find toolpath."},
        {"DeleteToolpathGroup", "No toolpath group given.", "Toolpath group could not be found"},
        {"DuplicateToolpath", "No toolpath given", "Could not find toolpath."},
        {"RenameToolpathGroup", "No toolpath group ID provided.", "Could not find toolpath group to rename."},
    };
    ToolpathWindow f;
    // With one real toolpath in the list, the final count also shows that an unknown uuid does not
    // fall back on an existing toolpath.
    f.manager().addPocketToolpath(newUuidString(), nullptr);
    const int entries = f.undoCount();
    for (const Row& row : rows) {
        CAPTURE(row.command);
        CommandResult r = f.window->runCommand(row.command);
        CHECK(r.status == CommandResult::Error);
        CHECK(r.message == row.noParameter);
        // The second parameter gives the rename its new name, so that it fails on the uuid and not
        // for want of a name; the other commands are passed it as well.
        r = f.window->runCommand(row.command, {"no-such-uuid", "name"});
        CHECK(r.status == CommandResult::Error);
        CHECK(r.message == row.notFound);
        // Availability has to agree with the run: a target that cannot be found makes the command
        // unavailable.
        CHECK_FALSE(f.window->commandAvailable(row.command, {"no-such-uuid"}));
    }
    CHECK(f.undoCount() == entries);
    CHECK(f.manager().toolpathCount() == 1);
}

// Runs the list commands from inside the pane's callback, while EditToolpath is still waiting on
// that pane. Results are collected as text there and compared once the outer command has returned.
TEST_CASE("list commands: a toolpath a running command edits is not deleted or copied")
{
    ToolpathWindow f;
    IToolpath::Ptr edited = f.manager().addPocketToolpath(newUuidString(), nullptr)->sharedSelf();
    IToolpath::Ptr other = f.manager().addPocketToolpath(newUuidString(), nullptr)->sharedSelf();
    const ToolpathGroup::Ptr group = f.manager().groupOf(edited);
    REQUIRE(static_cast<bool>(group));
    QStringList results;
    // Would confirm a duplicate dialog if one opened. The list of shown dialogs must stay empty,
    // which proves that the refusal comes before the dialog.
    DialogAnswers answers(accept);
    onPane(f.window.get(), [&](EditToolpathPane* pane) {
        for (const char* command : {"DeleteToolpath", "DuplicateToolpath"}) {
            const CommandResult r = f.window->runCommand(command, {edited->uuid()});
            // Command, status as a number and message in one string, for example "DeleteToolpath 2
            // Toolpath is being edited."
            results << QString("%1 %2 %3").arg(command).arg(r.status).arg(QString::fromStdString(r.message));
        }
        // The group holds the edited toolpath, so deleting it would remove that toolpath
        // indirectly; it must be refused with the same message.
        const CommandResult r = f.window->runCommand("DeleteToolpathGroup", {group->uuid()});
        results << QString("DeleteToolpathGroup %1 %2").arg(r.status).arg(QString::fromStdString(r.message));
        // Another toolpath is free.
        results << QString("other %1").arg(f.window->runCommand("DeleteToolpath", {other->uuid()}).status);
        // Closes the pane so that the outer EditToolpath run can return.
        clickPane(pane, "cancelButton");
    });
    REQUIRE(f.window->runCommand("EditToolpath", {edited->uuid()}).status == CommandResult::Ok);
    CHECK(results == QStringList{"DeleteToolpath 2 Toolpath is being edited.",
                                 "DuplicateToolpath 2 Toolpath is being edited.",
                                 "DeleteToolpathGroup 2 Toolpath is being edited.", "other 0"});
    // Two toolpaths less the free one: the edited toolpath remains, as the same object.
    REQUIRE(f.manager().toolpathCount() == 1);
    CHECK(f.manager().toolpathAt(0).get() == edited.get());
    CHECK(answers.shown.isEmpty());

    // Once the pane is closed it may go.
    CHECK(f.window->runCommand("DeleteToolpath", {edited->uuid()}).status == CommandResult::Ok);
    CHECK(f.manager().toolpathCount() == 0);
}

// "EditToolpath" routes a toolpath to the command of its kind: every kind opens its own pane or
// dialog through the main window, a missing or unknown uuid is refused, and while another
// toolpath's pane is open the edit is turned down with "Command already running.".

#include "app/CommandDispatcher.h"
#include "app/PaneDock.h"
#include "dialogcommands.h"

#include "commands/toolpaths/CmdEditToolpath.h"
#include "dialogs/toolpaths/KeyholeDialog.h"
#include "toolpaths/kinds/AdvancedVCarveToolpath.h"
#include "toolpaths/kinds/ContourToolpath.h"
#include "toolpaths/kinds/DrillingToolpath.h"
#include "toolpaths/kinds/EngraveToolpath.h"
#include "toolpaths/kinds/FacingToolpath.h"
#include "toolpaths/kinds/Finish3DToolpath.h"
#include "toolpaths/kinds/KeyholeToolpath.h"
#include "toolpaths/kinds/PocketToolpath.h"
#include "toolpaths/kinds/Rough3DToolpath.h"
#include "toolpaths/kinds/TextureToolpath.h"

#include "base/uuidmap.h"

using namespace tpcmdtests;
using namespace tpdlgtests;

namespace {

// How a kind's editor appears, which decides who has to answer it: onPane for a docked pane,
// DialogAnswers for a dialog run through the runner, and ModalWatch for the keyhole dialog, which
// runs under the framework.
enum class Shown
{
    Pane,
    Dialog,
    FrameworkDialog
};

// The command name is checked twice, against what commandFor returns and against what the window
// logs. make returns a plain pointer to a toolpath that has been added to the manager.
struct KindRow
{
    const char* command;
    std::function<IToolpath*(ToolpathManager&)> make;
    Shown shown;
};

} // namespace

TEST_CASE("EditToolpath: every kind opens in the command of its kind")
{
    const KindRow rows[] = {
        {"AdvancedVcarveToolpath",
         [](ToolpathManager& m) { return m.addAdvancedVCarveToolpath(newUuidString(), nullptr); },
         Shown::Dialog},
        {"3dFinishToolpath",
         [](ToolpathManager& m) { return m.addFinish3DToolpath(newUuidString(), nullptr); }, Shown::Pane},
        {"3dRoughToolpath", [](ToolpathManager& m) { return m.addRough3DToolpath(newUuidString(), nullptr); },
         Shown::Pane},
        {"TextureToolpath", [](ToolpathManager& m) { return m.addTextureToolpath(newUuidString(), nullptr); },
         Shown::Pane},
        {"PocketToolpath", [](ToolpathManager& m) { return m.addPocketToolpath(newUuidString(), nullptr); },
         Shown::Pane},
        {"ContourToolpath", [](ToolpathManager& m) { return m.addContourToolpath(newUuidString(), nullptr); },
         Shown::Pane},
        {"DrillingToolpath",
         [](ToolpathManager& m) { return m.addDrillingToolpath(newUuidString(), nullptr); }, Shown::Dialog},
        {"EngraveToolpath", [](ToolpathManager& m) { return m.addEngraveToolpath(newUuidString(), nullptr); },
         Shown::Dialog},
        {"KeyholeToolpath", [](ToolpathManager& m) { return m.addKeyholeToolpath(newUuidString(), nullptr); },
         Shown::FrameworkDialog},
        {"FacingToolpath", [](ToolpathManager& m) { return m.addFacingToolpath(newUuidString(), nullptr); },
         Shown::Pane},
    };
    // All rows share one window, so the toolpaths pile up and each edit must find its own by uuid.
    // Each row also has to close its editor completely, or the next would be turned down as
    // already running.
    ToolpathWindow f;
    for (const KindRow& row : rows) {
        CAPTURE(row.command);
        IToolpath* toolpath = row.make(f.manager());
        REQUIRE(toolpath != nullptr);
        // The routing is checked on its own first, so a wrong mapping shows up apart from trouble
        // with opening the editor.
        const char* routed = CmdEditToolpath::commandFor(*toolpath);
        REQUIRE(routed != nullptr);
        CHECK(std::string(routed) == row.command);

        // Opened and cancelled by the user.
        bool opened = false;
        // Rejecting keeps the run from blocking in a modal dialog. The flag is new for each row,
        // so an editor opened earlier cannot count for this one.
        DialogAnswers dialogs([&opened](QDialog* dialog) {
            opened = true;
            return reject(dialog);
        });
        ModalWatch keyhole([&opened](QWidget* modal) {
            auto* dialog = qobject_cast<KeyholeDialog*>(modal);
            if (dialog) {
                opened = true;
                reject(dialog);
            }
            return dialog != nullptr;
        });
        // Armed only for the kinds that open a pane, as the others would never use it up.
        if (row.shown == Shown::Pane)
            onPane(f.window.get(), [&opened](EditToolpathPane* pane) {
                opened = true;
                clickPane(pane, "cancelButton");
            });
        const CommandResult r = f.window->runCommand("EditToolpath", {toolpath->uuid()});
        // Ok although the user cancelled: this is the result of EditToolpath itself, which has
        // done its work once the kind's command was started.
        CHECK(r.status == CommandResult::Ok);
        CHECK(opened);
        REQUIRE_FALSE(f.window->commands().log().isEmpty());
        // The kind's command is logged after the EditToolpath that asked for it, so the last entry
        // shows which command was reached and that the uuid was passed on unchanged.
        const CommandRequest& last = f.window->commands().log().back();
        CHECK(last.name == row.command);
        CHECK(last.parameters == QStringList{toolpath->uuid()});
        CHECK(f.boxes.shown.isEmpty());
    }
}

TEST_CASE("EditToolpath: no uuid and a deleted toolpath are refused")
{
    ToolpathWindow f;
    CommandResult r = f.window->runCommand("EditToolpath");
    CHECK(r.status == CommandResult::Error);
    CHECK(r.message == "No toolpath ID given to edit.");
    // Availability follows the same rule as running: without a uuid, or with one that no longer
    // belongs to a toolpath, the command is not offered.
    CHECK_FALSE(f.window->commandAvailable("EditToolpath", {}));

    IToolpath* pocket = f.manager().addPocketToolpath(newUuidString(), nullptr);
    REQUIRE(pocket != nullptr);
    // Copied before the removal, because the plain pointer must not be relied on once the manager
    // has let go of the toolpath.
    const QString uuid = pocket->uuid();
    CHECK(f.window->commandAvailable("EditToolpath", {uuid}));
    f.manager().removeToolpath(pocket->sharedSelf());
    r = f.window->runCommand("EditToolpath", {uuid});
    CHECK(r.status == CommandResult::Error);
    CHECK(r.message == "Could not find toolpath to edit.");
    CHECK_FALSE(f.window->commandAvailable("EditToolpath", {uuid}));
    // Both refusals reach the user, in order. The box adds "Error: " in front, while the message
    // in the result stays without it.
    CHECK(f.boxes.shown ==
          QStringList{"Error: No toolpath ID given to edit.", "Error: Could not find toolpath to edit."});
}

TEST_CASE(
    "EditToolpath: while a pane is open, another edit says \"Command already running.\" and changes nothing")
{
    ToolpathWindow f;
    IToolpath* first = f.manager().addPocketToolpath(newUuidString(), nullptr);
    IToolpath* second = f.manager().addDrillingToolpath(newUuidString(), nullptr);
    REQUIRE(first != nullptr);
    REQUIRE(second != nullptr);
    // Taken after both toolpaths are added, so the final comparison covers the refused edit and
    // the cancelled pocket pane together.
    const int entries = f.undoCount();
    const QString secondName = second->name();

    CommandResult inner;
    QWidget* paneDuring = nullptr;
    bool dialogShown = false;
    // No dialog is expected. If one opens after all, it is rejected so that the test fails on the
    // flag instead of hanging.
    DialogAnswers dialogs([&dialogShown](QDialog* dialog) {
        dialogShown = true;
        return reject(dialog);
    });
    onPane(f.window.get(), [&](EditToolpathPane* pane) {
        // Runs a second command from inside the first, whose runCommand has not returned yet. The
        // pane is read before cancelButton is clicked, since it has to be still docked after the
        // refused edit.
        inner = f.window->runCommand("EditToolpath", {second->uuid()});
        paneDuring = f.window->dock().pane();
        clickPane(pane, "cancelButton");
    });
    // The pocket pane opened on the first toolpath.
    const CommandResult r = f.window->runCommand("PocketToolpath", {first->uuid()});
    CHECK(r.status == CommandResult::Ok);
    // The edit itself ran (it is passive); the drilling command it asked for was turned down.
    CHECK(inner.status == CommandResult::Ok);
    CHECK_FALSE(dialogShown);
    CHECK(paneDuring != nullptr);
    // The refusal appears only in the box. The inner result is Ok, so a caller looking at the
    // status alone would not notice it.
    CHECK(f.boxes.shown == QStringList{"Error: Command already running."});
    CHECK(second->name() == secondName);
    CHECK(f.undoCount() == entries);
}

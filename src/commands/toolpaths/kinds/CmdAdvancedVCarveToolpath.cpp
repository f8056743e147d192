/*
 * Runs a modal dialog on an advanced V-carve and turns an accepted result into one undo entry.
 * Without a uuid it builds a new toolpath from the user's selection and the last used tools; with
 * one it looks the toolpath up and, if that is the pocket half, switches to its partner. The
 * dialog works on the toolpath object itself, so state actions taken before and after it carry the
 * old and new values. A cancelled edit replays the old ones, while an accepted one edits the pair,
 * places a partner or removes it.
 */
#include "commands/toolpaths/kinds/CmdAdvancedVCarveToolpath.h"

#include "commands/base/CadCommandUtils.h"
#include "commands/toolpaths/ToolpathCommand.h"
#include "commands/toolpaths/ToolpathHold.h"

#include "actions/ToolpathActions.h"
#include "canvas/CommandWindow.h"
#include "dialogs/toolpaths/AdvancedVCarveDialog.h"
#include "document/CADDoc.h"
#include "shell/QuarvelApp.h"
#include "toolpaths/ToolpathManager.h"
#include "toolpaths/kinds/AdvancedVCarveToolpath.h"
#include "widgets/DialogRunner.h"

#include "cad2d/Parameter.h"

#include "base/require.h"
#include "base/uuidmap.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>

namespace {

// Constructed during static initialisation, so its constructor must not rely on statics of other
// source files or on a running application.
CmdAdvancedVCarveToolpath theCmdAdvancedVCarveToolpath;

using VCarvePtr = std::shared_ptr<AdvancedVCarveToolpath>;
using StateAction = std::function<bool(ToolpathDocument*)>;

// Keeps the manager from starting calculations for the run, and lets it go on every way out. A
// manager that went with its document (the program closing) has nothing left to release.
class ManagerHold
{
public:
    explicit ManagerHold(ToolpathManager& manager)
        : m_manager(&manager), m_wasSuspended(manager.isSuspended())
    {
        // The earlier state was read in the initialiser list, before this call changes it. A
        // nested hold therefore sees true and leaves the resume to the outer one.
        manager.setSuspended();
    }
    ~ManagerHold()
    {
        // The QPointer turns null when the manager is destroyed, and a manager that was already
        // suspended on entry stays so.
        if (m_manager && !m_wasSuspended)
            m_manager->resume();
    }
    ManagerHold(const ManagerHold&) = delete;
    ManagerHold& operator=(const ManagerHold&) = delete;

private:
    QPointer<ToolpathManager> m_manager;
    const bool m_wasSuspended;
};

// The other half of the pair, when the document holds it: a half the undo list keeps after a
// removal still shares the link but is no partner.
VCarvePtr placedPartner(const ToolpathManager& manager, const AdvancedVCarveToolpath& half)
{
    AdvancedVCarveToolpath* other = half.getLinked();
    if (!other)
        return nullptr;
    // The link alone does not prove that the half is placed. The lookup goes by uuid and the
    // pointers are then compared, so another object found under the same uuid is not taken for the
    // partner. It also turns the raw link into a shared pointer.
    const IToolpath::Ptr placed = manager.findToolpath(other->uuid());
    if (placed.get() != other)
        return nullptr;
    return std::dynamic_pointer_cast<AdvancedVCarveToolpath>(placed);
}

// Deletes the dialog at the end of its scope. Something else, such as its parent widget, may
// delete it first; the QPointer is then null and the delete does nothing.
struct DialogOwner
{
    QPointer<AdvancedVCarveDialog> dialog;
    ~DialogOwner() { delete dialog.data(); }
};

} // namespace

CmdAdvancedVCarveToolpath::CmdAdvancedVCarveToolpath() : CadCommandEx(UndoBlocked) {}

void CmdAdvancedVCarveToolpath::forceEnd()
{
    if (isRunning())
        emit forceEndSignal();
}

CommandResult CmdAdvancedVCarveToolpath::doRunCommand(CommandWindow* window, CADDoc* doc,
                                                      CadCommandContext context)
{
    VX_REQUIRE(doc != nullptr, "a toolpath command needs a document");
    ToolpathManager& manager = doc->toolpathManager();
    // Declared ahead of the toolpath hold and the dialog, so it is destroyed after them:
    // calculations resume only once the undo entry has been pushed or the edit dropped.
    ManagerHold managerHold(manager);
    QWidget* parent = window ? window->widget() : nullptr;
    QuarvelApp* app = doc->app() ? doc->app() : QuarvelApp::instance();
    const bool creating = context.parameters.isEmpty();

    VCarvePtr vcarve;
    VCarvePtr partner;
    if (!creating) {
        vcarve = std::dynamic_pointer_cast<AdvancedVCarveToolpath>(
            manager.findToolpath(context.parameters.front()));
        if (!vcarve)
            return CommandResult::error("Toolpath not found for edit");
        // Given the pocket half, the edit moves to the carve, and the lookup below then finds the
        // partner from the carve's side. A pocket whose carve is not placed cannot be edited.
        if (vcarve->linkType() == AdvancedVCarveToolpath::PocketMember) {
            vcarve = placedPartner(manager, *vcarve);
            if (!vcarve)
                return CommandResult::error("Orphaned V-Carve Pocket");
        }
        partner = placedPartner(manager, *vcarve);
    } else {
        ToolpathSelection selection;
        const bool chosen = CadCommandUtils::promptForSelection(parent, doc, selection, true);
        // Tested before the answer to the prompt, because the document may be gone once the
        // program closes.
        if (isProgramClosing())
            return CommandResult::ended();
        if (!chosen)
            return CommandResult::error("No closed vectors selected");

        // Made outside the manager: it is calculated only once "Add Toolpath" has placed it.
        vcarve = std::dynamic_pointer_cast<AdvancedVCarveToolpath>(
            AdvancedVCarveToolpath::create(doc, newUuidString()));
        VX_REQUIRE(vcarve != nullptr, "the advanced V-carve kind makes its own kind");
        const qvTool tool = app ? app->lastTool() : QuarvelApp::defaultTool();
        const qvTool veeTool = app ? app->lastVeeTool() : QuarvelApp::defaultVeeTool();
        const Parameter cutDepth = app ? app->lastCutDepth() : Parameter(std::string("2.54"));
        vcarve->setSelection(selection);
        vcarve->setPocketEnabled(false);
        // Both tool blocks are filled now, the pocket's with the ordinary tool and the carve's
        // with the V tool, so switching the pocket on in the dialog starts from usable values.
        vcarve->setPocketToolSettings(
            ToolpathCommand::slotSettings(vcarve->pocketToolSettings(), tool, cutDepth));
        vcarve->setToolSettings(ToolpathCommand::slotSettings(vcarve->settings(), veeTool, cutDepth));
        vcarve->setEndDepth(cutDepth);
    }

    // The list commands leave both halves alone while the dialog edits them.
    ToolpathHold hold(vcarve);
    hold.add(partner);
    // Must be taken before the dialog opens, since the dialog changes this same object. It serves
    // both cancelling and undo.
    const StateAction before = vcarve->restoreStateAction();

    int code = QDialog::Rejected;
    {
        // The inner scope destroys the dialog before its result is acted on, so it no longer
        // points at the toolpath by then.
        DialogOwner owner{new AdvancedVCarveDialog(parent, doc, vcarve.get())};
        if (!creating) {
            owner.dialog->hidePocketOptions();
            if (!partner)
                owner.dialog->hidePocket();
        }
        code = dialogrunner::runModal(owner.dialog);
    }
    if (isProgramClosing())
        return CommandResult::ended();

    if (code != QDialog::Accepted) {
        if (!creating) {
            before(doc);
        } else {
            // Never placed, so the manager holds nothing of it; no worker may still use it.
            manager.finishCalculations();
            manager.removeToolpath(vcarve);
        }
        return CommandResult::ended();
    }

    // Remembered only after acceptance, as the default depth of the next new carve.
    if (app)
        app->setLastCutDepth(vcarve->endDepth());

    if (creating) {
        QVector<IToolpath::Ptr> added{vcarve};
        if (vcarve->pocketEnabled()) {
            const IToolpath::Ptr pocket = vcarve->ensureLinked();
            pocket->setEnabled(true);
            // List order is cutting order: with pocketFirst the pair is added as pocket, carve,
            // otherwise as carve, pocket.
            added = vcarve->pocketFirst() ? QVector<IToolpath::Ptr>{pocket, vcarve}
                                          : QVector<IToolpath::Ptr>{vcarve, pocket};
        }
        const ToolpathGroup::Ptr group = manager.lastGroup();
        doc->pushUndo(DocActions::createAddToolpathAction(doc, added, group->uuid()));
        return CommandResult::success();
    }

    // Redo replays these values without the dialog, so they are captured before any partner is
    // touched.
    const StateAction after = vcarve->restoreStateAction();
    if (!partner && vcarve->pocketEnabled()) {
        // The partner was deleted: a new one (or the one the undo list kept) goes next to the carve.
        const IToolpath::Ptr pocket = vcarve->ensureLinked();
        // A half kept by the undo list may hold older settings, so it is matched to the carve
        // before it is placed.
        if (auto* half = dynamic_cast<AdvancedVCarveToolpath*>(pocket.get()))
            half->copyLinkSettings(*vcarve);
        const UndoActionPtr add = DocActions::addMachineOpAction(doc, pocket, vcarve, vcarve->pocketFirst());
        if (add) {
            // Undo takes the partner out and gives the carve back its values in the same step.
            doc->pushUndo(CreateUndoRedoBool(
                add->name,
                [after, add](CADDoc* d) {
                    // Redo sets the carve's values and then places the partner; undo runs the two
                    // steps in reverse.
                    after(d);
                    return add->redo(d);
                },
                [before, add](CADDoc* d) {
                    const bool undone = add->undo(d);
                    before(d);
                    return undone;
                }));
        }
    } else if (partner && !vcarve->pocketEnabled()) {
        const UndoActionPtr removal = DocActions::removeMachineOpAction(doc, partner);
        VX_REQUIRE(removal != nullptr, "a placed partner has a group to leave");
        doc->pushUndo(CreateUndoRedoBool(
            QStringLiteral("Remove VCarve Pocket"),
            [after, removal](CADDoc* d) {
                after(d);
                return removal->redo(d);
            },
            [before, removal, vcarve, partner](CADDoc* d) {
                const bool undone = removal->undo(d);
                before(d);
                // Has to follow the restore above, because the partner copies whatever the carve
                // holds at that moment.
                partner->copyLinkSettings(*vcarve);
                return undone;
            }));
    } else {
        // Not counted as done: pushing it brings the partner in line with the edited carve.
        doc->pushUndo(CreateUndoRedoBool(
            QStringLiteral("Edit VCarve"),
            [after, vcarve, partner](CADDoc* d) {
                after(d);
                // Null when the carve has no pocket and wants none; then only the carve changes.
                if (partner)
                    partner->copyLinkSettings(*vcarve);
                return true;
            },
            [before, vcarve, partner](CADDoc* d) {
                before(d);
                if (partner)
                    partner->copyLinkSettings(*vcarve);
                return true;
            }));
    }
    return CommandResult::success();
}

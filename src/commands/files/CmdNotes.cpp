/*
 * Edits the notes text and its show-on-load flag together as one pair. The pair read before the
 * dialog opens serves both as the dialog's starting values and as the undo state, and an entry is
 * pushed only if the accepted pair differs from it.
 */
#include "commands/files/CmdNotes.h"

#include "canvas/CommandWindow.h"
#include "dialogs/job/EditNotesDialog.h"
#include "document/CADDoc.h"
#include "undo/undo_action.h"

#include <QPair>

namespace {

CmdNotes theCmdNotes;

} // namespace

CmdNotes::CmdNotes() : CadCommandEx(UndoBlocked) {}

void CmdNotes::forceEnd()
{
    if (isRunning())
        emit forceEndSignal();
}

CommandResult CmdNotes::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext)
{
    if (!doc)
        return CommandResult::ended();
    const QPair<QString, bool> before(doc->notes(), doc->showNotes());
    auto* dialog = new EditNotesDialog(window->widget());
    dialog->setValues(before.first, before.second);
    const int result = execDialog(dialog);
    if (result == QDialog::Accepted) {
        const QPair<QString, bool> after(dialog->notes(), dialog->showOnLoad());
        // Pairs differ when either half does, so toggling the flag alone makes an entry, while
        // accepting unchanged values makes none.
        if (after != before) {
            auto apply = [doc](const QPair<QString, bool>& notes) {
                // Holds its own copy of the pair, since undo may run long after this function has
                // returned.
                return [doc, notes](CADDoc* target) {
                    if (target == doc)
                        target->setNotes(notes);
                    return true;
                };
            };
            doc->pushUndo(CreateUndoRedoBool(QStringLiteral("Set Notes"), apply(after), apply(before)));
        }
    }
    dialog->deleteLater();
    // Cancel is an answer too: the notes stay as they were.
    return CommandResult::success();
}

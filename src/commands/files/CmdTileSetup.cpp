/*
 * Edits a document's tile settings in a modal dialog and records the result as one undo entry. The
 * only writes to the document's settings are in the two closures handed to pushUndo.
 */
#include "commands/files/CmdTileSetup.h"

#include "canvas/CommandWindow.h"
#include "dialogs/job/TileSetupDialog.h"
#include "document/CADDoc.h"
#include "undo/undo_action.h"

namespace {

CmdTileSetup theCmdTileSetup;

} // namespace

CmdTileSetup::CmdTileSetup() : CadCommandEx(UndoBlocked) {}

void CmdTileSetup::forceEnd()
{
    if (isRunning())
        emit forceEndSignal();
}

CommandResult CmdTileSetup::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext)
{
    if (!doc)
        return CommandResult::ended();
    const TileSettings before = doc->tileSettings();
    TileSetupDialog dialog(window->widget(), doc, doc->displayMM(), before);
    // A forced end therefore takes the same way out as Cancel, before anything is pushed.
    connect(this, &CmdTileSetup::forceEndSignal, &dialog, &QDialog::reject);
    if (execDialog(&dialog) != QDialog::Accepted)
        return CommandResult::ended();

    const TileSettings after = dialog.settings();
    auto apply = [doc](const TileSettings& settings) {
        // The settings are captured by value, since the undo entry outlives this call and its
        // dialog.
        return [doc, settings](CADDoc* target) {
            // Another document is left untouched, yet the step still reports true.
            if (target == doc)
                target->setTileSettings(settings);
            return true;
        };
    };
    // Pushed even when nothing changed: the user confirmed a setup.
    doc->pushUndo(CreateUndoRedoBool(QStringLiteral("Tile Setup"), apply(after), apply(before)));
    return CommandResult::success();
}

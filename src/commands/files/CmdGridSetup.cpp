/*
 * Edits a document's grid in a modal dialog and, once accepted, writes the result to the document
 * first and then to the application's defaults. Cancelling, or running without a document, changes
 * neither.
 */
#include "commands/files/CmdGridSetup.h"

#include "canvas/CommandWindow.h"
#include "dialogs/job/SetGridDialog.h"
#include "document/CADDoc.h"
#include "shell/QuarvelApp.h"

namespace {

CmdGridSetup theCmdGridSetup;

} // namespace

CmdGridSetup::CmdGridSetup() : CadCommandEx(UndoBlocked) {}

void CmdGridSetup::forceEnd()
{
    if (isRunning())
        emit forceEndSignal();
}

CommandResult CmdGridSetup::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext)
{
    if (!doc)
        return CommandResult::ended();
    SetGridDialog dialog(window->widget(), doc);
    dialog.spacingMM = doc->gridSpacing();
    dialog.gridEnabled = doc->gridEnabled();
    dialog.metric = doc->displayMM();
    dialog.loadValues();
    if (execDialog(&dialog) != QDialog::Accepted)
        return CommandResult::ended();

    doc->setGridEnabled(dialog.gridEnabled);
    doc->setGridSpacing(dialog.spacingMM);
    QuarvelApp* app = QuarvelApp::instance();
    // Visibility goes to the defaults as chosen, but the spacing is read back from the document.
    // The display unit picks which of the two spacing setters is called; the other is left alone.
    app->setGridEnabled(dialog.gridEnabled);
    // The document keeps a spacing of at least its minimum; the default keeps the same.
    if (doc->displayMM())
        app->setGridSpacingMM(doc->gridSpacing());
    else
        app->setGridSpacingInch(doc->gridSpacing());
    return CommandResult::success();
}

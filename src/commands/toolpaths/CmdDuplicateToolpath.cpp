/*
 * Clones a toolpath once the user has confirmed a dialog, then adjusts the clones and adds them to
 * the document in one undo action. The source is only read. Missing or held toolpaths are turned
 * down before the dialog opens, and a cancelled dialog leaves the document untouched.
 */
#include "commands/toolpaths/CmdDuplicateToolpath.h"

#include "commands/toolpaths/ToolpathHold.h"

#include "actions/ToolpathActions.h"
#include "canvas/CommandWindow.h"
#include "dialogs/toolpaths/DuplicateToolpathDialog.h"
#include "document/CADDoc.h"
#include "document/ElementHelpers.h"
#include "toolpaths/ToolpathManager.h"
#include "widgets/DialogRunner.h"

#include <QPointer>

namespace {

CmdDuplicateToolpath theCmdDuplicateToolpath;

} // namespace

CmdDuplicateToolpath::CmdDuplicateToolpath() : CadCommandEx(Passive) {}

bool CmdDuplicateToolpath::canRun(CommandWindow*, CADDoc* doc, const CadCommandContext& context)
{
    return doc && !context.parameters.isEmpty() &&
           doc->toolpathManager().findToolpath(context.parameters.front());
}

CommandResult CmdDuplicateToolpath::doRunCommand(CommandWindow* window, CADDoc* doc,
                                                 CadCommandContext context)
{
    if (context.parameters.isEmpty())
        return CommandResult::error("No toolpath given");
    const IToolpath::Ptr toolpath =
        doc ? doc->toolpathManager().findToolpath(context.parameters.front()) : nullptr;
    if (!toolpath)
        return CommandResult::error("Could not find toolpath.");
    // A copy taken while a pane or dialog still edits it would carry half-edited values.
    if (ToolpathHold::isHeld(toolpath.get()))
        return CommandResult::error("Toolpath is being edited.");

    // Read once before the dialog opens: it enables the choice there and guards the answer below,
    // so an empty selection cannot replace the source's vectors.
    const bool anySelected = doc->selectionCount() > 0;
    // The parent widget owns the dialog and may delete it during the modal loop. The QPointer then
    // turns null, which the test after the loop relies on.
    QPointer<DuplicateToolpathDialog> dialog =
        new DuplicateToolpathDialog(window ? window->widget() : nullptr);
    dialog->setValues(toolpath->name(), anySelected);
    dialog->setUseSelectedEnabled(anySelected);
    const int code = dialogrunner::runModal(dialog);
    // The window may have taken the dialog along as the program closes.
    if (!dialog || isProgramClosing()) {
        if (dialog)
            dialog->deleteLater();
        return CommandResult::ended();
    }

    if (code == QDialog::Accepted) {
        const QVector<IToolpath::Ptr> copies = toolpath->cloneWithNewId();
        if (!copies.isEmpty()) {
            const QString name = dialog->name();
            const bool useSelected = anySelected && dialog->useSelected();
            // More than one copy can come back, as with a V-carve and its partner; they all get
            // the same name and vectors. An empty name leaves each copy with the name it was
            // cloned with.
            for (const IToolpath::Ptr& copy : copies) {
                if (!name.isEmpty())
                    copy->setName(name);
                if (useSelected)
                    setToolpathVectorsFromSelection(doc, copy.get());
            }
            // Pushed last, so the action receives copies that are already complete.
            doc->pushUndo(DocActions::createAddToolpathAction(doc, copies, QString()));
        }
    }
    dialog->deleteLater();
    return CommandResult::success();
}

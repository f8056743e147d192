/*
 * Renames a group through an undo action built from two closures of the same form, one with the
 * new name and one with the old. The new name comes from the second parameter or from a prompt,
 * and the group itself is not touched until the action runs.
 */
#include "commands/toolpaths/CmdRenameToolpathGroup.h"

#include "canvas/CommandWindow.h"
#include "document/CADDoc.h"
#include "toolpaths/ToolpathManager.h"
#include "undo/undo_action.h"
#include "widgets/DialogRunner.h"

namespace {

CmdRenameToolpathGroup theCmdRenameToolpathGroup;

// Looks the group up at the time of the step: undo and redo work on whatever group has the uuid,
// and a group that is gone is no failure.
std::function<bool(CADDoc*)> renameTo(const QString& uuid, const QString& name)
{
    // Both strings are captured by value, so the closure outlives this command and keeps no group
    // alive.
    return [uuid, name](CADDoc* doc) {
        if (const ToolpathGroup::Ptr group = doc ? doc->toolpathManager().findGroup(uuid) : nullptr)
            group->setName(name);
        // True even when the group was not found, so the history can step past this entry.
        return true;
    };
}

} // namespace

CmdRenameToolpathGroup::CmdRenameToolpathGroup() : CadCommandEx(UndoBlocked) {}

bool CmdRenameToolpathGroup::canRun(CommandWindow*, CADDoc* doc, const CadCommandContext& context)
{
    return doc && !context.parameters.isEmpty() &&
           doc->toolpathManager().findGroup(context.parameters.front());
}

CommandResult CmdRenameToolpathGroup::doRunCommand(CommandWindow* window, CADDoc* doc,
                                                   CadCommandContext context)
{
    if (context.parameters.isEmpty())
        return CommandResult::error("No toolpath group ID provided.");
    const QString uuid = context.parameters.front();
    const ToolpathGroup::Ptr group = doc ? doc->toolpathManager().findGroup(uuid) : nullptr;
    if (!group)
        return CommandResult::error("Could not find toolpath group to rename.");

    QString newName;
    // A second parameter skips the prompt, so the command can run without a user.
    if (context.parameters.size() > 1) {
        newName = context.parameters.at(1);
    } else {
        const bool answered = dialogrunner::promptText(window ? window->widget() : nullptr,
                                                       QStringLiteral("Rename Toolpath Group"),
                                                       QStringLiteral("Name: "), group->name(), newName);
        // A cancelled prompt or an empty answer ends the command before anything reaches the
        // history.
        if (isProgramClosing() || !answered || newName.isEmpty())
            return CommandResult::ended();
    }
    // Must be read before the push, which puts the new name in place; afterwards undo would have
    // nothing to go back to.
    const QString oldName = group->name();
    doc->pushUndo(
        CreateUndoRedoBool(QStringLiteral("Rename Group"), renameTo(uuid, newName), renameTo(uuid, oldName)));
    return CommandResult::success();
}

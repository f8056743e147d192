/*
 * Looks a group up by the uuid in the first parameter and pushes one action that removes it. The
 * hold test covers the whole group and comes before the push: one toolpath under edit is enough to
 * keep the group and its other toolpaths in place.
 */
#include "commands/toolpaths/CmdDeleteToolpathGroup.h"

#include "commands/toolpaths/ToolpathHold.h"

#include "actions/ToolpathActions.h"
#include "document/CADDoc.h"
#include "toolpaths/ToolpathManager.h"

namespace {

CmdDeleteToolpathGroup theCmdDeleteToolpathGroup;

} // namespace

// Passive, so it can be started while a toolpath's pane is open.
CmdDeleteToolpathGroup::CmdDeleteToolpathGroup() : CadCommandEx(Passive) {}

bool CmdDeleteToolpathGroup::canRun(CommandWindow*, CADDoc* doc, const CadCommandContext& context)
{
    return doc && !context.parameters.isEmpty() &&
           doc->toolpathManager().findGroup(context.parameters.front());
}

CommandResult CmdDeleteToolpathGroup::doRunCommand(CommandWindow*, CADDoc* doc, CadCommandContext context)
{
    if (context.parameters.isEmpty())
        return CommandResult::error("No toolpath group given.");
    const ToolpathGroup::Ptr group =
        doc ? doc->toolpathManager().findGroup(context.parameters.front()) : nullptr;
    if (!group)
        return CommandResult::error("Toolpath group could not be found");
    if (ToolpathHold::isAnyHeldIn(*group))
        return CommandResult::error("Toolpath is being edited.");
    doc->pushUndo(DocActions::removeToolpathGroup(doc, group));
    return CommandResult::success();
}

/*
 * Finds a toolpath by the uuid in the first parameter, collects its linked partner if it has one,
 * and pushes a single remove action for both. The checks come before the push, so a refusal leaves
 * the document and its history as they were.
 */
#include "commands/toolpaths/CmdDeleteToolpath.h"

#include "commands/toolpaths/ToolpathHold.h"

#include "actions/ToolpathActions.h"
#include "document/CADDoc.h"
#include "toolpaths/ToolpathManager.h"
#include "toolpaths/kinds/AdvancedVCarveToolpath.h"

namespace {

CmdDeleteToolpath theCmdDeleteToolpath;

} // namespace

// Passive commands may start while another command runs, so the hold test in doRunCommand is
// needed.
CmdDeleteToolpath::CmdDeleteToolpath() : CadCommandEx(Passive) {}

bool CmdDeleteToolpath::canRun(CommandWindow*, CADDoc* doc, const CadCommandContext& context)
{
    return doc && !context.parameters.isEmpty() &&
           doc->toolpathManager().findToolpath(context.parameters.front());
}

CommandResult CmdDeleteToolpath::doRunCommand(CommandWindow*, CADDoc* doc, CadCommandContext context)
{
    if (context.parameters.isEmpty())
        return CommandResult::error("No toolpath given.");
    const IToolpath::Ptr toolpath =
        doc ? doc->toolpathManager().findToolpath(context.parameters.front()) : nullptr;
    if (!toolpath)
        return CommandResult::error("Could not find toolpath.");

    // Stays null for the other kinds and for a V-carve without a link. The owning pointer from
    // sharedSelf lets the action hold the partner as it holds the toolpath.
    IToolpath::Ptr partner;
    if (auto* vcarve = dynamic_cast<AdvancedVCarveToolpath*>(toolpath.get()))
        if (AdvancedVCarveToolpath* linked = vcarve->getLinked())
            partner = linked->sharedSelf();
    // Its pane or dialog would go on writing into a toolpath no longer in the document.
    if (ToolpathHold::isHeld(toolpath.get()) || ToolpathHold::isHeld(partner.get()))
        return CommandResult::error("Toolpath is being edited.");

    doc->pushUndo(partner ? DocActions::removeMachineOpAction(doc, toolpath, partner)
                          : DocActions::removeMachineOpAction(doc, toolpath));
    return CommandResult::success();
}

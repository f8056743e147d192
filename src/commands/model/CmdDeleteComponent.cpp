/*
 * Removes the component named by the first parameter and pushes the removal as an undo entry.
 * canRun and doRunCommand use the same lookup, namedComponent, so they agree on what exists; the
 * run repeats it to give each failure its own message.
 */
#include "commands/model/CmdDeleteComponent.h"

#include "commands/model/EditedComponents.h"

#include "document/CADDoc.h"
#include "relief/qvArtDoc.h"

namespace {

CmdDeleteComponent theCmdDeleteComponent;

ComponentPtr namedComponent(CADDoc* doc, const CadCommandContext& context)
{
    const std::shared_ptr<qvArtDoc> model = doc ? doc->artDoc() : nullptr;
    if (!model || context.parameters.isEmpty())
        return nullptr;
    return model->findComponent(context.parameters.first());
}

} // namespace

CmdDeleteComponent::CmdDeleteComponent() : CadCommandEx(Passive) {}

CmdDeleteComponent::~CmdDeleteComponent() = default;

bool CmdDeleteComponent::canRun(CommandWindow*, CADDoc* doc, const CadCommandContext& context)
{
    return namedComponent(doc, context) != nullptr;
}

CommandResult CmdDeleteComponent::doRunCommand(CommandWindow*, CADDoc* doc, CadCommandContext context)
{
    if (context.parameters.isEmpty())
        return CommandResult::error("No component to delete.");
    if (!namedComponent(doc, context))
        return CommandResult::error("Component could not be found.");
    const QString id = context.parameters.first();
    // canRun does not look at this, so the refusal shows only here. CmdModelImportImage holds such
    // a claim for the length of its run.
    if (EditedComponents::isBeingEdited(id))
        return CommandResult::error("Component is being edited.");
    // The lookup above succeeded, so neither doc nor artDoc() is null here.
    doc->pushUndo(doc->artDoc()->removeComponentAction(id, true));
    return CommandResult::success();
}

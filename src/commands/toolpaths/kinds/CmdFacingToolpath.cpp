/*
 * Supplies the facing-specific steps of a pane command. The tool settings go to the pane as one
 * whole block but come back through setters, with the angle, name and selection handled beside the
 * shared milling values.
 */
#include "commands/toolpaths/kinds/CmdFacingToolpath.h"

#include "dialogs/toolpaths/EditToolpathPane.h"
#include "toolpaths/ToolpathManager.h"
#include "toolpaths/kinds/FacingToolpath.h"

namespace {

CmdFacingToolpath theCmdFacingToolpath;

} // namespace

CmdFacingToolpath::CmdFacingToolpath()
    : ToolpathPaneCommand({"FacingToolpath", "No vectors were selected.", "Could not create toolpath.",
                           "Toolpath not found for edit", "Edit Facing Toolpath", false},
                          "Facing Toolpath")
{}

bool CmdFacingToolpath::isOwnKind(const IToolpath& toolpath) const
{
    return dynamic_cast<const FacingToolpath*>(&toolpath) != nullptr;
}

IToolpath* CmdFacingToolpath::addToolpath(ToolpathManager& manager, const QString& uuid)
{
    return manager.addFacingToolpath(uuid, nullptr);
}

void CmdFacingToolpath::setCreationDefaults(IToolpath& toolpath, const qvTool& tool,
                                            const Parameter& cutDepth)
{
    auto& made = dynamic_cast<FacingToolpath&>(toolpath);
    setMillingDefaults(made, tool);
    // Facing starts at zero and goes down to the given cut depth.
    made.setStartDepth(Parameter(0.0));
    made.setEndDepth(cutDepth);
}

void CmdFacingToolpath::layOutPane(EditToolpathPane& pane) const
{
    pane.hideStockToLeave();
    pane.hideTextureFields();
    pane.hideOffset();
    pane.hideTabs();
    pane.hideRest();
}

void CmdFacingToolpath::fillPane(EditToolpathPane& pane) const
{
    const auto& toolpath = currentAs<FacingToolpath>();
    pane.name = toolpath.name();
    // The whole block is copied, including values whose fields layOutPane hides.
    pane.toolSettings = toolpath.settings();
}

void CmdFacingToolpath::writeBack(const EditToolpathPane& pane)
{
    auto& toolpath = currentAs<FacingToolpath>();
    const ToolSettings& values = pane.toolSettings;
    // The stored selection is replaced only when the vectors were changed in the pane, so editing
    // just the numbers leaves it alone.
    if (pane.vectorsChanged)
        toolpath.setSelection(ToolpathSelection{pane.elementIds, pane.layerIds});
    toolpath.setName(pane.name);
    // The angle field is not hidden for this kind, so what the user entered is taken over here.
    toolpath.setAngle(values.angle);
    writeMillingBlock(toolpath, values);
}

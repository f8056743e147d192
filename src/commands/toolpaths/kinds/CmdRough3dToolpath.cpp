/*
 * Supplies the 3D roughing steps of a pane command. Depth fields are hidden, so the end depth is
 * set at creation, and later edits combine the pane's block with the toolpath's stored settings.
 * Name and selection are written separately.
 */
#include "commands/toolpaths/kinds/CmdRough3dToolpath.h"

#include "dialogs/toolpaths/EditToolpathPane.h"
#include "toolpaths/ToolpathManager.h"
#include "toolpaths/kinds/Rough3DToolpath.h"

namespace {

CmdRough3dToolpath theCmdRough3dToolpath;

} // namespace

CmdRough3dToolpath::CmdRough3dToolpath()
    : ToolpathPaneCommand({"3dRoughToolpath", "No vectors selected.", "Could not create toolpath.",
                           "Toolpath not found for edit.", "Edit 3D Roughing", false},
                          "3D Roughing Toolpath")
{}

bool CmdRough3dToolpath::isOwnKind(const IToolpath& toolpath) const
{
    return dynamic_cast<const Rough3DToolpath*>(&toolpath) != nullptr;
}

IToolpath* CmdRough3dToolpath::addToolpath(ToolpathManager& manager, const QString& uuid)
{
    return manager.addRough3DToolpath(uuid, nullptr);
}

void CmdRough3dToolpath::setCreationDefaults(IToolpath& toolpath, const qvTool& tool,
                                             const Parameter& cutDepth)
{
    auto& made = dynamic_cast<Rough3DToolpath&>(toolpath);
    setMillingDefaults(made, tool);
    // Set after the shared milling defaults, so this depth is the one that stands.
    made.setEndDepth(cutDepth);
}

void CmdRough3dToolpath::layOutPane(EditToolpathPane& pane) const
{
    pane.hideAngle();
    pane.hideRest();
    pane.hideTabs();
    pane.hideDepth();
    pane.hideOffset();
    pane.hideTextureFields();
}

void CmdRough3dToolpath::fillPane(EditToolpathPane& pane) const
{
    const auto& toolpath = currentAs<Rough3DToolpath>();
    pane.name = toolpath.name();
    // Hands over the complete block, so the hidden fields also carry the toolpath's real values
    // instead of the pane's own.
    pane.toolSettings = toolpath.settings();
}

void CmdRough3dToolpath::writeBack(const EditToolpathPane& pane)
{
    auto& toolpath = currentAs<Rough3DToolpath>();
    // Changing only the settings does not touch the stored selection.
    if (pane.vectorsChanged)
        toolpath.setSelection(ToolpathSelection{pane.elementIds, pane.layerIds});
    toolpath.setName(pane.name);
    // Both blocks go in: the toolpath's present settings first, then the values from the pane.
    toolpath.setToolSettings(reliefBlock(toolpath.settings(), pane.toolSettings));
}

/*
 * Supplies the 3D finishing steps of a pane command. Since the pane hides the depth fields,
 * writeBack does not take its block as it stands but combines it with the settings the toolpath
 * already has.
 */
#include "commands/toolpaths/kinds/CmdFinish3dToolpath.h"

#include "dialogs/toolpaths/EditToolpathPane.h"
#include "toolpaths/ToolpathManager.h"
#include "toolpaths/kinds/Finish3DToolpath.h"

namespace {

CmdFinish3dToolpath theCmdFinish3dToolpath;

} // namespace

CmdFinish3dToolpath::CmdFinish3dToolpath()
    : ToolpathPaneCommand({"3dFinishToolpath", "No vectors selected", "Could not create toolpath.",
                           "Toolpath not found for edit", "Edit 3D Finish Toolpath", true},
                          "3D Finishing Toolpath")
{}

bool CmdFinish3dToolpath::isOwnKind(const IToolpath& toolpath) const
{
    return dynamic_cast<const Finish3DToolpath*>(&toolpath) != nullptr;
}

IToolpath* CmdFinish3dToolpath::addToolpath(ToolpathManager& manager, const QString& uuid)
{
    return manager.addFinish3DToolpath(uuid, nullptr);
}

void CmdFinish3dToolpath::setCreationDefaults(IToolpath& toolpath, const qvTool& tool,
                                              const Parameter& cutDepth)
{
    auto& made = dynamic_cast<Finish3DToolpath&>(toolpath);
    setMillingDefaults(made, tool);
    // A finishing pass leaves no material behind, so the stock starts at zero whatever the milling
    // defaults set before it.
    made.setStockToLeave(0.0);
    made.setEndDepth(cutDepth);
}

void CmdFinish3dToolpath::layOutPane(EditToolpathPane& pane) const
{
    pane.hideRest();
    pane.hideTabs();
    // With the depths hidden, a new toolpath's end depth comes from setCreationDefaults and not
    // from the user.
    pane.hideDepth();
    pane.hideOffset();
    pane.hideTextureFields();
    pane.toolDialogDepthPerPass = false;
}

void CmdFinish3dToolpath::fillPane(EditToolpathPane& pane) const
{
    const auto& toolpath = currentAs<Finish3DToolpath>();
    pane.name = toolpath.name();
    pane.toolSettings = toolpath.settings();
}

void CmdFinish3dToolpath::writeBack(const EditToolpathPane& pane)
{
    auto& toolpath = currentAs<Finish3DToolpath>();
    toolpath.setName(pane.name);
    // The stored settings are read before they are replaced, so the combined block starts from the
    // toolpath's present values.
    toolpath.setToolSettings(reliefBlock(toolpath.settings(), pane.toolSettings));
    if (pane.vectorsChanged)
        toolpath.setSelection(ToolpathSelection{pane.elementIds, pane.layerIds});
}

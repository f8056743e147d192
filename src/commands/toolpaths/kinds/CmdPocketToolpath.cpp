/*
 * Supplies the pocket-specific steps of a pane command. Most values travel in the shared tool
 * settings block, while the rest diameter and its switch have pane fields of their own and are
 * read and written separately. Ramping is part of the block on the way in but is set by its own
 * calls on the way back.
 */
#include "commands/toolpaths/kinds/CmdPocketToolpath.h"

#include "dialogs/toolpaths/EditToolpathPane.h"
#include "toolpaths/ToolpathManager.h"
#include "toolpaths/kinds/PocketToolpath.h"

namespace {

CmdPocketToolpath theCmdPocketToolpath;

} // namespace

CmdPocketToolpath::CmdPocketToolpath()
    : ToolpathPaneCommand({"PocketToolpath", "No vectors selected.", "Could not create toolpath.",
                           "Toolpath not found for edit", "Edit Pocket Toolpath", false},
                          "Pocket Toolpath")
{}

bool CmdPocketToolpath::isOwnKind(const IToolpath& toolpath) const
{
    return dynamic_cast<const PocketToolpath*>(&toolpath) != nullptr;
}

IToolpath* CmdPocketToolpath::addToolpath(ToolpathManager& manager, const QString& uuid)
{
    return manager.addPocketToolpath(uuid, nullptr);
}

void CmdPocketToolpath::setCreationDefaults(IToolpath& toolpath, const qvTool& tool,
                                            const Parameter& cutDepth)
{
    auto& made = dynamic_cast<PocketToolpath&>(toolpath);
    setMillingDefaults(made, tool);
    // A new pocket is cut from zero to the given depth, so a cutDepth of 5 clears the range 0 to
    // 5.
    made.setStartDepth(Parameter(0.0));
    made.setEndDepth(cutDepth);
}

void CmdPocketToolpath::layOutPane(EditToolpathPane& pane) const
{
    pane.hideAngle();
    pane.hideStockToLeave();
    pane.hideTextureFields();
    pane.hideOffset();
    pane.hideTabs();
    pane.hideToolpathSettings();
    // Shown for this kind because writeBack stores the ramp switch and angle.
    pane.showRamp();
}

void CmdPocketToolpath::fillPane(EditToolpathPane& pane) const
{
    const auto& toolpath = currentAs<PocketToolpath>();
    pane.name = toolpath.name();
    pane.toolSettings = toolpath.settings();
    // These two are not taken from the settings block, so they need their own lines here and in
    // writeBack.
    pane.restDiameter = toolpath.restDiameter();
    pane.restEnabled = toolpath.restEnabled();
}

void CmdPocketToolpath::writeBack(const EditToolpathPane& pane)
{
    auto& toolpath = currentAs<PocketToolpath>();
    const ToolSettings& values = pane.toolSettings;
    // Without a change of vectors the toolpath keeps its stored selection, and the pane's id lists
    // are not used.
    if (pane.vectorsChanged)
        toolpath.setSelection(ToolpathSelection{pane.elementIds, pane.layerIds});
    toolpath.setName(pane.name);
    writeMillingBlock(toolpath, values);
    toolpath.setRestDiameter(pane.restDiameter);
    toolpath.setRestEnabled(pane.restEnabled);
    toolpath.setRampingEnabled(values.enable_ramping);
    toolpath.setRampAngle(values.ramp_angle);
}

/*
 * Supplies the texture-specific steps of a pane command. The toolpath has no block that matches
 * the pane's, so each value is moved by itself in fillPane and moved back in writeBack. Stepover
 * variation and overlaps are fractions in the toolpath and percentages in the pane, and the pane's
 * end depth stands for the toolpath's maximum depth. A change to either method needs the matching
 * change in the other.
 */
#include "commands/toolpaths/kinds/CmdTextureToolpath.h"

#include "dialogs/toolpaths/EditToolpathPane.h"
#include "toolpaths/ToolpathManager.h"
#include "toolpaths/kinds/TextureToolpath.h"

namespace {

CmdTextureToolpath theCmdTextureToolpath;

} // namespace

CmdTextureToolpath::CmdTextureToolpath()
    : ToolpathPaneCommand({"TextureToolpath", "No vectors were selected.", "Could not create toolpath.",
                           "Toolpath not found for edit", "Edit Texture Toolpath", false},
                          "Texture Toolpath")
{}

bool CmdTextureToolpath::isOwnKind(const IToolpath& toolpath) const
{
    return dynamic_cast<const TextureToolpath*>(&toolpath) != nullptr;
}

IToolpath* CmdTextureToolpath::addToolpath(ToolpathManager& manager, const QString& uuid)
{
    return manager.addTextureToolpath(uuid, nullptr);
}

void CmdTextureToolpath::setCreationDefaults(IToolpath& toolpath, const qvTool& tool,
                                             const Parameter& cutDepth)
{
    auto& made = dynamic_cast<TextureToolpath&>(toolpath);
    made.setTool(tool);
    made.setFeedrate(tool.surfacingFeedrate());
    made.setPlungeRate(tool.plungerate());
    made.setRpm(tool.slotRpm());
    // Neighbouring passes start half a tool diameter apart: a 6 mm tool gets a stepover of 3 mm.
    made.setStepover(tool.diameter() * 0.5);
    made.setMaxDepth(cutDepth);
}

void CmdTextureToolpath::layOutPane(EditToolpathPane& pane) const
{
    pane.hideStockToLeave();
    pane.hideRest();
    pane.hideTabs();
    pane.hideOffset();
}

void CmdTextureToolpath::fillPane(EditToolpathPane& pane) const
{
    const auto& toolpath = currentAs<TextureToolpath>();
    pane.name = toolpath.name();
    pane.toolSettings.tool = toolpath.tool();
    pane.toolSettings.speeds.feedrate = toolpath.feedrate();
    pane.toolSettings.speeds.plungerate = toolpath.plungeRate();
    pane.toolSettings.speeds.rpm = toolpath.rpm();
    pane.toolSettings.stepover = toolpath.stepover();
    // Shown as a percentage: a stored 0.25 appears as 25, and writeBack divides by 100 to get 0.25
    // again.
    pane.stepoverVariation = toolpath.stepoverVariation() * 100.0;
    pane.toolSettings.start_depth = toolpath.startDepth();
    // The pane has only a start and an end depth to fill, so the maximum depth uses the end field.
    pane.toolSettings.end_depth = toolpath.maxDepth();
    pane.minLength = toolpath.minLength();
    pane.maxLength = toolpath.maxLength();
    pane.minOverlap = toolpath.minOverlap() * 100.0;
    pane.maxOverlap = toolpath.maxOverlap() * 100.0;
    pane.toolSettings.angle = toolpath.angle();
}

void CmdTextureToolpath::writeBack(const EditToolpathPane& pane)
{
    auto& toolpath = currentAs<TextureToolpath>();
    const ToolSettings& values = pane.toolSettings;
    // An unchanged choice of vectors leaves the toolpath's selection as it was.
    if (pane.vectorsChanged)
        toolpath.setSelection(ToolpathSelection{pane.elementIds, pane.layerIds});
    toolpath.setName(pane.name);
    toolpath.setTool(values.tool);
    toolpath.setRpm(values.speeds.GetRpm());
    toolpath.setFeedrate(values.speeds.GetFeedrate());
    toolpath.setPlungeRate(values.speeds.GetPlungeRate());
    toolpath.setStepover(values.stepover);
    toolpath.setStepoverVariation(pane.stepoverVariation / 100.0);
    toolpath.setStartDepth(values.start_depth);
    // The minimum depth is always written as zero, whatever the toolpath held before; fillPane
    // does not show it either.
    toolpath.setMinDepth(Parameter(0.0));
    toolpath.setMaxDepth(values.end_depth);
    toolpath.setMinLength(pane.minLength);
    toolpath.setMaxLength(pane.maxLength);
    // Back from percent to fraction, so an overlap entered as 40 is stored as 0.4. Leaving out the
    // division on one side would scale the value by 100 at each edit.
    toolpath.setMinOverlap(pane.minOverlap / 100.0);
    toolpath.setMaxOverlap(pane.maxOverlap / 100.0);
    toolpath.setAngle(values.angle);
}

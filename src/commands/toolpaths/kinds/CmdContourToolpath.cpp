/*
 * Supplies the contour-specific steps of a pane command: recognising and adding the toolpath,
 * giving it defaults, and moving values between toolpath and pane. fillPane and writeBack mirror
 * each other, so a setting added to one needs its counterpart in the other, or the user's change
 * is lost or a stale pane value overwrites the toolpath. The offset side is the exception in
 * timing: it is also written while the pane is open, through the connection made in connectPane.
 */
#include "commands/toolpaths/kinds/CmdContourToolpath.h"

#include "dialogs/toolpaths/EditToolpathPane.h"
#include "toolpaths/ToolpathManager.h"
#include "toolpaths/kinds/ContourToolpath.h"

namespace {

CmdContourToolpath theCmdContourToolpath;

} // namespace

CmdContourToolpath::CmdContourToolpath()
    : ToolpathPaneCommand({"ContourToolpath", "No vectors selected.", "Could not create a new toolpath",
                           "Toolpath not found for edit", "Edit Contour Toolpath", false},
                          "Contour Toolpath")
{}

bool CmdContourToolpath::isOwnKind(const IToolpath& toolpath) const
{
    // The pointer form of the cast gives null for another kind instead of throwing, so asking
    // about a foreign toolpath is harmless.
    return dynamic_cast<const ContourToolpath*>(&toolpath) != nullptr;
}

IToolpath* CmdContourToolpath::addToolpath(ToolpathManager& manager, const QString& uuid)
{
    return manager.addContourToolpath(uuid, nullptr);
}

void CmdContourToolpath::setCreationDefaults(IToolpath& toolpath, const qvTool& tool,
                                             const Parameter& cutDepth)
{
    // The reference form throws std::bad_cast on another kind, so this expects a toolpath that
    // isOwnKind accepts.
    auto& made = dynamic_cast<ContourToolpath&>(toolpath);
    made.setTool(tool);
    // The feed is the tool's surfacing rate, while spindle speed and stepdown are its slot values.
    made.setFeedrate(tool.surfacingFeedrate());
    made.setPlungeRate(tool.plungerate());
    made.setRpm(tool.slotRpm());
    made.setStepdown(tool.slotDepth());
    // The cut runs from zero down to the given depth: a cutDepth of 2.54 gives the range 0 to
    // 2.54.
    made.setStartDepth(Parameter(0.0));
    made.setEndDepth(cutDepth);
}

void CmdContourToolpath::layOutPane(EditToolpathPane& pane) const
{
    pane.hideAngle();
    pane.hideRest();
    pane.hideTextureFields();
    // The ramp fields are shown because fillPane and writeBack carry both the ramp switch and its
    // angle.
    pane.showRamp();
    pane.showDirection();
    pane.toolDialogStepover = false;
    pane.toolDialogZeroRpm = true;
}

void CmdContourToolpath::fillPane(EditToolpathPane& pane) const
{
    const auto& toolpath = currentAs<ContourToolpath>();
    // One copy of the block is read, so the settings shown all come from the same state. It is a
    // different type from the pane's tool settings, hence the transfer field by field.
    const ContourSettings settings = toolpath.settings();
    pane.name = toolpath.name();
    pane.offsetDirection = settings.offsetDirection;
    pane.toolSettings.tool = settings.tool;
    pane.toolSettings.stepdown = settings.stepdown;
    pane.toolSettings.start_depth = settings.startDepth;
    pane.toolSettings.end_depth = settings.endDepth;
    pane.toolSettings.stock_to_leave = settings.stockToLeave;
    pane.climb = settings.climb;
    pane.toolSettings.speeds = settings.speeds;
    pane.tabWidth = settings.tabWidth;
    pane.tabHeight = settings.tabHeight;
    pane.ignoreTabs = settings.ignoreTabs;
    pane.toolSettings.ramp_angle = settings.rampAngle;
    pane.toolSettings.enable_ramping = settings.rampingEnabled;
}

void CmdContourToolpath::writeBack(const EditToolpathPane& pane)
{
    auto& toolpath = currentAs<ContourToolpath>();
    const ToolSettings& values = pane.toolSettings;
    toolpath.setSelection(ToolpathSelection{pane.elementIds, pane.layerIds});
    toolpath.setName(pane.name);
    toolpath.setOffsetDirection(pane.offsetDirection);
    toolpath.setTool(values.tool);
    toolpath.setStepdown(values.stepdown);
    toolpath.setStartDepth(values.start_depth);
    toolpath.setEndDepth(values.end_depth);
    toolpath.setStockToLeave(values.stock_to_leave);
    toolpath.setClimb(pane.climb);
    // Feed, plunge and spindle speed travel as one speeds object in the pane but are set one by
    // one on the toolpath.
    toolpath.setFeedrate(values.speeds.GetFeedrate());
    toolpath.setPlungeRate(values.speeds.GetPlungeRate());
    toolpath.setRpm(values.speeds.GetRpm());
    toolpath.setTabWidth(pane.tabWidth);
    toolpath.setTabHeight(pane.tabHeight);
    toolpath.setIgnoreTabs(pane.ignoreTabs);
    toolpath.setRampAngle(values.ramp_angle);
    toolpath.setRampingEnabled(values.enable_ramping);
}

QList<QMetaObject::Connection> CmdContourToolpath::connectPane(EditToolpathPane& pane)
{
    // Through the setter, which locks and invalidates: the background calculation previews the side.
    return {QObject::connect(&pane, &EditToolpathPane::offsetDirectionChanged, this, [this](int direction) {
        currentAs<ContourToolpath>().setOffsetDirection(direction);
    })};
}

/*
 * Supplies the engraving-specific steps of a dialog command. A choice is refused when none of its
 * vectors lies on a usable layer, a new toolpath takes its tool and speeds from the given tool,
 * and the dialog edits the current toolpath directly.
 */
#include "commands/toolpaths/kinds/CmdEngraveToolpath.h"

#include "commands/toolpaths/ChosenVectors.h"

#include "dialogs/toolpaths/DragEngravingDialog.h"
#include "toolpaths/ToolpathManager.h"
#include "toolpaths/kinds/EngraveToolpath.h"

namespace {

CmdEngraveToolpath theCmdEngraveToolpath;

} // namespace

CmdEngraveToolpath::CmdEngraveToolpath()
    : ToolpathDialogCommand({"EngraveToolpath", "No valid vectors selected", "Could not create toolpath.",
                             "Toolpath not found for edit.", "Edit Engrave Toolpath", false},
                            {false, false, true})
{}

bool CmdEngraveToolpath::isOwnKind(const IToolpath& toolpath) const
{
    return dynamic_cast<const EngraveToolpath*>(&toolpath) != nullptr;
}

IToolpath* CmdEngraveToolpath::addToolpath(ToolpathManager& manager, const QString& uuid)
{
    return manager.addEngraveToolpath(uuid, nullptr);
}

// The engraving keeps its own depths: only the tool and its slot speeds are taken.
void CmdEngraveToolpath::setCreationDefaults(IToolpath& toolpath, const qvTool& tool, const Parameter&)
{
    auto& made = dynamic_cast<EngraveToolpath&>(toolpath);
    // Changes a copy of the existing block and stores it whole, so the fields not named here,
    // depths included, keep their values.
    EngraveSettings block = made.toolSettings();
    block.tool = tool;
    block.speeds.feedrate = tool.slotFeedrate();
    block.speeds.plungerate = tool.plungerate();
    block.speeds.rpm = tool.slotRpm();
    made.setToolSettings(block);
}

const char*
CmdEngraveToolpath::refuseChosenVectors(const QVector<std::shared_ptr<DocElementEx>>& chosen) const
{
    // Null lets the choice through, and a single vector on a usable layer is enough for that.
    return chosenvectors::anyOnUsableLayer(chosen) ? nullptr : "No vectors selected.";
}

QDialog* CmdEngraveToolpath::makeDialog(QWidget* parent, CADDoc* doc)
{
    return new DragEngravingDialog(parent, doc, &currentAs<EngraveToolpath>());
}

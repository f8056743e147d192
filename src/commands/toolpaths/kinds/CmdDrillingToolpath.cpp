/*
 * Supplies the drilling-specific steps of a dialog command. A choice without a round vector is
 * refused, a new toolpath gets its tool, depth and peck distance from the given tool and cut
 * depth, and the dialog then works on the current toolpath directly, so there is no write-back
 * step here.
 */
#include "commands/toolpaths/kinds/CmdDrillingToolpath.h"

#include "commands/toolpaths/ChosenVectors.h"

#include "dialogs/toolpaths/DrillingDialog.h"
#include "toolpaths/ToolpathManager.h"
#include "toolpaths/kinds/DrillingToolpath.h"

namespace {

CmdDrillingToolpath theCmdDrillingToolpath;

} // namespace

CmdDrillingToolpath::CmdDrillingToolpath()
    : ToolpathDialogCommand({"DrillingToolpath", "No vectors selected.",
                             "Could not create Drilling Toolpath.", "Toolpath not found for edit",
                             "Edit Drilling Toolpath", true},
                            {true, false, false})
{}

bool CmdDrillingToolpath::isOwnKind(const IToolpath& toolpath) const
{
    return dynamic_cast<const DrillingToolpath*>(&toolpath) != nullptr;
}

IToolpath* CmdDrillingToolpath::addToolpath(ToolpathManager& manager, const QString& uuid)
{
    return manager.addDrillingToolpath(uuid, nullptr);
}

void CmdDrillingToolpath::setCreationDefaults(IToolpath& toolpath, const qvTool& tool,
                                              const Parameter& cutDepth)
{
    auto& made = dynamic_cast<DrillingToolpath&>(toolpath);
    made.setToolSettings(slotSettings(made.settings(), tool, cutDepth));
    made.setEndDepth(cutDepth);
    // Each peck defaults to half the tool diameter: a 6 mm drill gets 3 mm.
    made.setPeckDistance(tool.diameter() * 0.5);
}

const char*
CmdDrillingToolpath::refuseChosenVectors(const QVector<std::shared_ptr<DocElementEx>>& chosen) const
{
    // Null means accepted, and text is the reason for refusal. One round vector among several is
    // enough.
    return chosenvectors::anyRound(chosen) ? nullptr : "None of the selected vectors appeared to be round.";
}

QDialog* CmdDrillingToolpath::makeDialog(QWidget* parent, CADDoc* doc)
{
    return new DrillingDialog(parent, doc, &currentAs<DrillingToolpath>());
}

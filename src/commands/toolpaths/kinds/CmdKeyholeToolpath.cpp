/*
 * Supplies the keyhole-specific steps of a dialog command. The choice must contain a round vector,
 * a new toolpath gets slot settings built from the given tool and cut depth, and the dialog edits
 * the current toolpath in place.
 */
#include "commands/toolpaths/kinds/CmdKeyholeToolpath.h"

#include "commands/toolpaths/ChosenVectors.h"

#include "dialogs/toolpaths/KeyholeDialog.h"
#include "toolpaths/ToolpathManager.h"
#include "toolpaths/kinds/KeyholeToolpath.h"

namespace {

CmdKeyholeToolpath theCmdKeyholeToolpath;

} // namespace

CmdKeyholeToolpath::CmdKeyholeToolpath()
    : ToolpathDialogCommand({"KeyholeToolpath", "No closed vectros were selected.",
                             "Could not create the toolpath.", "Toolpath not found for edit.",
                             "Edit Keyhole Toolpath", true},
                            {true, true, false})
{}

bool CmdKeyholeToolpath::isOwnKind(const IToolpath& toolpath) const
{
    return dynamic_cast<const KeyholeToolpath*>(&toolpath) != nullptr;
}

IToolpath* CmdKeyholeToolpath::addToolpath(ToolpathManager& manager, const QString& uuid)
{
    return manager.addKeyholeToolpath(uuid, nullptr);
}

void CmdKeyholeToolpath::setCreationDefaults(IToolpath& toolpath, const qvTool& tool,
                                             const Parameter& cutDepth)
{
    auto& made = dynamic_cast<KeyholeToolpath&>(toolpath);
    // The toolpath's own settings are the starting point, and the tool and depth are worked into
    // them.
    made.setToolSettings(slotSettings(made.settings(), tool, cutDepth));
}

const char*
CmdKeyholeToolpath::refuseChosenVectors(const QVector<std::shared_ptr<DocElementEx>>& chosen) const
{
    // Null accepts the choice; vectors that are not round do not spoil it as long as one is.
    return chosenvectors::anyRound(chosen) ? nullptr : "None of the selected vectors appeared to be round.";
}

QDialog* CmdKeyholeToolpath::makeDialog(QWidget* parent, CADDoc* doc)
{
    // The dialog receives a plain pointer, so the current toolpath must outlive it.
    return new KeyholeDialog(parent, doc, &currentAs<KeyholeToolpath>());
}

#pragma once
// Renames a toolpath group as one undo step: the name given as second parameter, else the one the
// user types.

#include "commands/base/CadCommandEx.h"

class CmdRenameToolpathGroup : public CadCommandEx
{
    Q_OBJECT

public:
    CmdRenameToolpathGroup();

    std::vector<std::string> commandNames() const override { return {"RenameToolpathGroup"}; }
    bool canRun(CommandWindow* window, CADDoc* doc, const CadCommandContext& context) override;
    void forceEnd() override {}

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;
};

#pragma once
// Deletes a toolpath group with its toolpaths as one undo step; a group holding a toolpath that a
// running command edits is refused.

#include "commands/base/CadCommandEx.h"

class CmdDeleteToolpathGroup : public CadCommandEx
{
    Q_OBJECT

public:
    CmdDeleteToolpathGroup();

    std::vector<std::string> commandNames() const override { return {"DeleteToolpathGroup"}; }
    bool canRun(CommandWindow* window, CADDoc* doc, const CadCommandContext& context) override;
    void forceEnd() override {}

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;
};

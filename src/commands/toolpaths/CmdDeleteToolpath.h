#pragma once
// Deletes one toolpath of the document's list as one undo step; an advanced V-carve goes together
// with its pocket partner. A toolpath that a running command edits is refused.

#include "commands/base/CadCommandEx.h"

class CmdDeleteToolpath : public CadCommandEx
{
    Q_OBJECT

public:
    CmdDeleteToolpath();

    std::vector<std::string> commandNames() const override { return {"DeleteToolpath"}; }
    bool canRun(CommandWindow* window, CADDoc* doc, const CadCommandContext& context) override;
    void forceEnd() override {}

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;
};

#pragma once
// Copies a toolpath (an advanced V-carve with its pocket partner) under fresh uuids into the last
// group as one "Add Toolpath" step, after the duplicate dialog: a new name, and optionally the
// selected vectors instead of the source's. A toolpath that a running command edits is refused.

#include "commands/base/CadCommandEx.h"

class CmdDuplicateToolpath : public CadCommandEx
{
    Q_OBJECT

public:
    CmdDuplicateToolpath();

    std::vector<std::string> commandNames() const override { return {"DuplicateToolpath"}; }
    bool canRun(CommandWindow* window, CADDoc* doc, const CadCommandContext& context) override;
    void forceEnd() override {}

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;
};

#pragma once
// "Notes": the design's notes and whether they show when the file opens; one undo entry when
// either changed.

#include "commands/base/CadCommandEx.h"

class CmdNotes : public CadCommandEx
{
    Q_OBJECT

public:
    CmdNotes();

    std::vector<std::string> commandNames() const override { return {"Notes"}; }
    void forceEnd() override;

signals:
    void forceEndSignal();

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;
};

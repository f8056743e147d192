#pragma once
// "GridSetup": the canvas grid's spacing and visibility, for this document and new ones. Not
// undoable.

#include "commands/base/CadCommandEx.h"

class CmdGridSetup : public CadCommandEx
{
    Q_OBJECT

public:
    CmdGridSetup();

    std::vector<std::string> commandNames() const override { return {"GridSetup"}; }
    void forceEnd() override;

signals:
    void forceEndSignal();

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;
};

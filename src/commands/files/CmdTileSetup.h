#pragma once
// "TileSetup": the strips a long stock is cut in, as one undo entry on every Ok.

#include "commands/base/CadCommandEx.h"

class CmdTileSetup : public CadCommandEx
{
    Q_OBJECT

public:
    CmdTileSetup();

    std::vector<std::string> commandNames() const override { return {"TileSetup"}; }
    // Closes the dialog as if cancelled.
    void forceEnd() override;

signals:
    void forceEndSignal();

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;
};

#pragma once
// Opens an existing toolpath again: finds its kind and runs that kind's command with the uuid, so
// that the kind's pane or dialog opens on it. Passive, so that a double click in the toolpath list
// may start it; the command it runs is refused while another command is in the way.

#include "commands/base/CadCommandEx.h"

class IToolpath;

class CmdEditToolpath : public CadCommandEx
{
    Q_OBJECT

public:
    CmdEditToolpath();

    std::vector<std::string> commandNames() const override { return {"EditToolpath"}; }
    // True when the first parameter names a toolpath of the document.
    bool canRun(CommandWindow* window, CADDoc* doc, const CadCommandContext& context) override;
    void forceEnd() override {}

    // The command that edits a toolpath of this kind, or null for a kind it does not know.
    static const char* commandFor(const IToolpath& toolpath);

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;
};

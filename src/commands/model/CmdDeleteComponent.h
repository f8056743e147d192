#pragma once
// "DeleteModelComponent": one relief component taken out of the model as the undo entry
// "Remove Component". Passive, so the model pane's menu works while a model command runs; a
// component such a command is editing is refused, as its pending entry would bring it back.

#include "commands/base/CadCommandEx.h"

class CmdDeleteComponent : public CadCommandEx
{
    Q_OBJECT

public:
    CmdDeleteComponent();
    ~CmdDeleteComponent() override;

    std::vector<std::string> commandNames() const override { return {"DeleteModelComponent"}; }
    // A parameter that names a component of the model.
    bool canRun(CommandWindow* window, CADDoc* doc, const CadCommandContext& context) override;
    void forceEnd() override {}

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;
};

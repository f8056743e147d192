#pragma once
// "ModelOutline": the footprint of one relief component, where its own relief reaches a height
// the user types, as closed design vectors in one new group, selected, under one undo entry.

#include "commands/base/CadCommandEx.h"

class CmdModelOutline : public CadCommandEx
{
    Q_OBJECT

public:
    CmdModelOutline();
    ~CmdModelOutline() override;

    std::vector<std::string> commandNames() const override { return {"ModelOutline"}; }
    // The threshold prompt is modal and answers for itself: nothing to interrupt.
    void forceEnd() override;

signals:
    void endNow();

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;

private:
    CommandWindow* m_window = nullptr;
    CADDoc* m_doc = nullptr;
};

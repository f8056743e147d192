#pragma once
// "ModelSpin": a design vector revolved into a relief component (about Z, or turned about X), or
// such a component edited, in a small pane built in code. The component is previewed live: each
// change of rotation type, merge type or base height, and each Apply, takes the previous preview
// back and makes a new one; the last preview stays as one undo entry.

#include "commands/base/CadCommandEx.h"

class CmdModelSpin final : public CadCommandEx
{
    Q_OBJECT

public:
    CmdModelSpin();
    ~CmdModelSpin() override;

    std::vector<std::string> commandNames() const override { return {"ModelSpin"}; }
    void forceEnd() override;
    bool onEscapePressed() override;

    // The merge list offers five entries; multiply is not among them. The combine mode an entry
    // sets, and the entry shown for a mode (the first for one that is not offered).
    static int modeOfMergeEntry(int entry);
    static int mergeEntryOfMode(int mode);

signals:
    void endNow();

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;
};

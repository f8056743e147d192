#pragma once
// An advanced V-carve, made or edited in its dialog, with its optional partner: a pocket toolpath
// that clears the floors with a flat tool before or after the carve. The command always edits the
// V-carve half, also when given the pocket half's uuid, and adds, keeps in step or removes the
// partner to match the V-carve's pocket switch, each as one undo entry. While it runs the
// document's toolpath manager starts no calculation.

#include "commands/base/CadCommandEx.h"

class CmdAdvancedVCarveToolpath : public CadCommandEx
{
    Q_OBJECT

public:
    CmdAdvancedVCarveToolpath();

    std::vector<std::string> commandNames() const override { return {"AdvancedVcarveToolpath"}; }
    // Tells forceEndSignal while running; the dialog ends only by its own buttons.
    void forceEnd() override;

signals:
    void forceEndSignal();

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;
};

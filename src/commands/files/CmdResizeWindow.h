/*
 * Declares a command whose target size is held in two compile-time constants.
 */
#pragma once
// "ResizeWindow": the main window at the standard size, 1400 × 800 pixels.

#include "commands/base/CadCommandEx.h"

class CmdResizeWindow : public CadCommandEx
{
    Q_OBJECT

public:
    // Goes to QWidget::resize, which does not count the window frame, so the outer size can be
    // larger.
    static constexpr int kWidth = 1400;
    static constexpr int kHeight = 800;

    CmdResizeWindow();

    std::vector<std::string> commandNames() const override { return {"ResizeWindow"}; }
    void forceEnd() override;

signals:
    void forceEndSignal();

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;
};

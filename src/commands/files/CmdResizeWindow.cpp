/*
 * Brings the command's window back to its normal state if needed and gives it a fixed size, all
 * within one call of doRunCommand.
 */
#include "commands/files/CmdResizeWindow.h"

#include "canvas/CommandWindow.h"

#include <QWidget>

namespace {

CmdResizeWindow theCmdResizeWindow;

} // namespace

CmdResizeWindow::CmdResizeWindow() : CadCommandEx(UndoBlocked) {}

void CmdResizeWindow::forceEnd()
{
    if (isRunning())
        emit forceEndSignal();
}

CommandResult CmdResizeWindow::doRunCommand(CommandWindow* window, CADDoc*, CadCommandContext)
{
    // A null window and a window without a widget both leave widget null, so one test covers the
    // two.
    QWidget* widget = window ? window->widget() : nullptr;
    if (!widget)
        return CommandResult::ended();
    // A maximised or full-screen window keeps its size whatever it is asked for.
    if (widget->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        widget->showNormal();
    widget->resize(kWidth, kHeight);
    return CommandResult::success();
}

/*
 * Acts as a switchboard: it looks a toolpath up by uuid, maps its class to a command name and
 * hands that name, with the uuid, to the window. It edits nothing itself and pushes no undo step.
 * An unknown kind or a command that cannot start now is reported in a message box, while a missing
 * uuid or toolpath comes back as an error result.
 */
#include "commands/toolpaths/CmdEditToolpath.h"

#include "canvas/CommandWindow.h"
#include "document/CADDoc.h"
#include "toolpaths/ToolpathManager.h"
#include "toolpaths/kinds/AdvancedVCarveToolpath.h"
#include "toolpaths/kinds/ContourToolpath.h"
#include "toolpaths/kinds/DrillingToolpath.h"
#include "toolpaths/kinds/EngraveToolpath.h"
#include "toolpaths/kinds/FacingToolpath.h"
#include "toolpaths/kinds/Finish3DToolpath.h"
#include "toolpaths/kinds/KeyholeToolpath.h"
#include "toolpaths/kinds/PocketToolpath.h"
#include "toolpaths/kinds/Rough3DToolpath.h"
#include "toolpaths/kinds/TextureToolpath.h"

#include <QStringList>

namespace {

CmdEditToolpath theCmdEditToolpath;

// The pointer form of dynamic_cast answers null on a mismatch, where the reference form would
// throw.
template <class Kind> bool isKind(const IToolpath& toolpath)
{
    return dynamic_cast<const Kind*>(&toolpath) != nullptr;
}

// Whether the window's dispatch would turn the command down; it does so without a word.
bool refusedNow(const char* name)
{
    // A command that is already running is refused even if it is passive; one that is not passive
    // is also refused while another command is in the way. A name that finds no command counts as
    // not refused and goes on to the window.
    CadCommandEx* command = CadCommandEx::findCommand(name, nullptr);
    return command &&
           (command->isRunning() || (!command->isPassive() && CadCommandEx::isAnyCommandRunning(true)));
}

} // namespace

CmdEditToolpath::CmdEditToolpath() : CadCommandEx(Passive) {}

bool CmdEditToolpath::canRun(CommandWindow*, CADDoc* doc, const CadCommandContext& context)
{
    return doc && !context.parameters.isEmpty() &&
           doc->toolpathManager().findToolpath(context.parameters.front());
}

// A new toolpath kind needs a line here, or editing it ends in the unknown type message. The names
// must match those the kinds' commands answer to, since the result is used for a lookup by name.
// They are string literals, so the caller may keep the pointer.
const char* CmdEditToolpath::commandFor(const IToolpath& toolpath)
{
    // No kind derives from another, so the order only follows the list's own.
    if (isKind<AdvancedVCarveToolpath>(toolpath))
        return "AdvancedVcarveToolpath";
    if (isKind<Finish3DToolpath>(toolpath))
        return "3dFinishToolpath";
    if (isKind<Rough3DToolpath>(toolpath))
        return "3dRoughToolpath";
    if (isKind<TextureToolpath>(toolpath))
        return "TextureToolpath";
    if (isKind<PocketToolpath>(toolpath))
        return "PocketToolpath";
    if (isKind<ContourToolpath>(toolpath))
        return "ContourToolpath";
    if (isKind<DrillingToolpath>(toolpath))
        return "DrillingToolpath";
    if (isKind<EngraveToolpath>(toolpath))
        return "EngraveToolpath";
    if (isKind<KeyholeToolpath>(toolpath))
        return "KeyholeToolpath";
    if (isKind<FacingToolpath>(toolpath))
        return "FacingToolpath";
    return nullptr;
}

// The order matters: the kind is settled first, because the test for a running command needs its
// name. Once the toolpath is found the result is success on every path, as the user is told by
// message box instead.
CommandResult CmdEditToolpath::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context)
{
    if (context.parameters.isEmpty())
        return CommandResult::error("No toolpath ID given to edit.");
    const QString uuid = context.parameters.front();
    const IToolpath::Ptr toolpath = doc ? doc->toolpathManager().findToolpath(uuid) : nullptr;
    if (!toolpath)
        return CommandResult::error("Could not find toolpath to edit.");

    const char* name = commandFor(*toolpath);
    if (!name) {
        // With no window there is nobody to tell, and the command ends quietly.
        if (window)
            window->messageBoxError(QStringLiteral("Error"), QStringLiteral("Unknown toolpath type"),
                                    nullptr);
        return CommandResult::success();
    }
    // The user asked for something and must learn why nothing opens.
    if (refusedNow(name)) {
        if (window)
            window->messageBoxError(QStringLiteral("Error"), QStringLiteral("Command already running."),
                                    nullptr);
        return CommandResult::success();
    }
    // The kind's command shows its own refusals and failures; its result is not ours.
    if (window)
        window->tryRunCommand(QString::fromLatin1(name), QStringList{uuid});
    return CommandResult::success();
}

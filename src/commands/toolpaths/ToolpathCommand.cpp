/*
 * Takes one toolpath edit from start to finish: it finds the toolpath by uuid or makes one from
 * the prompted selection, holds it, takes a snapshot of its values, lets the kind edit it, and
 * turns the outcome into a result. An accepted edit leaves one undo entry. The steps share
 * m_toolpath and m_before, which rollBack and the kind's code use during the edit, so both are set
 * before editToolpath and cleared when the run returns.
 */
#include "commands/toolpaths/ToolpathCommand.h"

#include "commands/base/CadCommandUtils.h"
#include "commands/toolpaths/ToolpathHold.h"

#include "actions/ToolpathActions.h"
#include "canvas/CommandWindow.h"
#include "document/CADDoc.h"
#include "shell/QuarvelApp.h"
#include "toolpaths/ToolpathManager.h"

#include "cad2d/Parameter.h"

#include "base/require.h"
#include "base/uuidmap.h"

#include <utility>

ToolpathCommand::ToolpathCommand(const Texts& texts) : CadCommandEx(UndoBlocked), m_texts(texts) {}

void ToolpathCommand::forceEnd()
{
    if (isRunning())
        emit forceEndSignal();
}

void ToolpathCommand::rollBack(CADDoc* doc, bool creating)
{
    if (!m_toolpath)
        return;
    // A new toolpath is removed, not reset, because its snapshot holds just the creation defaults
    // and the selection.
    if (creating)
        doc->toolpathManager().removeToolpath(m_toolpath);
    else if (m_before)
        m_before(doc);
}

CommandResult ToolpathCommand::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context)
{
    // The members belong to one run, however it ends.
    struct ClearMembers
    {
        ToolpathCommand& command;
        ~ClearMembers()
        {
            // This runs after the return value is built, on early returns and exceptions too, so
            // the next run cannot start with this run's toolpath or snapshot.
            command.m_toolpath.reset();
            command.m_before = nullptr;
        }
    } clearMembers{*this};

    // The document is used without a test from here on, while a null window is allowed and tested
    // at each use.
    VX_REQUIRE(doc != nullptr, "a toolpath command needs a document");
    ToolpathManager& manager = doc->toolpathManager();
    const bool creating = context.parameters.isEmpty();
    // The list commands leave the toolpath alone while the user edits it.
    ToolpathHold hold;

    if (!creating) {
        const IToolpath::Ptr found = manager.findToolpath(context.parameters.front());
        // A uuid that belongs to another kind is refused like an unknown one, because currentAs
        // requires the kind to match.
        if (!found || !isOwnKind(*found))
            return CommandResult::error(m_texts.notFound);
        m_toolpath = found;
    } else {
        ToolpathSelection selection;
        const bool chosen = CadCommandUtils::promptForSelection(window ? window->widget() : nullptr, doc,
                                                                selection, m_texts.closedOnly);
        // The prompt's box goes with the window when the program closes under it.
        if (isProgramClosing())
            return CommandResult::ended();
        if (!chosen)
            return CommandResult::error(m_texts.promptCancelled);
        // A chosen layer is not tested; a selection that emptied under the prompt fails the test.
        if (selection.layerNames.isEmpty())
            if (const char* refusal = refuseChosenVectors(doc->elementsByIds(selection.elementIds)))
                return CommandResult::error(refusal);

        IToolpath* made = addToolpath(manager, newUuidString());
        if (!made)
            return CommandResult::error(m_texts.notMade);
        // The shared pointer keeps the toolpath alive through the run even if rollBack takes it
        // out of the manager.
        m_toolpath = made->sharedSelf();
        QuarvelApp* app = doc->app() ? doc->app() : QuarvelApp::instance();
        const qvTool tool = app ? app->lastTool() : QuarvelApp::defaultTool();
        const Parameter cutDepth = app ? app->lastCutDepth() : Parameter(std::string("2.54"));
        setCreationDefaults(*made, tool, cutDepth);
        made->setSelection(selection);
    }
    hold.add(m_toolpath);
    // The snapshot has to come before editToolpath, since the edit may write into the toolpath;
    // taken later, it would restore the edited values.
    m_before = m_toolpath->restoreStateAction();

    const Outcome outcome = editToolpath(window, doc, creating);
    if (outcome == Outcome::ProgramClosing)
        return CommandResult::ended();
    if (outcome == Outcome::Cancelled)
        return cancelledResult();

    if (creating) {
        // The toolpath sits in its group already: the entry counts as done and adds nothing.
        const ToolpathGroup::Ptr group = manager.groupOf(m_toolpath);
        // A toolpath without a group is recorded with an empty group uuid.
        doc->pushUndo(
            DocActions::createAddToolpathAction(doc, m_toolpath, group ? group->uuid() : QString()));
    } else {
        std::function<bool(ToolpathDocument*)> after = m_toolpath->restoreStateAction();
        // The snapshot is copied because the undo entry outlives the run, while m_before is
        // emptied as soon as the run returns.
        std::function<bool(ToolpathDocument*)> before = m_before;
        doc->pushUndo(CreateUndoRedoAlreadyExecuted(
            QString::fromUtf8(m_texts.editUndoName), [after](CADDoc* d) { return after(d); },
            [before](CADDoc* d) { return before(d); }));
    }
    return CommandResult::success();
}

// The block is a copy, so the caller's own stays unchanged, and fields not set here, such as
// start_depth, keep the values passed in.
ToolSettings ToolpathCommand::slotSettings(ToolSettings block, const qvTool& tool, const Parameter& cutDepth)
{
    block.tool = tool;
    block.speeds.feedrate = tool.slotFeedrate();
    block.speeds.plungerate = tool.plungerate();
    block.speeds.rpm = tool.slotRpm();
    // A tool with angle 60 gets 0.2 whatever its diameter; one with angle 0 and diameter 6 gets 3.
    block.stepover = tool.angle() > 0.0 ? 0.2 : tool.diameter() * 0.5;
    block.stepdown = tool.slotDepth();
    block.stock_to_leave = tool.finishAllowance();
    block.end_depth = cutDepth;
    return block;
}

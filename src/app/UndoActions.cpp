/*
 * Runs undo and redo from the window's actions and turns canvas edits into undo entries. Both
 * directions share step, which lets the running command answer first and moves the document's
 * history only if that command allows it. historyChanged must be called whenever the history
 * changes, or the two actions keep their old enabled state.
 */
#include "app/UndoActions.h"

#include "actions/ElementActions.h"
#include "actions/ReplaceGeometry.h"
#include "app/WindowAction.h"
#include "canvas/CommandWindow.h"
#include "commands/base/CadCommandEx.h"
#include "commands/base/CommandManager.h"
#include "document/CADDoc.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>

UndoActions::UndoActions(CommandWindow* window) : m_window(window)
{
    m_undo = windowAction(window->widget(), QObject::tr("&Undo"), QKeySequence::Undo, {}, nullptr,
                          [this] { undo(); });
    m_redo = windowAction(window->widget(), QObject::tr("Redo"), QKeySequence::Redo, {}, nullptr,
                          [this] { redo(); });
}

void UndoActions::fillMenu(QMenu* menu) const
{
    menu->addActions({m_undo, m_redo});
}

void UndoActions::step(bool isUndo)
{
    CadCommandEx* running = CadCommandEx::runningCommand();
    // Leaves before the manager hears of the step, so a blocked step runs neither the before hook
    // nor the after hook.
    if (running && running->blocksUndo())
        return;
    QPointer<CadCommandEx> command(running);
    isUndo ? CommandManager::beforeUndo() : CommandManager::beforeRedo();
    QCoreApplication::processEvents();
    // The command may have ended (and been destroyed) in between: ask only one that still is.
    const bool documentSteps =
        !running || !command || (isUndo ? command->handleUndo() : command->handleRedo());
    // Asked for after the events have run, so this is the document the window holds now. If
    // handleUndo returned false its history stays put, but afterUndo still runs.
    CADDoc* document = m_window->document();
    if (documentSteps && document)
        isUndo ? document->undo() : document->redo();
    QCoreApplication::processEvents();
    isUndo ? CommandManager::afterUndo() : CommandManager::afterRedo();
}

void UndoActions::historyChanged()
{
    CADDoc* document = m_window->document();
    // Without a document both actions are disabled.
    m_undo->setEnabled(document && document->canUndo());
    m_redo->setEnabled(document && document->canRedo());
}

void UndoActions::commitCanvasEdit(const QVector<std::shared_ptr<DocElementEx>>& elements,
                                   const std::vector<ElementGeometryPtr>& geometries)
{
    if (CADDoc* document = m_window->document())
        document->pushUndo(createReplaceGeometryAction(elements, geometries));
}

void UndoActions::nudgeSelection(double dx, double dy)
{
    if (CADDoc* document = m_window->document())
        document->pushUndo(DocActions::nudgeSelected(document, QPointF(dx, dy)));
}

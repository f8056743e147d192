/*
 * Builds the window's selection actions and carries out its delete keys. The constructor makes the
 * actions and shortcuts on the window's widget, and fillMenu puts Select All and three commands,
 * run by name through the dispatcher, into a menu. The selecting and deleting handlers ask the
 * window for its document when they fire, so a changed or absent document needs no rewiring. The
 * lambdas hold this object's address, so it must live as long as those actions and shortcuts can
 * fire.
 */
#include "app/SelectionActions.h"

#include "actions/ElementActions.h"
#include "app/CentralPages.h"
#include "app/CommandDispatcher.h"
#include "app/WindowAction.h"
#include "canvas/CADView.h"
#include "canvas/CommandWindow.h"
#include "document/CADDoc.h"

#include <QAction>
#include <QMenu>
#include <QShortcut>

SelectionActions::SelectionActions(CommandWindow* window, CommandDispatcher& commands, CentralPages& pages)
    : m_window(window), m_commands(commands), m_pages(pages)
{
    QWidget* owner = window->widget();
    m_selectAll = windowAction(owner, QObject::tr("Select All"), QKeySequence::SelectAll,
                               QObject::tr("Select All"), nullptr, [this] {
                                   if (CADDoc* document = m_window->document())
                                       document->selectAll();
                               });
    m_unselectAll =
        windowAction(owner, QObject::tr("&Unselect All"), {}, QObject::tr("Unselect All"), nullptr, [this] {
            if (CADDoc* document = m_window->document())
                document->clearSelection();
        });
    // Form fields keep their own Delete and Backspace: a focused editor takes the key first.
    for (const QKeySequence& key : {QKeySequence(QKeySequence::Delete), QKeySequence(Qt::Key_Backspace)}) {
        // The slot arguments stay null because the lambda is connected separately below.
        auto* shortcut = new QShortcut(key, owner, nullptr, nullptr, Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, shortcut, [this] { deleteSelected(); });
    }
}

void SelectionActions::fillMenu(QMenu* menu)
{
    menu->addAction(m_selectAll);
    QMenu* select = menu->addMenu(QObject::tr("Select"));
    struct Entry
    {
        const char* text;
        const char* command;
    };
    for (const Entry& e :
         {Entry{"Select Circles", "SelectCircles"}, Entry{"Select Open Vectors", "SelectOpenVectors"},
          Entry{"Select Small Regions", "SelectSmallRegions"}}) {
        QAction* action = select->addAction(QObject::tr(e.text));
        action->setData(QString::fromLatin1(e.command));
        m_commands.followRegistry(action);
        // The lambda copies this pointer, not the entry: the entries are gone after the loop,
        // while a string literal lasts for the whole program.
        const char* command = e.command;
        QObject::connect(action, &QAction::triggered, action,
                         [this, command] { m_commands.runIfIdle(command); });
    }
}

void SelectionActions::deleteSelected()
{
    CADDoc* document = m_window->document();
    CADView* view = m_window->view();
    // Any one of these leaves the document untouched; the view is tested for null before its mode
    // is read.
    if (m_pages.simulationVisible() || !view || view->interactionMode() != 0 ||
        m_commands.isCommandRunning() || !document)
        return;
    const CADDoc::ElementList selection = document->selectedElements();
    // With nothing selected, no undo entry is pushed.
    if (selection.isEmpty())
        return;
    document->pushUndo(DocActions::deleteElements(selection, document));
}

/*
 * Connects four edit actions and the window's drag events to one ClipboardState and to the command
 * queue. Copy, cut and paste act on the current document at once, while duplicate is queued as a
 * command. The enabled states have two sources: selectionChanged() drives copy, cut and duplicate,
 * and the clipboard's change signal drives paste. An event filter hands its events to
 * filterDrop(), which takes drags over the view, its viewport or the scene and passes drops on to
 * the ClipboardState.
 */
#include "app/ClipboardActions.h"

#include "app/CommandDispatcher.h"
#include "app/WindowAction.h"

#include "canvas/CADView.h"
#include "canvas/CommandWindow.h"
#include "canvas/DocScene.h"
#include "document/CADDoc.h"

#include <QAction>
#include <QClipboard>
#include <QDebug>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGraphicsSceneDragDropEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

namespace {

// These are the endings that ClipboardState::dropFile() maps to commands, so keep both lists in
// step. Case is ignored: "PLAN.DXF" passes.
bool isDroppableFile(const QString& path)
{
    for (const char* suffix : {"svg", "dxf", "qvd", "png", "jpg", "jpeg"}) {
        if (path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool acceptsDrag(const QMimeData* data)
{
    if (!data)
        return false;
    // One usable file among several is enough. A URL that is not a local file gives an empty path
    // and so matches no ending.
    for (const QUrl& url : data->urls()) {
        if (isDroppableFile(url.toLocalFile()))
            return true;
    }
    return data->hasImage();
}

} // namespace

// The lambdas hold this object, and CLOSING is kept as a reference, so both must live as long as
// the widget can deliver signals.
ClipboardActions::ClipboardActions(CommandWindow* window, CommandDispatcher& commands, const bool& closing)
    : m_window(window), m_commands(commands), m_closing(closing)
{
    QWidget* owner = window->widget();
    m_cut = windowAction(owner, QObject::tr("Cut"), QKeySequence::Cut,
                         QObject::tr("Delete the current selection"), nullptr, [this] { cut(); });
    m_copy = windowAction(owner, QObject::tr("Copy"), QKeySequence::Copy,
                          QObject::tr("Duplicate the current selection"), nullptr, [this] { copy(); });
    m_duplicate =
        windowAction(owner, QObject::tr("Duplicate Selected"), QKeySequence(Qt::CTRL + Qt::Key_D),
                     QObject::tr("Duplicate the current selection"), nullptr, [this] { duplicate(); });
    m_paste =
        windowAction(owner, QObject::tr("Paste"), QKeySequence::Paste,
                     QObject::tr("Paste items from clipboard into document"), nullptr, [this] { paste(); });
    // Nothing is known about the selection yet, so copy, cut and duplicate stay off until
    // selectionChanged() is called.
    for (QAction* action : {m_cut, m_copy, m_duplicate, m_paste})
        action->setEnabled(false);
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, owner,
                     [this] { clipboardChanged(); });
    // The signal reports later changes; content already on the clipboard at start is found by this
    // call.
    clipboardChanged();
}

void ClipboardActions::fillMenu(QMenu* menu) const
{
    menu->addActions({m_cut, m_copy, m_duplicate, m_paste});
}

void ClipboardActions::duplicate()
{
    m_commands.enqueue(QStringLiteral("Duplicate"), QStringList());
}

void ClipboardActions::selectionChanged()
{
    CADDoc* document = m_window->document();
    const bool any = document && document->selectionCount() > 0;
    m_duplicate->setEnabled(any);
    m_copy->setEnabled(any);
    m_cut->setEnabled(any);
}

void ClipboardActions::copy()
{
    CADDoc* document = m_window->document();
    // Tested here as well as in selectionChanged(), because copy() is public and can be called
    // without going through the action.
    if (document && document->selectionCount() > 0)
        m_clipboard.copyToClipboard(document->selectedElements(), document);
}

void ClipboardActions::cut()
{
    CADDoc* document = m_window->document();
    if (document && document->selectionCount() > 0)
        m_clipboard.cutToClipboard(document->selectedElements(), document);
}

void ClipboardActions::paste()
{
    if (CADDoc* document = m_window->document())
        m_clipboard.pasteFromClipboard(m_window, document);
}

void ClipboardActions::clipboardChanged()
{
    // This must come first: it recomputes the flag that canPaste() merely returns.
    m_clipboard.clipboardState();
    m_paste->setEnabled(m_clipboard.canPaste());
}

void ClipboardActions::dragEnter(QDragEnterEvent* event)
{
    if (acceptsDrag(event->mimeData()))
        event->acceptProposedAction();
}

void ClipboardActions::drop(QDropEvent* event)
{
    m_clipboard.dropEventFiles(m_window, m_window->document(), event);
}

bool ClipboardActions::filterDrop(QObject* watched, QEvent* event, DocScene* scene)
{
    // Tested before the window is asked for its view, so a closing window handles no drags.
    if (m_closing)
        return false;
    CADView* view = m_window->view();
    if (watched == view || (view && watched == view->viewport())) {
        if (event->type() == QEvent::DragEnter) {
            dragEnter(static_cast<QDragEnterEvent*>(event));
            qDebug() << "DragEnter Event Filtered in MainWindow class";
            // Taken even when dragEnter() did not accept the data, so the view does not get to
            // handle the event itself.
            return true;
        }
        // The view would ask the scene, which has no item to take the drag.
        if (event->type() == QEvent::DragMove) {
            auto* e = static_cast<QDragMoveEvent*>(event);
            if (acceptsDrag(e->mimeData()))
                e->acceptProposedAction();
            return true;
        }
        if (event->type() == QEvent::Drop) {
            drop(static_cast<QDropEvent*>(event));
            qDebug() << "Drop Event Filtered in MainWindow class";
            return true;
        }
    } else if (scene && watched == scene) {
        if (event->type() == QEvent::GraphicsSceneDragEnter) {
            auto* e = static_cast<QGraphicsSceneDragDropEvent*>(event);
            // Wider than acceptsDrag(): URLs pass whatever their ending, and dropMimeData() sorts
            // them out at the drop.
            if (e->mimeData() && (e->mimeData()->hasImage() || e->mimeData()->hasUrls()))
                e->acceptProposedAction();
            return true;
        }
        if (event->type() == QEvent::GraphicsSceneDrop) {
            auto* e = static_cast<QGraphicsSceneDragDropEvent*>(event);
            m_clipboard.dropMimeData(m_window, m_window->document(), e->mimeData());
            qDebug() << "VuvivodDrop Event Filtered in MainWindow class";
            return true;
        }
    }
    return false;
}

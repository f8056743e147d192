/*
 * Handles undo steps, canvas edits, the cursor read-out, the clipboard and drops for the main
 * window. The editing, cursor and copy-paste calls fetch the window's document afresh and skip the
 * work when there is none. Drag events come in through filterDrop, which sorts them by the watched
 * object: the view's go on to dragEnter and drop, the scene's drop goes straight to the clipboard
 * state. That one clipboard object serves copying, pasting and drops alike.
 */
#include "app/UndoClipboardSlots.h"

#include "actions/ElementActions.h"
#include "actions/ReplaceGeometry.h"
#include "canvas/CADView.h"
#include "canvas/CommandWindow.h"
#include "canvas/DocScene.h"
#include "commands/base/CadCommandEx.h"
#include "commands/base/CommandManager.h"
#include "document/CADDoc.h"
#include "relief/qvArtDoc.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGraphicsSceneDragDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QStatusBar>
#include <QUrl>

namespace {

bool isDroppableFile(const QString& path)
{
    // Only the end of the path counts, in upper or lower case: "PART.DXF" passes, "notes.txt" does
    // not.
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
    // One usable file is enough: notes.txt together with part.dxf is accepted. A URL that is not a
    // local file gives an empty path and matches no suffix, but image data can still get the drag
    // accepted below.
    for (const QUrl& url : data->urls()) {
        if (isDroppableFile(url.toLocalFile()))
            return true;
    }
    return data->hasImage();
}

} // namespace

// CLOSING is kept as a reference, so filterDrop sees later changes of the owner's flag; the flag
// must outlive this object.
UndoClipboardSlots::UndoClipboardSlots(CommandWindow* window, QStatusBar* statusBar, const bool& closing)
    : m_window(window), m_statusBar(statusBar), m_closing(closing)
{}

void UndoClipboardSlots::undoStep(bool isUndo)
{
    CadCommandEx* running = CadCommandEx::runningCommand();
    // A blocking command stops the step before any hook of the manager runs.
    if (running && running->blocksUndo())
        return;
    QPointer<CadCommandEx> command(running);
    isUndo ? CommandManager::beforeUndo() : CommandManager::beforeRedo();
    QCoreApplication::processEvents();
    // The command may have ended (and been destroyed) in between: ask only one that still is.
    const bool documentSteps =
        !running || !command || (isUndo ? command->handleUndo() : command->handleRedo());
    CADDoc* document = m_window->document();
    if (documentSteps && document)
        isUndo ? document->undo() : document->redo();
    // Events posted by the step are handled before the manager is told that it is over.
    QCoreApplication::processEvents();
    isUndo ? CommandManager::afterUndo() : CommandManager::afterRedo();
}

void UndoClipboardSlots::commitCanvasEdit(const QVector<std::shared_ptr<DocElementEx>>& elements,
                                          const std::vector<ElementGeometryPtr>& geometries)
{
    if (CADDoc* document = m_window->document())
        document->pushUndo(createReplaceGeometryAction(elements, geometries));
}

void UndoClipboardSlots::nudgeSelection(double dx, double dy)
{
    if (CADDoc* document = m_window->document())
        document->pushUndo(DocActions::nudgeSelected(document, QPointF(dx, dy)));
}

void UndoClipboardSlots::cursorMoved(double x, double y)
{
    CADDoc* document = m_window->document();
    if (!document)
        return;
    // The factor scales the shown numbers only: with 25.4, an x of 1.5 reads 38.100. The relief is
    // sampled at the unscaled x and y.
    const double factor = document->unitFactor();
    QString text = QStringLiteral("Cursor Position X: %1 Y: %2")
                       .arg(QString::number(factor * x, 'f', 3), QString::number(factor * y, 'f', 3));
    const std::shared_ptr<qvArtDoc> relief = document->artDoc();
    const double z = relief ? relief->sampleAt(x, y) : 0.0;
    // A negative height reads 0.000, and so does a missing relief, whose z is 0.
    if (z < 0)
        text += QStringLiteral(" Z: 0.000");
    else
        text += QStringLiteral(" Z: %1").arg(QString::number(factor * z, 'f', 3));
    text += " " + document->unitSuffix();
    m_statusBar->showMessage(text);
}

void UndoClipboardSlots::cursorExit()
{
    m_statusBar->showMessage(QString());
}

void UndoClipboardSlots::copy()
{
    CADDoc* document = m_window->document();
    // An empty selection never reaches the clipboard, so it cannot replace what was copied
    // earlier.
    if (document && document->selectionCount() > 0)
        m_clipboard.copyToClipboard(document->selectedElements(), document);
}

void UndoClipboardSlots::cut()
{
    CADDoc* document = m_window->document();
    if (document && document->selectionCount() > 0)
        m_clipboard.cutToClipboard(document->selectedElements(), document);
}

void UndoClipboardSlots::paste()
{
    if (CADDoc* document = m_window->document())
        m_clipboard.pasteFromClipboard(m_window, document);
}

void UndoClipboardSlots::clipboardChanged(QAction* paste)
{
    m_clipboard.clipboardState();
    paste->setEnabled(m_clipboard.canPaste());
}

void UndoClipboardSlots::dragEnter(QDragEnterEvent* event)
{
    // If the event stays unaccepted, Qt sends this widget no move or drop for the drag.
    if (acceptsDrag(event->mimeData()))
        event->acceptProposedAction();
}

void UndoClipboardSlots::drop(QDropEvent* event)
{
    m_clipboard.dropEventFiles(m_window, m_window->document(), event);
}

bool UndoClipboardSlots::filterDrop(QObject* watched, QEvent* event, DocScene* scene)
{
    // During closing, events pass on untouched and the window is not even asked for its view.
    if (m_closing)
        return false;
    CADView* view = m_window->view();
    // Qt delivers a scroll area's drag events at its viewport, so both objects are matched.
    if (watched == view || (view && watched == view->viewport())) {
        if (event->type() == QEvent::DragEnter) {
            dragEnter(static_cast<QDragEnterEvent*>(event));
            qDebug() << "DragEnter Event Filtered in MainWindow class";
            // True even for a refused drag: the event ends here, so the accept flag set or left by
            // dragEnter is the whole answer.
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
            // The scene takes a URL of any kind here, without the suffix test that the view's
            // drags go through.
            if (e->mimeData() && (e->mimeData()->hasImage() || e->mimeData()->hasUrls()))
                e->acceptProposedAction();
            return true;
        }
        if (event->type() == QEvent::GraphicsSceneDrop) {
            // Scene drops have an event class of their own, unrelated to QDropEvent, so they
            // cannot go through drop and hand over their MIME data instead.
            auto* e = static_cast<QGraphicsSceneDragDropEvent*>(event);
            m_clipboard.dropMimeData(m_window, m_window->document(), e->mimeData());
            qDebug() << "VuvivodDrop Event Filtered in MainWindow class";
            return true;
        }
    }
    return false;
}

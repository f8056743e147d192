#pragma once
// The main window's undo and redo (the running command has its say first), the design view's
// edits as undo entries, the cursor position in the status bar, copy, cut and paste, and files and
// data dragged onto the window, the design view or its scene.

#include "app/ClipboardState.h"
#include "cad2d/GeometryReaders.h"

#include <QVector>

#include <memory>
#include <vector>

class CommandWindow;
class DocElementEx;
class DocScene;
class QAction;
class QDragEnterEvent;
class QDropEvent;
class QEvent;
class QObject;
class QStatusBar;

class UndoClipboardSlots
{
public:
    UndoClipboardSlots(CommandWindow* window, QStatusBar* statusBar, const bool& closing);

    void undoStep(bool isUndo);
    void commitCanvasEdit(const QVector<std::shared_ptr<DocElementEx>>& elements,
                          const std::vector<ElementGeometryPtr>& geometries);
    void nudgeSelection(double dx, double dy);
    void cursorMoved(double x, double y);
    void cursorExit();

    void copy();
    void cut();
    void paste();
    // Re-examines the clipboard and enables PASTE when it holds something to paste.
    void clipboardChanged(QAction* paste);
    ClipboardState& clipboard() { return m_clipboard; }

    void dragEnter(QDragEnterEvent* event);
    void drop(QDropEvent* event);
    // The drags and drops on the design view, its viewport and SCENE; true when EVENT was taken.
    bool filterDrop(QObject* watched, QEvent* event, DocScene* scene);

private:
    CommandWindow* m_window;
    QStatusBar* m_statusBar;
    const bool& m_closing;
    ClipboardState m_clipboard;
};

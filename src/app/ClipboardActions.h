#pragma once
// The main window's cut, copy, duplicate and paste, enabled by the selection and the clipboard, and
// the files and data dragged onto the window, the design view or its scene.

#include "app/ClipboardState.h"

class CommandDispatcher;
class CommandWindow;
class DocScene;
class QAction;
class QDragEnterEvent;
class QDropEvent;
class QEvent;
class QMenu;
class QObject;

class ClipboardActions
{
public:
    // WINDOW shows the document and owns the actions; CLOSING is set once it goes.
    ClipboardActions(CommandWindow* window, CommandDispatcher& commands, const bool& closing);

    // Cut, Copy, Duplicate Selected and Paste, in the Edit menu's order.
    void fillMenu(QMenu* menu) const;

    void copy();
    void cut();
    void paste();
    void duplicate();
    // Copy, cut and duplicate follow the selection.
    void selectionChanged();
    // Re-examines the clipboard and enables Paste when it holds something to paste.
    void clipboardChanged();
    ClipboardState& clipboard() { return m_clipboard; }
    QAction* pasteAction() const { return m_paste; }

    void dragEnter(QDragEnterEvent* event);
    void drop(QDropEvent* event);
    // The drags and drops on the design view, its viewport and SCENE; true when EVENT was taken.
    bool filterDrop(QObject* watched, QEvent* event, DocScene* scene);

private:
    CommandWindow* m_window;
    CommandDispatcher& m_commands;
    const bool& m_closing;
    ClipboardState m_clipboard;
    QAction* m_cut = nullptr;
    QAction* m_copy = nullptr;
    QAction* m_duplicate = nullptr;
    QAction* m_paste = nullptr;
};

#pragma once
// The document's history: two lists of entries, the next to undo last in one, the next to redo
// last in the other. Used on the GUI thread only.

#include "undo/undo_action.h"

class UndoStack
{
public:
    explicit UndoStack(CADDoc* doc) : m_doc(doc) {}
    UndoStack(const UndoStack&) = delete;
    UndoStack& operator=(const UndoStack&) = delete;

    // Applies the entry unless it is applied already, drops the redo list and appends the entry.
    // A null entry changes nothing at all.
    void push(UndoActionPtr entry);
    // Both answer what the entry answered; the entry moves to the other list whatever that was.
    // They answer false and change nothing when their list is empty, and while an entry's undo or
    // redo is still running (a closure that spins an event loop), which would reorder the history.
    bool undo();
    bool redo();
    bool canUndo() const { return !m_undo.isEmpty(); }
    bool canRedo() const { return !m_redo.isEmpty(); }
    // True while an entry's undo or redo runs.
    bool isRunning() const { return m_running; }

    void clear();
    void clearRedo();

    void pushCheckpoint();
    bool topIsCheckpoint() const;
    bool hasCheckpoint() const;
    void removeCheckpoints();
    // Folds the entries above the uppermost checkpoint into one entry with that name, in place of
    // the checkpoint; nothing runs. Lower checkpoints stay.
    void collapseToCheckpoint(QString name);
    const char* topTag() const;

    CADDoc* document() const { return m_doc; }
    const UndoActionList& undoList() const { return m_undo; }
    const UndoActionList& redoList() const { return m_redo; }

private:
    bool step(UndoActionList& from, UndoActionList& to, bool (undo_action::*run)(CADDoc*));

    CADDoc* m_doc;
    UndoActionList m_undo; // oldest first
    UndoActionList m_redo; // undone last stands last
    bool m_running = false;
};

#pragma once
// What a run of an array command does with the document, the same for every array: the run sits
// on a checkpoint, undo and redo inside it stop there and redraw the preview, a run that would add
// too many elements is refused with the run left open, OK pushes the copies with the selection
// change (and the group) as one entry, and Escape, Cancel or the program's end roll back.

#include "document/CADDoc.h"
#include "undo/undo_action.h"

#include <QString>

#include <cstdint>
#include <functional>

class CommandWindow;
class QObject;

class ArrayRun
{
public:
    // Starts a run on DOC: a checkpoint is pushed.
    void begin(CommandWindow* window, CADDoc* doc);
    CADDoc* doc() const { return m_doc; }
    CommandWindow* window() const { return m_window; }
    bool cancelled() const { return m_cancelled; }
    void cancel() { m_cancelled = true; }

    // Undo inside the run stops at its checkpoint; both redraw the preview. The answers are the
    // commands' own: whether the window should undo the usual way.
    bool undo(const std::function<void()>& redraw);
    bool redo(const std::function<void()>& redraw);
    // Whether COPIES new elements are too many; if so the error box is shown.
    bool refuseTooMany(std::int64_t copies) const;
    // Pushes the copy steps ENTRIES, the selection going from SELECTION to ALL, and a group of ALL
    // when GROUP, as one entry NAME whose steps and whole carry TAG (compared by address).
    void push(UndoActionList entries, const CADDoc::ElementList& selection, const CADDoc::ElementList& all,
              bool group, const QString& name, const char* tag);
    // Ends the run on the document: LISTENER's connections to it go first, so the roll-back of a
    // cancelled run redraws nothing; otherwise the checkpoint is dropped. The run is then over.
    void end(QObject* listener);

private:
    CommandWindow* m_window = nullptr;
    CADDoc* m_doc = nullptr;
    bool m_cancelled = false;
};

/*
 * Brackets an array command's changes to a document between begin and end, with a non-null m_doc
 * marking the run as open. Undo, redo and push work on that document in between; cancelling only
 * sets a flag, which end reads to choose between rolling back and keeping the result.
 */
#include "commands/edit/arrays/ArrayRun.h"

#include "actions/ElementActions.h"
#include "canvas/CommandWindow.h"
#include "commands/edit/CmdGroup.h"
#include "commands/edit/arrays/ArrayPreview.h"

#include <QObject>

void ArrayRun::begin(CommandWindow* window, CADDoc* doc)
{
    m_window = window;
    m_doc = doc;
    m_cancelled = false;
    doc->pushCheckpoint();
}

bool ArrayRun::undo(const std::function<void()>& redraw)
{
    if (!m_doc)
        return true;
    if (!m_doc->isAtCheckpoint()) {
        m_doc->undo();
        redraw();
    }
    return false;
}

bool ArrayRun::redo(const std::function<void()>& redraw)
{
    if (!m_doc)
        return true;
    m_doc->redo();
    redraw();
    return false;
}

bool ArrayRun::refuseTooMany(std::int64_t copies) const
{
    if (!ArrayPreview::tooManyCopies(copies))
        return false;
    if (m_window)
        m_window->messageBoxError(QStringLiteral("Error"), ArrayPreview::tooManyCopiesMessage(copies),
                                  nullptr);
    return true;
}

void ArrayRun::push(UndoActionList entries, const CADDoc::ElementList& selection,
                    const CADDoc::ElementList& all, bool group, const QString& name, const char* tag)
{
    for (const UndoActionPtr& entry : entries)
        entry->tag = tag;
    // Added after the tagging loop, so the selection and group steps do not carry the tag
    // themselves.
    entries.append(DocActions::setSelection(selection, all));
    if (group)
        if (UndoActionPtr grouped = CmdGroup::groupElements(all))
            entries.append(grouped);
    UndoActionPtr array = CreateUndo(name, entries);
    array->tag = tag;
    m_doc->pushUndo(array);
}

void ArrayRun::end(QObject* listener)
{
    if (m_doc) {
        QObject::disconnect(m_doc, nullptr, listener, nullptr);
        if (m_cancelled) {
            // Rolling back comes before clearing redo, so nothing of the cancelled run can be
            // brought back with redo.
            m_doc->rollbackToCheckpoint();
            m_doc->clearRedo();
        } else {
            m_doc->removeCheckpoints();
        }
    }
    // A second call finds no document and changes nothing.
    m_doc = nullptr;
}

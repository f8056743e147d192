#include "undo/UndoStack.h"

#include <algorithm>

namespace {

bool isCheckpoint(const UndoActionPtr& entry)
{
    return entry->tag == undoCheckpointTag;
}

} // namespace

void UndoStack::push(UndoActionPtr entry)
{
    if (!entry)
        return;
    if (!entry->alreadyExecuted())
        entry->redo(m_doc);
    m_redo.clear();
    m_undo.append(std::move(entry));
}

bool UndoStack::undo()
{
    return step(m_undo, m_redo, &undo_action::undo);
}

bool UndoStack::redo()
{
    return step(m_redo, m_undo, &undo_action::redo);
}

bool UndoStack::step(UndoActionList& from, UndoActionList& to, bool (undo_action::*run)(CADDoc*))
{
    if (m_running || from.isEmpty())
        return false;
    // Undoing or redoing a long history moves it all across: grow the other list once to what it
    // may reach instead of doubling it twenty times on the way.
    if (to.size() == to.capacity())
        to.reserve(to.size() + from.size());
    UndoActionPtr entry = from.takeLast();
    m_running = true;
    bool ok;
    try {
        ok = ((*entry).*run)(m_doc);
    } catch (...) {
        // The program unwinds nested event loops with an exception when it closes; the entry goes
        // back where it was (its flag has not flipped) so the history stays whole.
        m_running = false;
        from.append(std::move(entry));
        throw;
    }
    m_running = false;
    to.append(std::move(entry));
    return ok;
}

void UndoStack::clear()
{
    m_undo.clear();
    m_redo.clear();
}

void UndoStack::clearRedo()
{
    m_redo.clear();
}

void UndoStack::pushCheckpoint()
{
    m_redo.clear();
    m_undo.append(std::make_shared<undo_checkpoint>());
}

bool UndoStack::topIsCheckpoint() const
{
    return !m_undo.isEmpty() && isCheckpoint(m_undo.last());
}

bool UndoStack::hasCheckpoint() const
{
    return std::any_of(m_undo.cbegin(), m_undo.cend(), isCheckpoint);
}

void UndoStack::removeCheckpoints()
{
    m_undo.erase(std::remove_if(m_undo.begin(), m_undo.end(), isCheckpoint), m_undo.end());
}

void UndoStack::collapseToCheckpoint(QString name)
{
    const auto top = std::find_if(m_undo.crbegin(), m_undo.crend(), isCheckpoint);
    if (top == m_undo.crend())
        return;
    const int checkpoint = int(m_undo.crend() - top) - 1;
    // The entries above the checkpoint, in the order they were pushed.
    UndoActionList members;
    members.reserve(m_undo.size() - checkpoint - 1);
    for (int i = checkpoint + 1; i < m_undo.size(); ++i)
        members.append(std::move(m_undo[i]));
    m_undo.resize(checkpoint);
    if (!members.isEmpty())
        m_undo.append(CreateUndo(std::move(name), std::move(members)));
}

const char* UndoStack::topTag() const
{
    return m_undo.isEmpty() ? nullptr : m_undo.last()->tag;
}

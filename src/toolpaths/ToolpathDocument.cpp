/*
 * Default undo hook: applies a step not yet executed, keeping nothing.
 */
#include "toolpaths/ToolpathDocument.h"

ToolpathDocument::~ToolpathDocument() = default;

void ToolpathDocument::pushUndo(UndoActionPtr entry)
{
    if (entry && !entry->alreadyExecuted())
        entry->redo(nullptr);
}

#pragma once
// The question through which the toolpath dialogs let the user choose the vectors of a toolpath:
// the current selection or one layer. The prompt itself belongs to the commands, which install it
// when the program starts; this folder only calls what was installed.

#include <functional>

class CADDoc;
class QWidget;
struct ToolpathSelection;

// True with a choice made, written into selection; false (selection untouched) when cancelled.
// closedOnly counts only closed selected elements as a usable selection.
using SelectionPrompt =
    std::function<bool(QWidget* parent, CADDoc* doc, ToolpathSelection& selection, bool closedOnly)>;

// Returns the prompt installed before; an empty prompt leaves none.
SelectionPrompt setSelectionPrompt(SelectionPrompt prompt);

// Asks through the installed prompt; false, changing nothing, when none is installed.
bool promptForToolpathSelection(QWidget* parent, CADDoc* doc, ToolpathSelection& selection, bool closedOnly);

#pragma once
// The question through which the toolpath dialogs and commands let the user choose the vectors of
// a toolpath: the current selection or one layer.

#include <functional>

class CADDoc;
class QString;
class QWidget;
struct ToolpathSelection;

// True with a choice made, written into selection; false (selection untouched) when cancelled.
// closedOnly counts only closed selected elements as a usable selection.
using SelectionPrompt =
    std::function<bool(QWidget* parent, CADDoc* doc, ToolpathSelection& selection, bool closedOnly)>;

// The box "Select Features", then the layer chooser when the user selects by layer.
bool askToolpathSelection(QWidget* parent, CADDoc* doc, ToolpathSelection& selection, bool closedOnly);
// The layer chooser; false when cancelled.
bool chooseToolpathLayer(QWidget* parent, CADDoc* doc, QString& layerId);

// A test's prompt for the dialogs in place of the box; an empty one brings the box back. Returns
// the prompt put in before.
SelectionPrompt setSelectionPrompt(SelectionPrompt prompt);

// Asks through a test's prompt, or the box.
bool promptForToolpathSelection(QWidget* parent, CADDoc* doc, ToolpathSelection& selection, bool closedOnly);

#include "dialogs/toolpaths/SelectionPrompt.h"

#include <utility>

namespace {

SelectionPrompt& installedPrompt()
{
    static SelectionPrompt prompt;
    return prompt;
}

} // namespace

SelectionPrompt setSelectionPrompt(SelectionPrompt prompt)
{
    SelectionPrompt previous = std::move(installedPrompt());
    installedPrompt() = std::move(prompt);
    return previous;
}

bool promptForToolpathSelection(QWidget* parent, CADDoc* doc, ToolpathSelection& selection, bool closedOnly)
{
    const SelectionPrompt& prompt = installedPrompt();
    return prompt ? prompt(parent, doc, selection, closedOnly) : false;
}

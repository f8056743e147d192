#pragma once
// The toolpath commands edited in a modal dialog of their kind (drilling, keyhole, engrave): the
// dialog reads the toolpath and, when accepted, writes its values into it; the command reads
// nothing back. A cancelled run ends with status 1: a new toolpath leaves the manager once the
// calculations under way are finished, an edited one gets its values back.

#include "commands/toolpaths/ToolpathCommand.h"

class QDialog;
class QWidget;

class ToolpathDialogCommand : public ToolpathCommand
{
    Q_OBJECT

public:
    struct Rules
    {
        // The accepted end depth becomes the start of the next new toolpath.
        bool remembersCutDepth;
        // The dialog closes when the program ends (the framework's modal run), instead of a plain
        // modal run after which the command tests for the closing itself.
        bool closesWithProgram;
        // A cancelled edit still ends as an accepted one: the dialog wrote nothing, so the entry
        // it leaves restores the same values both ways.
        bool cancelledEditCounts;
    };

    ToolpathDialogCommand(const Texts& texts, Rules rules);

protected:
    Outcome editToolpath(CommandWindow* window, CADDoc* doc, bool creating) override;
    CommandResult cancelledResult() const override { return CommandResult::ended(); }

    // The kind's dialog on current(); the caller deletes it.
    virtual QDialog* makeDialog(QWidget* parent, CADDoc* doc) = 0;

private:
    const Rules m_rules;
};

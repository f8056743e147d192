#pragma once
// "ImportDXF" and "InsertDXF": a DXF drawing into the open design as path elements, grouped and
// layered as in the file, after the "Import DXF Options" dialog; one undo entry, which
// "ImportDXF" then makes the starting state by emptying the history. Chains "Join" when asked to
// join open vectors.

#include "commands/base/CadCommandEx.h"

class CmdImportDXF : public CadCommandEx
{
    Q_OBJECT

public:
    CmdImportDXF();

    std::vector<std::string> commandNames() const override { return {"ImportDXF", "InsertDXF"}; }
    // Forgets the document; the dialog stays until the user (or the program's end) closes it.
    void forceEnd() override;

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;

private:
    CommandWindow* m_window = nullptr;
    CADDoc* m_doc = nullptr;
};

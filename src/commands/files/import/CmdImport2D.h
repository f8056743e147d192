#pragma once
// "Import2d": the general way in for a 2D file. A DXF goes on to "InsertDXF" and its options
// dialog; SVG and design files go to the document importer, and open vectors among what it
// selected are warned about.

#include "commands/base/CadCommandEx.h"

#include <QPointer>
#include <QWidget>

class CmdImport2D : public CadCommandEx
{
    Q_OBJECT

public:
    CmdImport2D();

    std::vector<std::string> commandNames() const override { return {"Import2d"}; }
    void forceEnd() override;

public slots:
    void onDialogDestroyed() { m_pane = nullptr; }
    void onDialogDoneButton() { endRun(); }

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;

private:
    void endRun();

    CommandWindow* m_window = nullptr;
    CADDoc* m_doc = nullptr;
    QPointer<QWidget> m_pane; // never docked by this command
};

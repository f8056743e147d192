#pragma once
// "VectorCheck": a DXF drawing whose outlines are broken into loose pieces, flattened into
// polygons, joined where the pieces meet and inserted in one undo entry; no dialog, groups,
// layers or units (drawing units are millimetres). Warns when open vectors remain.

#include "commands/base/CadCommandEx.h"

#include <QPointer>
#include <QWidget>

class CmdVectorCheck : public CadCommandEx
{
    Q_OBJECT

public:
    CmdVectorCheck();

    std::vector<std::string> commandNames() const override { return {"VectorCheck"}; }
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

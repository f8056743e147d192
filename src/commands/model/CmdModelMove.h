#pragma once
// "ModelMove": one relief component placed with transform handles on the canvas, each finished
// drag that changes its placement one undo entry, while the move form docked beside keeps its 2D
// meaning and moves the selected design vectors. M, S and R switch the handles between move,
// scale and rotate. Undo and redo leave the command running.

#include "commands/base/CadCommandEx.h"

#include <QPointer>

class MoveForm;
class QKeyEvent;
class QWidget;
class TransformRect2;

class CmdModelMove final : public CadCommandEx
{
    Q_OBJECT

public:
    CmdModelMove();
    ~CmdModelMove() override;

    std::vector<std::string> commandNames() const override { return {"ModelMove"}; }
    void forceEnd() override;
    bool onEscapePressed() override;
    void beforeUndo() override {}
    void beforeRedo() override {}

    TransformRect2* handles() const;
    MoveForm* form() const;

    // The handle mode a key press asks for, or -1. Letters typed into a text field (the focus)
    // belong to what is typed there: "10mm" must keep its unit.
    static int modeForKey(const QKeyEvent& event, const QWidget* focus);

public slots:
    void onDialogDestroyed();
    void onDialogApplyButton();
    void onDialogAnchorChanged();
    void loadData();
    void cancelPressed();
    void onDialogDoneButton();

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;

private:
    void endRun();

    CommandWindow* m_window = nullptr;
    CADDoc* m_doc = nullptr;
    QPointer<MoveForm> m_form;
    QPointer<TransformRect2> m_handles;
};

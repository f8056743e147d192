#pragma once
// "BackgroundSetup": the picture under the design. The docked form loads a picture and sets its
// scale, opacity and visibility; a drag on the canvas moves it. Every change shows at once, and
// the whole run becomes one "Edit Background" entry when anything changed.

#include "commands/base/CadInteractiveCommand.h"

#include <QPointF>
#include <QPointer>

class BackgroundForm;

class CmdBackground final : public CadInteractiveCommand
{
    Q_OBJECT

public:
    CmdBackground();
    ~CmdBackground() override;

    std::vector<std::string> commandNames() const override { return {"BackgroundSetup"}; }
    void forceEnd() override;
    // Return and Escape end the run like Done, the form's only way out: what the form changed
    // stays, as one undo entry. Escape is taken, so the selection stays.
    bool onEnterPressed() override;
    bool onEscapePressed() override { return onEnterPressed(); }
    bool handleRightClick(CADMouseEvent) override { return false; }
    bool handleClick(CADMouseEvent) override { return false; }
    // Moves the picture: its start is snapped, the pointer after it is not.
    std::shared_ptr<DragTarget> handleBeginDrag(CADMouseEvent event) override;

public slots:
    void onUpdate(double scale, double opacity, bool show);
    void onLoadBackground();

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;

private:
    void refreshForm();
    void releaseForm();

    CommandWindow* m_window = nullptr;
    CADDoc* m_doc = nullptr;
    QPointer<BackgroundForm> m_form;
    QPointF m_dragStart;
    QPointF m_dragStartPosition;
};

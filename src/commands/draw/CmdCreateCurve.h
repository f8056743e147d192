#pragma once
// "CreatePolyline" and "CreateCurve": one open or closed path drawn node by node. Clicks place
// nodes, a drag places a node and pulls its handle (a curve) or a straight segment (a polyline),
// a click on the first node closes the path and ends the run, Done or Enter ends an open one, and
// Escape throws it away. The path is in the document from its first node under a "New Element"
// entry held back, and that entry is pushed when the run ends with a path: one run, one undo step.

#include "commands/base/CadInteractiveCommand.h"
#include "commands/draw/CurveDrawing.h"

#include "undo/undo_action.h"

#include <QPointer>

#include <memory>

class CreateCurveForm;
class DocElementEx;

class CmdCreateCurve final : public CadInteractiveCommand
{
    Q_OBJECT

public:
    CmdCreateCurve();
    ~CmdCreateCurve() override;

    std::vector<std::string> commandNames() const override { return {"CreatePolyline", "CreateCurve"}; }

    void forceEnd() override;
    bool onEnterPressed() override;
    bool onEscapePressed() override;
    // Grid nodes, the command's own nodes and the unselected elements' points.
    void snapEvent(CADMouseEvent& event) override;
    bool handleMouseMove(CADMouseEvent& event) override;
    bool handleRightClick(CADMouseEvent) override { return false; }
    bool handleClick(CADMouseEvent event) override;
    std::shared_ptr<DragTarget> handleBeginDrag(CADMouseEvent event) override;

public slots:
    void onDialogDoneButton();

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;

private:
    // The element shows the working path (no tabs).
    void showPath();
    // The element made from the first node, selected, its entry held.
    void createElement();
    void addNodeSnapPoint(const Point2d& p);
    void countStep();
    // Releases the pane, selects and pushes what was made, and forgets the run.
    void finish();
    void forgetRun();

    CommandWindow* m_runWindow = nullptr;
    CADDoc* m_doc = nullptr;
    QPointer<CreateCurveForm> m_form;
    std::shared_ptr<DocElementEx> m_element;
    UndoActionPtr m_action;
    CurveDrawing m_drawing;
    int m_steps = 0;
};

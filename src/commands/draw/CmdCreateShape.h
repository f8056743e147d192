#pragma once
// The common life of the circle, rectangle and polygon commands. Run without parameters: a step
// form in the left column, a first click that adds a small shape at once under a "New Element"
// entry held back, pointer moves that resize it, and a second click that fixes it and pushes the
// entry, so one finished shape is one undo step. Escape, Done and forceEnd take the held entry
// back. Run with parameters: the shape at once, no form and no mouse.

#include "commands/base/CadInteractiveCommand.h"
#include "commands/draw/ShapeRules.h"

#include "undo/undo_action.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class DocElementEx;

class CmdCreateShape : public CadInteractiveCommand
{
    Q_OBJECT

public:
    explicit CmdCreateShape(shaperules::Shape shape);
    ~CmdCreateShape() override;

    shaperules::Shape shape() const { return m_shape; }

    void forceEnd() override;
    // Enter ends the run as Done does, except while a shape is being sized.
    bool onEnterPressed() override;
    bool onEscapePressed() override;
    // Grid nodes, the command's and the unselected elements' points: never the shape being drawn.
    void snapEvent(CADMouseEvent& event) override;
    bool handleMouseMove(CADMouseEvent& event) override;
    bool handleRightClick(CADMouseEvent) override { return false; }
    bool handleClick(CADMouseEvent event) override;
    // No drag: the release after a drag counts as a click there.
    std::shared_ptr<DragTarget> handleBeginDrag(CADMouseEvent) override { return nullptr; }

public slots:
    void onDialogDoneButton();

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;

    // The step form, without parent; its Done is connected to onDialogDoneButton here.
    virtual QWidget* createForm() = 0;
    // Shows the hint of the second click.
    virtual void showSecondStep(QWidget* form) = 0;

private:
    CommandResult runScripted(CADDoc* doc, const QStringList& parameters);
    ElementGeometryPtr shapeAt(const CADMouseEvent& event) const;
    // Read afresh at every event: the setting may change while the shape is sized.
    static double cornerRadius();
    void forgetRun();

    const shaperules::Shape m_shape;
    CommandWindow* m_runWindow = nullptr;
    CADDoc* m_doc = nullptr;
    QPointer<QWidget> m_form;
    std::shared_ptr<DocElementEx> m_element;
    UndoActionPtr m_action;
    Point2d m_first;
    int m_clickState = 0;
};

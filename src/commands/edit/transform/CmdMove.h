#pragma once
// "Move": the selection moved so that a chosen point of its bounding rectangle lands on typed
// coordinates, or dragged on the canvas (a side's middle handle locks the drag to one axis).

#include "commands/edit/transform/TransformCommand.h"

#include <QPointF>
#include <QRectF>

class MoveForm;

class CmdMove final : public TransformCommand
{
    Q_OBJECT

public:
    CmdMove();
    ~CmdMove() override;

    // The point of the rectangle (y up) that the form's anchor code names: 0 centre, 1 top left,
    // 2 top right, 3 bottom right, 4 bottom left.
    static QPointF anchorPoint(const QRectF& rect, int anchor);

    std::vector<std::string> commandNames() const override { return {"Move"}; }
    std::shared_ptr<DragTarget> handleBeginDrag(CADMouseEvent event) override;

public slots:
    void onDialogApplyButton();
    void loadData();

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;
    void reload() override { loadData(); }

private:
    MoveForm* moveForm() const;
};

#pragma once
// "Scale": the selection resized to a typed size or by a typed factor about its centre, or by a
// handle of the frame dragged about the opposite handle (a side's middle changes one dimension, a
// corner both in proportion).

#include "commands/edit/transform/TransformCommand.h"

#include "undo/undo_action.h"

#include <QPointF>

class ScaleForm;

// "Scale", not yet run: the elements scaled by (sx, sy) about the centre of their united bounding
// rectangle; undo gives each its geometry of now back.
UndoActionPtr scaleElements(const TransformElementList& elements, double sx, double sy);

class CmdScale final : public TransformCommand
{
    Q_OBJECT

public:
    // A side dragged onto the anchor's line scales by this instead of 0, so the shape keeps an
    // extent and the drag can go on.
    static constexpr double kFlatFactor = 0.000001;

    CmdScale();
    ~CmdScale() override;

    // Whether typed factors change anything: finite, positive, and not both exactly 1.
    static bool acceptsFactors(double sx, double sy);
    // The factors of one drag event: the grabbed handle's axes (fx, fy), the anchor opposite it,
    // the drag's start and the pointer. False when the event must leave the shape as it is (a
    // corner of a frame without width or height).
    static bool dragFactors(QPointF axes, QPointF anchor, QPointF start, QPointF pointer, double& sx,
                            double& sy);

    std::vector<std::string> commandNames() const override { return {"Scale"}; }
    std::shared_ptr<DragTarget> handleBeginDrag(CADMouseEvent event) override;

public slots:
    void onApplyScale(double sx, double sy);
    void cancelPressed();
    void loadData();

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;
    void reload() override { loadData(); }

private:
    ScaleForm* scaleForm() const;
};

#pragma once
// "Measure": two clicks on the canvas, read out as both points, the distance, its x and y parts and
// the angle, with a red line between them; the pointer stands in for the second point until it is
// clicked. A third click starts again. The document is never changed.

#include "commands/base/CadInteractiveCommand.h"

#include <QPointF>
#include <QPointer>

#include <memory>

class MeasureForm;
class TempItem;

class CmdMeasure final : public CadInteractiveCommand
{
    Q_OBJECT

public:
    CmdMeasure();
    ~CmdMeasure() override;

    std::vector<std::string> commandNames() const override { return {"Measure"}; }
    void forceEnd() override;
    bool onEnterPressed() override;
    bool onEscapePressed() override;
    bool handleMouseMove(CADMouseEvent& event) override;
    bool handleRightClick(CADMouseEvent) override { return false; }
    bool handleClick(CADMouseEvent event) override;
    // No drag: press, move and release count as a click where the button went up.
    std::shared_ptr<DragTarget> handleBeginDrag(CADMouseEvent) override { return nullptr; }

    // The line shown now, or null.
    TempItem* line() const { return m_line.get(); }
    int stage() const { return m_stage; }

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;

private:
    void endRun();
    void showLineTo(QPointF to);

    CommandWindow* m_window = nullptr;
    CADDoc* m_doc = nullptr;
    QPointer<MeasureForm> m_form;
    std::shared_ptr<TempItem> m_line;
    QPointF m_point1;
    int m_stage = 0;
};

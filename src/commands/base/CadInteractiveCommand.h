#pragma once
// A command that takes the mouse on the design view. It snaps each event, tells a click from a
// drag by a 2 pixel threshold on the raw positions, and splits the stream into a pointer move,
// another button's press, a click and the start of a drag; the drag target it hands back then
// gets the rest of the drag.

#include "canvas/DragTarget.h"
#include "commands/base/CadCommandEx.h"

#include "cad2d/SnapPoint.h"

#include <QPointF>
#include <QVector>

#include <memory>

class CadInteractiveCommand : public CadCommandEx
{
    Q_OBJECT

public:
    // Pointer travel in screen pixels beyond which a held left button starts a drag.
    static constexpr double kDragThresholdPixels = 2.0;

    explicit CadInteractiveCommand(CommandKind kind);
    ~CadInteractiveCommand() override;

    bool handleMouseEvent(CADMouseEvent& event) override;
    // Snaps in place; while dragging, the selection's own points are left out.
    virtual void snapEvent(CADMouseEvent& event);
    // The pointer moved with no press pending.
    virtual bool handleMouseMove(CADMouseEvent& event);
    // A press of any button but the left one.
    virtual bool handleRightClick(CADMouseEvent event) = 0;
    // A left press and release without a drag; gets the release.
    virtual bool handleClick(CADMouseEvent event) = 0;
    // The first move beyond the threshold with the left button held; null starts no drag.
    virtual std::shared_ptr<DragTarget> handleBeginDrag(CADMouseEvent event) = 0;

    bool isDragging() const { return m_activeDrag != nullptr; }
    QPointF lastMousePosition() const { return m_lastPosition; }

    // Points the view snaps to from now on; only while the command runs (it needs the window).
    void addSnapPoints(const QVector<SnapPoint>& points);
    void clearSnapPoints();

private:
    bool release(CADMouseEvent& event);

    std::shared_ptr<DragTarget> m_activeDrag;
    bool m_buttonDown = false;
    QPointF m_lastPosition;
    QPointF m_pressPosition;
};

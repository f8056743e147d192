/*
 * Sorts the raw mouse stream of a running command into plain moves, clicks and drags. A left press
 * only sets m_buttonDown and m_pressPosition; the moves and the release that follow decide what
 * the gesture becomes. Both endings, a real release and a move that arrives with no button held,
 * go through release(), which clears the gesture for the next press.
 */
#include "commands/base/CadInteractiveCommand.h"

#include "canvas/CADView.h"
#include "canvas/CommandWindow.h"

#include <cmath>

CadInteractiveCommand::CadInteractiveCommand(CommandKind kind) : CadCommandEx(kind) {}

CadInteractiveCommand::~CadInteractiveCommand() = default;

void CadInteractiveCommand::snapEvent(CADMouseEvent& event)
{
    event.applySnap(isDragging());
}

bool CadInteractiveCommand::handleMouseMove(CADMouseEvent&)
{
    return false;
}

bool CadInteractiveCommand::release(CADMouseEvent& event)
{
    bool result = false;
    // The drag target is dropped only after its callback, so isDragging() is still true inside
    // onDragEnd. A release with neither a drag nor a press pending returns false.
    if (m_activeDrag) {
        m_activeDrag->onDragEnd(event);
        result = true;
    } else if (m_buttonDown) {
        result = handleClick(event);
    }
    m_activeDrag.reset();
    m_buttonDown = false;
    return result;
}

bool CadInteractiveCommand::handleMouseEvent(CADMouseEvent& event)
{
    if (!isRunning())
        return false;
    snapEvent(event);
    // This is the raw position; the snapped one stays in the event.
    m_lastPosition = QPointF(event.x, event.y);

    // The button went up where the view never saw it (outside the window): end the gesture here.
    if (m_buttonDown && event.type == CADMouseEvent::Move && !event.leftButton && !event.rightButton) {
        event.type = CADMouseEvent::Release;
        return release(event);
    }

    switch (event.type) {
    case CADMouseEvent::DoubleClick:
    case CADMouseEvent::Wheel:
        return false;
    case CADMouseEvent::Move: {
        if (!m_buttonDown)
            return handleMouseMove(event);
        if (m_activeDrag) {
            m_activeDrag->onDrag(event);
            return true;
        }
        // Raw positions in pixels of the view as it is now, so the threshold holds at every zoom.
        const double pixelSize = event.view ? event.view->pixelSize() : event.pixelSize;
        const double travel = std::hypot(event.x - m_pressPosition.x(), event.y - m_pressPosition.y());
        // With a pixel size of 0.5, a travel of 1.2 is 2.4 pixels and starts a drag, while 1.0 is
        // exactly 2 and does not. A null target leaves m_activeDrag empty, so the next move beyond
        // the threshold asks again and a release still counts as a click.
        if (pixelSize > 0 && travel / pixelSize > kDragThresholdPixels)
            m_activeDrag = handleBeginDrag(event);
        return true;
    }
    case CADMouseEvent::LeftPress:
        m_buttonDown = true;
        m_pressPosition = QPointF(event.x, event.y);
        return true;
    case CADMouseEvent::OtherPress:
        return handleRightClick(event);
    case CADMouseEvent::Release:
        return release(event);
    default:
        return false;
    }
}

void CadInteractiveCommand::addSnapPoints(const QVector<SnapPoint>& points)
{
    CommandWindow* w = window();
    CADView* view = w ? w->view() : nullptr;
    if (view)
        view->addCommandSnapPoints(points);
}

void CadInteractiveCommand::clearSnapPoints()
{
    CommandWindow* w = window();
    CADView* view = w ? w->view() : nullptr;
    if (view)
        view->clearCommandSnapPoints();
}

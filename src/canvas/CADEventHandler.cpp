#include "canvas/CADEventHandler.h"

#include "canvas/CADView.h"

#include <cmath>

CADEventHandler::~CADEventHandler()
{
    // By now only this class's part is left, so the view calls the empty base detached().
    if (m_view)
        m_view->removeEventHandler(this);
}

bool CADEventHandler::release(CADMouseEvent& ev)
{
    ev.type = CADMouseEvent::Release;
    bool result = false;
    if (m_dragging) {
        onDragEnd(ev);
        result = true;
    } else if (m_pressed) {
        result = onClick(ev);
    }
    m_pressed = false;
    m_dragging = false;
    return result;
}

bool CADEventHandler::handleMouseEvent(CADMouseEvent ev)
{
    const double previousX = m_lastX;
    const double previousY = m_lastY;
    m_lastX = ev.x;
    m_lastY = ev.y;

    // A release that never arrived (the button went up outside the view) ends the gesture here.
    if (m_pressed && ev.type == CADMouseEvent::Move && !ev.leftButton && !ev.rightButton)
        return release(ev);

    switch (ev.type) {
    case CADMouseEvent::Move:
        if (!m_pressed)
            return false;
        // Raw positions in pixels: the threshold is the same at every zoom.
        if (ev.pixelSize > 0)
            m_travel += std::hypot(ev.x - previousX, ev.y - previousY) / ev.pixelSize;
        if (m_dragging) {
            onDrag(ev);
            return true;
        }
        if (m_travel > dragThreshold)
            m_dragging = onBeginDrag(ev);
        return true;
    case CADMouseEvent::LeftPress:
        m_pressed = true;
        m_travel = 0.0;
        return true;
    case CADMouseEvent::OtherPress:
        onOtherPress();
        return false;
    case CADMouseEvent::Release:
        return release(ev);
    default:
        return false;
    }
}

CADEventHandlerCallback::~CADEventHandlerCallback()
{
    onEvent = nullptr;
    onAttached = nullptr;
    onDetached = nullptr;
}

bool CADEventHandlerCallback::handleMouseEvent(CADMouseEvent ev)
{
    return onEvent ? onEvent(ev) : false;
}

void CADEventHandlerCallback::attached()
{
    if (onAttached)
        onAttached();
}

void CADEventHandlerCallback::detached(CADView* view)
{
    if (onDetached)
        onDetached(view);
}

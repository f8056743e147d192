#pragma once
// A tool that is not a command may take the mouse on the design view for a while: the view holds
// at most one such handler and offers it every event the running command declined. The default
// dispatch turns the raw events into click and drag calls with a small drag threshold.

#include "canvas/CADMouseEvent.h"

#include <functional>

class CADView;

class CADEventHandler
{
public:
    CADEventHandler() = default;
    // Leaves the view it is installed on without a handler.
    virtual ~CADEventHandler();
    CADEventHandler(const CADEventHandler&) = delete;
    CADEventHandler& operator=(const CADEventHandler&) = delete;

    // True when the handler took the event.
    virtual bool handleMouseEvent(CADMouseEvent ev);
    virtual void attached() {}
    virtual void detached(CADView*) {}
    virtual bool onOtherPress() { return false; }
    virtual bool onClick(CADMouseEvent) { return false; }
    // True starts the drag; false asks again on the next move.
    virtual bool onBeginDrag(CADMouseEvent) { return false; }
    virtual void onDrag(CADMouseEvent) {}
    virtual void onDragEnd(CADMouseEvent) {}

    CADView* view() const { return m_view; }
    bool isDragging() const { return m_dragging; }
    bool isPressed() const { return m_pressed; }

    // Pointer travel in pixels after which a drag begins.
    int dragThreshold = 2;

private:
    friend class CADView;
    bool release(CADMouseEvent& ev);

    CADView* m_view = nullptr;
    bool m_dragging = false;
    bool m_pressed = false;
    double m_travel = 0.0;
    double m_lastX = 0.0;
    double m_lastY = 0.0;
};

// A handler made of callbacks: every event goes to onEvent as it comes.
class CADEventHandlerCallback : public CADEventHandler
{
public:
    CADEventHandlerCallback() = default;
    ~CADEventHandlerCallback() override;

    bool handleMouseEvent(CADMouseEvent ev) override;
    void attached() override;
    void detached(CADView* view) override;

    std::function<bool(CADMouseEvent)> onEvent;
    std::function<void()> onAttached;
    std::function<void(CADView*)> onDetached;
};

#pragma once
// The receiver of the rest of a drag. Whoever takes a drag start (an interactive command, a
// handle) hands one back; it then sees every move until the button goes up. It lives in the
// canvas because the handle items that make drag targets stand below the commands.

#include "canvas/CADMouseEvent.h"

#include <functional>
#include <memory>

class DragTarget
{
public:
    virtual ~DragTarget() = default;
    virtual void onDrag(CADMouseEvent event) = 0;
    virtual void onDragEnd(CADMouseEvent event) = 0;
};

using DragTargetPtr = std::shared_ptr<DragTarget>;

// A drag target made of two functions. Both must be set: an empty one throws
// std::bad_function_call when the drag reaches it.
class DragTargetFn : public DragTarget
{
public:
    using Fn = std::function<void(CADMouseEvent)>;

    DragTargetFn(Fn dragFn, Fn endFn) : dragFn(std::move(dragFn)), endFn(std::move(endFn)) {}

    void onDrag(CADMouseEvent event) override { dragFn(event); }
    void onDragEnd(CADMouseEvent event) override { endFn(event); }

    Fn dragFn;
    Fn endFn;
};

// A drag that needs no end step: the end function does nothing.
std::shared_ptr<DragTarget> make_drag_target(std::function<void(CADMouseEvent)> dragFn);

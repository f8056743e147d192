/*
 * Pairs the move function with a do-nothing end lambda, so onDragEnd never meets an empty
 * std::function.
 */
#include "canvas/DragTarget.h"

std::shared_ptr<DragTarget> make_drag_target(std::function<void(CADMouseEvent)> dragFn)
{
    return std::make_shared<DragTargetFn>(std::move(dragFn), [](CADMouseEvent) {});
}

#pragma once
// Cutting an element's outline at a picked point, for the node editor: a closed outline opens
// there, an open one splits into two elements.

#include "elements/DocElementEx.h"
#include "undo/undo_action.h"

#include <memory>

// The step that makes the cut ("Change Geometry"), or empty when the element cannot be cut there:
// text, not exactly one outline, nothing within the tolerance, a line, an open outline picked at
// either end, or a tolerance that is not positive.
UndoActionPtr replaceElementPathAction(const std::shared_ptr<DocElementEx>& element, double x, double y,
                                       double tolerance);

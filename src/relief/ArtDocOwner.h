#pragma once
// What the model document needs of the design that owns it. The design document implements it;
// the model document holds it by a raw pointer, as the design outlives its model.

#include "undo/undo_action.h"

class ArtDocOwner
{
public:
    virtual ~ArtDocOwner();
    // Applies the entry unless it is applied already and puts it on the design's undo stack.
    virtual void pushUndo(UndoActionPtr entry) = 0;
    // The design has unsaved changes.
    virtual void markNeedsSave() = 0;
    // The composite changed: the canvas image and the toolpaths follow it.
    virtual void onCompositeModelChanged() = 0;
};

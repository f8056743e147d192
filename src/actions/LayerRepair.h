#pragma once
// Puts a document's layers in order after code has built or loaded it. None of these makes an
// undo entry.

class CADDoc;

namespace LayerActions {

// A document without layers gets the default layer ("DEFAULT", empty identifier), made active.
void ensureDefaultLayer(CADDoc* doc);
// Elements on a layer the document does not list go to the active layer; a hidden or locked
// active layer gives way to the first visible, unlocked one when there is one.
void syncElementLayers(CADDoc* doc);
// Applies an empty layer list, which changes nothing; the loaders keep calling it.
void reapplyLayers(CADDoc* doc);

} // namespace LayerActions

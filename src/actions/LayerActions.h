#pragma once
// Every change of a document's layers as an undoable step, for the layers panel and the layer
// dialog, with the few queries they need. Layers are named by identifier, never by name (the
// default layer's is the empty text). An action only looks and captures; the returned entry,
// null when there is nothing to do, changes the document when CADDoc::pushUndo applies it.

#include "elements/DocElementEx.h"
#include "elements/Layer.h"
#include "undo/undo_action.h"

#include <QString>
#include <QVector>

#include <memory>
#include <vector>

class CADDoc;

namespace LayerActions {

// Layers that are visible and not locked.
int countVisibleLayers(const CADDoc* doc);
// The first layer, in list order, that is visible and not locked; id is untouched when none is.
bool firstSelectableLayer(const CADDoc* doc, QString& id);
QVector<std::shared_ptr<DocElementEx>> elementsOnLayer(const CADDoc* doc, const QString& layerId);
// Adds the layer's elements to the selection; false for a hidden, locked or unknown layer and when
// nothing was found. No undo entry.
bool selectAllOnLayer(CADDoc* doc, const QString& layerId);
// Swaps the layer with its neighbour above (up) or below; false at the ends. No undo entry.
bool moveLayer(CADDoc* doc, const QString& layerId, bool up);

UndoActionPtr LockLayer(const CADDoc* doc, const QString& layerId, bool lock);
UndoActionPtr ShowLayer(const CADDoc* doc, const QString& layerId, bool show);
// A new layer at the end, coloured from the default colour list by the number of layers; it does
// not become active. The name is taken as given.
UndoActionPtr CreateLayer(CADDoc* doc, const QString& name);
// Deletes the layer with its elements; the last layer can never go. Undo brings the elements back
// into the toolpaths that used them.
UndoActionPtr DeleteLayer(CADDoc* doc, const QString& layerId);
// An entry also when the colour stays the same.
UndoActionPtr SetLayerColor(CADDoc* doc, const QString& layerId, int red, int green, int blue);
// The colour of the layer as the document lists it now, also on every element of the layer.
void applyLayerColor(CADDoc* doc, const QString& layerId, int red, int green, int blue);
// Moves exactly the selected elements; a hidden or locked target takes them out of the selection.
UndoActionPtr MoveSelectedToLayer(const CADDoc* doc, const QString& layerId);
UndoActionPtr SetLayerName(CADDoc* doc, const QString& layerId, const QString& name);
UndoActionPtr SetActivelayer(CADDoc* doc, const QString& layerId);
// For reordering: only the number of layers is checked.
UndoActionPtr SetLayers(CADDoc* doc, const std::vector<Layer>& layers);

} // namespace LayerActions

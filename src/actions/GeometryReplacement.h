#pragma once
// "Replace Geometry": several elements' geometries as one step, either to be changed by the push
// or already changed live (a drag) and recorded afterwards with the geometries from before.

#include "elements/DocElementEx.h"
#include "undo/undo_action.h"

#include <QVector>

#include <memory>
#include <vector>

namespace DocActions {

// Element i takes geometries[i] on redo and its present geometry on undo. Empty for no elements
// or a count that differs.
UndoActionPtr replaceGeometry(QVector<std::shared_ptr<DocElementEx>> elements,
                              std::vector<ElementGeometryPtr> geometries);
// The elements already hold the new geometries; geometries are those from before. Pushing it
// changes nothing; undo restores the before, redo the present. Empty as replaceGeometry.
UndoActionPtr alreadyReplacedGeometry(QVector<std::shared_ptr<DocElementEx>> elements,
                                      std::vector<ElementGeometryPtr> geometries);

} // namespace DocActions

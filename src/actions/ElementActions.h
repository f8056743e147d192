#pragma once
// Undoable changes that put elements into a document, take them out, copy them, nudge the
// selection and change it. Each reads what it needs now and returns one entry for the caller to
// push (or to combine with others first); an empty pointer means there is nothing to do. Only
// duplicateSelected pushes its own entry.

#include "elements/DocElementEx.h"
#include "undo/undo_action.h"

#include <QPointF>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

class CADDoc;
class IToolpath;

namespace DocActions {

using ElementList = QVector<std::shared_ptr<DocElementEx>>;
// Entry i holds the toolpaths that element i joins.
using ToolpathLinks = QVector<QVector<std::shared_ptr<IToolpath>>>;

enum SelectionChange
{
    KeepSelection = 0,
    // The added elements become the selection; undo restores the one before the last redo.
    SelectAdded = 1,
    // The selection at redo time followed by the added elements; undo as for SelectAdded.
    ExtendSelection = 2
};

// Copies the selection moved by (offset, offset), pushes the step and marks the document changed.
// The copies keep their sources' toolpath links and form new groups among themselves. Always true.
bool duplicateSelected(CADDoc* doc, double offset, bool keepLayers);

UndoActionPtr deleteElement(std::shared_ptr<DocElementEx> element, CADDoc* doc);
// Undo puts the elements back at the end of the list and relinks each to its own toolpaths.
UndoActionPtr deleteElements(ElementList elements, CADDoc* doc);

// The element takes the layer that is active when the redo runs.
UndoActionPtr addToCurrentLayer(std::shared_ptr<DocElementEx> element, CADDoc* doc);
UndoActionPtr addGeometryToCurrentLayer(ElementGeometryPtr geometry, CADDoc* doc);

UndoActionPtr addElements(CADDoc* doc, ElementList elements, SelectionChange change);
UndoActionPtr addGeometries(CADDoc* doc, const std::vector<ElementGeometryPtr>& geometries,
                            SelectionChange change);
// Element i joins every toolpath of links[i] (missing entries count as empty). Runs against the
// document the step is run with.
UndoActionPtr addElements(ElementList elements, ToolpathLinks links, bool select);

// Records a selection change the caller has made or is about to make.
UndoActionPtr setSelection(ElementList before, ElementList after);

// Empty when nothing is selected.
UndoActionPtr nudgeSelected(CADDoc* doc, QPointF offset);

// Copies the elements through the transform (unset: unchanged) and appends the copies to
// newElements in source order; the entry adds, selects and links just these copies. With
// keepLayers each copy takes its source's layer record, else the active layer's. Empty for an
// empty list.
UndoActionPtr duplicateWithToolpaths(CADDoc* doc, ElementList elements, bool keepLayers,
                                     bool keepToolpathLinks, bool keepGroups, ElementList& newElements,
                                     std::function<ElementGeometryPtr(ElementGeometryPtr)> transform);

} // namespace DocActions

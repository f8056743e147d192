#pragma once
// Undoable swaps of element geometry ("Change Geometry"), and the two grouping helpers of the
// commands that treat a group as one unit. A swap touches only the geometry pointer: the element
// keeps its identifier, so every toolpath that uses it follows the new shape.

#include "elements/DocElementEx.h"
#include "undo/undo_action.h"

#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <tuple>
#include <vector>

using ReplaceElementList = QVector<std::shared_ptr<DocElementEx>>;
using GeometryList = std::vector<ElementGeometryPtr>;
using GeometryTransform = std::function<ElementGeometryPtr(ElementGeometryPtr)>;
// (element, old geometry, new geometry)
using GeometryReplacement = std::tuple<std::shared_ptr<DocElementEx>, ElementGeometryPtr, ElementGeometryPtr>;

// The shared body of every geometry swap: redo hands element i after[i], undo before[i], both
// first to last, so an element listed twice ends with its later entry. The lists must be equally
// long; the entry is built not executed, under the given name.
UndoActionPtr createGeometrySwapAction(const QString& name, const ReplaceElementList& elements,
                                       GeometryList before, GeometryList after);

UndoActionPtr createReplaceGeometryAction(const std::shared_ptr<DocElementEx>& element,
                                          ElementGeometryPtr geometry);
// The caller supplies both sides; the elements' present geometries are not read.
UndoActionPtr createReplaceGeometryAction(const std::vector<GeometryReplacement>& replacements);
// The transform runs once per element, now, and is not kept. Empty when it is unset.
UndoActionPtr createReplaceGeometryAction(const ReplaceElementList& elements,
                                          const GeometryTransform& transform);
// Empty when the counts differ.
UndoActionPtr createReplaceGeometryAction(const ReplaceElementList& elements, const GeometryList& geometries);
// Moves every element by (dx, dy). The moved shapes are made by the first redo, in the pass that
// hands them over, so a nudge of thousands reads each element and its shape once; later redos and
// undos hand back those very shapes. An element listed twice moves twice, and the undo, which runs
// last to first, still ends where it began. Empty for an empty list.
UndoActionPtr createTranslateGeometryAction(const ReplaceElementList& elements, double dx, double dy);
// The element takes the first geometry; each further one becomes a new element, made now, that
// the redo adds and the undo takes out again. Empty for an empty list.
UndoActionPtr createReplaceGeometryAction(const std::shared_ptr<DocElementEx>& element,
                                          const GeometryList& geometries);

// Units of elements that move together: every ungrouped element alone, in input order, then the
// classes of equal outermost group, each seeded by the last element not yet taken.
void splitIntoGroups(ReplaceElementList elements, std::vector<ReplaceElementList>& units);
// One new group around all of them (as the new outermost entry); nothing for fewer than two.
void groupElementsWithNewId(const ReplaceElementList& elements);

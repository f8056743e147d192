#pragma once
// Small functions over elements shared by the document, the actions, the importers and the
// commands. None of them makes an undo entry: callers that need one wrap them.

#include "elements/DocElementEx.h"

#include <QPolygonF>
#include <QRectF>
#include <QStringList>
#include <QVector>

#include <memory>

class CADDoc;
class IToolpath;
class path;

using DocElementList = QVector<std::shared_ptr<DocElementEx>>;

// Group lists hold the innermost group first and the outermost last.
// Appends the identifier as the new outermost group unless it already is the outermost one.
QStringList withGroupId(const QStringList& list, const QString& groupId);
// Drops the outermost group; an empty list stays empty.
QStringList withoutOuterGroupId(const QStringList& list);

// The united, normalised bounding rectangles of the geometries; the null rectangle for an empty
// list. Qt's union skips rectangles of zero width and height after the first.
QRectF boundingRectOf(const DocElementList& elements);

// New elements with a fresh identifier, a fresh layer record and no groups; the caller places
// them in a document.
std::shared_ptr<DocElementEx> createCircleElement(double centreX, double centreY, double radius);
std::shared_ptr<DocElementEx> createPolygonElement(const QPolygonF& polygon);
std::shared_ptr<DocElementEx> createPathElement(const path& nodes);
// A circle when the points fit one within the tolerance, else the points simplified with the
// tolerance into a path, closed when asked (a path of fewer than 3 nodes stays open).
std::shared_ptr<DocElementEx> createElementFromPolygon(const QPolygonF& polygon, bool closed,
                                                       double tolerance);

// Gives copied elements group identifiers of their own: elements that shared a group still share
// one, and none shares a group with an element outside the list.
void renewGroupIds(DocElementList& elements);

// Makes the toolpath's element list follow the selection. Identifiers of elements that are gone
// from the document stay. Always true.
bool setToolpathVectorsFromSelection(CADDoc* doc, IToolpath* toolpath);

#pragma once
// What a toolpath needs of its design document: the geometry of the elements it cuts, the job
// values it reads and a way to tell the document that a toolpath changed. The design document
// implements it; tests use a small stand-in.

#include "cad2d/ElementGeometry.h"
#include "toolpaths/ToolpathTile.h"
#include "undo/undo_action.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class ToolpathManager;

namespace art {
class relief;
}

// The 3D model as a calculation sees it: taken on the GUI thread when the calculation starts, so
// that the worker never reads the model document.
struct ReliefSnapshot
{
    // The composite grid; null when the design has no relief. Never written once installed.
    std::shared_ptr<art::relief> relief;
    // Cell (i, j) stands for the point (originX + i × cellSize, originY + j × cellSize).
    double cellSize = 1.0;
    double originX = 0.0;
    double originY = 0.0;
    // Material thickness, millimetres: relief heights run from 0 at the bottom of the stock to it.
    double thickness = 0.0;
};

class ToolpathDocument
{
public:
    using GeometryPtr = std::shared_ptr<ElementGeometry const>;

    virtual ~ToolpathDocument();

    // The geometry of the element with that uuid; null when there is no such element.
    virtual GeometryPtr findElementGeometry(const QString& uuid) const = 0;
    // The geometries of the elements on that layer, in document order.
    virtual QVector<GeometryPtr> elementGeometriesOnLayer(const QString& layerName) const = 0;
    // Millimetres above the top of the stock.
    virtual double retractHeight() const = 0;
    // Tolerance of the canvas previews, millimetres.
    virtual double previewTolerance() const = 0;
    // Called on the GUI thread whenever a toolpath of the document is invalidated.
    virtual void notifyToolpathChanged() = 0;
    // The relief, its placement and the material thickness; a document without a model answers
    // a snapshot without relief.
    virtual ReliefSnapshot reliefSnapshot() const { return ReliefSnapshot(); }

    // The uuids of the selected elements: what a new toolpath cuts.
    virtual QStringList selectedIds() const { return {}; }
    // The part of the job a calculation cuts: the current tile when tiling is on, otherwise an
    // invalid rectangle (no limit).
    virtual ToolpathTile currentTileRect() const { return ToolpathTile(); }
    // Puts the step on the undo stack and applies it unless it is marked executed. A document
    // without an undo stack only applies it.
    virtual void pushUndo(UndoActionPtr entry);
    // The manager of the document's toolpaths; null for a stand-in without one.
    virtual ToolpathManager* toolpathManagerPtr() const { return nullptr; }
};

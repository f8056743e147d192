#pragma once
// What a toolpath needs of its design document: the geometry of the elements it cuts, the job
// values it reads and a way to tell the document that a toolpath changed. The design document
// implements it; tests use a small stand-in.

#include "ElementGeometry.h"

#include <QString>
#include <QVector>

#include <memory>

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
};

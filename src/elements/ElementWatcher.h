#pragma once
// The one holder that must follow every change of an element (the document) hears of it through
// a plain call, before the element's signals go out, on the thread that made the change. A
// connection per element and signal cost more than the change itself in a nudge of thousands.

#include "cad2d/ElementGeometry.h"
#include "elements/Layer.h"

class DocElementEx;

class ElementWatcher
{
public:
    virtual void elementGeometryChanged(DocElementEx* element, const ElementGeometry::Ptr& geometry) = 0;
    virtual void elementLayerChanged(DocElementEx* element, const Layer& newLayer, const Layer& old) = 0;
    virtual void elementGroupsChanged(DocElementEx* element) = 0;

protected:
    ElementWatcher() = default;
    ElementWatcher(const ElementWatcher&) = default;
    ElementWatcher& operator=(const ElementWatcher&) = default;
    ~ElementWatcher() = default;
};

/*
 * Edits group lists, measures and builds elements, and carries the selection into a toolpath. The
 * builders all end in DocElementEx::create with a new identifier; createElementFromPolygon chooses
 * between the circle and polygon builders. The group list functions return changed copies, while
 * renewGroupIds writes to the elements themselves and so sets off their notifications.
 */
#include "document/ElementHelpers.h"

#include "base/uuidmap.h"
#include "cad2d/CircleGeometry.h"
#include "cad2d/GeometryUtils.h"
#include "cad2d/PathGeometry.h"
#include "document/CADDoc.h"
#include "geom/polyline/Polyline.h"
#include "toolpaths/IToolpath.h"

QStringList withGroupId(const QStringList& list, const QString& groupId)
{
    // Only the last entry is compared: adding a to [a, b] gives [a, b, a], while adding b changes
    // nothing.
    if (!list.isEmpty() && list.last() == groupId)
        return list;
    QStringList out = list;
    out.append(groupId);
    return out;
}

QStringList withoutOuterGroupId(const QStringList& list)
{
    QStringList out = list;
    if (!out.isEmpty())
        out.removeLast();
    return out;
}

QRectF boundingRectOf(const DocElementList& elements)
{
    if (elements.isEmpty())
        return QRectF();
    // Each element must have a geometry here, since the pointer is used without a test.
    QRectF r = elements.first()->geometry()->boundingRect().normalized();
    for (int i = 1; i < elements.size(); ++i)
        r = r | elements[i]->geometry()->boundingRect().normalized();
    return r;
}

std::shared_ptr<DocElementEx> createCircleElement(double centreX, double centreY, double radius)
{
    return DocElementEx::create(DocElementEx::newId(), CircleGeometry::create(centreX, centreY, radius));
}

std::shared_ptr<DocElementEx> createPolygonElement(const QPolygonF& polygon)
{
    return DocElementEx::create(DocElementEx::newId(), PathGeometry::fromPolygon(polygon));
}

std::shared_ptr<DocElementEx> createPathElement(const path& nodes)
{
    return DocElementEx::create(DocElementEx::newId(), PathGeometry::create(nodes, {}));
}

std::shared_ptr<DocElementEx> createElementFromPolygon(const QPolygonF& polygon, bool closed,
                                                       double tolerance)
{
    double cx = 0.0, cy = 0.0, radius = 0.0;
    // Tested on the points as given, before Simplify can drop any; a circle is returned whatever
    // closed says.
    if (detectCircle(polygon, cx, cy, radius, tolerance))
        return createCircleElement(cx, cy, radius);

    CPolyline line = polylineFromPolygon(polygon);
    line.Simplify(tolerance);
    auto element = createPolygonElement(polygonFromPolyline(line));
    if (closed) {
        // The geometry is immutable, so closing works on a copy of the nodes and puts a new
        // PathGeometry in place of the old one.
        auto geometry = std::dynamic_pointer_cast<PathGeometry const>(element->geometry());
        if (geometry) {
            path nodes = geometry->nodes();
            nodes.close();
            element->setGeometry(PathGeometry::create(nodes, {}));
        }
    }
    return element;
}

void renewGroupIds(DocElementList& elements)
{
    // One map serves the whole list: for groups [a, b] and [b], both elements end with the same
    // replacement for b, in the same positions as before.
    IdMap map;
    for (const auto& e : elements)
        for (const QString& g : e->groupsRef())
            mapToNewUuid(map, g);
    for (const auto& e : elements)
        e->setGroups(mapToNewUuidList(map, e->groups()));
}

bool setToolpathVectorsFromSelection(CADDoc* doc, IToolpath* toolpath)
{
    // Both differences are collected before the toolpath is touched, so its identifier list does
    // not change while it is being walked.
    QStringList toAdd;
    for (const auto& e : doc->selectedElements())
        if (!toolpath->containsElementId(e->id()))
            toAdd.append(e->id());
    QStringList toRemove;
    for (const QString& id : toolpath->elementIds()) {
        auto e = doc->findElement(id);
        if (e && !doc->isSelected(e))
            toRemove.append(id);
    }
    for (const QString& id : toAdd)
        toolpath->addElementId(id);
    for (const QString& id : toRemove)
        toolpath->removeElementId(id);
    // When the selection already matches, nothing is invalidated and the document is not marked
    // for saving.
    if (!toAdd.isEmpty() || !toRemove.isEmpty()) {
        toolpath->invalidate();
        doc->toolpathManager().start();
        emit doc->toolpathChanged();
        doc->markNeedsSave();
    }
    return true;
}

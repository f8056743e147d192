#include "actions/InsertDocument.h"

#include "actions/LayerRepair.h"
#include "actions/ToolpathActions.h"
#include "document/CADDoc.h"

#include "base/uuidmap.h"

namespace DocActions {

UndoActionPtr addToDocument(CADDoc* doc, std::vector<Layer> layers, QString activeLayerId,
                            QVector<std::shared_ptr<DocElementEx>> source, QVector<ToolpathGroup::Ptr> groups)
{
    // Sized once for every identifier the design may bring, instead of growing several times.
    int expected = static_cast<int>(layers.size()) + 1;
    for (const auto& e : std::as_const(source))
        if (e)
            expected += 1 + e->groups().size();
    for (const ToolpathGroup::Ptr& g : groups)
        if (g)
            expected += 1 + g->count();
    IdMap map;
    map.reserve(expected);

    // Layers first, then elements, then toolpaths: each later kind refers to the earlier ones and
    // must meet the identifiers already renewed.
    for (Layer& l : layers)
        l.uuid = mapToNewUuid(map, l.uuid);
    // Through the same map, so the inserted design's active layer is the one made active; its
    // default layer (empty identifier) stays empty and so means ours.
    const QString activeAfter = mapToNewUuid(map, activeLayerId);
    // A list of its own rather than the caller's overwritten, which would first copy it whole.
    QVector<std::shared_ptr<DocElementEx>> elements;
    elements.reserve(source.size());
    for (const auto& e : std::as_const(source))
        elements.append(e ? e->cloneWithGroupMap(map) : nullptr);
    for (const ToolpathGroup::Ptr& g : groups)
        if (g)
            g->remapIds(map);

    std::vector<Layer> merged = doc->layers();
    const std::vector<Layer> before = merged;
    for (const Layer& l : layers)
        if (!l.uuid.isEmpty())
            merged.push_back(l);

    const QString activeBefore = doc->activeLayerId();
    CADDoc::ElementList toSelect;
    toSelect.reserve(elements.size());
    for (const auto& e : std::as_const(elements))
        if (e && e->layer().visible)
            toSelect.append(e);
    const CADDoc::ElementList selectionBefore = doc->selectedElements();

    auto redo = [merged, activeAfter, elements, toSelect, groups](CADDoc* d) {
        d->setLayers(merged);
        d->setActiveLayer(activeAfter);
        LayerActions::ensureDefaultLayer(d);
        d->addElementsSelected(elements, toSelect);
        ToolpathManager& manager = d->toolpathManager();
        for (const ToolpathGroup::Ptr& g : groups) {
            if (!g)
                continue;
            manager.addGroup(g);
            for (const IToolpath::Ptr& t : g->at())
                t->invalidate();
        }
        return true;
    };
    auto undo = [before, activeBefore, elements, selectionBefore, groups](CADDoc* d) {
        // The groups leave before the elements: removing an element takes its identifier out of
        // every toolpath in the manager, and the inserted toolpaths must keep theirs for a redo.
        for (const ToolpathGroup::Ptr& g : groups) {
            // A group the user has since deleted for good is simply not there to take out.
            if (UndoActionPtr removal = removeToolpathGroup(d, g))
                removal->redo(d);
        }
        // The elements leave before their layers, which would otherwise rebind them to the
        // active layer and lose their own records for the redo.
        d->removeElement(elements);
        d->setLayers(before);
        d->setActiveLayer(activeBefore);
        d->setSelectedElements(selectionBefore);
        return true;
    };
    return CreateUndoRedoBool("Insert QVD", redo, undo);
}

} // namespace DocActions

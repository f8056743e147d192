/*
 * Edits the layer list, and the layer records that elements carry, mainly through undo entries.
 * Changes to the list as a whole store complete lists from before and after, while colour and name
 * edits find their layer by identifier in the list of the moment and pass the new record to its
 * elements. Builders return null when their checks find nothing to do. In contrast,
 * selectAllOnLayer, moveLayer and applyLayerColor act on the document at once and record no undo
 * step.
 */
#include "actions/LayerActions.h"

#include "document/CADDoc.h"

#include <algorithm>
#include <functional>
#include <iterator>

namespace LayerActions {

namespace {

using ElementPtr = std::shared_ptr<DocElementEx>;

// CADDoc::layer answers a miss with a fresh record, whose identifier never matches.
bool hasLayer(const CADDoc* doc, const QString& id)
{
    return doc->layer(id).uuid == id;
}

// Edits a copy, so the document is unchanged until the caller sets the result. An unknown
// identifier returns the list as it came.
std::vector<Layer> edited(std::vector<Layer> list, const QString& id, const std::function<void(Layer&)>& edit)
{
    for (Layer& l : list)
        if (l.uuid == id)
            edit(l);
    return list;
}

// Changes the layer in the list of the moment and hands the new record to its elements.
void applyLayerEdit(CADDoc* doc, const QString& id, const std::function<void(Layer&)>& edit)
{
    doc->setLayers(edited(doc->layers(), id, edit));
    // Read back only after the list is set; an earlier read would hand the old record to the
    // elements.
    const Layer record = doc->layer(id);
    for (const ElementPtr& e : doc->elements())
        if (e->layer().uuid == id)
            e->setLayer(record);
}

// The old list and active layer come back together: the new list may have moved the active one.
UndoActionPtr listChange(const CADDoc* doc, const QString& name, const std::vector<Layer>& after)
{
    // The state to return to is read when the entry is built, so build it right before pushing; a
    // list change in between would be lost on undo.
    const std::vector<Layer> before = doc->layers();
    const QString activeBefore = doc->activeLayerId();
    return CreateUndoRedoBool(
        name,
        [after](CADDoc* d) {
            d->setLayers(after);
            return true;
        },
        [before, activeBefore](CADDoc* d) {
            // The list goes back first, so the former active layer is in it again when it is made
            // active.
            d->setLayers(before);
            d->setActiveLayer(activeBefore);
            return true;
        });
}

UndoActionPtr flagChange(const CADDoc* doc, const QString& name, const QString& id, bool Layer::*flag,
                         bool value)
{
    // The existence test must precede the flag test, because a missing layer answers with a fresh
    // record whose flags mean nothing here. Locking a layer that is already locked gives null, so
    // no empty step reaches the undo list.
    if (doc->layers().empty() || !hasLayer(doc, id) || doc->layer(id).*flag == value)
        return nullptr;
    return listChange(doc, name, edited(doc->layers(), id, [flag, value](Layer& l) { l.*flag = value; }));
}

} // namespace

// Locked layers are left out even when visible: with one hidden layer, one visible but locked and
// one visible and unlocked, the result is 1.
int countVisibleLayers(const CADDoc* doc)
{
    const std::vector<Layer> list = doc->layers();
    return static_cast<int>(
        std::count_if(list.begin(), list.end(), [](const Layer& l) { return l.visible && !l.locked; }));
}

bool firstSelectableLayer(const CADDoc* doc, QString& id)
{
    for (const Layer& l : doc->layers())
        if (l.visible && !l.locked) {
            // The identifier is written only on success; when no layer qualifies, the caller's
            // string keeps its value.
            id = l.uuid;
            return true;
        }
    return false;
}

QVector<ElementPtr> elementsOnLayer(const CADDoc* doc, const QString& layerId)
{
    return doc->elementsOnLayer(layerId);
}

bool selectAllOnLayer(CADDoc* doc, const QString& layerId)
{
    if (!hasLayer(doc, layerId) || doc->elements().isEmpty())
        return false;
    // Hidden or locked layers are refused. Every refusal returns before the selection is touched,
    // so false means it is unchanged.
    const Layer l = doc->layer(layerId);
    if (!l.visible || l.locked)
        return false;
    const QVector<ElementPtr> found = doc->elementsOnLayer(layerId);
    if (found.isEmpty())
        return false;
    doc->selectElements(found);
    return true;
}

bool moveLayer(CADDoc* doc, const QString& layerId, bool up)
{
    std::vector<Layer> list = doc->layers();
    if (list.size() < 2)
        return false;
    const auto it =
        std::find_if(list.begin(), list.end(), [&layerId](const Layer& l) { return l.uuid == layerId; });
    if (it == list.end())
        return false;
    const auto index = static_cast<std::size_t>(it - list.begin());
    // The first layer cannot go up nor the last one down; this also keeps index - 1 from wrapping
    // around, as the index is unsigned.
    if ((up && index == 0) || (!up && index + 1 == list.size()))
        return false;
    // Copied before the erase, which invalidates the iterator.
    const Layer moved = *it;
    list.erase(it);
    // The target counts positions after the erase. Moving B down in A, B, C leaves A, C and
    // inserts at 2, giving A, C, B; moving it up inserts at 0, giving B, A, C.
    const std::size_t to = up ? index - 1 : index + 1;
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(to), moved);
    doc->setLayers(list);
    return true;
}

UndoActionPtr LockLayer(const CADDoc* doc, const QString& layerId, bool lock)
{
    return flagChange(doc, "Lock Layer", layerId, &Layer::locked, lock);
}

UndoActionPtr ShowLayer(const CADDoc* doc, const QString& layerId, bool show)
{
    return flagChange(doc, "Show Layer", layerId, &Layer::visible, show);
}

UndoActionPtr CreateLayer(CADDoc* doc, const QString& name)
{
    std::vector<Layer> after = doc->layers();
    const std::vector<NamedColor> colors = defaultLayerColors();
    // Colours repeat in a cycle by layer count: with 10 colours and 12 layers, the new one takes
    // index 2. The colour list must not be empty, since the remainder would then divide by zero.
    const int value = colors[after.size() % colors.size()].value;
    Layer created;
    created.name = name;
    // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so 0x3366CC becomes 51, 102,
    // 204.
    created.red = (value >> 16) & 255;
    created.green = (value >> 8) & 255;
    created.blue = value & 255;
    after.push_back(created);
    return listChange(doc, "Create Layer", after);
}

UndoActionPtr DeleteLayer(CADDoc* doc, const QString& layerId)
{
    const std::vector<Layer> before = doc->layers();
    // At least one layer has to remain: a list of one is refused here, and the check below refuses
    // if filtering leaves none.
    if (before.size() < 2)
        return nullptr;
    std::vector<Layer> remaining;
    std::copy_if(before.begin(), before.end(), std::back_inserter(remaining),
                 [&layerId](const Layer& l) { return l.uuid != layerId; });
    if (remaining.empty())
        return nullptr;
    const QString activeBefore = doc->activeLayerId();
    const QVector<ElementPtr> elements = doc->elementsOnLayer(layerId);
    // Removing an element takes it out of every toolpath; undo must give it back to them, or the
    // design looks restored while the toolpaths have quietly lost those vectors.
    QVector<QVector<IToolpath::Ptr>> users;
    users.reserve(elements.size());
    for (const ElementPtr& e : elements)
        users.append(doc->toolpathManager().toolpathsUsingElement(e));

    return CreateUndoRedoBool(
        "Delete Layer",
        [elements, remaining](CADDoc* d) {
            // Elements leave before the list changes; otherwise setting the list would rebind them
            // to the active layer, and undo could not return them to their own.
            d->removeElement(elements);
            d->setLayers(remaining);
            d->markNeedsSave();
            return true;
        },
        [before, activeBefore, elements, users](CADDoc* d) {
            // Layers first, so that every element finds its own record again.
            d->setLayers(before);
            d->setActiveLayer(activeBefore);
            d->addElements(elements);
            // The users list was filled in element order, so users[i] are the toolpaths that held
            // elements[i] when the entry was built.
            for (int i = 0; i < elements.size(); ++i)
                for (const IToolpath::Ptr& t : users[i])
                    t->addElementId(elements[i]->id());
            d->markNeedsSave();
            return true;
        });
}

// Serves both directions of SetLayerColor as well as direct calls. It looks the layer up on each
// call, so running it for a layer no longer in the list does nothing.
void applyLayerColor(CADDoc* doc, const QString& layerId, int red, int green, int blue)
{
    if (doc->layers().empty() || !hasLayer(doc, layerId))
        return;
    applyLayerEdit(doc, layerId, [red, green, blue](Layer& l) {
        l.red = red;
        l.green = green;
        l.blue = blue;
    });
}

UndoActionPtr SetLayerColor(CADDoc* doc, const QString& layerId, int red, int green, int blue)
{
    if (!hasLayer(doc, layerId))
        return nullptr;
    // Of this copy only the three colour values are put back on undo, so the layer's name and
    // flags stay as they are at that moment.
    const Layer old = doc->layer(layerId);
    return CreateUndoRedoBool(
        "Set Layer Color",
        [layerId, red, green, blue](CADDoc* d) {
            applyLayerColor(d, layerId, red, green, blue);
            return true;
        },
        [layerId, old](CADDoc* d) {
            applyLayerColor(d, layerId, old.red, old.green, old.blue);
            return true;
        });
}

UndoActionPtr MoveSelectedToLayer(const CADDoc* doc, const QString& layerId)
{
    const Layer target = doc->layer(layerId);
    const QVector<ElementPtr> elements = doc->selectedElements();
    if (target.uuid != layerId || elements.isEmpty())
        return nullptr;
    // Identifiers are kept instead of records, so undo looks up each layer as it is then, for
    // instance with a colour it has been given since. Elements may come from different layers,
    // hence one entry each.
    QVector<QString> previous;
    previous.reserve(elements.size());
    for (const ElementPtr& e : elements)
        previous.append(e->layer().uuid);

    return CreateUndoRedoBool(
        "Move Selected to Layer",
        [elements, target](CADDoc* d) {
            for (const ElementPtr& e : elements)
                e->setLayer(target);
            // Elements that land on a hidden or locked layer leave the selection, in keeping with
            // selectAllOnLayer, which refuses such layers.
            if (!target.visible || target.locked)
                d->deselectElements(elements);
            d->markNeedsSave();
            return true;
        },
        [elements, previous](CADDoc* d) {
            for (int i = 0; i < elements.size(); ++i)
                elements[i]->setLayer(d->layer(previous[i]));
            d->markNeedsSave();
            return true;
        });
}

UndoActionPtr SetLayerName(CADDoc* doc, const QString& layerId, const QString& name)
{
    if (doc->layers().empty() || !hasLayer(doc, layerId))
        return nullptr;
    const std::vector<Layer> before = doc->layers();
    return CreateUndoRedoBool(
        "Set Layer Name",
        [layerId, name](CADDoc* d) {
            // The inner lambda borrows name by reference, which holds because applyLayerEdit calls
            // it before returning; the entry itself keeps its own copy.
            applyLayerEdit(d, layerId, [&name](Layer& l) { l.name = name; });
            d->markNeedsSave();
            return true;
        },
        [before](CADDoc* d) {
            d->setLayers(before);
            d->markNeedsSave();
            return true;
        });
}

UndoActionPtr SetActivelayer(CADDoc* doc, const QString& layerId)
{
    const QString activeBefore = doc->activeLayerId();
    // Choosing the layer that is already active gives null, as does an unknown identifier, so
    // neither leaves a step without effect.
    if (layerId == activeBefore || !hasLayer(doc, layerId))
        return nullptr;
    return CreateUndoRedoBool(
        "Set Active Layer",
        [layerId](CADDoc* d) {
            d->setActiveLayer(layerId);
            return true;
        },
        [activeBefore](CADDoc* d) {
            d->setActiveLayer(activeBefore);
            return true;
        });
}

UndoActionPtr SetLayers(CADDoc* doc, const std::vector<Layer>& layers)
{
    const std::vector<Layer> before = doc->layers();
    // Only the count is compared. A list of another length gives null; adding and deleting go
    // through CreateLayer and DeleteLayer, the latter of which also takes care of the elements.
    if (layers.size() != before.size())
        return nullptr;
    return CreateUndoRedoBool(
        "Set Layers",
        [layers](CADDoc* d) {
            d->setLayers(layers);
            return true;
        },
        [before](CADDoc* d) {
            d->setLayers(before);
            return true;
        });
}

} // namespace LayerActions

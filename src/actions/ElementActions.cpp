/*
 * Builds undo entries from pairs of lambdas that capture shared element pointers, so redo and undo
 * move the same objects in and out of the document instead of making new ones. Toolpath links are
 * read while an entry is built, because removing an element takes it out of its toolpaths. They
 * travel as a list parallel to the elements, and linkToToolpaths joins the two by index once the
 * elements are in the document. The geometry variants wrap geometries in new elements and forward
 * to the element variants.
 */
#include "actions/ElementActions.h"

#include "actions/ReplaceGeometry.h"
#include "document/CADDoc.h"
#include "document/ElementHelpers.h"
#include "toolpaths/IToolpath.h"

namespace DocActions {

namespace {

// Links element i to the toolpaths of entry i, in order; a toolpath that already has it is left
// alone by addElement.
void linkToToolpaths(const ElementList& elements, const ToolpathLinks& links)
{
    // The shorter list sets the limit: with 3 elements and 2 link entries, the third element gets
    // no links.
    const int n = std::min(elements.size(), links.size());
    for (int i = 0; i < n; ++i)
        for (const auto& toolpath : links[i])
            if (toolpath)
                toolpath->addElement(elements[i]);
}

// Call this while the elements are still in the document and after nulls are taken out, since each
// one is dereferenced. An element without toolpaths still gets an entry, which keeps the indexes
// parallel.
ToolpathLinks toolpathsUsing(CADDoc* doc, const ElementList& elements)
{
    ToolpathLinks links;
    links.reserve(elements.size());
    for (const auto& e : elements)
        links.append(doc->toolpathManager().toolpathsUsingElementId(e->id()));
    return links;
}

// Works on its own copy and keeps the order of what remains. Run it before links are gathered, or
// the two lists would no longer match by index.
ElementList withoutNulls(ElementList elements)
{
    elements.erase(std::remove(elements.begin(), elements.end(), nullptr), elements.end());
    return elements;
}

} // namespace

bool duplicateSelected(CADDoc* doc, double offset, bool keepLayers)
{
    const ElementList before = doc->selectedElements();
    const Layer active = doc->activeLayer();
    ElementList copies;
    ToolpathLinks links;
    // Copies are made once, outside the lambdas, so a redo after an undo brings back the same
    // elements with the same identifiers. Each pass appends one copy and one link list, so entry i
    // belongs to copy i.
    for (const auto& source : before) {
        auto copy = DocElementEx::create(DocElementEx::newId(), source->geometry(),
                                         keepLayers ? source->layerRecord() : active, source->groups());
        copies.append(copy);
        links.append(doc->toolpathManager().toolpathsUsingElement(source));
        copy->setGeometry(copy->geometry()->translated(offset, offset));
    }
    renewGroupIds(copies);

    doc->pushUndo(CreateUndoRedoBool(
        QStringLiteral("Duplicate Items"),
        [copies, links](CADDoc* d) {
            d->addElements(copies);
            d->setSelectedElements(copies);
            linkToToolpaths(copies, links);
            return true;
        },
        [copies, before](CADDoc* d) {
            // Removal also takes the copies out of their toolpaths, so no separate unlinking is
            // needed; the redo links them again.
            d->removeElement(copies);
            d->setSelectedElements(before);
            return true;
        }));
    doc->markNeedsSave();
    return true;
}

UndoActionPtr deleteElement(std::shared_ptr<DocElementEx> element, CADDoc* doc)
{
    // A null element gives an empty pointer, whereas the list form still builds an entry when no
    // element is left.
    if (!element)
        return {};
    return deleteElements({element}, doc);
}

UndoActionPtr deleteElements(ElementList elements, CADDoc* doc)
{
    elements = withoutNulls(std::move(elements));
    const ToolpathLinks links = toolpathsUsing(doc, elements);
    return CreateUndoRedoBool(
        QStringLiteral("Delete"),
        [elements](CADDoc* d) {
            d->removeElement(elements);
            return true;
        },
        [elements, links](CADDoc* d) {
            d->addElements(elements);
            linkToToolpaths(elements, links);
            return true;
        });
}

UndoActionPtr addToCurrentLayer(std::shared_ptr<DocElementEx> element, CADDoc*)
{
    if (!element)
        return {};
    return CreateUndoRedoBool(
        QStringLiteral("Add Element"),
        [element](CADDoc* d) {
            d->addElementToActiveLayer(element);
            return true;
        },
        [element](CADDoc* d) {
            d->removeElement({element});
            return true;
        });
}

UndoActionPtr addGeometryToCurrentLayer(ElementGeometryPtr geometry, CADDoc* doc)
{
    if (!geometry)
        return {};
    // The element is created here and not in the redo, so its identifier stays the same through
    // undo and redo.
    return addToCurrentLayer(DocElementEx::create(DocElementEx::newId(), std::move(geometry)), doc);
}

UndoActionPtr addElements(CADDoc* doc, ElementList elements, SelectionChange change)
{
    elements = withoutNulls(std::move(elements));
    // The selection just before the latest redo; each redo refreshes it for the undo after it.
    auto slot = std::make_shared<ElementList>(doc->selectedElements());
    // The two lambdas hold separate captures, so a plain list would be copied into each; the
    // shared pointer is what lets a redo pass the selection on to its undo.
    return CreateUndoRedoBool(
        QStringLiteral("Add Elements"),
        [doc, elements, change, slot](CADDoc* d) {
            *slot = doc->selectedElements();
            // With A and B selected and C added, ExtendSelection gives A, B, C and SelectAdded
            // gives C. For KeepSelection the list stays empty and is not applied.
            ElementList selection;
            if (change == ExtendSelection)
                selection = *slot + elements;
            else if (change == SelectAdded)
                selection = elements;
            d->addElements(elements);
            if (change != KeepSelection)
                d->setSelectedElements(selection);
            return true;
        },
        [elements, change, slot](CADDoc* d) {
            d->removeElement(elements);
            if (change != KeepSelection)
                d->setSelectedElements(*slot);
            return true;
        });
}

UndoActionPtr addGeometries(CADDoc* doc, const std::vector<ElementGeometryPtr>& geometries,
                            SelectionChange change)
{
    ElementList elements;
    // Null geometries are passed over, so there can be fewer elements than geometries and their
    // indexes need not match.
    for (const auto& g : geometries)
        if (g)
            elements.append(DocElementEx::create(DocElementEx::newId(), g));
    return addElements(doc, elements, change);
}

UndoActionPtr addElements(ElementList elements, ToolpathLinks links, bool select)
{
    // Nulls out together with their link entries, so that entry i still belongs to element i.
    ElementList kept;
    ToolpathLinks keptLinks;
    for (int i = 0; i < elements.size(); ++i) {
        if (!elements[i])
            continue;
        kept.append(elements[i]);
        // For elements A, null, B with links L0, L1, L2 this keeps A, B with L0, L2. An element
        // beyond the end of links gets an empty list.
        keptLinks.append(i < links.size() ? links[i] : QVector<std::shared_ptr<IToolpath>>());
    }
    return CreateUndoRedoBool(
        QStringLiteral("Add Elements with Toolpaths"),
        [kept, keptLinks, select](CADDoc* d) {
            d->addElements(kept);
            if (select)
                d->setSelectedElements(kept);
            linkToToolpaths(kept, keptLinks);
            return true;
        },
        [kept](CADDoc* d) {
            d->removeElement(kept);
            return true;
        });
}

// Both directions set a complete list and not a difference, so a redo gives the right selection
// even when the caller has already applied it.
UndoActionPtr setSelection(ElementList before, ElementList after)
{
    return CreateUndoRedoBool(
        QStringLiteral("Set Selection"),
        [after](CADDoc* d) {
            d->setSelectedElements(after);
            return true;
        },
        [before](CADDoc* d) {
            d->setSelectedElements(before);
            return true;
        });
}

UndoActionPtr nudgeSelected(CADDoc* doc, QPointF offset)
{
    // The selection is read now and handed to the action, so the step concerns these elements
    // whatever is selected later.
    const ElementList selection = doc->selectedElements();
    if (selection.isEmpty())
        return {};
    return createTranslateGeometryAction(selection, offset.x(), offset.y());
}

UndoActionPtr duplicateWithToolpaths(CADDoc* doc, ElementList elements, bool keepLayers,
                                     bool keepToolpathLinks, bool keepGroups, ElementList& newElements,
                                     std::function<ElementGeometryPtr(ElementGeometryPtr)> transform)
{
    elements = withoutNulls(std::move(elements));
    if (elements.isEmpty())
        return {};
    const Layer active = doc->activeLayer();
    ToolpathLinks links;
    // Unwanted links still produce an empty list per element, so the link list stays as long as
    // the list of copies.
    for (const auto& e : elements)
        links.append(keepToolpathLinks ? doc->toolpathManager().toolpathsUsingElement(e)
                                       : QVector<std::shared_ptr<IToolpath>>());

    ElementList copies;
    for (const auto& source : elements) {
        // An unset transform, or one that returns null, falls back to the source's geometry, so
        // each source yields exactly one copy.
        ElementGeometryPtr g = transform ? transform(source->geometry()) : source->geometry();
        copies.append(DocElementEx::create(DocElementEx::newId(), g ? g : source->geometry(),
                                           keepLayers ? source->layerRecord() : active,
                                           keepGroups ? source->groups() : QStringList()));
    }
    // Only this call's copies: elements the caller had in the list already keep their groups and
    // stay out of the entry, so that link list i still goes with copy i.
    if (keepGroups)
        renewGroupIds(copies);
    newElements += copies;
    // The copies contain no nulls and have one link list each, so this overload drops nothing. The
    // caller has the copies in newElements before the entry is pushed.
    return addElements(copies, links, true);
}

} // namespace DocActions

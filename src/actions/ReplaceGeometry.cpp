#include "actions/ReplaceGeometry.h"

#include "document/CADDoc.h"
#include "document/ElementHelpers.h"

#include "base/require.h"
#include "base/uuidmap.h"

#include <QHash>

namespace {

const QString kChangeGeometry = QStringLiteral("Change Geometry");

// Both sides in one shared block, so copying the closures copies no lists.
struct GeometrySwap
{
    ReplaceElementList elements;
    GeometryList before;
    GeometryList after;

    void apply(const GeometryList& geometries) const
    {
        for (int i = 0; i < elements.size(); ++i)
            elements[i]->setGeometry(geometries[size_t(i)]);
    }
};

// The shapes of a move are made by the first redo; before and after fill up together then.
struct TranslateSwap
{
    GeometrySwap swap;
    double dx = 0.0;
    double dy = 0.0;

    void redo()
    {
        if (swap.after.size() == size_t(swap.elements.size())) {
            swap.apply(swap.after);
            return;
        }
        // Read through a const list: the selection still shares it, and a copy would take a
        // reference to every element.
        const ReplaceElementList& elements = swap.elements;
        swap.before.reserve(size_t(elements.size()));
        swap.after.reserve(size_t(elements.size()));
        // The old shape goes from the element to the step, and the new one is copied once: each
        // reference count touched is a locked instruction per element.
        for (const auto& e : elements) {
            swap.after.push_back(e->geometryRef()->translated(dx, dy));
            swap.before.push_back(e->swapGeometry(swap.after.back()));
        }
    }

    void undo() const
    {
        for (int i = swap.elements.size() - 1; i >= 0; --i)
            swap.elements[i]->setGeometry(swap.before[size_t(i)]);
    }
};

// The caller's list (a selection of thousands) is shared unless it has gaps to close.
ReplaceElementList withoutNullElements(const ReplaceElementList& elements)
{
    ReplaceElementList kept = elements;
    if (kept.contains(nullptr))
        kept.removeAll(nullptr);
    return kept;
}

} // namespace

UndoActionPtr createGeometrySwapAction(const QString& name, const ReplaceElementList& elements,
                                       GeometryList before, GeometryList after)
{
    VX_REQUIRE(before.size() == size_t(elements.size()) && after.size() == before.size(),
               "one geometry per element on both sides");
    auto swap = std::make_shared<GeometrySwap>();
    swap->elements = elements;
    swap->before = std::move(before);
    swap->after = std::move(after);
    return CreateUndoRedoBool(
        name,
        [swap](CADDoc*) {
            swap->apply(swap->after);
            return true;
        },
        [swap](CADDoc*) {
            swap->apply(swap->before);
            return true;
        });
}

UndoActionPtr createReplaceGeometryAction(const std::shared_ptr<DocElementEx>& element,
                                          ElementGeometryPtr geometry)
{
    if (!element)
        return {};
    return createGeometrySwapAction(kChangeGeometry, {element}, {element->geometry()}, {std::move(geometry)});
}

UndoActionPtr createReplaceGeometryAction(const std::vector<GeometryReplacement>& replacements)
{
    ReplaceElementList elements;
    GeometryList before;
    GeometryList after;
    elements.reserve(int(replacements.size()));
    before.reserve(replacements.size());
    after.reserve(replacements.size());
    for (const auto& r : replacements) {
        if (!std::get<0>(r))
            continue;
        elements.append(std::get<0>(r));
        before.push_back(std::get<1>(r));
        after.push_back(std::get<2>(r));
    }
    return createGeometrySwapAction(kChangeGeometry, elements, std::move(before), std::move(after));
}

UndoActionPtr createReplaceGeometryAction(const ReplaceElementList& elements,
                                          const GeometryTransform& transform)
{
    // An exception here would leave through the event loop: an unset transform is no step.
    if (!transform)
        return {};
    GeometryList before;
    GeometryList after;
    before.reserve(size_t(elements.size()));
    after.reserve(size_t(elements.size()));
    for (const auto& e : elements) {
        if (!e)
            continue;
        before.push_back(e->geometry());
        after.push_back(transform(before.back()));
    }
    return createGeometrySwapAction(kChangeGeometry, withoutNullElements(elements), std::move(before),
                                    std::move(after));
}

UndoActionPtr createTranslateGeometryAction(const ReplaceElementList& elements, double dx, double dy)
{
    auto move = std::make_shared<TranslateSwap>();
    move->swap.elements = withoutNullElements(elements);
    if (move->swap.elements.isEmpty())
        return {};
    move->dx = dx;
    move->dy = dy;
    return CreateUndoRedoBool(
        kChangeGeometry,
        [move](CADDoc*) {
            move->redo();
            return true;
        },
        [move](CADDoc*) {
            move->undo();
            return true;
        });
}

UndoActionPtr createReplaceGeometryAction(const ReplaceElementList& elements, const GeometryList& geometries)
{
    if (geometries.size() != size_t(elements.size()))
        return {};
    ReplaceElementList kept;
    GeometryList before;
    GeometryList after;
    for (int i = 0; i < elements.size(); ++i) {
        if (!elements[i])
            continue;
        kept.append(elements[i]);
        before.push_back(elements[i]->geometry());
        after.push_back(geometries[size_t(i)]);
    }
    return createGeometrySwapAction(kChangeGeometry, kept, std::move(before), std::move(after));
}

UndoActionPtr createReplaceGeometryAction(const std::shared_ptr<DocElementEx>& element,
                                          const GeometryList& geometries)
{
    if (!element || geometries.empty())
        return {};
    if (geometries.size() == 1)
        return createReplaceGeometryAction(element, geometries.front());

    ReplaceElementList pieces;
    for (size_t i = 1; i < geometries.size(); ++i) {
        // Made once, so that every redo brings back the same identifiers. A fresh layer record
        // that no document layer carries: the first push puts the piece on the active layer.
        auto piece = DocElementEx::create(newUuidString(), geometries[i]);
        piece->setLayer(Layer());
        pieces.append(piece);
    }
    const ElementGeometryPtr old = element->geometry();
    const ElementGeometryPtr first = geometries.front();
    return CreateUndoRedoBool(
        kChangeGeometry,
        [element, first, pieces](CADDoc* doc) {
            element->setGeometry(first);
            if (doc)
                doc->addElements(pieces);
            return true;
        },
        [element, old, pieces](CADDoc* doc) {
            element->setGeometry(old);
            if (doc)
                doc->removeElement(pieces);
            return true;
        });
}

void splitIntoGroups(ReplaceElementList elements, std::vector<ReplaceElementList>& units)
{
    units.clear();
    ReplaceElementList grouped;
    for (const auto& e : elements) {
        if (!e)
            continue;
        if (e->isGrouped())
            grouped.append(e);
        else
            units.push_back({e});
    }
    // Bucket by outermost group so that many groups stay linear. The seed, the last grouped
    // element not yet taken, is the last of its bucket; it leads its unit, the rest follow in
    // input order.
    QHash<QString, ReplaceElementList> byOuter;
    for (const auto& e : grouped)
        byOuter[e->outerGroupId()].append(e);
    for (int i = grouped.size() - 1; i >= 0; --i) {
        auto it = byOuter.find(grouped[i]->outerGroupId());
        if (it == byOuter.end())
            continue;
        ReplaceElementList unit{grouped[i]};
        const ReplaceElementList& members = it.value();
        for (int k = 0; k + 1 < members.size(); ++k)
            unit.append(members[k]);
        units.push_back(unit);
        byOuter.erase(it);
    }
}

void groupElementsWithNewId(const ReplaceElementList& elements)
{
    if (elements.size() < 2)
        return;
    const QString id = newUuidString();
    for (const auto& e : elements)
        if (e)
            e->setGroups(withGroupId(e->groups(), id));
}

/*
 * Turns a before list and an after list of geometries into one swap action. Both public functions
 * read the elements' present geometries and differ in the side these take: before for a change
 * still to come, after for one already made. The usable check comes first because
 * presentGeometries dereferences each element.
 */
#include "actions/GeometryReplacement.h"

#include "actions/ReplaceGeometry.h"

namespace DocActions {

namespace {

const QString kReplaceGeometry = QStringLiteral("Replace Geometry");

bool usable(const QVector<std::shared_ptr<DocElementEx>>& elements,
            const std::vector<ElementGeometryPtr>& geometries)
{
    if (elements.isEmpty() || geometries.size() != size_t(elements.size()))
        return false;
    // A single null rejects the whole call; dropping just that element would shift the pairing
    // with geometries.
    for (const auto& e : elements)
        if (!e)
            return false;
    return true;
}

std::vector<ElementGeometryPtr> presentGeometries(const QVector<std::shared_ptr<DocElementEx>>& elements)
{
    std::vector<ElementGeometryPtr> out;
    out.reserve(size_t(elements.size()));
    for (const auto& e : elements)
        out.push_back(e->geometry());
    return out;
}

} // namespace

UndoActionPtr replaceGeometry(QVector<std::shared_ptr<DocElementEx>> elements,
                              std::vector<ElementGeometryPtr> geometries)
{
    if (!usable(elements, geometries))
        return {};
    return createGeometrySwapAction(kReplaceGeometry, elements, presentGeometries(elements),
                                    std::move(geometries));
}

UndoActionPtr alreadyReplacedGeometry(QVector<std::shared_ptr<DocElementEx>> elements,
                                      std::vector<ElementGeometryPtr> geometries)
{
    if (!usable(elements, geometries))
        return {};
    // The present geometries are captured here as the redo side, so call this before the elements
    // change again.
    return createGeometrySwapAction(kReplaceGeometry, elements, std::move(geometries),
                                    presentGeometries(elements));
}

} // namespace DocActions

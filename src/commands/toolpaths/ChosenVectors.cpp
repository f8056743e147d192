/*
 * Plain yes-or-no tests on document elements, with no state of their own. The list tests skip null
 * entries, stop at the first element that passes and answer false for an empty list. The roundness
 * test puts the layer test first, so a hidden or locked outline is never measured.
 */
#include "commands/toolpaths/ChosenVectors.h"

#include "elements/DocElementEx.h"

#include "cad2d/ElementGeometry.h"

#include "geom/Bounds.h"
#include "geom/polyline/Polyline2d.h"

#include <algorithm>

bool chosenvectors::onUsableLayer(const DocElementEx& element)
{
    return element.isVisible() && !element.isLocked();
}

bool chosenvectors::isRound(const DocElementEx& element)
{
    if (!onUsableLayer(element))
        return false;
    const ElementGeometry::Ptr geometry = element.geometry();
    if (!geometry || geometry->pathCount() != 1)
        return false;
    bool closed = false;
    const vx::Bounds2d box = geometry->polyline(0, closed).GetBounds2d();
    if (!box.valid)
        return false;
    const double width = box.GetWidth();
    const double height = box.GetHeight();
    // Negated so that a NaN side is refused as well, and the division below cannot meet a zero.
    if (!(width > 0.0) || !(height > 0.0))
        return false;
    // Only the box is measured, so a square scores 1.0 just as a circle does.
    return std::min(width, height) / std::max(width, height) >= kMinRoundness;
}

bool chosenvectors::anyRound(const QVector<std::shared_ptr<DocElementEx>>& elements)
{
    return std::any_of(elements.begin(), elements.end(),
                       [](const std::shared_ptr<DocElementEx>& e) { return e && isRound(*e); });
}

bool chosenvectors::anyOnUsableLayer(const QVector<std::shared_ptr<DocElementEx>>& elements)
{
    return std::any_of(elements.begin(), elements.end(),
                       [](const std::shared_ptr<DocElementEx>& e) { return e && onUsableLayer(*e); });
}

/*
 * Holds the temporary canvas items that stand for an array before it is applied. Copies are added
 * one by one until the limit is reached, after which the caller is expected to add one outline
 * instead. The items live as long as this object's lists hold them, so clear also resets the count
 * and the left-out flag for the next drawing.
 */
#include "commands/edit/arrays/ArrayPreview.h"

#include "canvas/CADView.h"
#include "canvas/items/TempItem.h"

#include "cad2d/CircleGeometry.h"
#include "geom/polyline/Polyline2d.h"

#include <QColor>

#include <vector>

namespace {

const QColor kPreviewBlue(0, 0, 255);
const QColor kAidRed(255, 0, 0);

} // namespace

QString ArrayPreview::tooManyCopiesMessage(std::int64_t count)
{
    return QStringLiteral("Too many copies (%1); at most %2.").arg(count).arg(kMaxNewElements);
}

void ArrayPreview::clear()
{
    m_items.clear();
    m_marker.reset();
    m_copies = 0;
    m_leftOut = false;
}

bool ArrayPreview::addCopy(CADView* view, const ElementGeometryPtr& geometry)
{
    // Tested before counting: the 5001st copy is refused and the count stays at 5000.
    if (m_copies >= kMaxItems) {
        m_leftOut = true;
        return false;
    }
    ++m_copies;
    if (view && geometry)
        if (auto item = view->createTempItem(geometry, kPreviewBlue))
            m_items.append(item);
    return true;
}

void ArrayPreview::addOutline(CADView* view, const QRectF& bounds)
{
    // A null rectangle has neither width nor height; a flat one with only one of them is still
    // drawn.
    if (!view || bounds.isNull())
        return;
    CPolyline2d outline;
    outline.Add(bounds.left(), bounds.top())
        .Add(bounds.right(), bounds.top())
        .Add(bounds.right(), bounds.bottom())
        .Add(bounds.left(), bounds.bottom())
        .Add(bounds.left(), bounds.top());
    if (auto item = view->createTempPolylineItem(std::vector<CPolyline2d>{outline}, kPreviewBlue))
        m_items.append(item);
}

void ArrayPreview::addCentre(CADView* view, double x, double y, double radius)
{
    if (!view)
        return;
    m_marker = view->createTempMarkerAt(kAidRed, x, y, 4);
    if (auto circle = view->createTempItem(CircleGeometry::create(x, y, radius), kAidRed))
        m_items.append(circle);
}

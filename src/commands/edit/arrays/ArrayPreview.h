#pragma once
// The bounded preview of the array commands and their size limit. An array of 1000 by 1000 cells
// of a large selection would otherwise be built as a million canvas items, and applied as a
// million elements, while the window stands frozen: at most kMaxItems copies are drawn (the rest of
// the array stands as one outline of its whole bounds) and a run that would add more than
// kMaxNewElements elements is refused.

#include "cad2d/GeometryReaders.h"

#include <QRectF>
#include <QString>
#include <QVector>

#include <cstdint>
#include <memory>

class CADView;
class TempItem;
class TempMarkerItem;

class ArrayPreview
{
public:
    static constexpr int kMaxItems = 5000;
    static constexpr std::int64_t kMaxNewElements = 100000;

    // "Too many copies (count); at most 100000."
    static QString tooManyCopiesMessage(std::int64_t count);
    static bool tooManyCopies(std::int64_t count) { return count > kMaxNewElements; }

    // Drops every item.
    void clear();
    // Draws the geometry in preview blue while fewer than kMaxItems copies are shown; past that it
    // draws nothing, notes that copies were left out and answers false, so the caller can stop.
    // Without a view nothing is drawn but the count goes on.
    bool addCopy(CADView* view, const ElementGeometryPtr& geometry);
    // Whether copies were left out; the caller then adds the outline of the whole array.
    bool leftOut() const { return m_leftOut; }
    void addOutline(CADView* view, const QRectF& bounds);
    // Construction aids in red: a marker of size 4 and a circle about the centre.
    void addCentre(CADView* view, double x, double y, double radius);

    // Copies drawn, not counting the outline and the centre.
    int copyCount() const { return m_copies; }
    const QVector<std::shared_ptr<TempItem>>& items() const { return m_items; }

private:
    QVector<std::shared_ptr<TempItem>> m_items;
    std::shared_ptr<TempMarkerItem> m_marker;
    int m_copies = 0;
    bool m_leftOut = false;
};

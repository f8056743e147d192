#pragma once
// A point the canvas can snap the cursor to, and the search over a list of them. The shapes make
// them, so the record lives beside the shapes rather than with the canvas.

#include <QString>
#include <QVector>

#include <cstdint>
#include <mutex>

struct SnapPoint
{
    enum Kind : std::int32_t
    {
        None = 0, // marks a search that found nothing
        Grid = 1,
        Baseline = 2,
        Edge = 3,
        Quadrant = 4,
        Node = 5,
        Center = 6,
        Midpoint = 7,
        End = 8,
        Corner = 9,
        EdgeAlt = 10, // a second edge sort of the canvas, shown with the same label
        Drag = 11
    };

    double x = 0.0;
    double y = 0.0;
    std::int32_t kind = None;
};

// The label the canvas shows beside a snap of this kind; empty for None and unknown kinds.
QString snapPointLabel(std::int32_t kind);

// The entry of nonzero kind nearest to (x, y); the first of equally near entries wins. The default
// record when no entry has a nonzero kind.
SnapPoint findNearestSnapPoint(const QVector<SnapPoint>& points, double x, double y);

// A geometry's snap points, made on the first request and kept: most geometries (an undo step's old
// shapes, clipboard copies, a nudge's intermediate ones) are never snapped to, and making and
// keeping the list for each cost more than the rest of the shape. Safe to ask from any thread.
class SnapPointCache
{
public:
    SnapPointCache() = default;
    SnapPointCache(const SnapPointCache&) = delete;
    SnapPointCache& operator=(const SnapPointCache&) = delete;

    template <typename Make> const QVector<SnapPoint>& get(const Make& make) const
    {
        std::call_once(m_once, [&] { m_points = make(); });
        return m_points;
    }

private:
    mutable std::once_flag m_once;
    mutable QVector<SnapPoint> m_points;
};

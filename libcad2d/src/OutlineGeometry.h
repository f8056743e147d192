#pragma once
// The common part of the parametric closed shapes (circle, rectangle, regular polygon): each builds
// one closed curve path from its parameters and keeps, beside it, the painter path with its bounds
// and, where it measures distances on it, the outline flattened at 0.001; the snap points are made
// when first asked for. A kind may leave the curve and painter path to be made on first use too:
// a nudge of a large selection then makes one small block per shape, and the undo step that keeps
// the old shapes holds no drawing data nobody looked at. What is made from the curve lives in a
// block of its own, so that such a shape carries one pointer for it.

#include "cad2d/ElementGeometry.h"

#include <QJsonValue>

#include <limits>
#include <memory>
#include <mutex>

class OutlineGeometry : public ElementGeometry
{
public:
    std::shared_ptr<PathGeometry const> toPathGeometry() const override;
    const std::vector<Tab>& tabs() const override { return m_tabList; }
    QRectF boundingRect() const override { return m_bounds; }
    // Distance to the flattened outline; -1 for an empty outline.
    double distanceTo(double x, double y) const override;
    int pathCount() const override { return 1; }
    CPolyline2d polyline(int i, bool& closed) const override;
    std::vector<path> paths() const override { return {nodes()}; }
    bool isOpen() const override { return false; }
    QPainterPath painterPath() const override { return painterPathRef(); }
    const QPainterPath& painterPathRef() const override;
    void appendCenterPoints(QPolygonF& points) const override;
    SnapPoint nearestSnapPoint(double x, double y) const override;
    void appendSnapPoints(QVector<SnapPoint>& points) const override { points += snapPoints(); }
    QString toSvg(const QTransform& t) const override { return nodes().toSvg(t); }

    const path& nodes() const;

protected:
    explicit OutlineGeometry(const std::vector<Tab>& tabs) : m_tabList(tabs) {}

    // Takes the finished outline: derives the painter path (the one given, or the path's own), the
    // snap points about centre and, with keepPolyline, the distance outline; then fits the tabs.
    // Called once, last, from the kind's constructor.
    void setOutline(const path& nodes, const Point2d& centre, const QPainterPath* painterPath,
                    bool keepPolyline);
    // Only centre and bounds now; the curve and painter path come from makeNodes and makeDrawnPath
    // when first asked for (at once when there are tabs to fit). Toolpath threads read shapes, so
    // the making runs once under a flag. Not for kinds that keep the distance outline.
    void setLazyOutline(const Point2d& centre, const QRectF& bounds);
    // What a lazily outlined kind is made of; only called after setLazyOutline.
    virtual path makeNodes() const;
    virtual QPainterPath makeDrawnPath(const path& nodes) const { return nodes.toPainterPath(); }

    // The outline mapped by t as a path geometry, the tabs mapped likewise.
    std::shared_ptr<PathGeometry const> mappedToPath(const QTransform& t) const;

    Point2d m_centre;

private:
    struct Made
    {
        path nodes;
        QPainterPath drawn;
        // Only for kinds that measure distances on the outline.
        CPolyline2d outline;
        SnapPointCache snaps;
    };

    const QVector<SnapPoint>& snapPoints() const;
    // Eager kinds made it in their constructor; a lazy one makes it here, once, for all threads.
    const Made& made() const;

    mutable std::once_flag m_madeOnce;
    mutable std::unique_ptr<const Made> m_made;
    std::vector<Tab> m_tabList;
    QRectF m_bounds;
};

// "Center" at centre, a "Node" at every node (the closing one included), then a "Midpoint" on
// every drawn segment.
QVector<SnapPoint> outlineSnapPoints(const path& nodes, const Point2d& centre);

// A JSON integer: fallback unless the value is a number without a fraction; limited to the int32
// range and to at most maxValue, so that stored data cannot ask for an unbounded count.
std::int32_t boundedIntFromJson(const QJsonValue& v, std::int32_t fallback,
                                std::int32_t maxValue = std::numeric_limits<std::int32_t>::max());

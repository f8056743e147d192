/*
 * Keeps the curve path, painter path and snap points of a closed shape in one block that is filled
 * once, either by setOutline during construction or by made() on first use. Both ways go through
 * the same once flag, so whichever runs first settles the content. Readers reach the block through
 * made(), while centre, bounds and tabs sit in the object itself and are set by the two outline
 * setters.
 */
#include "cad2d/OutlineGeometry.h"

#include "cad2d/PathGeometry.h"

#include <cmath>

namespace {

constexpr double kOutlineTolerance = 0.001;

} // namespace

QVector<SnapPoint> outlineSnapPoints(const path& nodes, const Point2d& centre)
{
    const int n = nodes.nodeCount();
    QVector<SnapPoint> snaps;
    // Room for one centre, n nodes and at most n - 1 midpoints. A path of 5 nodes gives up to 1 +
    // 5 + 4 = 10 points, within the 11 reserved.
    snaps.reserve(2 * n + 1);
    snaps.append(SnapPoint{centre.x, centre.y, SnapPoint::Center});
    for (const pathNode& node : nodes.data())
        snaps.append(SnapPoint{node.point.x, node.point.y, SnapPoint::Node});
    for (int i = 1; i < n; ++i) {
        Point2d m;
        if (nodes.segmentMidpoint(i, m))
            snaps.append(SnapPoint{m.x, m.y, SnapPoint::Midpoint});
    }
    return snaps;
}

void OutlineGeometry::setOutline(const path& nodes, const Point2d& centre, const QPainterPath* painterPath,
                                 bool keepPolyline)
{
    m_centre = centre;
    std::call_once(m_madeOnce, [&] {
        auto m = std::make_unique<Made>();
        m->nodes = nodes;
        m->drawn = painterPath ? *painterPath : nodes.toPainterPath();
        // Without this the outline stays empty, and distanceTo has nothing to measure on.
        if (keepPolyline)
            m->outline = nodes.toPolyline(kOutlineTolerance);
        m_made = std::move(m);
    });
    m_bounds = m_made->drawn.boundingRect();
    // Needs m_made, so it must follow the call_once block.
    fitTabsToPath(m_made->nodes, m_tabList);
}

void OutlineGeometry::setLazyOutline(const Point2d& centre, const QRectF& bounds)
{
    m_centre = centre;
    m_bounds = bounds;
    if (!m_tabList.empty())
        fitTabsToPath(nodes(), m_tabList);
}

path OutlineGeometry::makeNodes() const
{
    return path();
}

const OutlineGeometry::Made& OutlineGeometry::made() const
{
    // Eager kinds passed the flag in their constructor; this costs them one atomic read.
    std::call_once(m_madeOnce, [this] {
        // Filled as a local and moved into m_made last: if makeNodes throws, m_made stays null and
        // the next call tries again. Other threads wait at the flag meanwhile.
        auto m = std::make_unique<Made>();
        m->nodes = makeNodes();
        m->drawn = makeDrawnPath(m->nodes);
        m_made = std::move(m);
    });
    return *m_made;
}

const path& OutlineGeometry::nodes() const
{
    return made().nodes;
}

const QPainterPath& OutlineGeometry::painterPathRef() const
{
    return made().drawn;
}

const QVector<SnapPoint>& OutlineGeometry::snapPoints() const
{
    const Made& m = made();
    return m.snaps.get([&] { return outlineSnapPoints(m.nodes, m_centre); });
}

std::shared_ptr<PathGeometry const> OutlineGeometry::toPathGeometry() const
{
    return PathGeometry::create(nodes(), m_tabList);
}

std::shared_ptr<PathGeometry const> OutlineGeometry::mappedToPath(const QTransform& t) const
{
    // Works on a copy, because the cached nodes are shared by all readers.
    path p = nodes();
    p.transform(t);
    return PathGeometry::create(p, transformTabs(t, m_tabList));
}

double OutlineGeometry::distanceTo(double x, double y) const
{
    return made().outline.DistanceTo(Point2d(x, y));
}

CPolyline2d OutlineGeometry::polyline(int, bool& closed) const
{
    const path& outline = nodes();
    closed = outline.isClosed();
    // Flattened afresh on each call, as the stored outline exists just for kinds that asked for
    // it.
    return outline.toPolyline(kOutlineTolerance);
}

void OutlineGeometry::appendCenterPoints(QPolygonF& points) const
{
    points.append(QPointF(m_centre.x, m_centre.y));
}

SnapPoint OutlineGeometry::nearestSnapPoint(double x, double y) const
{
    return findNearestSnapPoint(snapPoints(), x, y);
}

// With a fallback of 4 and a maxValue of 100, the values "7" and 2.5 give 4, while 250 gives 100.
std::int32_t boundedIntFromJson(const QJsonValue& v, std::int32_t fallback, std::int32_t maxValue)
{
    if (!v.isDouble())
        return fallback;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::floor(d))
        return fallback;
    // Limits are compared as doubles before the cast, since casting a double outside the int32
    // range is undefined.
    if (d >= double(maxValue))
        return maxValue;
    if (d <= double(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(d);
}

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
    std::call_once(m_outlineMade, [&] {
        m_nodes = nodes;
        m_outlinePath = painterPath ? *painterPath : m_nodes.toPainterPath();
    });
    m_bounds = m_outlinePath.boundingRect();
    if (keepPolyline)
        m_outline = m_nodes.toPolyline(kOutlineTolerance);
    fitTabsToPath(m_nodes, m_tabList);
}

void OutlineGeometry::setLazyOutline(const Point2d& centre, const QRectF& bounds)
{
    m_centre = centre;
    m_bounds = bounds;
    m_lazy = true;
    if (!m_tabList.empty())
        fitTabsToPath(nodes(), m_tabList);
}

path OutlineGeometry::makeNodes() const
{
    return path();
}

void OutlineGeometry::makeOutlineOnce() const
{
    // Eager kinds passed the flag in their constructor; this costs them one atomic read.
    std::call_once(m_outlineMade, [this] {
        if (!m_lazy)
            return;
        m_nodes = makeNodes();
        m_outlinePath = makeDrawnPath(m_nodes);
    });
}

const path& OutlineGeometry::nodes() const
{
    makeOutlineOnce();
    return m_nodes;
}

const QPainterPath& OutlineGeometry::painterPathRef() const
{
    makeOutlineOnce();
    return m_outlinePath;
}

const QVector<SnapPoint>& OutlineGeometry::snapPoints() const
{
    return m_snaps.get([this] { return outlineSnapPoints(nodes(), m_centre); });
}

std::shared_ptr<PathGeometry const> OutlineGeometry::toPathGeometry() const
{
    return PathGeometry::create(nodes(), m_tabList);
}

std::shared_ptr<PathGeometry const> OutlineGeometry::mappedToPath(const QTransform& t) const
{
    path p = nodes();
    p.transform(t);
    return PathGeometry::create(p, transformTabs(t, m_tabList));
}

double OutlineGeometry::distanceTo(double x, double y) const
{
    return m_outline.DistanceTo(Point2d(x, y));
}

CPolyline2d OutlineGeometry::polyline(int, bool& closed) const
{
    const path& outline = nodes();
    closed = outline.isClosed();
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

std::int32_t boundedIntFromJson(const QJsonValue& v, std::int32_t fallback, std::int32_t maxValue)
{
    if (!v.isDouble())
        return fallback;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::floor(d))
        return fallback;
    if (d >= double(maxValue))
        return maxValue;
    if (d <= double(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(d);
}

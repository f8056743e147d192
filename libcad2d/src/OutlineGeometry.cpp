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
    m_nodes = nodes;
    m_outlinePath = painterPath ? *painterPath : m_nodes.toPainterPath();
    m_bounds = m_outlinePath.boundingRect();
    if (keepPolyline)
        m_outline = m_nodes.toPolyline(kOutlineTolerance);
    fitTabsToPath(m_nodes, m_tabList);
}

void OutlineGeometry::setTranslatedOutline(const OutlineGeometry& source, const path& nodes, double dx,
                                           double dy)
{
    m_centre = Point2d(source.m_centre.x + dx, source.m_centre.y + dy);
    m_nodes = nodes;
    m_outlinePath = source.m_outlinePath.translated(dx, dy);
    m_bounds = source.m_bounds.translated(dx, dy);
    if (source.m_outline.Size() != 0) {
        m_outline = source.m_outline;
        m_outline.Translate(dx, dy);
    }
    fitTabsToPath(m_nodes, m_tabList);
}

const QVector<SnapPoint>& OutlineGeometry::snapPoints() const
{
    return m_snaps.get([this] { return outlineSnapPoints(m_nodes, m_centre); });
}

std::shared_ptr<PathGeometry const> OutlineGeometry::toPathGeometry() const
{
    return PathGeometry::create(m_nodes, m_tabList);
}

std::shared_ptr<PathGeometry const> OutlineGeometry::mappedToPath(const QTransform& t) const
{
    path p = m_nodes;
    p.transform(t);
    return PathGeometry::create(p, transformTabs(t, m_tabList));
}

double OutlineGeometry::distanceTo(double x, double y) const
{
    return m_outline.DistanceTo(Point2d(x, y));
}

CPolyline2d OutlineGeometry::polyline(int, bool& closed) const
{
    closed = m_nodes.isClosed();
    return m_nodes.toPolyline(kOutlineTolerance);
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

/*
 * Holds one straight segment whose drawing path, curve path and snap points are all made in the
 * constructor. The members stay as they are after that: a move, mapping or tab change goes through
 * create and yields a new object, or the same one where nothing would change. Tabs travel with the
 * ends, mapped by the same transform and then fitted again to the new segment by the constructor.
 */
#include "cad2d/LineGeometry.h"

#include "cad2d/JsonForms.h"
#include "cad2d/PathGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kOutlineTolerance = 0.001;
// Squared lengths below this count as a point when projecting onto the segment.
constexpr double kMinLengthSquared = 1e-5;

} // namespace

LineGeometry::LineGeometry(Key, double x1, double y1, double x2, double y2, const std::vector<Tab>& tabs)
    : m_start(x1, y1), m_end(x2, y2), m_tabList(tabs)
{
    m_nodes.moveTo(x1, y1);
    m_nodes.lineTo(x2, y2);
    m_outlinePath.moveTo(x1, y1);
    m_outlinePath.lineTo(x2, y2);
    m_snapList = {SnapPoint{x1, y1, SnapPoint::End}, SnapPoint{x2, y2, SnapPoint::End}};
    // Has to come after m_nodes holds the segment, since the tabs are fitted to that path. It
    // works on the member list, not on the caller's.
    fitTabsToPath(m_nodes, m_tabList);
}

ElementGeometry::Ptr LineGeometry::create(double x1, double y1, double x2, double y2)
{
    return std::make_shared<LineGeometry const>(Key{}, x1, y1, x2, y2);
}

ElementGeometry::Ptr LineGeometry::create(double x1, double y1, double x2, double y2,
                                          const std::vector<Tab>& tabs)
{
    return std::make_shared<LineGeometry const>(Key{}, x1, y1, x2, y2, tabs);
}

ElementGeometry::Ptr LineGeometry::fromJson(const QJsonObject& o)
{
    const Point2d a = pointFromJson(o.value(QStringLiteral("start")).toArray());
    const Point2d b = pointFromJson(o.value(QStringLiteral("end")).toArray());
    std::vector<Tab> tabs;
    // Tabs are read before the line is built because the constructor is where they get fitted.
    tabsFromJson(o, tabs);
    return create(a.x, a.y, b.x, b.y, tabs);
}

QJsonObject LineGeometry::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("start"), jsonFromPoint(m_start));
    o.insert(QStringLiteral("end"), jsonFromPoint(m_end));
    tabsToJson(o, m_tabList);
    return o;
}

ElementGeometry::Ptr LineGeometry::transformed(const QTransform& t) const
{
    if (t.type() == QTransform::TxNone)
        return shared_from_this();
    const QPointF a = t.map(QPointF(m_start.x, m_start.y));
    const QPointF b = t.map(QPointF(m_end.x, m_end.y));
    return create(a.x(), a.y(), b.x(), b.y(), transformTabs(t, m_tabList));
}

ElementGeometry::Ptr LineGeometry::translated(double dx, double dy) const
{
    // A shift by (0, 0) still makes a new object, unlike transformed with an identity.
    return create(m_start.x + dx, m_start.y + dy, m_end.x + dx, m_end.y + dy,
                  transformTabs(QTransform::fromTranslate(dx, dy), m_tabList));
}

ElementGeometry::Ptr LineGeometry::mirrored(bool horizontal) const
{
    // For (0, 0) to (10, 4) the centre is (5, 2), so the mirrored line keeps its bounds.
    const Point2d c = (m_start + m_end) / 2.0;
    return transformed(mirrorTransform(horizontal, c.x, c.y));
}

std::shared_ptr<PathGeometry const> LineGeometry::toPathGeometry() const
{
    return PathGeometry::create(m_nodes, m_tabList);
}

ElementGeometry::Ptr LineGeometry::withoutTabs() const
{
    return create(m_start.x, m_start.y, m_end.x, m_end.y);
}

ElementGeometry::Ptr LineGeometry::withTabs(const std::vector<Tab>& tabs) const
{
    // The object is reused just when there are no tabs before or after; equal non-empty lists
    // still build a new line.
    if (tabs.empty() && m_tabList.empty())
        return shared_from_this();
    return create(m_start.x, m_start.y, m_end.x, m_end.y, tabs);
}

// Projects the point onto the segment and measures to the nearest place on it. For the line (0, 0)
// to (10, 0) and the point (13, 4), u is 130 / 100 = 1.3, clamped to 1, so the distance runs to
// the end (10, 0) and is 5.
double LineGeometry::distanceTo(double x, double y) const
{
    const Point2d p(x, y);
    const Point2d d = m_end - m_start;
    const Point2d a = p - m_start;
    // The lower bound on the divisor keeps a line of zero length from dividing 0 by 0: u becomes 0
    // and the distance is the one to the start.
    const double u =
        std::clamp((a.x * d.x + a.y * d.y) / std::max(kMinLengthSquared, d.x * d.x + d.y * d.y), 0.0, 1.0);
    return p.Distance(m_start + d * u);
}

CPolyline2d LineGeometry::polyline(int, bool& closed) const
{
    closed = false;
    return m_nodes.toPolyline(kOutlineTolerance);
}

SnapPoint LineGeometry::nearestSnapPoint(double x, double y) const
{
    return findNearestSnapPoint(m_snapList, x, y);
}

QString LineGeometry::toSvg(const QTransform& t) const
{
    const QPointF a = t.map(QPointF(m_start.x, m_start.y));
    const QPointF b = t.map(QPointF(m_end.x, m_end.y));
    // Each arg() fills the lowest marker still left, so the calls must stay in the order x1, y1,
    // x2, y2.
    return QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke=\"black\" stroke-width=\"1\" "
                          "fill=\"none\" />\n")
        .arg(a.x())
        .arg(a.y())
        .arg(b.x())
        .arg(b.y());
}

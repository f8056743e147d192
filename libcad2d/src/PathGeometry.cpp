/*
 * Holds one free curve as a node path with its tabs, and derives from them what readers ask for: a
 * painter path, a flattened polyline and snap points. The factories lead to create(), whose
 * constructor makes the outlines and fits the tabs; the result is shared as const. An operation
 * that changes the curve alters a copy of the nodes and creates a new geometry from it, and a null
 * result means the input did not allow it. Stored data passes from fromJson() to fromNodeForm(),
 * which normalises the nodes before building.
 */
#include "cad2d/PathGeometry.h"

#include "cad2d/JsonForms.h"

namespace {

// Shared by the constructor and polyline(), so distance queries and the polyline handed out are
// flattened alike.
constexpr double kOutlineTolerance = 0.001;
// Applies to stored nodes being read; joinEnds() and joined() take the caller's tolerance instead.
constexpr double kReadCloseTolerance = 0.001;

} // namespace

PathGeometry::PathGeometry(Key, const path& nodes, const std::vector<Tab>& tabs)
    : m_nodes(nodes), m_tabList(tabs)
{
    m_outlinePath = m_nodes.toPainterPath();
    // The path keeps its bounds once asked: asked here, while only this thread sees the geometry,
    // later readers on any thread find them made instead of each computing them into it.
    m_outlinePath.boundingRect();
    m_outline = m_nodes.toPolyline(kOutlineTolerance);
    // Works on the member's own copy, so the caller's list stays as it was.
    fitTabsToPath(m_nodes, m_tabList);
}

PathGeometry::ConstPtr PathGeometry::create(const path& nodes, const std::vector<Tab>& tabs)
{
    return std::make_shared<PathGeometry const>(Key{}, nodes, tabs);
}

PathGeometry::ConstPtr PathGeometry::fromPath(const path& nodes)
{
    return create(nodes, {});
}

PathGeometry::ConstPtr PathGeometry::fromPolygon(const QPolygonF& polygon)
{
    return fromPath(path::fromPolygon(polygon));
}

PathGeometry::ConstPtr PathGeometry::fromPoints(const std::vector<Point2d>& points)
{
    return fromPath(path::fromPoints(points));
}

PathGeometry::ConstPtr PathGeometry::fromPolyline(const CPolyline2d& polyline)
{
    return fromPath(path::fromPolyline(polyline));
}

QJsonObject PathGeometry::toJson() const
{
    QJsonObject o;
    writeNodeForm(o, m_nodes, Point2d(0.0, 0.0), NodeFormWriter::Path);
    tabsToJson(o, m_tabList);
    return o;
}

PathGeometry::ConstPtr PathGeometry::fromJson(const QJsonObject& o)
{
    // Qt reads a missing key, or one that is not an array, as an empty array, so nothing fails
    // here; the length check in fromNodeForm() decides.
    const Point2d position = pointFromJson(o.value(QStringLiteral("position")).toArray());
    const QPolygonF points = polygonFromJson(o.value(QStringLiteral("points")).toArray());
    const QPolygonF cp1 = polygonFromJson(o.value(QStringLiteral("cp1")).toArray());
    const QPolygonF cp2 = polygonFromJson(o.value(QStringLiteral("cp2")).toArray());
    const QVector<int> types = intListFromJson(o.value(QStringLiteral("point_type")).toArray());
    const QVector<int> smooth = intListFromJson(o.value(QStringLiteral("smooth")).toArray());
    std::vector<Tab> tabs;
    tabsFromJson(o, tabs);
    return fromNodeForm(position, points, cp1, cp2, types, smooth, std::move(tabs));
}

PathGeometry::ConstPtr PathGeometry::fromNodeForm(const Point2d& position, const QPolygonF& points,
                                                  const QPolygonF& cp1, const QPolygonF& cp2,
                                                  const QVector<int>& types, const QVector<int>& smooth,
                                                  std::vector<Tab> tabs)
{
    const int n = points.size();
    // The loop below indexes the five lists with one counter, so they must be equally long. Five
    // empty lists pass.
    if (cp1.size() != n || cp2.size() != n || types.size() != n || smooth.size() != n)
        return nullptr;

    QVector<pathNode> list;
    list.reserve(n + 1);
    for (int i = 0; i < n; ++i) {
        pathNode node;
        node.cp1 = Point2d(cp1[i].x(), cp1[i].y());
        node.cp2 = Point2d(cp2[i].x(), cp2[i].y());
        node.point = Point2d(points[i].x(), points[i].y());
        const int t = types[i];
        // A move in mid-path would start a second subpath that the painter path draws and the
        // machining polyline does not, so only node 0 may be one.
        const bool known = t == pathNode::MOVETO ? i == 0 : (t >= 1 && t <= 4);
        // An unusable type becomes a line instead of failing the read: at node 3, both a 7 and a
        // MOVETO end up as LINETO.
        node.type = known ? t : pathNode::LINETO;
        node.behaviour = smooth[i] != 0 ? pathNode::SMOOTH : pathNode::SHARP;
        list.append(node);
    }
    path p(list);
    // Comes before the loop below, which asks for the node count afterwards, so it sees the path
    // as closing left it.
    p.closeIfEndsMeet(kReadCloseTolerance);
    // Lines become cubics with the handles on their ends, which keeps them straight: (0,0) to
    // (10,0) gets handles (0,0) and (10,0), replacing the stored ones. Starts at 1 because a
    // segment begins at the node before it.
    for (int i = 1; i < p.nodeCount(); ++i) {
        pathNode& node = p.nodeRef(i);
        if (node.type == pathNode::LINETO) {
            node.type = pathNode::CUBICTO;
            node.cp1 = p.node(i - 1).point;
            node.cp2 = node.point;
        }
    }
    p.updateBehaviours();

    // Without a shift the constructor's own fitting is enough.
    if (position.x == 0.0 && position.y == 0.0)
        return create(p, tabs);
    // As written, tabs are fitted before the shift and then carried along with the nodes.
    fitTabsToPath(p, tabs);
    // With position (10,5), a node stored at (1,2) lands on (11,7), and the tabs move by the same
    // amount.
    const QTransform shift = QTransform::fromTranslate(position.x, position.y);
    p.transform(shift);
    return create(p, transformTabs(shift, tabs));
}

PathGeometry::ConstPtr PathGeometry::joinEnds(double tolerance) const
{
    if (m_nodes.isClosed())
        return nullptr;
    path copy = m_nodes;
    if (!copy.closeIfEndsMeet(tolerance))
        return nullptr;
    return create(copy, m_tabList);
}

bool PathGeometry::endsMeet(double tolerance) const
{
    if (m_nodes.isClosed() || m_nodes.nodeCount() < 3)
        return false;
    // Inclusive: a gap of exactly 0.5 meets a tolerance of 0.5, whereas joinEnds() needs a smaller
    // one.
    return m_nodes.firstPoint().Distance(m_nodes.lastPoint()) <= tolerance;
}

bool PathGeometry::canJoin(const ConstPtr& a, const ConstPtr& b, double tolerance)
{
    if (!a || !b)
        return false;
    // The join rule reports the distance through this argument; the answer here does not use it.
    double distance = 0.0;
    return a->m_nodes.canJoin(b->m_nodes, tolerance, distance);
}

PathGeometry::ConstPtr PathGeometry::joined(const ConstPtr& a, const ConstPtr& b, double tolerance)
{
    if (!canJoin(a, b, tolerance))
        return nullptr;
    path p = a->m_nodes;
    // The join itself can still refuse; p is a copy, so a is unchanged then.
    if (!p.join(b->m_nodes, tolerance))
        return nullptr;
    // Both lists go in as they are; the constructor fits them to the joined path.
    std::vector<Tab> tabs = a->m_tabList;
    tabs.insert(tabs.end(), b->m_tabList.begin(), b->m_tabList.end());
    return create(p, tabs);
}

ElementGeometry::Ptr PathGeometry::transformed(const QTransform& t) const
{
    path p = m_nodes;
    p.transform(t);
    return create(p, transformTabs(t, m_tabList));
}

PathGeometry::ConstPtr PathGeometry::toPathGeometry() const
{
    // No copy is made: the cast just gives this same object its own type back.
    return std::static_pointer_cast<PathGeometry const>(shared_from_this());
}

ElementGeometry::Ptr PathGeometry::withoutTabs() const
{
    return create(m_nodes, {});
}

ElementGeometry::Ptr PathGeometry::withTabs(const std::vector<Tab>& tabs) const
{
    // With no tabs before or after, the same object is returned; otherwise a new one is built,
    // even for an equal list.
    if (tabs.empty() && m_tabList.empty())
        return shared_from_this();
    return create(m_nodes, tabs);
}

double PathGeometry::distanceTo(double x, double y) const
{
    return m_outline.DistanceTo(Point2d(x, y));
}

CPolyline2d PathGeometry::polyline(int, bool& closed) const
{
    // Returns before closed is written, so the caller's value stands for an empty path. The index
    // is ignored, as there is one path.
    if (m_nodes.isEmpty())
        return CPolyline2d();
    closed = m_nodes.isClosed();
    return m_nodes.toPolyline(kOutlineTolerance);
}

QPolygonF PathGeometry::openEndpoints() const
{
    if (m_nodes.isClosed() || m_nodes.nodeCount() < 2)
        return QPolygonF();
    const Point2d a = m_nodes.firstPoint(), b = m_nodes.lastPoint();
    QPolygonF ends;
    ends << QPointF(a.x, a.y) << QPointF(b.x, b.y);
    return ends;
}

SnapPoint PathGeometry::nearestSnapPoint(double x, double y) const
{
    return findNearestSnapPoint(snapPoints(), x, y);
}

const QVector<SnapPoint>& PathGeometry::snapPoints() const
{
    // The nodes do not change after construction, so a list built from them does not go stale.
    return m_snaps.get([this] {
        QVector<SnapPoint> points;
        points.reserve(m_nodes.nodeCount());
        for (const pathNode& n : m_nodes.data())
            points.append(SnapPoint{n.point.x, n.point.y, SnapPoint::Node});
        return points;
    });
}

QString PathGeometry::toSvg(const QTransform& t) const
{
    return m_nodes.toSvg(t);
}

/*
 * Builds and edits circles that are never changed in place: an edit hands back either this same
 * object or a new geometry. The create overloads lead to the first constructor, which makes node
 * path and drawing at once from centre and radius. A translated circle instead takes the second
 * constructor, and makeNodes and makeDrawnPath supply its outline later from the same two helpers.
 * Tabs are carried along separately, so each edit that moves or resizes the circle maps them with
 * a matching transform.
 */
#include "cad2d/CircleGeometry.h"

#include "cad2d/JsonForms.h"
#include "cad2d/PathGeometry.h"

#include <cmath>

namespace {

// Below this the two axes of a transform count as scaled alike.
constexpr double kEqualScale = 1e-8;

path circlePath(const Point2d& c, double r)
{
    path p = path::circle(r);
    p.translate(c.x, c.y);
    return p;
}

// The rectangle is the circle's bounding square: centre (10, 4) with radius 3 gives corner (7, 1)
// and side 6.
QPainterPath drawnCircle(const Point2d& c, double r)
{
    QPainterPath drawn;
    drawn.addEllipse(QRectF(c.x - r, c.y - r, 2 * r, 2 * r));
    return drawn;
}

} // namespace

CircleGeometry::CircleGeometry(Key, double x, double y, double radius, const std::vector<Tab>& tabs)
    : OutlineGeometry(tabs), m_radius(std::fabs(radius))
{
    // From here on only m_radius may be used, since the raw argument can still be negative.
    const Point2d c(x, y);
    const QPainterPath drawn = drawnCircle(c, m_radius);
    setOutline(circlePath(c, m_radius), c, &drawn, false);
}

// The tabs are stored as given, so the caller must already have moved them by (dx, dy).
CircleGeometry::CircleGeometry(Key, const CircleGeometry& source, double dx, double dy,
                               const std::vector<Tab>& tabs)
    : OutlineGeometry(tabs), m_radius(source.m_radius)
{
    // Nodes and drawing as a circle made here would have them, when first asked for.
    setLazyOutline(Point2d(source.m_centre.x + dx, source.m_centre.y + dy),
                   source.boundingRect().translated(dx, dy));
}

path CircleGeometry::makeNodes() const
{
    return circlePath(m_centre, m_radius);
}

// Ignores the nodes passed in and draws from centre and radius, as the first constructor does.
QPainterPath CircleGeometry::makeDrawnPath(const path&) const
{
    return drawnCircle(m_centre, m_radius);
}

ElementGeometry::Ptr CircleGeometry::create(double x, double y, double radius)
{
    return std::make_shared<CircleGeometry const>(Key{}, x, y, radius);
}

ElementGeometry::Ptr CircleGeometry::create(double x, double y, double radius, const std::vector<Tab>& tabs)
{
    return std::make_shared<CircleGeometry const>(Key{}, x, y, radius, tabs);
}

ElementGeometry::Ptr CircleGeometry::fromJson(const QJsonObject& o)
{
    const Point2d c = pointFromJson(o.value(QStringLiteral("center")).toArray());
    const double r = o.value(QStringLiteral("radius")).toDouble(0.0);
    std::vector<Tab> tabs;
    tabsFromJson(o, tabs);
    return create(c.x, c.y, r, tabs);
}

ElementGeometry::Ptr CircleGeometry::withRadius(double radius) const
{
    // The comparison is exact, so even a tiny change of radius makes a new circle.
    if (radius == m_radius)
        return shared_from_this();
    return create(m_centre.x, m_centre.y, radius,
                  transformTabs(scaleTransform(radius / m_radius, m_centre.x, m_centre.y), tabs()));
}

QJsonObject CircleGeometry::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("center"), jsonFromPoint(m_centre));
    o.insert(QStringLiteral("radius"), m_radius);
    // The node form is additional output: fromJson rebuilds the circle from centre, radius and
    // tabs alone.
    writeNodeForm(o, nodes(), m_centre, NodeFormWriter::Circle);
    tabsToJson(o, tabs());
    return o;
}

ElementGeometry::Ptr CircleGeometry::transformed(const QTransform& t) const
{
    const QTransform::TransformationType type = t.type();
    if (type == QTransform::TxNone)
        return shared_from_this();
    const QPointF c = t.map(QPointF(m_centre.x, m_centre.y));
    if (type == QTransform::TxTranslate)
        return create(c.x(), c.y(), m_radius, transformTabs(t, tabs()));
    // The unit diagonal keeps equal components under equal scales, mirrors and quarter turns only.
    const QPointF o = t.map(QPointF(0, 0)), u = t.map(QPointF(1, 1));
    // Subtracting the mapped origin removes the translation. A scale of (2, -2) gives 2 and 2, so
    // radius 5 becomes 10; a scale of (2, 3) gives 2 and 3 and ends as a path.
    const double dx = std::fabs(o.x() - u.x()), dy = std::fabs(o.y() - u.y());
    if (std::fabs(dx - dy) < kEqualScale)
        return create(c.x(), c.y(), m_radius * dx, transformTabs(t, tabs()));
    return mappedToPath(t);
}

ElementGeometry::Ptr CircleGeometry::translated(double dx, double dy) const
{
    return std::make_shared<CircleGeometry const>(Key{}, *this, dx, dy,
                                                  transformTabs(QTransform::fromTranslate(dx, dy), tabs()));
}

ElementGeometry::Ptr CircleGeometry::rotated(double degrees, double cx, double cy) const
{
    const Point2d c = rotatePointDeg(m_centre.x, m_centre.y, cx, cy, degrees);
    return create(c.x, c.y, m_radius, transformTabs(rotationTransform(degrees, cx, cy), tabs()));
}

ElementGeometry::Ptr CircleGeometry::scaled(double factor, double cx, double cy) const
{
    // A negative factor reflects the centre through (cx, cy), and the constructor drops the
    // radius's sign: factor -2 about (0, 0) takes centre (3, 1), radius 5 to (-6, -2), radius 10.
    return create(factor * (m_centre.x - cx) + cx, factor * (m_centre.y - cy) + cy, m_radius * factor,
                  transformTabs(scaleTransform(factor, cx, cy), tabs()));
}

ElementGeometry::Ptr CircleGeometry::mirrored(bool horizontal) const
{
    return create(m_centre.x, m_centre.y, m_radius,
                  transformTabs(mirrorTransform(horizontal, m_centre.x, m_centre.y), tabs()));
}

ElementGeometry::Ptr CircleGeometry::withoutTabs() const
{
    return create(m_centre.x, m_centre.y, m_radius);
}

ElementGeometry::Ptr CircleGeometry::withTabs(const std::vector<Tab>& list) const
{
    // Clearing tabs that don't exist costs no new object; an equal non-empty list still does.
    if (list.empty() && tabs().empty())
        return shared_from_this();
    return create(m_centre.x, m_centre.y, m_radius, list);
}

double CircleGeometry::distanceTo(double x, double y) const
{
    // Measured to the rim, not the disc: with radius 5, the centre is 5 away and a point 3 from it
    // is 2 away.
    return std::fabs(std::hypot(x - m_centre.x, y - m_centre.y) - m_radius);
}

QString CircleGeometry::toSvg(const QTransform& t) const
{
    const QPointF c = t.map(QPointF(m_centre.x, m_centre.y));
    const QPointF e = t.map(QPointF(m_centre.x + m_radius, m_centre.y));
    const double r = std::hypot(e.x() - c.x(), e.y() - c.y());
    return QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"%3\" stroke=\"black\" stroke-width=\"1\" "
                          "fill=\"none\" />\n")
        .arg(c.x())
        .arg(c.y())
        .arg(r);
}

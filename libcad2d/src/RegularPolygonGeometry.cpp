/*
 * Builds a regular polygon's outline from its centre, radius, side count and first-vertex angle,
 * and derives changed polygons from it. The constructor turns the parameters into a path and hands
 * it to the base class. Edits do not touch the object: they compute new parameters, map the tabs
 * with the same transform and go through with() or create() to a new const geometry, or return the
 * object itself where nothing changes. JSON is read back through create() as well, so polygons
 * from either source get their outline in the constructor.
 */
#include "cad2d/RegularPolygonGeometry.h"

#include "cad2d/JsonForms.h"
#include "cad2d/PathGeometry.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Puts vertex k at rotation + 360 k / n degrees. With n = 4, radius 1 and rotation 0 about the
// origin, the path runs (1, 0), (0, 1), (-1, 0), (0, -1) and back to (1, 0).
path polygonOutline(std::int32_t n, const Point2d& c, double radius, double rotation)
{
    path p;
    if (n < 1)
        return p;
    const double a0 = rotation * kPi / 180.0;
    auto vertex = [&](double a) { return Point2d(c.x + radius * std::cos(a), c.y + radius * std::sin(a)); };
    const Point2d first = vertex(a0);
    p.moveTo(first.x, first.y);
    // The last vertex is the first again up to rounding, so close() adds no segment of its own.
    for (std::int32_t k = 1; k <= n; ++k) {
        const Point2d v = vertex(a0 + 2.0 * kPi * k / n);
        p.lineTo(v.x, v.y);
    }
    p.close();
    return p;
}

} // namespace

RegularPolygonGeometry::RegularPolygonGeometry(Key, std::int32_t numSides, const std::vector<Tab>& tabs,
                                               double cx, double cy, double radius, double rotation)
    : OutlineGeometry(tabs), m_radius(radius), m_numSides(numSides), m_rotation(rotation)
{
    const Point2d c(cx, cy);
    setOutline(polygonOutline(numSides, c, radius, rotation), c, nullptr, true);
}

ElementGeometry::Ptr RegularPolygonGeometry::create(std::int32_t numSides, const std::vector<Tab>& tabs,
                                                    const Point2d& centre, double radius, double rotation)
{
    return std::make_shared<RegularPolygonGeometry const>(Key{}, numSides, tabs, centre.x, centre.y, radius,
                                                          rotation);
}

ElementGeometry::Ptr RegularPolygonGeometry::fromJson(const QJsonObject& o)
{
    const double radius = o.value(QStringLiteral("radius")).toDouble(1.0);
    // A missing count reads as 6. The limit is passed only here; create() and withSides() keep the
    // count they are given.
    const std::int32_t sides = boundedIntFromJson(o.value(QStringLiteral("num_sides")), 6, kMaxSidesRead);
    const double rotation = o.value(QStringLiteral("rotation")).toDouble(0.0);
    const Point2d centre = pointFromJson(o.value(QStringLiteral("center")).toArray());
    std::vector<Tab> tabs;
    tabsFromJson(o, tabs);
    return create(sides, tabs, centre, radius, rotation);
}

// Keeps the side count and does not map the tabs, so callers pass tabs already moved to match the
// new centre, radius and rotation.
ElementGeometry::Ptr RegularPolygonGeometry::with(const std::vector<Tab>& tabs, const Point2d& centre,
                                                  double radius, double rotation) const
{
    return create(m_numSides, tabs, centre, radius, rotation);
}

ElementGeometry::Ptr RegularPolygonGeometry::withRadius(double radius) const
{
    if (radius == m_radius) // exact: a NaN on either side makes a new geometry
        return shared_from_this();
    // The tabs scale about the centre by the ratio of the radii: going from 2 to 3 moves them out
    // by 1.5, along with the vertices.
    return with(transformTabs(scaleTransform(radius / m_radius, m_centre.x, m_centre.y), tabs()), m_centre,
                radius, m_rotation);
}

ElementGeometry::Ptr RegularPolygonGeometry::withSides(std::int32_t numSides) const
{
    if (numSides == m_numSides)
        return shared_from_this();
    return create(numSides, tabs(), m_centre, m_radius, m_rotation);
}

QJsonObject RegularPolygonGeometry::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("center"), jsonFromPoint(m_centre));
    o.insert(QStringLiteral("radius"), m_radius);
    o.insert(QStringLiteral("num_sides"), m_numSides);
    o.insert(QStringLiteral("rotation"), m_rotation);
    // The node form is written in addition to the parameters; fromJson rebuilds the outline from
    // the parameters.
    writeNodeForm(o, nodes(), m_centre, NodeFormWriter::RegularPolygon);
    tabsToJson(o, tabs());
    return o;
}

ElementGeometry::Ptr RegularPolygonGeometry::transformed(const QTransform& t) const
{
    if (t.type() == QTransform::TxNone)
        return shared_from_this();
    return mappedToPath(t);
}

ElementGeometry::Ptr RegularPolygonGeometry::translated(double dx, double dy) const
{
    return with(transformTabs(QTransform::fromTranslate(dx, dy), tabs()), m_centre + Point2d(dx, dy),
                m_radius, m_rotation);
}

ElementGeometry::Ptr RegularPolygonGeometry::rotated(double degrees, double cx, double cy) const
{
    // The centre turns about (cx, cy) while the first-vertex angle grows by the same amount. The
    // sum is not reduced: 350 turned by 20 is kept as 370.
    return with(transformTabs(rotationTransform(degrees, cx, cy), tabs()),
                rotatePointDeg(m_centre.x, m_centre.y, cx, cy, degrees), m_radius, m_rotation + degrees);
}

ElementGeometry::Ptr RegularPolygonGeometry::scaled(double factor, double cx, double cy) const
{
    // A negative factor gives a negative radius: every vertex opposite, the point reflection.
    const Point2d c((m_centre.x - cx) * factor + cx, (m_centre.y - cy) * factor + cy);
    return with(transformTabs(scaleTransform(factor, cx, cy), tabs()), c, m_radius * factor, m_rotation);
}

ElementGeometry::Ptr RegularPolygonGeometry::mirrored(bool horizontal) const
{
    // A vertex at angle a lands at 180 - a (or -a): the same set as a polygon starting there.
    return with(transformTabs(mirrorTransform(horizontal, m_centre.x, m_centre.y), tabs()), m_centre,
                m_radius, horizontal ? 180.0 - m_rotation : -m_rotation);
}

ElementGeometry::Ptr RegularPolygonGeometry::withoutTabs() const
{
    return with({}, m_centre, m_radius, m_rotation);
}

ElementGeometry::Ptr RegularPolygonGeometry::withTabs(const std::vector<Tab>& list) const
{
    // Only empty for empty counts as unchanged; a list equal to the present one still makes a new
    // geometry.
    if (list.empty() && tabs().empty())
        return shared_from_this();
    return with(list, m_centre, m_radius, m_rotation);
}

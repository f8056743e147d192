#include "cad2d/RectangleGeometry.h"

#include "cad2d/JsonForms.h"
#include "cad2d/PathGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

// A rotation within this many degrees of a multiple of 90 counts as one.
constexpr double kQuarterTurnTolerance = 1e-9;

bool isMultipleOf(double degrees, double step)
{
    return std::fabs(std::remainder(degrees, step)) <= kQuarterTurnTolerance;
}

// Every corner shape but the square: the edges run between points inset by dx along the top and
// bottom edges and by dy along the sides, and each corner joins two of them. Starts on the top edge
// and runs clockwise.
template <typename Edge, typename Corner>
void insetCorners(path& p, double hw, double hh, double dx, double dy, Edge edge, Corner corner)
{
    p.moveTo(dx - hw, hh);
    edge(hw - dx, hh);
    corner(hw, hh - dy);
    edge(hw, dy - hh);
    corner(hw - dx, -hh);
    edge(dx - hw, -hh);
    corner(-hw, dy - hh);
    edge(-hw, hh - dy);
    corner(dx - hw, hh);
}

// The corner shape centred on the origin, x right and y up.
path localOutline(std::int32_t cornerType, double hw, double hh, double r)
{
    path p;
    auto line = [&](double x, double y) { p.lineTo(x, y); };
    auto straight = [&](double x, double y) { p.straightCubicTo(x, y); };
    auto arc = [&](bool clockwise, bool large) {
        return [&p, clockwise, large, r](double x, double y) { p.addArc(clockwise, large, x, y, r); };
    };
    switch (cornerType) {
    case RectangleGeometry::Square:
        p.moveTo(hw, hh);
        p.lineTo(hw, -hh);
        p.lineTo(-hw, -hh);
        p.lineTo(-hw, hh);
        p.lineTo(hw, hh);
        break;
    case RectangleGeometry::Chamfer:
        insetCorners(p, hw, hh, r, r, line, line);
        break;
    case RectangleGeometry::Fillet:
        // Clockwise quarter arcs round the corner convexly.
        insetCorners(p, hw, hh, r, r, straight, arc(true, false));
        break;
    case RectangleGeometry::FlippedFillet:
        // Counter-clockwise quarter arcs, centred on the corner itself, cut into it.
        insetCorners(p, hw, hh, r, r, straight, arc(false, false));
        break;
    case RectangleGeometry::Dogbone: {
        // A chord just under the diameter: the large arc through the two points is a little over a
        // half circle, reaching about 0.046 r past the corner along the diagonal.
        const double d = 0.999 * std::sqrt((r + r) * r);
        insetCorners(p, hw, hh, d, d, straight, arc(true, true));
        break;
    }
    case RectangleGeometry::Tee:
        // Half-circle notches in the top and bottom edges; the sides run corner to corner.
        insetCorners(p, hw, hh, 2 * r, 0, straight, arc(true, false));
        break;
    default:
        return p;
    }
    p.close();
    return p;
}

} // namespace

RectangleGeometry::RectangleGeometry(Key, std::int32_t cornerType, const std::vector<Tab>& tabs, double x1,
                                     double y1, double x2, double y2, double radius, double rotation)
    : OutlineGeometry(tabs), m_corner1(x1, y1), m_corner2(x2, y2), m_halfWidth(std::fabs(x2 - x1) / 2),
      m_halfHeight(std::fabs(y2 - y1) / 2), m_rotation(rotation), m_radius(radius), m_cornerType(cornerType)
{
    build((m_corner1 + m_corner2) / 2.0);
}

RectangleGeometry::RectangleGeometry(Key, std::int32_t cornerType, const std::vector<Tab>& tabs,
                                     const Point2d& centre, double width, double height, double radius,
                                     double rotation)
    : OutlineGeometry(tabs), m_corner1(centre.x - width / 2, centre.y - height / 2),
      m_corner2(centre.x + width / 2, centre.y + height / 2), m_halfWidth(std::fabs(width) / 2),
      m_halfHeight(std::fabs(height) / 2), m_rotation(rotation), m_radius(radius), m_cornerType(cornerType)
{
    // Built from the centre and sides as given, not from the corners they round to: a rectangle
    // read back from its stored form (centre and sides) gets the very outline it was written
    // from, and its tabs the same places on it. An outline one rounding step apart can flatten
    // differently and move a tab by up to the flattening tolerance.
    build(centre);
}

void RectangleGeometry::build(const Point2d& c)
{
    const double hw = m_halfWidth;
    const double hh = m_halfHeight;
    const double r = std::min({hh, hw, std::fabs(m_radius)});
    path p = localOutline(m_cornerType, hw, hh, r);
    p.updateBehaviours();
    p.rotate(m_rotation, 0, 0);
    p.translate(c.x, c.y);
    setOutline(p, c, nullptr, true);
}

ElementGeometry::Ptr RectangleGeometry::create(std::int32_t cornerType, const std::vector<Tab>& tabs,
                                               double x1, double y1, double x2, double y2, double radius,
                                               double rotation)
{
    return std::make_shared<RectangleGeometry const>(Key{}, cornerType, tabs, x1, y1, x2, y2, radius,
                                                     rotation);
}

ElementGeometry::Ptr RectangleGeometry::create(std::int32_t cornerType, const std::vector<Tab>& tabs,
                                               const Point2d& centre, double width, double height,
                                               double radius, double rotation)
{
    return std::make_shared<RectangleGeometry const>(Key{}, cornerType, tabs, centre, width, height, radius,
                                                     rotation);
}

ElementGeometry::Ptr RectangleGeometry::fromJson(const QJsonObject& o)
{
    const double radius = o.value(QStringLiteral("radius")).toDouble(1.0);
    const double width = o.value(QStringLiteral("width")).toDouble(1.0);
    const double height = o.value(QStringLiteral("height")).toDouble(1.0);
    const double rotation = o.value(QStringLiteral("rotation")).toDouble(0.0);
    const std::int32_t cornerType = boundedIntFromJson(o.value(QStringLiteral("corner_type")), Square);
    const Point2d centre = pointFromJson(o.value(QStringLiteral("center")).toArray());
    std::vector<Tab> tabs;
    tabsFromJson(o, tabs);
    return create(cornerType, tabs, centre, width, height, radius, rotation);
}

ElementGeometry::Ptr RectangleGeometry::withCornerRadius(double radius) const
{
    if (radius == m_radius) // exact: a NaN on either side makes a new geometry
        return shared_from_this();
    return create(m_cornerType, tabs(), m_corner1.x, m_corner1.y, m_corner2.x, m_corner2.y, radius,
                  m_rotation);
}

ElementGeometry::Ptr RectangleGeometry::withCornerType(std::int32_t cornerType) const
{
    if (cornerType == m_cornerType)
        return shared_from_this();
    return create(cornerType, tabs(), m_corner1.x, m_corner1.y, m_corner2.x, m_corner2.y, m_radius,
                  m_rotation);
}

ElementGeometry::Ptr RectangleGeometry::withWidth(double w) const
{
    const double old = width();
    if (w == old)
        return shared_from_this();
    return create(m_cornerType, transformTabs(scaleXYTransform(w / old, 1, m_centre.x, m_centre.y), tabs()),
                  m_centre, w, height(), m_radius, m_rotation);
}

ElementGeometry::Ptr RectangleGeometry::withHeight(double h) const
{
    const double old = height();
    if (h == old)
        return shared_from_this();
    return create(m_cornerType, transformTabs(scaleXYTransform(1, h / old, m_centre.x, m_centre.y), tabs()),
                  m_centre, width(), h, m_radius, m_rotation);
}

QJsonObject RectangleGeometry::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("center"), jsonFromPoint(m_centre));
    o.insert(QStringLiteral("width"), width());
    o.insert(QStringLiteral("height"), height());
    o.insert(QStringLiteral("radius"), m_radius);
    o.insert(QStringLiteral("corner_type"), m_cornerType);
    o.insert(QStringLiteral("rotation"), m_rotation);
    writeNodeForm(o, nodes(), m_centre, NodeFormWriter::Rectangle);
    tabsToJson(o, tabs());
    return o;
}

ElementGeometry::Ptr RectangleGeometry::scaledCorners(const QTransform& t) const
{
    const std::vector<Tab> mapped = transformTabs(t, tabs());
    const double sx = t.m11(), sy = t.m22();
    auto map = [&](const Point2d& p) {
        const QPointF q = t.map(QPointF(p.x, p.y));
        return Point2d(q.x(), q.y());
    };
    if (sx == sy || isMultipleOf(m_rotation, 180)) {
        // A uniform scale maps a turned rectangle onto a turned rectangle; an unturned one maps
        // onto one under any axis-aligned scale.
        const Point2d a = map(m_corner1), b = map(m_corner2);
        return create(m_cornerType, mapped, a.x, a.y, b.x, b.y, m_radius, m_rotation);
    }
    if (isMultipleOf(m_rotation, 90)) {
        // Turned a quarter, the rectangle's own width lies along y: the factors trade places.
        return create(m_cornerType, mapped, map(m_centre), width() * std::fabs(sy), height() * std::fabs(sx),
                      m_radius, m_rotation);
    }
    // Otherwise the image is a parallelogram, or a rectangle turned the other way.
    return mappedToPath(t);
}

ElementGeometry::Ptr RectangleGeometry::transformed(const QTransform& t) const
{
    switch (t.type()) {
    case QTransform::TxNone:
        return shared_from_this();
    case QTransform::TxTranslate:
    case QTransform::TxScale: // mirrors and half turns too: the off-diagonal terms are zero
        return scaledCorners(t);
    default:
        return mappedToPath(t);
    }
}

ElementGeometry::Ptr RectangleGeometry::translated(double dx, double dy) const
{
    return create(m_cornerType, transformTabs(QTransform::fromTranslate(dx, dy), tabs()), m_corner1.x + dx,
                  m_corner1.y + dy, m_corner2.x + dx, m_corner2.y + dy, m_radius, m_rotation);
}

ElementGeometry::Ptr RectangleGeometry::rotated(double degrees, double cx, double cy) const
{
    const QTransform t = rotationTransform(degrees, cx, cy);
    const bool halfTurn = degrees == 180.0 || degrees == 360.0;
    const bool quarterTurn =
        (degrees == 90.0 || degrees == -90.0 || degrees == 270.0 || degrees == -270.0) && m_cornerType != Tee;
    if (halfTurn || quarterTurn) {
        const Point2d c = rotatePointDeg(m_centre.x, m_centre.y, cx, cy, degrees);
        const double w = halfTurn ? width() : height();
        const double h = halfTurn ? height() : width();
        return create(m_cornerType, transformTabs(t, tabs()), c, w, h, m_radius, m_rotation);
    }
    path p = nodes();
    p.rotate(degrees, cx, cy);
    return PathGeometry::create(p, transformTabs(t, tabs()));
}

ElementGeometry::Ptr RectangleGeometry::scaled(double factor, double cx, double cy) const
{
    return scaledCorners(scaleTransform(factor, cx, cy));
}

ElementGeometry::Ptr RectangleGeometry::scaledXY(double sx, double sy, double cx, double cy) const
{
    return scaledCorners(scaleXYTransform(sx, sy, cx, cy));
}

ElementGeometry::Ptr RectangleGeometry::mirrored(bool horizontal) const
{
    return create(m_cornerType, transformTabs(mirrorTransform(horizontal, m_centre.x, m_centre.y), tabs()),
                  m_corner1.x, m_corner1.y, m_corner2.x, m_corner2.y, m_radius,
                  horizontal ? 180.0 - m_rotation : -m_rotation);
}

ElementGeometry::Ptr RectangleGeometry::withoutTabs() const
{
    return create(m_cornerType, {}, m_corner1.x, m_corner1.y, m_corner2.x, m_corner2.y, m_radius, m_rotation);
}

ElementGeometry::Ptr RectangleGeometry::withTabs(const std::vector<Tab>& list) const
{
    if (list.empty() && tabs().empty())
        return shared_from_this();
    return create(m_cornerType, list, m_corner1.x, m_corner1.y, m_corner2.x, m_corner2.y, m_radius,
                  m_rotation);
}

ElementGeometry::Ptr RectangleGeometry::scaledToWidth(double w) const
{
    const double old = width();
    if (w == old)
        return shared_from_this();
    return scaledXY(w / old, 1, m_centre.x, m_centre.y);
}

ElementGeometry::Ptr RectangleGeometry::scaledToHeight(double h) const
{
    const double old = height();
    if (h == old)
        return shared_from_this();
    return scaledXY(1, h / old, m_centre.x, m_centre.y);
}

double RectangleGeometry::width() const
{
    return 2 * m_halfWidth;
}

double RectangleGeometry::height() const
{
    return 2 * m_halfHeight;
}

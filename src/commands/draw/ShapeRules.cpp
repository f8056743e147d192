/*
 * Turns clicks or a parameter list into circle, rectangle or hexagon geometry, holding no state
 * between calls. Mouse input goes through initialShape for the first click, then alternativeMode
 * and shapeFromClicks as the pointer moves. Scripted input goes through shapeFromParameters, which
 * checks count, finiteness and side count in that order before it builds anything, and reports a
 * failure as text with a null geometry.
 */
#include "commands/draw/ShapeRules.h"

#include "cad2d/CircleGeometry.h"
#include "cad2d/RectangleGeometry.h"
#include "cad2d/RegularPolygonGeometry.h"

#include <Qt>

#include <algorithm>
#include <cmath>

namespace shaperules {

namespace {

double signOf(double d)
{
    // Zero counts as negative. In shapeFromClicks that has no effect, since a zero offset also
    // makes the half side zero.
    return d > 0 ? 1.0 : -1.0;
}

ElementGeometryPtr polygon(int sides, const Point2d& centre, double radius)
{
    return RegularPolygonGeometry::create(sides, {}, centre, radius, 0.0);
}

} // namespace

ElementGeometryPtr initialShape(Shape shape, const Point2d& p, double cornerRadius)
{
    switch (shape) {
    case Shape::Circle:
        return CircleGeometry::create(p.x, p.y, 1.0);
    case Shape::Rectangle:
        return RectangleGeometry::create(RectangleGeometry::Square, {}, p, 1.0, 1.0, cornerRadius, 0.0);
    case Shape::Polygon:
        return polygon(kDrawnSides, p, 1.0);
    }
    // Reached only by a value outside the enumeration.
    return nullptr;
}

ElementGeometryPtr shapeFromClicks(Shape shape, const Point2d& f, const Point2d& q, bool alternative,
                                   double cornerRadius)
{
    const double dx = q.x - f.x;
    const double dy = q.y - f.y;
    if (shape == Shape::Rectangle) {
        // F (10,10) and Q (13,12) give a rectangle centred on F with width -6 and height -4; the
        // signs are passed on, not removed.
        if (alternative)
            return RectangleGeometry::create(RectangleGeometry::Square, {}, f, (f.x - q.x) * 2,
                                             (f.y - q.y) * 2, cornerRadius, 0.0);
        return RectangleGeometry::create(RectangleGeometry::Square, {}, f.x, f.y, q.x, q.y, cornerRadius,
                                         0.0);
    }
    Point2d centre = f;
    double radius = std::sqrt(dx * dx + dy * dy);
    if (alternative) {
        // The shorter offset sets the square, so it stays within both offsets, and the signs place
        // it on Q's side of F. F (0,0) and Q (10,-6) give h = 3, centre (3,-3) and radius 3. Q on
        // a horizontal or vertical line through F gives radius 0.
        const double h = std::min(std::fabs(dx), std::fabs(dy)) / 2;
        centre = Point2d(f.x + signOf(dx) * h, f.y + signOf(dy) * h);
        radius = h;
    }
    if (shape == Shape::Circle)
        return CircleGeometry::create(centre.x, centre.y, radius);
    return polygon(kDrawnSides, centre, radius);
}

bool alternativeMode(Shape shape, unsigned long long modifiers)
{
    // One matching bit is enough, so Shift and Control together still mean the alternative mode
    // for a rectangle.
    unsigned long long mask = Qt::ShiftModifier;
    if (shape == Shape::Rectangle)
        mask |= Qt::ControlModifier;
    return (modifiers & mask) != 0;
}

Scripted shapeFromParameters(Shape shape, const QStringList& parameters)
{
    const int needed = shape == Shape::Circle ? 3 : 4;
    if (parameters.size() < needed) {
        switch (shape) {
        case Shape::Circle:
            return {nullptr, "Incorrect number of parameters for editing."};
        case Shape::Rectangle:
            return {nullptr, "Command requires 4 parameters."};
        case Shape::Polygon:
            return {nullptr, "Incorrect number of parameters passed for edit."};
        }
    }
    // QString's conversion ignores the locale; text that is not a number gives 0. The polygon's
    // sides are a count, not a length.
    const int lengths = shape == Shape::Rectangle ? 4 : 3;
    // For a polygon v[3] stays 0 and is not used; its fourth parameter is read as an integer
    // further down.
    double v[4] = {0, 0, 0, 0};
    for (int i = 0; i < lengths; ++i) {
        v[i] = parameters[i].toDouble();
        // "nan", "inf" and overflowing texts parse: such a shape has no outline to cut.
        if (!std::isfinite(v[i]))
            return {nullptr, "Parameters must be finite numbers."};
    }
    const Point2d centre(v[0], v[1]);
    switch (shape) {
    case Shape::Circle:
        return {CircleGeometry::create(v[0], v[1], v[2]), {}};
    case Shape::Rectangle:
        return {RectangleGeometry::create(RectangleGeometry::Square, {}, centre, v[2], v[3], 0.0, 0.0), {}};
    case Shape::Polygon: {
        // Text that is not a whole number, such as "six" or "6.5", converts to 0 and is refused by
        // the range check.
        const int sides = parameters[3].toInt(nullptr, 10);
        if (sides < kMinSides || sides > kMaxSides)
            return {nullptr, "'Number of Sides' must be between 3 and 50"};
        return {polygon(sides, centre, v[2]), {}};
    }
    }
    return {};
}

} // namespace shaperules

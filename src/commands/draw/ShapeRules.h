#pragma once
// What the circle, rectangle and polygon commands draw: the small shape of the first click, the
// shape the first click F and the pointer Q give, and the shape a parameter list gives. Nothing
// here touches a widget or a document, so one table can hold every rule.

#include "cad2d/GeometryReaders.h"

#include "geom/Primitives.h"

#include <QStringList>

#include <string>

namespace shaperules {

enum class Shape
{
    Circle,
    Rectangle,
    Polygon
};

// Sides of the polygon drawn with the mouse.
constexpr int kDrawnSides = 6;
// A scripted polygon takes this many sides at most: each side is a vertex in memory.
constexpr int kMinSides = 3;
constexpr int kMaxSides = 50;

// The shape of the first click at P: radius 1 (circle, hexagon) or 1 by 1 (rectangle).
ElementGeometryPtr initialShape(Shape shape, const Point2d& p, double cornerRadius);

// The shape from F and Q. Normal mode: F is the centre of circle and hexagon (radius |FQ|), a
// corner of the rectangle with Q the other. Alternative mode: F is a corner of the square that
// bounds circle and hexagon (radius half the shorter offset), the centre of the rectangle (its
// size twice F - Q, signed as it comes).
ElementGeometryPtr shapeFromClicks(Shape shape, const Point2d& f, const Point2d& q, bool alternative,
                                   double cornerRadius);

// Whether the modifier mask of a mouse event (Qt's bits) asks for the alternative mode: Shift for
// all three, Control as well for the rectangle.
bool alternativeMode(Shape shape, unsigned long long modifiers);

// A scripted shape: the geometry, or an error message and no geometry.
struct Scripted
{
    ElementGeometryPtr geometry;
    std::string error;
};
// x y r (circle), x y width height (rectangle), x y r sides (polygon); more values are ignored,
// a value that is not a number reads as 0. Needs a non-empty list.
Scripted shapeFromParameters(Shape shape, const QStringList& parameters);

} // namespace shaperules

// The shapes the circle, rectangle and polygon commands draw from their two clicks, from the first
// click alone, and which modifier asks for which mode.
#include "commands/draw/ShapeRules.h"

#include "cad2d/CircleGeometry.h"
#include "cad2d/RectangleGeometry.h"
#include "cad2d/RegularPolygonGeometry.h"

#include <doctest/doctest.h>

#include <QRectF>

#include <algorithm>
#include <cmath>

using shaperules::Shape;

namespace {

// The circle or hexagon a case expects: centre and radius only, because both shapes are judged by
// the same three numbers.
struct Round
{
    double cx, cy, r;
};

// The area a rectangle covers, whichever way round its corners are.
QRectF covered(const RectangleGeometry& g)
{
    const Point2d a = g.corner1(), b = g.corner2();
    return QRectF(QPointF(std::min(a.x, b.x), std::min(a.y, b.y)),
                  QPointF(std::max(a.x, b.x), std::max(a.y, b.y)));
}

// Picks the geometry class from the shape, then compares centre and radius with doctest's
// tolerance. A polygon must also have exactly six sides and no rotation. Each REQUIRE stops the
// test on a failed cast, so the null pointer is not dereferenced below it.
void checkRound(const ElementGeometryPtr& g, Shape shape, const Round& want)
{
    if (shape == Shape::Circle) {
        auto c = std::dynamic_pointer_cast<const CircleGeometry>(g);
        REQUIRE(bool(c));
        CHECK(c->center().x == doctest::Approx(want.cx));
        CHECK(c->center().y == doctest::Approx(want.cy));
        CHECK(c->radius() == doctest::Approx(want.r));
        return;
    }
    auto p = std::dynamic_pointer_cast<const RegularPolygonGeometry>(g);
    REQUIRE(bool(p));
    CHECK(p->numSides() == 6);
    CHECK(p->rotation() == 0.0);
    CHECK(p->center().x == doctest::Approx(want.cx));
    CHECK(p->center().y == doctest::Approx(want.cy));
    CHECK(p->radius() == doctest::Approx(want.r));
}

// Compares the covered area rather than the two corners, so the order in which a rectangle stores
// its corners doesn't matter. The corner radius is compared exactly: it has to arrive as it was
// passed in.
void checkRect(const ElementGeometryPtr& g, const QRectF& want, double cornerRadius)
{
    auto r = std::dynamic_pointer_cast<const RectangleGeometry>(g);
    REQUIRE(bool(r));
    const QRectF got = covered(*r);
    CHECK(got.left() == doctest::Approx(want.left()));
    CHECK(got.top() == doctest::Approx(want.top()));
    CHECK(got.right() == doctest::Approx(want.right()));
    CHECK(got.bottom() == doctest::Approx(want.bottom()));
    CHECK(r->cornerRadius() == cornerRadius);
    CHECK(r->cornerType() == RectangleGeometry::Square);
    CHECK(r->rotation() == 0.0);
}

// Expects the smaller x and y first. QRectF keeps reversed corners as a negative width or height,
// and checkRect compares left with left and top with top, so a swapped pair would fail against the
// sorted rectangle from covered.
QRectF box(double x0, double y0, double x1, double y1)
{
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

} // namespace

TEST_CASE(
    "shape from the first click F and the pointer Q: three commands, both modes, every sign of dx and dy")
{
    // F is (1, 2) throughout. Circle and hexagon share their centre and radius; the rectangle
    // covers a box, in normal mode F and Q as corners, in the alternative one F as centre.
    const Point2d f(1, 2);
    // One pointer position and the four results expected for it. The first two serve circle and
    // hexagon alike, the last two the rectangle.
    struct Row
    {
        const char* what;
        Point2d q;
        Round normal;
        Round alternative;
        QRectF rect;
        QRectF rectFromCentre;
    };
    // The offset from F to Q is 4 by 2 in the first four rows, up to sign, so the normal radius is
    // the square root of 16 + 4.
    const double r20 = std::sqrt(20.0);
    // In alternative mode the round shapes sit in a square that has F as one corner and the
    // shorter offset as its side, drawn towards Q. For Q = (5, 4) the side is 2, the centre (2, 3)
    // and the radius 1. For Q = (2, -9) the side is 1, so the centre is (1.5, 1.5) and the radius
    // 0.5. If either offset is zero, the radius is 0 and the centre stays on F.
    const Row rows[] = {
        {"dx > 0, dy > 0", {5, 4}, {1, 2, r20}, {2, 3, 1}, box(1, 2, 5, 4), box(-3, 0, 5, 4)},
        {"dx < 0, dy > 0", {-3, 4}, {1, 2, r20}, {0, 3, 1}, box(-3, 2, 1, 4), box(-3, 0, 5, 4)},
        {"dx > 0, dy < 0", {5, 0}, {1, 2, r20}, {2, 1, 1}, box(1, 0, 5, 2), box(-3, 0, 5, 4)},
        {"dx < 0, dy < 0", {-3, 0}, {1, 2, r20}, {0, 1, 1}, box(-3, 0, 1, 2), box(-3, 0, 5, 4)},
        {"dx = 0, dy > 0", {1, 6}, {1, 2, 4}, {1, 2, 0}, box(1, 2, 1, 6), box(1, -2, 1, 6)},
        {"dx < 0, dy = 0", {-2, 2}, {1, 2, 3}, {1, 2, 0}, box(-2, 2, 1, 2), box(-2, 2, 4, 2)},
        {"Q = F", {1, 2}, {1, 2, 0}, {1, 2, 0}, box(1, 2, 1, 2), box(1, 2, 1, 2)},
        {"the shorter offset sets the square",
         {2, -9},
         {1, 2, std::sqrt(122.0)},
         {1.5, 1.5, 0.5},
         box(1, -9, 2, 2),
         box(0, -9, 2, 13)},
    };
    for (const Row& row : rows) {
        CAPTURE(row.what);
        for (Shape shape : {Shape::Circle, Shape::Polygon}) {
            CAPTURE(int(shape));
            // The 7.0 is the corner radius, which must leave circles and hexagons alone: the
            // expected radii don't depend on it.
            checkRound(shaperules::shapeFromClicks(shape, f, row.q, false, 7.0), shape, row.normal);
            checkRound(shaperules::shapeFromClicks(shape, f, row.q, true, 7.0), shape, row.alternative);
        }
        checkRect(shaperules::shapeFromClicks(Shape::Rectangle, f, row.q, false, 2.5), row.rect, 2.5);
        checkRect(shaperules::shapeFromClicks(Shape::Rectangle, f, row.q, true, 2.5), row.rectFromCentre,
                  2.5);
    }
}

TEST_CASE("the first click's shape and the modifiers of the alternative mode")
{
    const Point2d p(3, -4);
    checkRound(shaperules::initialShape(Shape::Circle, p, 9.0), Shape::Circle, {3, -4, 1});
    checkRound(shaperules::initialShape(Shape::Polygon, p, 9.0), Shape::Polygon, {3, -4, 1});
    // The first click gives a unit square centred on it, 3 ± 0.5 by -4 ± 0.5. The corner radius of
    // 6.35 is larger than the square and must still be kept unchanged.
    checkRect(shaperules::initialShape(Shape::Rectangle, p, 6.35), box(2.5, -4.5, 3.5, -3.5), 6.35);

    struct Row
    {
        unsigned long long modifiers;
        bool circle, rectangle, polygon;
    };
    const unsigned long long shift = Qt::ShiftModifier, control = Qt::ControlModifier, alt = Qt::AltModifier;
    // Shift asks for the alternative mode in all three commands, Control only for the rectangle,
    // Alt for none. Shift with Control still counts as Shift, so the modifiers can't be tested for
    // equality with a single key.
    const Row rows[] = {
        {0, false, false, false},   {shift, true, true, true},           {control, false, true, false},
        {alt, false, false, false}, {shift | control, true, true, true},
    };
    for (const Row& row : rows) {
        CAPTURE(row.modifiers);
        CHECK(shaperules::alternativeMode(Shape::Circle, row.modifiers) == row.circle);
        CHECK(shaperules::alternativeMode(Shape::Rectangle, row.modifiers) == row.rectangle);
        CHECK(shaperules::alternativeMode(Shape::Polygon, row.modifiers) == row.polygon);
    }
}

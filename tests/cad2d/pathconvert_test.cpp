/*
 * Checks the conversions of path: flattening to a polyline, exchange with Qt's painter paths and
 * polygons, Bezier point lists, SVG text, control bounds and distance measurement. Most cases
 * build a small path from calls such as moveTo, lineTo, cubicTo and close, convert it, and compare
 * counts and coordinates with values worked out by hand. PolylineBuilder is also driven directly,
 * because its point counts show where subdivision stops. Argument order matters when adding cases:
 * path::cubicTo takes the end point first and then the two control points, while
 * PolylineBuilder::cubicTo takes the control points first.
 */
#include "cad2d/path.h"
#include "pathtest.h"

#include <doctest/doctest.h>

#include <QPainterPath>
#include <QTransform>

#include <cmath>

using namespace pathtest;

namespace {

constexpr double kPi = 3.14159265358979323846;

} // namespace

TEST_CASE("toPolyline of lines, of a closed path and of nothing")
{
    path line;
    line.moveTo(0, 0);
    line.lineTo(10, 0);
    const CPolyline2d pl = line.toPolyline(0.001);
    CHECK(pl.GetPoints() == std::vector<Point2d>{{0, 0}, {10, 0}});

    // The square has four corners; the fifth point repeats the first, which is how a closed path
    // shows in a polyline.
    const CPolyline2d sq = closedSquare().toPolyline(0.001);
    REQUIRE(sq.Size() == 5);
    CHECK(sq.GetBack().IsIdentical(sq.GetFront()));

    CHECK(path().toPolyline(0.001).Size() == 0);
}

TEST_CASE("a circle moved and flattened stays on its radius")
{
    path c = path::circle(10);
    c.translate(50, 30);
    const CPolyline2d pl = c.toPolyline(0.001);
    REQUIRE(pl.Size() > 50);
    CHECK(pl.GetBack().IsIdentical(pl.GetFront()));
    double worst = 0;
    for (const Point2d& p : pl.GetPoints())
        worst = std::max(worst, std::fabs(p.Distance({50, 30}) - 10));
    // Four cubics with handles of 0.552285 of the radius miss a true circle by about 0.027
    // percent, or 0.0027 at radius 10. The limit therefore allows for the circle's own error, not
    // just the flattening tolerance.
    CHECK(worst < 0.003);
    // Approx takes a relative epsilon, so dividing by the expected length gives a margin of about
    // 0.01 in absolute terms.
    CHECK(pl.Length() == doctest::Approx(62.83).epsilon(0.01 / 62.83));
}

TEST_CASE("PolylineBuilder subdivision: chord cubics, depth limit")
{
    PolylineBuilder b;
    // The default comes from a float, and 0.0025f widened to double differs from the double
    // 0.0025, so an exact comparison needs the cast.
    CHECK(b.tolerance == double(0.0025f));
    b.moveTo(0, 0);
    b.cubicTo(1, 0, 3, 0, 4, 0); // control points on the chord
    REQUIRE(b.polyline.Size() == 3);
    // At half the parameter x is (0 + 3*1 + 3*3 + 4) / 8 = 2. Even a perfectly flat cubic
    // contributes its midpoint as well as its end.
    CHECK(b.polyline[1].IsIdentical({2, 0})); // the curve's midpoint
    CHECK(b.polyline[2].IsIdentical({4, 0}));

    // A cubic a kilometre wide cannot come within the tolerance in 13 levels: the pieces still
    // bent at the limit add no point, so the subdivision stays bounded.
    PolylineBuilder big;
    big.moveTo(0, 0);
    big.cubicTo(0, 1e6, 1e6, 1e6, 1e6, 0);
    // Thirteen halvings give at most 8192 pieces, so 20000 is a loose ceiling that only runaway
    // subdivision would pass.
    CHECK(big.polyline.Size() < 20000);
    for (const Point2d& p : big.polyline.GetPoints())
        CHECK(std::isfinite(p.x));

    // Starting from nothing the cubic starts at the origin.
    PolylineBuilder fresh;
    fresh.cubicTo(1, 0, 3, 0, 4, 0);
    // One point fewer than with the moveTo above: the implied origin is used as the start but is
    // not stored.
    CHECK(fresh.polyline.Size() == 2);
    fresh.close();
    CHECK(fresh.polyline.GetBack().IsIdentical(fresh.polyline.GetFront()));
    PolylineBuilder none;
    // Closing an empty builder must not read a first point that does not exist.
    none.close();
    CHECK(none.polyline.Size() == 0);
}

TEST_CASE("PolylineBuilder arcTo: points on the ellipse, at least six of them")
{
    struct Row
    {
        double w, h, start, sweep;
        // Steps plus one, since both ends of the arc are stored. A sweep of 6.3 degrees is 0.10996
        // rad, under five steps of 0.02236, and gives 6 points; 6.5 degrees is 0.1134 rad, just
        // over five, and gives 7.
        int points;
    };
    // Radius 10: one step spans 0.02236 rad (6.406 degrees for five steps); fewer than six steps
    // become five. A zero radius still gives five steps.
    const Row rows[] = {
        {20, 20, 0, 360, 282}, {20, 20, 0, 6.3, 6}, {20, 20, 0, 6.5, 7},
        {20, 20, 30, -1, 6},   {0, 0, 0, 90, 6},
    };
    for (const Row& r : rows) {
        CAPTURE(r.sweep);
        PolylineBuilder b;
        b.arcTo(5, 7, r.w, r.h, r.start, r.sweep);
        REQUIRE(int(b.polyline.Size()) == r.points);
        // arcTo is given the corner and size of the ellipse's box, so the centre lies half a size
        // further on.
        const Point2d c(5 + r.w / 2, 7 + r.h / 2);
        for (const Point2d& p : b.polyline.GetPoints())
            CHECK(p.Distance(c) == doctest::Approx(r.w / 2));
        // Angles are negated because a positive angle turns towards smaller y. With radius 10 and
        // a start of 30 degrees the first point is the centre plus (8.66, -5).
        const double a0 = -r.start * kPi / 180, a1 = -(r.start + r.sweep) * kPi / 180;
        CHECK(near(b.polyline.GetFront(), c + Point2d(std::cos(a0), std::sin(a0)) * (r.w / 2), 1e-12));
        CHECK(near(b.polyline.GetBack(), c + Point2d(std::cos(a1), std::sin(a1)) * (r.w / 2), 1e-12));
    }
    PolylineBuilder b;
    b.moveTo(1, 2);
    b.lineTo(3, 4);
    const QPolygonF poly = b.toPolygon();
    CHECK(poly == (QPolygonF() << QPointF(1, 2) << QPointF(3, 4)));
}

TEST_CASE("toPainterPath leaves out segments that go nowhere")
{
    struct Row
    {
        double offset;
        int elements; // move-to, line-to, and the cubic's three elements when kept
    };
    const Row rows[] = {{0.0009, 2}, {0.0011, 6}};
    for (const Row& r : rows) {
        CAPTURE(r.offset);
        path p;
        p.moveTo(0, 0);
        p.lineTo(5, 0);
        p.lineTo(5 + r.offset, 0); // a LINETO within (or not) 0.001 of the current point
        p.cubicTo(5, r.offset, 5 + r.offset, 0, 5, 0);
        CHECK(p.toPainterPath().elementCount() == (r.offset < 0.001 ? 2 : 2 + 1 + 3));
    }

    const QPainterPath circle = path::circle(1).toPainterPath();
    // One move-to, then three elements for each of the four cubics: 13.
    CHECK(circle.elementCount() == 1 + 4 * 3);
    CHECK(circle.boundingRect().width() == doctest::Approx(2));
    CHECK(path().toPainterPath().isEmpty());
}

TEST_CASE("pathsFromPainterPath: one closed path per rectangle, straight cubic edges")
{
    QPainterPath pp;
    pp.addRect(0, 0, 10, 5);
    pp.addRect(20, 0, 4, 4);
    pp.moveTo(30, 0);
    pp.cubicTo(31, 1, 32, 1, 33, 0);
    const std::vector<path> paths = pathsFromPainterPath(pp);
    REQUIRE(paths.size() == 3);
    for (int k = 0; k < 2; ++k) {
        CAPTURE(k);
        const path& p = paths[size_t(k)];
        CHECK(p.isClosed());
        CHECK(p.pointCount() == 5);
        // The last node is the CLOSE record, which has no segment to check.
        for (int i = 1; i < p.nodeCount() - 1; ++i) {
            const pathNode& n = p.node(i);
            CHECK(n.type == pathNode::CUBICTO);
            const Point2d a = p.node(i - 1).point;
            // The handles sit at exact thirds of the edge. The tolerance of 1e-12 tells them from
            // the 0.33 and 0.66 that the editing methods use.
            CHECK(near(n.cp1, a + (n.point - a) / 3.0, 1e-12));
            CHECK(near(n.cp2, n.point - (n.point - a) / 3.0, 1e-12));
        }
    }
    const path& curve = paths[2];
    CHECK_FALSE(curve.isClosed());
    REQUIRE(curve.nodeCount() == 2);
    CHECK(curve.node(1).cp1.IsIdentical({31, 1}));
    CHECK(curve.node(1).cp2.IsIdentical({32, 1}));
    CHECK(curve.node(1).point.IsIdentical({33, 0}));
    CHECK(pathsFromPainterPath(QPainterPath()).empty());
}

TEST_CASE("fromPolygon, fromPolyline and fromPoints close when the ends lie within 0.001")
{
    struct Row
    {
        double lastY;
        bool closed;
    };
    for (const Row& r : {Row{0.0005, true}, Row{0.002, false}}) {
        CAPTURE(r.lastY);
        const std::vector<Point2d> pts = {{0, 0}, {10, 0}, {10, 10}, {0, r.lastY}};
        QPolygonF poly;
        CPolyline2d pl;
        for (const Point2d& p : pts) {
            poly << QPointF(p.x, p.y);
            pl.AddPoint(p);
        }
        for (const path& p : {path::fromPolygon(poly), path::fromPolyline(pl), path::fromPoints(pts)}) {
            CHECK(p.isClosed() == r.closed);
            // Closing adds no point of its own: the count stays at 4 whether or not the last point
            // is near the first.
            CHECK(p.pointCount() == 4);
            CHECK(types(p)[1] == pathNode::LINETO);
            CHECK(p.node(1).behaviour == pathNode::SHARP);
        }
    }
    CHECK(path::fromPoints({}).isEmpty());
    CHECK(path::fromPolygon(QPolygonF()).isEmpty());
}

TEST_CASE("Bezier points round trip, and an incomplete last group is left out")
{
    path p;
    p.moveTo(0, 0);
    p.cubicTo(10, 0, 1, 2, 9, 2);
    p.cubicTo(10, 10, 11, 3, 11, 9);
    p.cubicTo(0, 0, 5, 12, -1, 5);
    p.close();
    const bezierPoints b = p.toBezierPoints();
    CHECK(b.closed);
    REQUIRE(b.points.size() == 10);
    // The list holds the start, then two control points and an end for each cubic, 1 + 3 * 3 = 10
    // in all. Index 1 is thus the first control point, the middle pair of the cubicTo arguments.
    CHECK(b.points[1] == QPointF(1, 2));
    const path back = path::fromBezierPoints(b);
    CHECK(types(back) == types(p));
    for (int i = 0; i < p.nodeCount() - 1; ++i) {
        CAPTURE(i);
        CHECK(back.node(i).point.IsIdentical(p.node(i).point));
        // The handles of the MOVETO have no place in the list, so they cannot survive the round
        // trip and are not compared.
        if (i > 0) {
            CHECK(back.node(i).cp1.IsIdentical(p.node(i).cp1));
            CHECK(back.node(i).cp2.IsIdentical(p.node(i).cp2));
        }
    }

    bezierPoints partial = b;
    partial.closed = false;
    partial.points.resize(9); // the last group lacks its end point
    // Nine points are the start, two whole groups and two left over, hence three nodes; five
    // points leave one whole group and two nodes. With closed cleared no CLOSE record adds to the
    // count.
    CHECK(path::fromBezierPoints(partial).nodeCount() == 3);
    partial.points.resize(5);
    CHECK(path::fromBezierPoints(partial).nodeCount() == 2);
    CHECK(path::fromBezierPoints({}).isEmpty());
}

TEST_CASE("toSvg writes path data through the transform")
{
    const path c = path::circle(1);
    const QString expected =
        QStringLiteral("<path d=\"M-1 0 C-1 0.552285, -0.552285 1, 0 1 C0.552285 1, 1 0.552285, 1 0 "
                       "C1 -0.552285, 0.552285 -1, 0 -1 C-0.552285 -1, -1 -0.552285, -1 0 Z \" "
                       "stroke=\"black\" stroke-width=\"1\" fill=\"none\" />");
    CHECK(c.toSvg(QTransform()).toStdString() == expected.toStdString());

    const path copy = c;
    const QString doubled = c.toSvg(QTransform::fromScale(2, 2));
    CHECK(doubled.startsWith(QStringLiteral("<path d=\"M-2 0 C-2 1.10457, -1.10457 2, 0 2 ")));
    // The transform applies to the written numbers only; the path itself must stay as it was.
    CHECK(identical(c, copy));

    path lines;
    lines.moveTo(0.5, 1234567.0);
    lines.lineTo(1e-7, -3);
    // Numbers are written with six significant digits and switch to exponent form when very large
    // or very small.
    CHECK(lines.toSvg(QTransform()).toStdString() ==
          "<path d=\"M0.5 1.23457e+06 L1e-07 -3 \" stroke=\"black\" stroke-width=\"1\" fill=\"none\" />");
}

TEST_CASE("controlBounds holds the control points")
{
    path p;
    p.moveTo(0, 0);
    p.cubicTo(10, 0, 2, 8, 8, -6);
    p.close();
    const vx::Bounds b = p.controlBounds();
    // The curve rises only to about y = 2.5, but its control points reach 8 and -6, and those set
    // the box.
    CHECK(b.GetMin().IsIdentical({0, -6, 0}));
    CHECK(b.GetMax().IsIdentical({10, 8, 0}));
    CHECK_FALSE(path().controlBounds().IsValid());
}

TEST_CASE("PathMeasure: distances to the flattened curve")
{
    CHECK(PathMeasure(path(), 0.1).distanceTo(1, 1) == -1);
    CHECK(PathMeasure(path(), 0.1).nearestVertexDistance(1, 1) == -1);

    const PathMeasure m(path::circle(10), 0.01);
    CHECK(m.closed);
    CHECK(m.pieces.size() == 5); // the MOVETO's single point and four cubics
    CHECK(m.totalLength == doctest::Approx(2 * kPi * 10).epsilon(1e-3));
    CHECK(m.distanceTo(0, 0) == doctest::Approx(10).epsilon(1e-3));
    CHECK(m.distanceTo(0, 10.5) == doctest::Approx(0.5).epsilon(0.03));
    // The circle starts at its leftmost point, so (-10, 0) is a vertex and the query lies 1e-9
    // from it.
    CHECK(m.nearestVertexDistance(-10, 1e-9) < 1e-8);

    path sq = closedSquare();
    const PathMeasure ms(sq, 0.1);
    CHECK(ms.pieces.size() == 5);
    CHECK(ms.totalLength == doctest::Approx(40));
    // The nearest corners are 5.1 away, so the result of 1 shows that distance is taken to the
    // segments and not just to the corners.
    CHECK(ms.distanceTo(5, 1) == doctest::Approx(1));
}

TEST_CASE("pointsCoincide below a thousandth")
{
    double d2 = -1;
    CHECK(pointsCoincide({0, 0}, {0.0009, 0}, d2));
    // The optional third argument receives the squared distance, not the distance.
    CHECK(d2 == doctest::Approx(0.0009 * 0.0009));
    CHECK_FALSE(pointsCoincide({0, 0}, {0.0011, 0}));
}

TEST_CASE("a node of stored type 2 is a straight segment to the conversions that draw")
{
    path p;
    p.moveTo(0, 0);
    p.cubicTo(10, 0, 2, 5, 8, 5);
    p.lineTo(10, 10);
    p.nodeRef(2).type = 2;
    p.nodeRef(2).cp1 = Point2d(20, 20); // off the segment: no conversion may read it
    const CPolyline2d pl = p.toPolyline(0.001);
    CHECK(pl.GetBack().IsIdentical({10, 10}));
    const QPainterPath pp = p.toPainterPath();
    REQUIRE(pp.elementCount() == 5);
    CHECK(pp.elementAt(4).type == QPainterPath::LineToElement);
    CHECK(p.controlBounds().GetMax().IsIdentical({10, 10, 0}));
    // The Bezier list still gives the node a full group, 1 + 3 + 3 = 7 points, while the SVG text
    // and PathMeasure below pass over it: two pieces remain, the MOVETO's and the cubic's.
    CHECK(p.toBezierPoints().points.size() == 7);
    CHECK_FALSE(p.toSvg(QTransform()).contains(QStringLiteral("10 10")));
    CHECK(PathMeasure(p, 0.01).pieces.size() == 2);
}

/*
 * Checks that path geometries keep their outline, tabs and open or closed state while they are
 * built, transformed, joined and written out. Paths from polygons, point lists or JSON go through
 * one operation, and the resulting nodes are compared with values worked out by hand. A null
 * pointer is the expected answer for refused input, and pointer equality shows whether an
 * operation returned the same object or built another. The last test feeds JSON and SVG text to a
 * Python script, which works out the bounding box from the SVG data alone and compares it with the
 * geometry's own.
 */
#include "cad2d/PathGeometry.h"

#include "cad2d/JsonForms.h"
#include "pathtest.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <string>

using namespace pathtest;

namespace {

using GeoPtr = PathGeometry::ConstPtr;

// Qt gives an empty object for text that does not parse, so a typo in a literal would show up as a
// geometry without lists and not as an error here.
QJsonObject objectOf(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// The transforms return the base class pointer. The REQUIRE ends the test when the result is
// another kind of geometry, so callers can dereference the result without a check.
GeoPtr asPath(const ElementGeometry::Ptr& g)
{
    auto p = std::dynamic_pointer_cast<PathGeometry const>(g);
    REQUIRE(bool(p));
    return p;
}

// Fields other than the position keep the defaults of Tab; tests that need to tell tabs apart set
// u themselves.
Tab tabAt(double x, double y)
{
    Tab t;
    t.pos = Point2d(x, y);
    return t;
}

// Each axis is compared on its own with an absolute tolerance, so the distance between the points
// may be slightly more than eps.
void checkPoint(const Point2d& actual, double x, double y, double eps = 1e-9)
{
    CHECK(std::fabs(actual.x - x) <= eps);
    CHECK(std::fabs(actual.y - y) <= eps);
}

path openPolyline(std::initializer_list<Point2d> points)
{
    return path::fromPoints(std::vector<Point2d>(points));
}

// The JSON object of a straight path with the given types, all five lists equally long.
QJsonObject straightForm(const std::vector<Point2d>& points, const std::vector<int>& types)
{
    // One polygon serves as points, cp1 and cp2, so each node's handles lie on the node itself. A
    // cubic read from this form has cp1 at its own end, while a line turned into a cubic has it at
    // the previous node, and tests tell the two apart that way.
    QPolygonF pts;
    for (const Point2d& p : points)
        pts.append(QPointF(p.x, p.y));
    QJsonObject o;
    o.insert("points", jsonFromPolygon(pts));
    o.insert("cp1", jsonFromPolygon(pts));
    o.insert("cp2", jsonFromPolygon(pts));
    o.insert("point_type", jsonFromIntList(QVector<int>(types.begin(), types.end())));
    // The flags are sized from the points but the types come from the caller, who must pass as
    // many of them or fromJson refuses the object.
    o.insert("smooth", jsonFromIntList(QVector<int>(int(points.size()), 1)));
    return o;
}

} // namespace

TEST_CASE("fromPolygon of a rectangle, and its JSON round trip")
{
    // The first corner is repeated at the end, and that makes the polygon a closed outline.
    const QPolygonF rect(
        QVector<QPointF>{QPointF(0, 0), QPointF(50, 0), QPointF(50, 30), QPointF(0, 30), QPointF(0, 0)});
    const GeoPtr g = PathGeometry::fromPolygon(rect);
    CHECK_FALSE(g->isOpen());
    CHECK(g->boundingRect() == QRectF(0, 0, 50, 30));
    CHECK(g->width() == 50);
    CHECK(g->height() == 30);
    CHECK(g->pathCount() == 1);
    CHECK(std::string(g->typeName()) == "path");

    std::vector<CPolyline2d> cam;
    g->addToCAMGeometry(cam);
    REQUIRE(cam.size() == 1);
    // Four corners and the repeated start. The next check but one needs the repeat to be bit for
    // bit the same point.
    CHECK(cam[0].Size() == 5);
    bool closed = false;
    CHECK(cam[0].GetFront().IsIdentical(cam[0].GetBack()));

    // Going through the text, and not just the object, puts the formatting and parsing of the
    // numbers into the round trip.
    const QByteArray text = QJsonDocument(g->toJson()).toJson();
    const GeoPtr back = PathGeometry::fromJson(QJsonDocument::fromJson(text).object());
    REQUIRE(bool(back));
    CHECK_FALSE(back->isOpen());
    CHECK(back->boundingRect() == g->boundingRect());
    CHECK(points(back->nodes()) == points(g->nodes()));
    CHECK(back->polyline(0, closed).GetPoints() == g->polyline(0, closed).GetPoints());
    // Lines come back as straight cubics; from then on the form is stable.
    CHECK(types(back->nodes()) == std::vector<std::int32_t>{0, 3, 3, 3, 3, 4});
    // The second trip starts from cubics, so nothing is left to convert, and nodes and JSON have
    // to match exactly.
    const GeoPtr again = PathGeometry::fromJson(back->toJson());
    REQUIRE(bool(again));
    CHECK(identical(again->nodes(), back->nodes()));
    CHECK(again->toJson() == back->toJson());
    // The extra parentheses hand doctest a plain bool, so it does not have to take apart and print
    // the pointers. Equal pointers mean that a path returns itself here and not a copy.
    CHECK((g->toPathGeometry() == g));
}

TEST_CASE("fromJson: list lengths, position and the node types")
{
    SUBCASE("unequal lists refuse, no lists give an empty path")
    {
        QJsonObject o = straightForm({{0, 0}, {1, 0}, {2, 0}}, {0, 1, 1});
        // QJsonArray is a value, so the shortened list has to be inserted again to change the
        // object. It now has two entries against three in the others.
        QJsonArray cp1 = o.value("cp1").toArray();
        cp1.removeLast();
        o.insert("cp1", cp1);
        CHECK_FALSE(bool(PathGeometry::fromJson(o)));

        // A missing list counts as an unequal one, not as a default: one absent key refuses the
        // object, while the absence of all five is accepted below.
        for (const char* key : {"points", "cp2", "point_type", "smooth"}) {
            CAPTURE(key);
            QJsonObject one = straightForm({{0, 0}, {1, 0}, {2, 0}}, {0, 1, 1});
            one.remove(key);
            CHECK_FALSE(bool(PathGeometry::fromJson(one)));
        }

        const GeoPtr empty = PathGeometry::fromJson(objectOf(R"({"tabs": [], "behavior": 2})"));
        REQUIRE(bool(empty));
        CHECK(empty->nodes().isEmpty());
    }

    SUBCASE("position shifts points, control points and tabs")
    {
        // Node 1 is a line and node 2 a cubic with its own handles, so both kinds of handle are
        // seen to move. The line's cp1 becomes node 0, (0, 0) + (10, 5) = (10, 5); the cubic's cp2
        // goes from (10, 10) to (20, 15).
        QJsonObject o = straightForm({{0, 0}, {10, 0}, {10, 10}}, {0, 1, 3});
        o.insert("position", jsonFromPoint(10, 5));
        o.insert("tabs", QJsonArray{tabToJson(tabAt(5, 0.1))});
        const GeoPtr g = PathGeometry::fromJson(o);
        REQUIRE(bool(g));
        REQUIRE(g->nodes().nodeCount() == 3);
        checkPoint(g->nodes().node(0).point, 10, 5);
        checkPoint(g->nodes().node(1).cp1, 10, 5);
        checkPoint(g->nodes().node(2).cp2, 20, 15);
        checkPoint(g->nodes().node(2).point, 20, 15);
        REQUIRE(g->tabs().size() == 1);
        // The shift gives (15, 5.1), and the tab is then pulled onto the side at y = 5.
        checkPoint(g->tabs()[0].pos, 15, 5);

        const QJsonObject written = g->toJson();
        // The shift is already part of the points, so the written position has to be zero, or the
        // next read would shift them again.
        CHECK(written.value("position").toArray() == QJsonArray{0, 0});
        CHECK(written.value("behavior").toInt(-1) == 0);
    }

    SUBCASE("ends within 0.001 close; lines become straight cubics")
    {
        const GeoPtr g = PathGeometry::fromJson(
            straightForm({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0.0005, 0}}, {0, 1, 1, 1, 1}));
        REQUIRE(bool(g));
        const path& p = g->nodes();
        // Five points and the added CLOSE node. The last point, 0.0005 off, is also moved exactly
        // onto the first.
        REQUIRE(p.nodeCount() == 6);
        CHECK(p.isClosed());
        CHECK(p.node(4).point.IsIdentical(p.node(0).point));
        // Nodes 1 to 4 are the sides; node 5 is the CLOSE node and has no side of its own to
        // compare.
        for (int i = 1; i < 5; ++i) {
            CAPTURE(i);
            CHECK(p.node(i).type == pathNode::CUBICTO);
            CHECK(p.node(i).cp1.IsIdentical(p.node(i - 1).point));
            CHECK(p.node(i).cp2.IsIdentical(p.node(i).point));
        }

        // Just past the tolerance the path stays open.
        const GeoPtr open = PathGeometry::fromJson(
            straightForm({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0.0011, 0}}, {0, 1, 1, 1, 1}));
        REQUIRE(bool(open));
        CHECK(open->isOpen());
        // With a gap of 0.0011 no CLOSE node is added, so the five points remain as five nodes.
        CHECK(open->nodes().nodeCount() == 5);
    }

    SUBCASE("out-of-range types and a mid-path move read as lines")
    {
        struct Case
        {
            int type;
            bool straightCubic;
        };
        // Types 7 and -1 are out of range and 0 is a move in the middle. Type 3 is the control
        // case, whose handles are kept as given.
        const Case cases[] = {{7, true}, {-1, true}, {0, true}, {1, true}, {3, false}};
        for (const Case& c : cases) {
            CAPTURE(c.type);
            QJsonObject o = straightForm({{0, 0}, {4, 0}, {4, 4}}, {0, c.type, 1});
            const GeoPtr g = PathGeometry::fromJson(o);
            REQUIRE(bool(g));
            // Lines and cubics both end up as CUBICTO, so the type cannot tell them apart. The
            // first handle can: (0, 0) for a line, (4, 0) for the cubic from the form.
            CHECK(g->nodes().node(1).type == pathNode::CUBICTO);
            CHECK(g->nodes().node(1).cp1.IsIdentical(c.straightCubic ? Point2d(0, 0) : Point2d(4, 0)));
        }
        // The painter path has one subpath like the machining polyline.
        const GeoPtr g = PathGeometry::fromJson(straightForm({{0, 0}, {4, 0}, {4, 4}}, {0, 0, 1}));
        // A move kept at node 1 would start a second subpath and leave the side from (0, 0) to (4,
        // 0) undrawn. The zero distance at (2, 0) shows that this side exists.
        CHECK(g->painterPathRef().toSubpathPolygons().size() == 1);
        CHECK(g->distanceTo(2, 0) == doctest::Approx(0));
    }

    SUBCASE("smooth flags give way to the behaviour of the handles")
    {
        // The form sets every smooth flag to 1, so a 0 in the output cannot have been copied from
        // the input.
        QJsonObject o = straightForm({{0, 0}, {4, 0}, {4, 4}}, {0, 1, 1});
        const GeoPtr g = PathGeometry::fromJson(o);
        REQUIRE(bool(g));
        const QJsonArray smooth = g->toJson().value("smooth").toArray();
        CHECK(smooth.at(1).toInt(-1) == 0); // the corner is sharp whatever was written
    }

    SUBCASE("a closed path keeps its CLOSE node through writing and reading")
    {
        const GeoPtr g = PathGeometry::fromPath(closedSquare());
        const QJsonObject o = g->toJson();
        const QJsonArray types = o.value("point_type").toArray();
        CHECK(types.last().toInt() == pathNode::CLOSE);
        const GeoPtr back = PathGeometry::fromJson(o);
        REQUIRE(bool(back));
        CHECK(back->nodes().nodeCount() == g->nodes().nodeCount());
        CHECK(back->nodes().isClosed());
    }
}

TEST_CASE("joinEnds, endsMeet and their tolerances")
{
    // The last points lie 0.25 and 0.5 from the start. Both values are exact in binary, so the
    // comparisons with a tolerance of 0.5 test the limit itself and no rounding.
    const path gap25 = openPolyline({{0, 0}, {10, 0}, {10, 10}, {0.25, 0}});
    const path gap50 = openPolyline({{0, 0}, {10, 0}, {10, 10}, {0.5, 0}});
    const path two = openPolyline({{0, 0}, {0.1, 0}});

    const GeoPtr joinedEnds = PathGeometry::fromPath(gap25)->joinEnds(0.5);
    REQUIRE(bool(joinedEnds));
    CHECK(joinedEnds->nodes().isClosed());
    CHECK(joinedEnds->nodes().lastPoint().IsIdentical(joinedEnds->nodes().firstPoint()));
    // The limit is exclusive for joinEnds: a gap of exactly 0.5 is refused. The refusals after it
    // do not depend on the gap: a path of two points and one that is already closed are turned
    // down as well.
    CHECK_FALSE(bool(PathGeometry::fromPath(gap50)->joinEnds(0.5)));
    CHECK_FALSE(bool(PathGeometry::fromPath(two)->joinEnds(0.5)));
    CHECK_FALSE(bool(PathGeometry::fromPath(closedSquare())->joinEnds(0.5)));

    // Here the limit is inclusive, unlike in joinEnds, so for a gap of exactly 0.5 endsMeet says
    // yes while joinEnds returns null.
    CHECK(PathGeometry::fromPath(gap50)->endsMeet(0.5));
    CHECK_FALSE(PathGeometry::fromPath(gap50)->endsMeet(0.49));
    CHECK_FALSE(PathGeometry::fromPath(two)->endsMeet(0.5));
    CHECK_FALSE(PathGeometry::fromPath(closedSquare())->endsMeet(0.5));
}

TEST_CASE("canJoin and joined")
{
    const GeoPtr a = PathGeometry::fromPath(openPolyline({{0, 0}, {10, 0}}));
    // The gap to the end of a is exactly 0.5, and as in joinEnds the limit itself does not count
    // as near enough.
    const GeoPtr atHalf = PathGeometry::fromPath(openPolyline({{10.5, 0}, {20, 0}}));
    const GeoPtr near = PathGeometry::fromPath(openPolyline({{10.25, 0}, {20, 0}}));
    CHECK_FALSE(PathGeometry::canJoin(a, atHalf, 0.5));
    CHECK(PathGeometry::canJoin(a, near, 0.5));
    CHECK_FALSE(PathGeometry::canJoin(a, nullptr, 0.5));
    CHECK_FALSE(PathGeometry::canJoin(nullptr, a, 0.5));
    // A closed path has no free end, so even a tolerance of 100 does not help.
    CHECK_FALSE(PathGeometry::canJoin(a, PathGeometry::fromPath(closedSquare()), 100));
    CHECK_FALSE(bool(PathGeometry::joined(a, atHalf, 0.5)));

    // The last points are the nearest pair: A then B reversed.
    Tab ta = tabAt(5, 0), tb = tabAt(5, 3);
    tb.u = 2;
    const GeoPtr first = PathGeometry::create(openPolyline({{0, 0}, {10, 0}}), {ta});
    const GeoPtr second = PathGeometry::create(openPolyline({{5, 3}, {10, 0.1}}), {tb});
    // The ends (10, 0) and (10, 0.1) are 0.1 apart and are joined. The other two, (0, 0) and (5,
    // 3), are about 5.8 apart, so the result stays open and runs from one to the other.
    const GeoPtr j = PathGeometry::joined(first, second, 0.5);
    REQUIRE(bool(j));
    CHECK(j->isOpen());
    checkPoint(j->nodes().firstPoint(), 0, 0);
    checkPoint(j->nodes().lastPoint(), 5, 3);
    REQUIRE(j->tabs().size() == 2);
    CHECK(j->tabs()[0].u == 0);
    CHECK(j->tabs()[1].u == 2);

    // Both pairs of ends within the tolerance: the result is closed.
    const GeoPtr lower = PathGeometry::fromPath(openPolyline({{0, 0}, {10, 0}, {10, 10}}));
    // Its start is 0.2 from the end of the lower path and its end 0.2 from that path's start, so
    // one join leaves a second gap that is also within 0.5.
    const GeoPtr upper = PathGeometry::fromPath(openPolyline({{10, 10.2}, {0, 10}, {0, 0.2}}));
    const GeoPtr ring = PathGeometry::joined(lower, upper, 0.5);
    REQUIRE(bool(ring));
    CHECK(ring->nodes().isClosed());
    CHECK_FALSE(ring->isOpen());
}

TEST_CASE("an empty path geometry")
{
    const GeoPtr g = PathGeometry::fromPath(path());
    // An empty geometry still counts one path, the empty one, so callers may take the first path
    // without checking the count.
    CHECK(g->pathCount() == 1);
    CHECK(g->isOpen());
    QVector<SnapPoint> snaps;
    g->appendSnapPoints(snaps);
    CHECK(snaps.isEmpty());
    CHECK(g->nearestSnapPoint(1, 1).kind == 0);
    CHECK(g->openEndpoints().isEmpty());
    // Set to true beforehand, since a false could not be told from a value written by the call.
    bool closed = true;
    CHECK(g->polyline(0, closed).Size() == 0);
    CHECK(closed); // untouched
    // The answer -1 stands for no outline and has to be tested before it is compared with real
    // distances.
    CHECK(g->distanceTo(3, 4) == -1);
    std::vector<CPolyline2d> cam;
    g->addToCAMGeometry(cam);
    CHECK(cam.empty());
    CHECK(g->firstPath().isEmpty());
    CHECK(g->toJson().value("tabs").toArray().isEmpty());
}

TEST_CASE("open endpoints, snap points and distances")
{
    CHECK(PathGeometry::fromPath(closedSquare())->openEndpoints().isEmpty());
    path one;
    one.moveTo(3, 3);
    // A lone move draws nothing and so has no ends, yet distanceTo still measures to its point:
    // (6, 7) to (3, 3) is 5.
    CHECK(PathGeometry::fromPath(one)->openEndpoints().isEmpty());
    const GeoPtr open = PathGeometry::fromPath(openFive());
    const QPolygonF ends = open->openEndpoints();
    REQUIRE(ends.size() == 2);
    CHECK(ends[0] == QPointF(0, 0));
    CHECK(ends[1] == QPointF(4, 0));
    CHECK(PathGeometry::fromPath(one)->distanceTo(6, 7) == doctest::Approx(5));

    const GeoPtr square = PathGeometry::fromPath(closedSquare());
    // One entry is there beforehand to show that appendSnapPoints adds to the list and does not
    // clear it; the loop below therefore starts at 1.
    QVector<SnapPoint> snaps{{-1, -1, 1}};
    square->appendSnapPoints(snaps);
    REQUIRE(snaps.size() == 1 + closedSquare().nodeCount()); // the CLOSE node gives one too
    for (int i = 1; i < snaps.size(); ++i)
        CHECK(snaps[i].kind == SnapPoint::Node);
    // Node 0 and the CLOSE node share a place: the earlier one is found.
    const SnapPoint s = square->nearestSnapPoint(0.1, -0.1);
    CHECK(s.kind == SnapPoint::Node);
    CHECK(s.x == 0);
    CHECK(s.y == 0);
    // The point is inside the square, and the result is the distance to the nearest side, y = 0,
    // not zero.
    CHECK(square->distanceTo(5, 3) == doctest::Approx(3));
    bool closed = false;
    // The index lies past the single path and still yields the closed outline of five points.
    CHECK(square->polyline(7, closed).Size() == 5);
    CHECK(closed);
}

TEST_CASE("transforms always build a new geometry and carry the tabs")
{
    const path square = closedSquare();
    const GeoPtr g = PathGeometry::create(square, {tabAt(5, 0.1)});
    REQUIRE(g->tabs().size() == 1);

    // Even the identity gives a new object with the same nodes, so pointer equality cannot be used
    // to detect a transform of a path without effect.
    const GeoPtr same = asPath(g->transformed(QTransform()));
    CHECK((same != g));
    CHECK(identical(same->nodes(), g->nodes()));

    // The tab was pulled to (5, 0) at creation, so it lands on (8, -2) and not on (8, -1.9).
    const GeoPtr moved = asPath(g->translated(3, -2));
    checkPoint(moved->nodes().node(2).point, 13, 8);
    REQUIRE(moved->tabs().size() == 1);
    checkPoint(moved->tabs()[0].pos, 8, -2);

    const GeoPtr turned = asPath(g->rotated(90, 0, 0));
    // The sine and cosine of 90 degrees are not exact in floating point, hence the small
    // tolerance.
    checkPoint(turned->nodes().node(1).point, 0, 10, 1e-12);
    checkPoint(turned->tabs()[0].pos, 0, 5, 1e-12);

    CHECK(asPath(g->scaled(2, 0, 0))->boundingRect() == QRectF(0, 0, 20, 20));
    // The fixed point is (10, 10), so the corner (0, 0) goes to 10 - 2 * 10 = -10 and 10 - 3 * 10
    // = -20.
    CHECK(asPath(g->scaledXY(2, 3, 10, 10))->boundingRect() == QRectF(-10, -20, 20, 30));
    // Scaling to a width changes both axes by the same factor about the middle of the box: 10 to
    // 20 doubles the height too, and (5, 5) stays in place.
    CHECK(asPath(g->scaledToWidth(20))->boundingRect() == QRectF(-5, -5, 20, 20));
    CHECK(asPath(g->scaledToHeight(5))->boundingRect() == QRectF(2.5, 2.5, 5, 5));

    // The middle point is off centre in both directions, so each mirror gives it a different
    // place: x becomes 10 - 1 = 9 or y becomes 4 - 1 = 3.
    path wide;
    wide.moveTo(0, 0);
    wide.lineTo(1, 1);
    wide.lineTo(10, 4);
    const GeoPtr w = PathGeometry::fromPath(wide);
    REQUIRE(w->boundingRect() == QRectF(0, 0, 10, 4));
    checkPoint(asPath(w->mirrored(true))->nodes().node(1).point, 9, 1);
    checkPoint(asPath(w->mirrored(false))->nodes().node(1).point, 1, 3);
}

TEST_CASE("tabs through construction and withTabs")
{
    const GeoPtr bare = PathGeometry::fromPath(closedSquare());
    // Setting no tabs where there are none returns the same object, while withoutTabs builds a new
    // one even then.
    CHECK((bare->withTabs({}) == bare));
    CHECK((bare->withoutTabs() != bare));

    // The tabs lie 0.2, 0.3 and 0.24 from the outline. The one at 0.3 is dropped; the others are
    // kept and moved onto the nearest side.
    const ElementGeometry::Ptr tabbed = bare->withTabs({tabAt(5, 0.2), tabAt(5, 10.3), tabAt(10.24, 5)});
    REQUIRE(tabbed->tabs().size() == 2);
    checkPoint(tabbed->tabs()[0].pos, 5, 0);
    checkPoint(tabbed->tabs()[1].pos, 10, 5);

    const ElementGeometry::Ptr cleared = tabbed->withTabs({});
    CHECK((cleared != tabbed));
    CHECK(cleared->tabs().empty());
    CHECK(tabbed->withoutTabs()->tabs().empty());
}

TEST_CASE("SVG element of a closed square")
{
    const QString svg = PathGeometry::fromPath(closedSquare())->toSvg(QTransform());
    CHECK(svg.startsWith("<path d=\"M0 0 "));
    CHECK(svg.contains("Z \""));
    CHECK(svg.endsWith(" />"));
    CHECK_FALSE(svg.contains('\n'));
}

namespace {

// Checks every line of stdin: {"json": geometry object, "svg": element text, "rect": [x, y, w, h]}.
// The schema is the node form; the bounding box comes from the SVG path data alone, cubic extrema
// solved exactly, and must match the geometry's boundingRect.
const char* kOracle = R"PY(
import json, sys, math, re
import xml.etree.ElementTree as ET
import numpy as np

def bbox_of_d(d):
    toks = re.findall(r'[MLCZ]|-?[0-9.]+(?:e[-+]?[0-9]+)?', d)
    xs, ys = [], []
    cur = start = None
    i = 0
    def num():
        nonlocal i
        v = float(toks[i]); i += 1; return v
    while i < len(toks):
        c = toks[i]; i += 1
        if c == 'M':
            cur = start = (num(), num()); xs.append(cur[0]); ys.append(cur[1])
        elif c == 'L':
            cur = (num(), num()); xs.append(cur[0]); ys.append(cur[1])
        elif c == 'C':
            p = [cur, (num(), num()), (num(), num()), (num(), num())]
            for k in range(2):
                a, b, cc, e = (q[k] for q in p)
                # derivative of the cubic: 3(-a+3b-3c+e)t^2 + 6(a-2b+c)t + 3(b-a)
                roots = np.roots([-a + 3*b - 3*cc + e, 2*(a - 2*b + cc), b - a]) if any(
                    abs(v) > 1e-15 for v in (-a + 3*b - 3*cc + e, 2*(a - 2*b + cc), b - a)) else []
                for t in [0.0, 1.0] + [r.real for r in roots if abs(r.imag) < 1e-12 and 0 <= r.real <= 1]:
                    v = (1-t)**3*a + 3*(1-t)**2*t*b + 3*(1-t)*t*t*cc + t**3*e
                    (xs if k == 0 else ys).append(v)
            cur = p[3]
        elif c == 'Z':
            cur = start
    return min(xs), min(ys), max(xs) - min(xs), max(ys) - min(ys)

n = 0
for line in sys.stdin:
    rec = json.loads(line)
    o = rec['json']
    keys = ['points', 'cp1', 'cp2', 'point_type', 'smooth']
    lens = {len(o[k]) for k in keys}
    assert len(lens) == 1, ('unequal lists', lens)
    assert isinstance(o['tabs'], list), 'tabs'
    assert o['position'] == [0, 0] and o['behavior'] == 0
    for k in ['points', 'cp1', 'cp2']:
        assert all(len(p) == 2 and all(isinstance(v, (int, float)) for v in p) for p in o[k]), k
    assert all(isinstance(v, int) and v in (0, 1, 3, 4) for v in o['point_type'])
    assert all(v in (0, 1) for v in o['smooth'])
    for t in o['tabs']:
        assert set(t) == {'u', 'index', 'pos'}, t
    root = ET.fromstring('<svg xmlns="http://www.w3.org/2000/svg">' + rec['svg'] + '</svg>')
    els = list(root)
    assert len(els) == 1 and els[0].tag.endswith('path')
    assert els[0].get('stroke') == 'black' and els[0].get('fill') == 'none'
    assert els[0].get('stroke-width') == '1'
    d = els[0].get('d')
    if rec['rect'] is not None:
        got = bbox_of_d(d)
        for g, w in zip(got, rec['rect']):
            assert abs(g - w) <= 1e-4 * max(1.0, abs(w)), (got, rec['rect'])
    n += 1
print(n)
)PY";

} // namespace

TEST_CASE("written JSON and SVG pass an outside check")
{
    // The circle spans x from 40 to 60 about (50, 30), so its two tabs sit at its right and left
    // ends, the first a little off the outline.
    path circle = path::circle(10);
    circle.translate(50, 30);
    path wave;
    wave.moveTo(0, 0);
    wave.cubicTo(10, 0, 2, 8, 8, -8);
    wave.lineTo(12, 3);
    // The handle at x = 20 lies outside the curve, whose x rises steadily from 12 to 19. A box
    // drawn around the handles would be too wide and fail the comparison.
    wave.cubicTo(20, 5, 14, -6, 19, 12);
    const QPolygonF rect(
        QVector<QPointF>{QPointF(0, 0), QPointF(50, 0), QPointF(50, 30), QPointF(0, 30), QPointF(0, 0)});
    const std::vector<ElementGeometry::Ptr> shapes{
        PathGeometry::fromPolygon(rect),
        PathGeometry::create(circle, {tabAt(60, 30.1), tabAt(40, 30)}),
        PathGeometry::fromPath(wave),
        PathGeometry::fromPath(wave)->rotated(33, 4, 5),
        PathGeometry::fromJson(PathGeometry::fromPath(closedSquare())->toJson()),
        PathGeometry::fromPath(path()),
    };
    std::string input;
    for (const auto& g : shapes) {
        REQUIRE(bool(g));
        QJsonObject rec;
        rec.insert("json", g->toJson());
        rec.insert("svg", g->toSvg(QTransform()));
        const QRectF r = g->boundingRect();
        // An empty path has no box to compare. The JSON null reaches the script as None, and the
        // script then skips the bounds, which it could not compute without coordinates.
        rec.insert("rect", g->paths().front().isEmpty()
                               ? QJsonValue()
                               : QJsonValue(QJsonArray{r.x(), r.y(), r.width(), r.height()}));
        // The script parses stdin line by line, so each record has to be in the compact form,
        // which holds no line breaks.
        input += QJsonDocument(rec).toJson(QJsonDocument::Compact).toStdString() + "\n";
    }
    // The script imports numpy, so the Python that runs it needs that package. Its error output
    // goes into the failure message, as a failed assert there shows the offending values.
    const tsupport::ProcessResult result = tsupport::RunPython(kOracle, {}, input);
    INFO(result.err);
    CHECK(result.exitCode == 0);
    // The script prints how many records it got through, so one that reads too few lines fails
    // even with exit code 0.
    CHECK(result.out == std::to_string(shapes.size()) + "\n");
}

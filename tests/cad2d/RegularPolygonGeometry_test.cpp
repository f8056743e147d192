/*
 * These cases build polygons through create or fromJson and check their nodes, snap points,
 * transforms, edits and JSON against worked values. Vertex k lies at the centre plus the radius,
 * at rotation + k * 360 / sides degrees, and most expected numbers follow from that. Edits return
 * new geometry, so one polygon can serve a whole case. The last case compares the drawn SVG with
 * vertices computed outside the program.
 */
#include "cad2d/RegularPolygonGeometry.h"

#include "cad2d/JsonForms.h"
#include "pathtest.h"
#include "shapetest.h"

#include <QJsonArray>

#include <cmath>
#include <random>

using namespace shapetest;

namespace {

using P = RegularPolygonGeometry;

// Puts the centre and tabs last so that they can be left out; create itself takes the tabs second
// and the centre third.
std::shared_ptr<P const> polygon(std::int32_t sides, double radius, double rotation = 0, Point2d c = {0, 0},
                                 const std::vector<Tab>& tabs = {})
{
    return as<P>(P::create(sides, tabs, c, radius, rotation));
}

} // namespace

TEST_CASE("a hexagon's nodes and snap points")
{
    const auto g = polygon(6, 10);
    const path& n = g->nodes();
    // One starting node, one line for each of the six sides, and the closing record: sides + 2
    // nodes.
    CHECK(pathtest::types(n) == std::vector<std::int32_t>{0, 1, 1, 1, 1, 1, 1, 4});
    // 10 * sin 60° = 5 * sqrt(3), about 8.66. The seventh point repeats the first because the last
    // side ends on the start.
    const double h = 5 * std::sqrt(3.0);
    const double want[7][2] = {{10, 0}, {5, h}, {-5, h}, {-10, 0}, {-5, -h}, {5, -h}, {10, 0}};
    for (int i = 0; i < 7; ++i)
        checkPoint(n.node(i).point, want[i][0], want[i][1], 1e-12);
    const QVector<SnapPoint> s = snapsOf(*g);
    // The centre comes first, then one point for each of the eight nodes, closing record included,
    // then the six side midpoints. So s[9] is the middle of the side from (10, 0) to (5, h), which
    // is (7.5, h / 2).
    REQUIRE(s.size() == 1 + 8 + 6);
    CHECK(s[0].kind == SnapPoint::Center);
    CHECK(s[1].kind == SnapPoint::Node);
    CHECK(s[8].kind == SnapPoint::Node);
    CHECK(s[9].kind == SnapPoint::Midpoint);
    checkPoint(Point2d(s[9].x, s[9].y), 7.5, h / 2, 1e-12);
    // From the centre the nearest outline point is the middle of a side, at 10 * cos 30° = h, not
    // a vertex at 10.
    CHECK(g->distanceTo(0, 0) == doctest::Approx(h));
    CHECK_FALSE(g->isOpen());
    QPolygonF centres;
    g->appendCenterPoints(centres);
    CHECK(centres == QPolygonF({QPointF(0, 0)}));

    // An empty object reads as the defaults: six sides, radius 1, no rotation. Two vertices lie on
    // the x axis, so the width is 2, while the flat top and bottom give a height of only sqrt(3).
    const auto unit = as<P>(P::fromJson(QJsonObject()));
    CHECK(unit->numSides() == 6);
    CHECK(unit->radius() == 1);
    checkPoint(unit->nodes().node(0).point, 1, 0);
    CHECK(unit->width() == doctest::Approx(2));
    CHECK(unit->height() == doctest::Approx(std::sqrt(3.0)));
}

TEST_CASE("polygon outlines by number of sides")
{
    // Rotation is in degrees: 45 puts the first vertex at (a, a) with a about 7.07, and the rest
    // follow from +x towards +y.
    const auto square = polygon(4, 10, 45);
    const double a = 10 / std::sqrt(2.0);
    const double want[4][2] = {{a, a}, {-a, a}, {-a, -a}, {a, -a}};
    for (int i = 0; i < 4; ++i)
        checkPoint(square->nodes().node(i).point, want[i][0], want[i][1], 1e-12);

    struct Case
    {
        std::int32_t sides;
        std::vector<std::int32_t> types;
        int snaps;
    };
    // The snap counts are written as centre + nodes + midpoints.
    const Case cases[] = {
        {3, {0, 1, 1, 1, 4}, 1 + 5 + 3},
        {2, {0, 1, 1, 4}, 1 + 4 + 2}, // there and back
        {1, {0, 1}, 1 + 2 + 1},       // two nodes on one point, not closed
        {0, {}, 1},                   // nothing to draw: only the centre
        {-3, {}, 1},
    };
    for (const Case& k : cases) {
        CAPTURE(k.sides);
        const auto g = polygon(k.sides, 10);
        CHECK(pathtest::types(g->nodes()) == k.types);
        CHECK(snapsOf(*g).size() == k.snaps);
        // The count is written as given, even -3, so saving does not turn a degenerate polygon
        // into another one.
        CHECK(g->toJson().value("num_sides").toInt() == k.sides);
        std::vector<CPolyline2d> cam;
        g->addToCAMGeometry(cam); // must not fail on the degenerate ones
    }
    // With two sides the step is half a turn, so vertex 1 lies opposite the first; with one side
    // it is a full turn, back onto it. Sine and cosine round there, hence the small tolerance.
    CHECK(polygon(2, 10)->nodes().node(1).point.Distance({-10, 0}) < 1e-12);
    CHECK(polygon(1, 10)->nodes().node(1).point.Distance({10, 0}) < 1e-12);
}

TEST_CASE("polygon transforms")
{
    // 0.1745329 is 10 degrees in radians, so the tab sits on the first vertex of this turned
    // pentagon.
    const auto g =
        polygon(5, 10, 10, {1, 2}, {tabAt(1 + 10 * std::cos(0.1745329), 2 + 10 * std::sin(0.1745329), 1, 4)});
    REQUIRE(g->tabs().size() == 1);
    // Shared pointers compare by address, so the identity must hand back the same object. Any
    // other matrix gives a path, even a plain shift, whereas translated keeps the polygon.
    CHECK(g->transformed(QTransform()) == g);
    CHECK(std::string(g->transformed(QTransform::fromTranslate(1, 0))->typeName()) == "path");
    CHECK(std::string(g->translated(1, 0)->typeName()) == "regular_polygon");

    // The angle adds up, 10 + 30 = 40, and the centre (1, 2) turns about the origin to about
    // (-0.134, 2.232).
    const auto r = as<P>(g->rotated(30, 0, 0));
    CHECK(r->rotation() == 40);
    checkPoint(r->center(), std::cos(M_PI / 6) - 2 * std::sin(M_PI / 6),
               std::sin(M_PI / 6) + 2 * std::cos(M_PI / 6), 1e-12);
    CHECK(as<P>(g->scaledXY(2, 2, 0, 0))->radius() == 20);
    CHECK(std::string(g->scaledXY(2, 1, 0, 0)->typeName()) == "path");
    // Mirroring keeps the centre and reflects the angle: 10 becomes 180 - 10 = 170 across and -10
    // up-down.
    CHECK(as<P>(g->mirrored(true))->rotation() == 170);
    CHECK(as<P>(g->mirrored(false))->rotation() == -10);
    CHECK(as<P>(g->mirrored(false))->center() == g->center());
    CHECK(std::string(g->scaledToWidth(30)->typeName()) == "regular_polygon");

    // Every result is the image of the outline under the same map.
    struct Case
    {
        const char* name;
        QTransform t;
        ElementGeometry::Ptr result;
    };
    // scaledToHeight holds the middle of the bounding box still, and for this pentagon that is not
    // the polygon's centre.
    const QRectF b = g->boundingRect();
    const Case cases[] = {
        {"rotated", rotationTransform(33, 4, -1), g->rotated(33, 4, -1)},
        {"scaled by -1.5", scaleTransform(-1.5, 2, 2), g->scaled(-1.5, 2, 2)},
        {"mirrored across", mirrorTransform(true, 1, 2), g->mirrored(true)},
        {"mirrored up-down", mirrorTransform(false, 1, 2), g->mirrored(false)},
        {"scaledXY unequal", scaleXYTransform(2, 1, 0, 0), g->scaledXY(2, 1, 0, 0)},
        {"scaledToHeight", scaleTransform(3 / b.height(), b.center().x(), b.center().y()),
         g->scaledToHeight(3)},
        {"shear", QTransform().shear(0.2, 0.1), g->transformed(QTransform().shear(0.2, 0.1))},
    };
    for (const Case& k : cases) {
        INFO(std::string(k.name));
        CHECK(outlineGap(outlineOf(*k.result), mapped(outlineOf(*g), k.t)) < 1e-6);
        REQUIRE(k.result->tabs().size() == 1);
        CHECK(k.result->tabs()[0].index == 4);
        // A tab must follow the same map as the outline and keep its index, also when the result
        // has become a path.
        const QPointF tab = k.t.map(QPointF(g->tabs()[0].pos.x, g->tabs()[0].pos.y));
        CHECK(k.result->tabs()[0].pos.Distance({tab.x(), tab.y()}) < 1e-3);
    }

    // Setting a value it already has returns the same object. NaN equals nothing, so it must never
    // count as unchanged.
    CHECK(g->withSides(5) == g);
    CHECK(as<P>(g->withSides(8))->numSides() == 8);
    CHECK(g->withRadius(10) == g);
    CHECK(g->withRadius(std::nan("")) != g);
    const auto big = as<P>(g->withRadius(20));
    const Point2d t0 = g->tabs()[0].pos;
    // Doubling the radius from 10 to 20 doubles the tab's offset from the centre (1, 2), which
    // keeps it on the outline.
    checkPoint(big->tabs()[0].pos, 1 + 2 * (t0.x - 1), 2 + 2 * (t0.y - 2), 1e-9);
    CHECK(g->withoutTabs()->tabs().empty());
    const auto bare = g->withoutTabs();
    CHECK(bare->withTabs({}) == bare);
    CHECK(g->toPathGeometry()->tabs().size() == 1);
}

TEST_CASE("polygon JSON form")
{
    const QJsonObject in =
        QJsonDocument::fromJson(R"({"center": [1, 2], "radius": 3, "num_sides": 5, "rotation": 18})")
            .object();
    const auto g = as<P>(P::fromJson(in));
    const QJsonObject o = g->toJson();
    CHECK(pointFromJson(o.value("center").toArray()) == Point2d(1, 2));
    CHECK(o.value("radius").toDouble() == 3);
    CHECK(o.value("num_sides").toInt() == 5);
    CHECK(o.value("rotation").toDouble() == 18);
    CHECK(o.value("behavior").toInt() == 2);
    const QPolygonF pts = polygonFromJson(o.value("points").toArray());
    REQUIRE(pts.size() == 7);
    // The stored points are relative to the centre: 3 * cos 18° = 2.853 and 3 * sin 18° = 0.927,
    // without the (1, 2).
    CHECK(pts[0].x() == doctest::Approx(2.853).epsilon(1e-3));
    CHECK(pts[0].y() == doctest::Approx(0.927).epsilon(1e-3));
    CHECK(intListFromJson(o.value("point_type").toArray()) == QVector<int>{0, 1, 1, 1, 1, 1, 4});

    struct Case
    {
        const char* json;
        std::int32_t sides;
        double radius;
    };
    // A fractional count or a text radius falls back to the default. Counts that are too large are
    // cut to kMaxSidesRead, while zero and negative ones are kept.
    const Case reads[] = {
        {R"({"num_sides": 5.5, "radius": "x"})", 6, 1},
        {R"({"num_sides": 2000000000})", P::kMaxSidesRead, 1},
        {R"({"num_sides": 10001})", P::kMaxSidesRead, 1},
        {R"({"num_sides": 10000})", 10000, 1},
        {R"({"num_sides": -4})", -4, 1},
        {R"({"num_sides": 0, "radius": 2})", 0, 2},
        {R"({"num_sides": 3, "radius": 1e300, "rotation": 1e300})", 3, 1e300},
    };
    for (const Case& k : reads) {
        INFO(std::string(k.json));
        const auto r = as<P>(P::fromJson(QJsonDocument::fromJson(k.json).object()));
        CHECK(r->numSides() == k.sides);
        CHECK(r->radius() == k.radius);
        // This formula does not fit one side, which gives two nodes, so a row with 1 would need
        // its own count.
        CHECK(r->nodes().nodeCount() == (k.sides >= 2 ? k.sides + 2 : 0));
        CHECK(as<P>(P::fromJson(throughText(r->toJson())))->numSides() == k.sides);
    }

    std::mt19937_64 rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> coord(-300, 300), size(0.5, 200), turn(-360, 360), pick(0, 1);
    for (int i = 0; i < 40; ++i) {
        // Between 3 and 50 sides. The fields are compared exactly below, so doubles must survive
        // the trip through text unchanged.
        const auto base = P::create(3 + std::int32_t(rng() % 48), {}, Point2d(coord(rng), coord(rng)),
                                    size(rng), turn(rng));
        const CPolyline2d outline = outlineOf(*base);
        std::vector<Tab> tabs;
        for (int k = 0; k < int(rng() % 4); ++k) {
            const Point2d p = outline.PointAtFraction(pick(rng));
            tabs.push_back(tabAt(p.x, p.y, double(rng() % 3), int(rng() % 3)));
        }
        const auto g = as<P>(base->withTabs(tabs));
        const auto back = as<P>(P::fromJson(throughText(g->toJson())));
        CHECK(back->numSides() == g->numSides());
        CHECK(back->center() == g->center());
        CHECK(back->radius() == g->radius());
        CHECK(back->rotation() == g->rotation());
        CHECK(sameTabs(back->tabs(), g->tabs()));
    }
}

TEST_CASE("a hexagon renders like the SVG polygon of its vertices" * doctest::test_suite("slow"))
{
    // The reference vertices come from Python, not from our own outline.
    const tsupport::ProcessResult r =
        tsupport::RunPython("import math\n"
                            "print(' '.join('%.9f,%.9f' % (18 + 15 * math.cos(math.radians(15 + 60 * k)),"
                            " 17 + 15 * math.sin(math.radians(15 + 60 * k))) for k in range(6)))\n");
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);
    std::string points = r.out;
    // print ends with a line break, which would otherwise end up inside the points attribute.
    while (!points.empty() && (points.back() == '\n' || points.back() == '\r'))
        points.pop_back();
    SvgRenderer svg(0, 0, 36, 34);
    svg.render("ref",
               "<polygon points=\"" + points + "\" stroke=\"black\" stroke-width=\"1\" fill=\"none\"/>");
    svg.render("ours", polygon(6, 15, 15, {18, 17})->toSvg(QTransform()).toStdString());
    // Three degrees of extra turn must show up clearly, which proves that the comparison can tell
    // two hexagons apart.
    svg.render("turned", polygon(6, 15, 18, {18, 17})->toSvg(QTransform()).toStdString());
    CHECK(svg.differing("ours", "ref") <= 2);
    CHECK(svg.differing("turned", "ref") > 100);
}

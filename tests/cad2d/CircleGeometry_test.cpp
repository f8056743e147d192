/*
 * Pins how a circle shape measures, transforms, stores, draws and exports itself. Shapes are made
 * by create or fromJson, and operations such as translated, withRadius or withTabs return a shape
 * instead of changing the one they are called on, sometimes the very same object when nothing
 * changes. The outline is made of four cubics, so checks against the true circle allow for their
 * small deviation, while centre, radius and stored form are mostly compared exactly. Further cases
 * cover tabs, which must stay on the outline, and threads that ask for a moved circle's outline at
 * the same moment.
 */
#include "cad2d/CircleGeometry.h"

#include "cad2d/JsonForms.h"
#include "shapetest.h"

#include <QJsonArray>

#include <random>
#include <thread>
#include <vector>

using namespace shapetest;

TEST_CASE("a circle's measures, outline and snap points")
{
    const auto c = CircleGeometry::create(10, 20, 5);
    const QRectF b = c->boundingRect();
    CHECK(b.x() == doctest::Approx(5));
    CHECK(b.y() == doctest::Approx(15));
    CHECK(b.width() == doctest::Approx(10));
    CHECK(b.height() == doctest::Approx(10));
    CHECK(c->width() == doctest::Approx(10));
    CHECK(c->height() == doctest::Approx(10));
    // The distance is to the outline, |d - r|, so the centre itself is 5 away and (18, 20), 8 from
    // the centre, is 3 away.
    CHECK(c->distanceTo(10, 20) == 5);
    CHECK(c->distanceTo(18, 20) == 3);
    CHECK(c->pathCount() == 1);
    CHECK_FALSE(c->isOpen());
    CHECK(std::string(c->typeName()) == "circle");

    const path& n = as<CircleGeometry>(c)->nodes();
    // Four cubics need five nodes, the last repeating the first, and the sixth node is the centre.
    REQUIRE(n.nodeCount() == 6);
    CHECK(n.isClosed());

    const QVector<SnapPoint> s = snapsOf(*c);
    // One centre, six nodes and four midpoints, in that order; the index offsets 1 and 7 below
    // depend on it.
    REQUIRE(s.size() == 11);
    CHECK(s[0].kind == SnapPoint::Center);
    checkPoint(Point2d(s[0].x, s[0].y), 10, 20);
    const double nodes[6][2] = {{5, 20}, {10, 25}, {15, 20}, {10, 15}, {5, 20}, {10, 20}};
    for (int i = 0; i < 6; ++i) {
        CHECK(s[1 + i].kind == SnapPoint::Node);
        checkPoint(Point2d(s[1 + i].x, s[1 + i].y), nodes[i][0], nodes[i][1]);
    }
    // A cubic at its middle is (p0 + 3 c1 + 3 c2 + p3) / 8. Along one axis a quarter arc has the
    // values r, r, k r and 0, which gives (4 + 3 k) r / 8, here about 3.5355, practically 5 /
    // sqrt(2).
    const double m = (4 + 3 * 0.5522847498) * 5 / 8;
    const double mids[4][2] = {{10 - m, 20 + m}, {10 + m, 20 + m}, {10 + m, 20 - m}, {10 - m, 20 - m}};
    for (int i = 0; i < 4; ++i) {
        CHECK(s[7 + i].kind == SnapPoint::Midpoint);
        checkPoint(Point2d(s[7 + i].x, s[7 + i].y), mids[i][0], mids[i][1], 1e-12);
    }
    // The centre and the closing node share a place; the centre comes first and wins.
    CHECK(c->nearestSnapPoint(10, 20).kind == SnapPoint::Center);

    QPolygonF centres;
    c->appendCenterPoints(centres);
    REQUIRE(centres.size() == 1);
    CHECK(centres[0] == QPointF(10, 20));

    std::vector<CPolyline2d> cam;
    c->addToCAMGeometry(cam);
    // The centre node must not become a contour of its own: one closed polyline is all that is
    // handed over.
    REQUIRE(cam.size() == 1);
    CHECK(cam[0].GetFront() == cam[0].GetBack());
    // The four cubics stray up to 2.7e-4 r from the true circle, flattening 1e-3 more.
    for (const Point2d& p : cam[0].GetPoints())
        CHECK(c->distanceTo(p.x, p.y) < 2.8e-4 * 5 + 1e-3);
}

TEST_CASE("what each transform makes of a circle")
{
    const auto c = CircleGeometry::create(3, 4, 5);
    struct Case
    {
        const char* name;
        ElementGeometry::Ptr result;
        const char* kind;
        double radius; // when a circle
    };
    // A circle stays a circle while both axes scale by the same size, whatever the signs, and its
    // radius is multiplied by that size: -3 gives 15. A general transform that turns by 30 degrees
    // gives a path, although the image is still round; a quarter turn keeps the circle.
    // scaledToWidth(20) doubles the width of 10 and so the radius.
    const Case cases[] = {
        {"scale(2, 2)", c->transformed(QTransform::fromScale(2, 2)), "circle", 10},
        {"scale(-1, 1)", c->transformed(QTransform::fromScale(-1, 1)), "circle", 5},
        {"rotate 90", c->transformed(QTransform().rotate(90)), "circle", 5},
        {"rotate 30", c->transformed(QTransform().rotate(30)), "path", 0},
        {"scale(2, 1)", c->transformed(QTransform::fromScale(2, 1)), "path", 0},
        {"shear", c->transformed(QTransform().shear(0.2, 0)), "path", 0},
        {"scaledXY(2, 2)", c->scaledXY(2, 2, 0, 0), "circle", 10},
        {"scaledXY(2, -2)", c->scaledXY(2, -2, 0, 0), "circle", 10},
        {"scaledXY(2, 1)", c->scaledXY(2, 1, 0, 0), "path", 0},
        {"scaled(-2)", c->scaled(-2, 1, 1), "circle", 10},
        {"transformed scale(-3, -3)", c->transformed(QTransform::fromScale(-3, -3)), "circle", 15},
        {"scaledToWidth(20)", c->scaledToWidth(20), "circle", 10},
    };
    for (const Case& k : cases) {
        INFO(std::string(k.name));
        REQUIRE(k.result);
        CHECK(std::string(k.result->typeName()) == k.kind);
        if (std::string(k.kind) == "circle")
            CHECK(as<CircleGeometry>(k.result)->radius() == doctest::Approx(k.radius));
    }
    // The identity transform hands back the same object, not an equal copy.
    CHECK(c->transformed(QTransform()) == c);
    CHECK(as<CircleGeometry>(c->translated(1, -1))->center() == Point2d(4, 3));
    // A quarter turn about the origin takes (x, y) to (-y, x), so (3, 4) lands on (-4, 3).
    checkPoint(as<CircleGeometry>(c->rotated(90, 0, 0))->center(), -4, 3, 1e-12);
    // Scaling to a width works about the circle's own centre, which therefore stays put.
    CHECK(as<CircleGeometry>(c->scaledToWidth(20))->center() == Point2d(3, 4));
}

TEST_CASE("a moved circle is the circle made at the new centre")
{
    // A move shifts the drawn outline instead of drawing it again: what is stored (centre,
    // radius, nodes, tabs) must be exactly what a circle made there stores, the drawing within
    // the rounding of the shift.
    struct Case
    {
        const char* name;
        double x, y, r, dx, dy;
        std::vector<Tab> tabs;
    };
    const Case cases[] = {
        {"arrow-key step", 4, 8, 1.5, 0.1, 0, {}},
        {"far and back", -3.25, 7, 12, -1234.5, 987.25, {}},
        {"tiny step", 1e3, -1e3, 0.01, 1e-7, -3e-7, {}},
        {"no move", 2, 2, 2, 0, 0, {}},
        {"with tabs", 0, 0, 10, 5.5, -2.25, {tabAt(10, 0, 0.5, 3), tabAt(0, 10.1)}},
    };
    for (const Case& k : cases) {
        INFO(k.name);
        const auto source = CircleGeometry::create(k.x, k.y, k.r, k.tabs);
        const auto moved = as<CircleGeometry>(source->translated(k.dx, k.dy));
        // The reference takes its tabs from the source, not from the table, because create may
        // already have moved them: the tab given at (0, 10.1) lies 0.1 off a circle of radius 10.
        const auto made = as<CircleGeometry>(
            CircleGeometry::create(k.x + k.dx, k.y + k.dy, k.r,
                                   transformTabs(QTransform::fromTranslate(k.dx, k.dy), source->tabs())));
        // Compared without tolerance: centre and radius must come from the same additions as in
        // create, not be read off the shifted drawing.
        CHECK(moved->center() == made->center());
        CHECK(moved->radius() == made->radius());
        CHECK(moved->toJson() == made->toJson());
        CHECK(sameTabs(moved->tabs(), made->tabs(), 0));
        const QVector<SnapPoint> a = snapsOf(*moved), b = snapsOf(*made);
        REQUIRE(a.size() == b.size());
        for (int i = 0; i < a.size(); ++i) {
            CHECK(a[i].x == b[i].x);
            CHECK(a[i].y == b[i].y);
            CHECK(a[i].kind == b[i].kind);
        }
        const QPainterPath& p = moved->painterPathRef();
        const QPainterPath& q = made->painterPathRef();
        REQUIRE(p.elementCount() == q.elementCount());
        for (int i = 0; i < p.elementCount(); ++i) {
            CHECK(p.elementAt(i).type == q.elementAt(i).type);
            CHECK(std::fabs(p.elementAt(i).x - q.elementAt(i).x) <= 1e-9);
            CHECK(std::fabs(p.elementAt(i).y - q.elementAt(i).y) <= 1e-9);
        }
        const QRectF mb = moved->boundingRect(), wb = made->boundingRect();
        CHECK(std::fabs(mb.left() - wb.left()) <= 1e-9);
        CHECK(std::fabs(mb.top() - wb.top()) <= 1e-9);
        CHECK(std::fabs(mb.right() - wb.right()) <= 1e-9);
        CHECK(std::fabs(mb.bottom() - wb.bottom()) <= 1e-9);
        // The point probed is the rightmost one of the new circle, where the distance is close to
        // 0 and a difference in centre or radius would show.
        CHECK(moved->distanceTo(k.x + k.dx + k.r, k.y + k.dy) ==
              made->distanceTo(k.x + k.dx + k.r, k.y + k.dy));
        // The source is left as it was.
        CHECK(as<CircleGeometry>(source)->center() == Point2d(k.x, k.y));
    }
}

TEST_CASE("a moved circle's outline is made once when many threads first ask at once")
{
    // Toolpath threads read shapes the document has just moved: the first reads race to make
    // the outline, and every reader must get the one finished outline.
    const auto made = CircleGeometry::create(7.5, -2, 3);
    // The race can happen just once per object, so every round moves the circle anew to get one
    // whose outline nobody has asked for.
    for (int round = 0; round < 20; ++round) {
        const auto moved = as<CircleGeometry>(made->translated(round * 0.5, 1));
        constexpr int kThreads = 6;
        // Sized before the threads start: each thread writes its own slot, so the vectors need no
        // lock and must not grow meanwhile.
        std::vector<const QPainterPath*> drawn(kThreads);
        std::vector<int> nodeCounts(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                // Even threads ask for the nodes first and odd ones for the drawing, so both ways
                // to the outline compete to be the first.
                if (t % 2 == 0)
                    nodeCounts[size_t(t)] = moved->nodes().nodeCount();
                drawn[size_t(t)] = &moved->painterPathRef();
                nodeCounts[size_t(t)] = moved->nodes().nodeCount();
            });
        // Joining comes before any check, as the slots may be read only when their writers are
        // done.
        for (std::thread& th : threads)
            th.join();
        for (int t = 0; t < kThreads; ++t) {
            // Equal addresses show that all threads were given one and the same path, not merely
            // equal ones.
            CHECK(drawn[size_t(t)] == drawn[0]);
            CHECK(nodeCounts[size_t(t)] == 6);
        }
        CHECK(drawn[0]->elementCount() == made->painterPathRef().elementCount());
        CHECK(drawn[0]->boundingRect().center().x() == doctest::Approx(7.5 + round * 0.5));
    }
}

TEST_CASE("a circle under transforms keeps the true image of its outline")
{
    // A negative scale once stored a negative radius: distanceTo then measured d + |r| and the
    // outline was drawn inside out.
    const auto c = CircleGeometry::create(3, 4, 5);
    // The untouched outline, put through the plain matrix, serves as the reference for every
    // operation below, whichever kind of shape the operation returns.
    const CPolyline2d original = outlineOf(*c);
    struct Case
    {
        const char* name;
        QTransform t;
        ElementGeometry::Ptr result;
    };
    // Each row pairs an operation with the matrix it should amount to, fixed point included; the
    // two have to be changed together.
    const Case cases[] = {
        {"scaled(-2) about (1, 1)", scaleTransform(-2, 1, 1), c->scaled(-2, 1, 1)},
        {"scaledXY(-1, -1)", scaleXYTransform(-1, -1, 0, 0), c->scaledXY(-1, -1, 0, 0)},
        {"scaledXY(2, -2)", scaleXYTransform(2, -2, 7, 0), c->scaledXY(2, -2, 7, 0)},
        {"scaledXY(3, 1)", scaleXYTransform(3, 1, 0, 2), c->scaledXY(3, 1, 0, 2)},
        {"rotated 33", rotationTransform(33, 2, 2), c->rotated(33, 2, 2)},
        {"transformed rotate 30", QTransform().rotate(30), c->transformed(QTransform().rotate(30))},
    };
    for (const Case& k : cases) {
        INFO(std::string(k.name));
        const CPolyline2d expected = mapped(original, k.t);
        // The cubics stray up to 2.7e-4 r from the true circle, and a rebuilt circle's cubics may
        // stray the other way where the mapped ones do not.
        const double allowed = 2.8e-4 * std::max(k.result->width(), k.result->height()) / 2 + 1e-3;
        // Both outlines may stray, and in opposite directions, hence twice the allowance. For the
        // scale by -2 the result is 20 wide, so allowed is 2.8e-4 * 10 + 1e-3 = 0.0038 and the gap
        // must stay below 0.0076.
        CHECK(outlineGap(outlineOf(*k.result), expected) < 2 * allowed);
        for (const Point2d& p : expected.GetPoints())
            CHECK(k.result->distanceTo(p.x, p.y) < allowed);
    }
    // Scaling by -2 about the origin puts the centre at (-6, -8) with radius 10. The point (4, -8)
    // is 10 from there and so on the outline; with a stored radius of -10 the distance would come
    // out as 20.
    const auto flipped = as<CircleGeometry>(c->scaled(-2, 0, 0));
    CHECK(flipped->radius() == 10);
    CHECK(flipped->toJson().value("radius").toDouble() == 10);
    CHECK(flipped->distanceTo(-6, -8) == 10);
    CHECK(flipped->distanceTo(4, -8) == 0);
    // A negative radius from a file reads as its size.
    CHECK(as<CircleGeometry>(CircleGeometry::create(0, 0, -2))->radius() == 2);
}

TEST_CASE("a circle's tabs follow mirrors, radius changes and refits")
{
    const auto c = CircleGeometry::create(0, 0, 10, {tabAt(10, 0, 0.5, 3), tabAt(0, 10.2), tabAt(0, -10.3)});
    // 0.2 away is pulled onto the outline, 0.3 away dropped.
    REQUIRE(c->tabs().size() == 2);
    // A tab already on the outline keeps its u and index as given.
    CHECK(c->tabs()[0].u == 0.5);
    CHECK(c->tabs()[0].index == 3);
    checkPoint(c->tabs()[1].pos, 0, 10, 2e-3);

    // The mirror runs through the circle's own centre, so the centre stays and the tab at (10, 0)
    // changes sides.
    const auto m = as<CircleGeometry>(c->mirrored(true));
    CHECK(m->center() == Point2d(0, 0));
    CHECK(m->radius() == 10);
    checkPoint(m->tabs()[0].pos, -10, 0, 1e-9);

    // Tabs travel with the outline when the radius changes: the one at (10, 0) goes to (20, 0)
    // instead of being dropped for lying 10 away from the new circle.
    const auto r = as<CircleGeometry>(as<CircleGeometry>(c)->withRadius(20));
    checkPoint(r->tabs()[0].pos, 20, 0, 1e-9);
    // An unchanged radius returns the same object.
    CHECK(as<CircleGeometry>(c)->withRadius(10) == c);

    CHECK(c->withoutTabs()->tabs().empty());
    const auto bare = CircleGeometry::create(0, 0, 10);
    // No tabs before and none asked for gives the same object. A list that is not empty gives a
    // new one, even when its single tab is too far off and nothing is left of it.
    CHECK(bare->withTabs({}) == bare);
    const auto dropped = bare->withTabs({tabAt(0, 10.3)});
    CHECK(dropped != bare);
    CHECK(dropped->tabs().empty());

    const auto p = c->toPathGeometry();
    CHECK(std::string(p->typeName()) == "path");
    CHECK(p->tabs().size() == 2);
}

TEST_CASE("a circle's JSON form")
{
    const auto c = CircleGeometry::create(1, 2, 3);
    const QJsonObject o = c->toJson();
    CHECK(pointFromJson(o.value("center").toArray()) == Point2d(1, 2));
    CHECK(o.value("radius").toDouble() == 3);
    CHECK(o.value("behavior").toInt() == 3);
    // The nodes and control points below are stored relative to this position: the first point
    // (-3, 0) stands for (-2, 2) on the drawing.
    CHECK(pointFromJson(o.value("position").toArray()) == Point2d(1, 2));
    CHECK(intListFromJson(o.value("point_type").toArray()) == QVector<int>{0, 3, 3, 3, 3, 4});
    CHECK(intListFromJson(o.value("smooth").toArray()) == QVector<int>{1, 1, 1, 1, 1, 1});
    // The handle length of a quarter arc for radius 3, about 1.657.
    const double k = 0.5522847498 * 3;
    const QPolygonF points = polygonFromJson(o.value("points").toArray());
    const QPolygonF cp1 = polygonFromJson(o.value("cp1").toArray());
    const QPolygonF cp2 = polygonFromJson(o.value("cp2").toArray());
    const QPolygonF wantPoints({{-3, 0}, {0, 3}, {3, 0}, {0, -3}, {-3, 0}, {0, 0}});
    // Entry i holds the handles of the cubic that ends in node i. The one from (-3, 0) to (0, 3)
    // is entry 1, with cp1 (-3, k) and cp2 (-k, 3). No cubic ends in the first node or in the
    // centre, so their entries are zero.
    const QPolygonF wantCp1({{0, 0}, {-3, k}, {k, 3}, {3, -k}, {-k, -3}, {0, 0}});
    const QPolygonF wantCp2({{0, 0}, {-k, 3}, {3, k}, {k, -3}, {-3, -k}, {0, 0}});
    REQUIRE(points.size() == 6);
    for (int i = 0; i < 6; ++i) {
        CAPTURE(i);
        CHECK(QLineF(points[i], wantPoints[i]).length() < 1e-12);
        CHECK(QLineF(cp1[i], wantCp1[i]).length() < 1e-12);
        CHECK(QLineF(cp2[i], wantCp2[i]).length() < 1e-12);
    }
    CHECK(o.value("tabs").toArray().isEmpty());
    // A missing key would also read as an empty array, so its presence is checked separately.
    CHECK(o.contains("tabs"));

    struct Case
    {
        const char* json;
        double x, y, r;
    };
    // Missing or mistyped values read as 0 instead of failing, separately for each coordinate: [4]
    // gives (4, 0). A negative radius loses its sign.
    const Case reads[] = {
        {R"({"center": [1, 2], "radius": 3})", 1, 2, 3},
        {R"({"radius": 3})", 0, 0, 3},
        {R"({})", 0, 0, 0},
        {R"({"center": "x", "radius": "big"})", 0, 0, 0},
        {R"({"center": [4], "radius": -2})", 4, 0, 2},
    };
    for (const Case& k : reads) {
        INFO(std::string(k.json));
        const auto g = as<CircleGeometry>(CircleGeometry::fromJson(QJsonDocument::fromJson(k.json).object()));
        CHECK(g->center() == Point2d(k.x, k.y));
        CHECK(g->radius() == k.r);
        CHECK(g->tabs().empty());
    }
}

TEST_CASE("circles with random parameters and tabs read back the same")
{
    std::mt19937_64 rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> coord(-500, 500), size(0.01, 300), angle(0, 6.283185307179586);
    for (int i = 0; i < 50; ++i) {
        const double x = coord(rng), y = coord(rng), r = size(rng);
        std::vector<Tab> tabs;
        for (int k = 0; k < int(rng() % 4); ++k) {
            const double a = angle(rng);
            // The tabs are placed on the true circle, so they differ from the cubic outline by no
            // more than its small deviation.
            tabs.push_back(
                tabAt(x + r * std::cos(a), y + r * std::sin(a), double(rng() % 7), int(rng() % 3)));
        }
        const auto c = as<CircleGeometry>(CircleGeometry::create(x, y, r, tabs));
        const auto back = as<CircleGeometry>(CircleGeometry::fromJson(throughText(c->toJson())));
        // Exact equality: the stored numbers must keep every digit needed to give back the same
        // double.
        CHECK(back->center() == c->center());
        CHECK(back->radius() == c->radius());
        // Compared with the tabs the circle holds, not with the list passed in, since create may
        // have shifted them onto the outline.
        CHECK(sameTabs(back->tabs(), c->tabs()));
    }
}

TEST_CASE("a circle's SVG element")
{
    const auto c = CircleGeometry::create(1, 2, 2.5);
    CHECK(c->toSvg(QTransform()) ==
          "<circle cx=\"1\" cy=\"2\" r=\"2.5\" stroke=\"black\" stroke-width=\"1\" fill=\"none\" />\n");
    // Numbers are written with six significant digits; the quote in the expected text makes sure
    // that none follow.
    CHECK(CircleGeometry::create(123.456789, 0, 1)->toSvg(QTransform()).startsWith("<circle cx=\"123.457\""));
    // Under unequal scales the radius follows x.
    CHECK(c->toSvg(QTransform::fromScale(2, 3)).contains("r=\"5\""));
}

// Kept in the "slow" suite, so a run can leave it out by name.
TEST_CASE("a circle renders like the SVG circle of the same size" * doctest::test_suite("slow"))
{
    SvgRenderer svg(0, 0, 36, 36);
    const auto c = CircleGeometry::create(18, 17, 15);
    svg.render("ref",
               "<circle cx=\"18\" cy=\"17\" r=\"15\" stroke=\"black\" stroke-width=\"1\" fill=\"none\"/>");
    svg.render("ours", c->toSvg(QTransform()).toStdString());
    // The same circle drawn from its cubics: at radius 15 they stray by about 0.004 units, too
    // little to change more than a couple of pixels.
    svg.render("curve", c->toPathGeometry()->toSvg(QTransform()).toStdString());
    // A control with the radius half a unit larger. It must differ in over 100 pixels, which shows
    // that the comparison notices a small error and that the limit of 2 means something.
    svg.render("off", CircleGeometry::create(18, 17, 15.5)->toSvg(QTransform()).toStdString());
    CHECK(svg.differing("ours", "ref") <= 2);
    CHECK(svg.differing("curve", "ref") <= 2);
    CHECK(svg.differing("off", "ref") > 100);
}

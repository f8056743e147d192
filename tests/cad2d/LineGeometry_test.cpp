/*
 * Exercises a line element: JSON in and out, distance and snap queries, outlines, transforms and
 * SVG text. A transform leaves its source as it was and returns the result, so one source line
 * serves many checks. Comparing the returned handle with the source tells whether the same object
 * came back or a new one was made, and the tests fix which calls do which.
 */
#include "cad2d/LineGeometry.h"

#include "cad2d/JsonForms.h"
#include "shapetest.h"

#include <QJsonArray>

#include <random>

using namespace shapetest;

TEST_CASE("a line's JSON form, and reading lenient objects")
{
    const auto l = LineGeometry::create(1, 2, 3, 4);
    const QJsonObject o = l->toJson();
    CHECK(o.value("start").toArray() == QJsonArray({1, 2}));
    CHECK(o.value("end").toArray() == QJsonArray({3, 4}));
    CHECK(o.value("tabs").toArray().isEmpty());
    // A missing key would also read as an empty array above, so its presence needs its own check.
    CHECK(o.contains("tabs"));
    CHECK(o.size() == 3);

    struct Case
    {
        const char* json;
        Point2d start, end;
    };
    // A missing or non-array point becomes the origin, and a bad coordinate becomes 0 without
    // disturbing the other: ["a", 7] gives (0, 7).
    const Case reads[] = {
        {R"({"start": [1, 2], "end": [3, 4], "tabs": []})", {1, 2}, {3, 4}},
        {R"({})", {0, 0}, {0, 0}},
        {R"({"start": [5], "end": ["a", 7]})", {5, 0}, {0, 7}},
        {R"({"start": 3, "end": {"x": 1}})", {0, 0}, {0, 0}},
    };
    for (const Case& k : reads) {
        INFO(std::string(k.json));
        const auto g = as<LineGeometry>(LineGeometry::fromJson(QJsonDocument::fromJson(k.json).object()));
        CHECK(g->start() == k.start);
        CHECK(g->end() == k.end);
    }

    std::mt19937_64 rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> coord(-1000, 1000), along(0, 1);
    for (int i = 0; i < 30; ++i) {
        const Point2d a(coord(rng), coord(rng)), b(coord(rng), coord(rng));
        std::vector<Tab> tabs;
        // The limit is drawn again on every pass and is at most 2, so a line gets no more than two
        // tabs.
        for (int k = 0; k < int(rng() % 3); ++k) {
            // Tabs are interpolated onto the segment, because a tab lying off the line can be
            // dropped, as the withTabs check further down shows.
            const double f = along(rng);
            tabs.push_back(
                tabAt(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, double(rng() % 5), int(rng() % 2)));
        }
        const auto g = as<LineGeometry>(LineGeometry::create(a.x, a.y, b.x, b.y, tabs));
        const auto back = as<LineGeometry>(LineGeometry::fromJson(throughText(g->toJson())));
        // The comparison is exact: coordinates must survive the trip without any rounding.
        CHECK(back->start() == g->start());
        CHECK(back->end() == g->end());
        CHECK(sameTabs(back->tabs(), g->tabs()));
    }
}

TEST_CASE("a line's distances, snaps and outline")
{
    struct Case
    {
        Point2d a, b, p;
        double distance;
    };
    // The distance is to the segment, not to the endless line through it: (-3, 4) is 4 from that
    // line but 5 from the start point. Without length there is no direction to project on, and the
    // distance to the single point counts.
    const Case cases[] = {
        {{0, 0}, {10, 0}, {5, 5}, 5},   // beside the middle
        {{0, 0}, {10, 0}, {-3, 4}, 5},  // before the start: the end point is nearest
        {{0, 0}, {10, 0}, {13, -4}, 5}, // past the end
        {{0, 0}, {0, 0}, {3, 4}, 5},    // no length
    };
    for (const Case& k : cases) {
        CAPTURE(k.p);
        CHECK(LineGeometry::create(k.a.x, k.a.y, k.b.x, k.b.y)->distanceTo(k.p.x, k.p.y) ==
              doctest::Approx(k.distance));
    }

    const auto l = LineGeometry::create(0, 0, 10, 2);
    const QVector<SnapPoint> s = snapsOf(*l);
    REQUIRE(s.size() == 2);
    CHECK(s[0].kind == SnapPoint::End);
    CHECK(s[1].kind == SnapPoint::End);
    // (9, 1) is about 1.4 from the end point and about 9.1 from the start, so the end wins.
    CHECK(l->nearestSnapPoint(9, 1).x == 10);
    // These answers are independent: the line is open, yet it reports no open endpoints and
    // elementIsClosed accepts it. Do not derive one from another.
    CHECK(l->isOpen());
    CHECK(l->openEndpoints().isEmpty());
    CHECK(elementIsClosed(l));
    CHECK(l->boundingRect() == QRectF(0, 0, 10, 2));
    // Starts as true so that the check shows polyline() writing false itself.
    bool closed = true;
    const CPolyline2d pl = l->polyline(5, closed);
    CHECK_FALSE(closed);
    REQUIRE(pl.Size() == 2);
    CHECK(pl[1] == Point2d(10, 2));
    std::vector<CPolyline2d> cam;
    l->addToCAMGeometry(cam);
    REQUIRE(cam.size() == 1);
    CHECK(cam[0].Size() == 2);
}

TEST_CASE("line transforms")
{
    const auto l = LineGeometry::create(0, 0, 10, 2, {tabAt(5, 1, 2, 1)});
    // A turn by 0, a factor of 1 and the identity matrix hand back the same object, whatever the
    // centre. A translation by zero, below, still makes a new one.
    CHECK(l->rotated(0, 3, 3) == l);
    CHECK(l->scaled(1, 7, 7) == l);
    CHECK(l->transformed(QTransform()) == l);
    const auto moved = as<LineGeometry>(l->translated(0, 0));
    CHECK(moved != l);
    CHECK(moved->start() == as<LineGeometry>(l)->start());

    // Mirroring stays within the line's own bounds: x becomes 10 - x here, and y becomes 2 - y for
    // false. Start and end keep their roles and are not swapped.
    const auto m = as<LineGeometry>(l->mirrored(true));
    CHECK(m->start() == Point2d(10, 0));
    CHECK(m->end() == Point2d(0, 2));
    const auto v = as<LineGeometry>(l->mirrored(false));
    CHECK(v->start() == Point2d(0, 2));
    CHECK(v->end() == Point2d(10, 0));

    const auto r = as<LineGeometry>(l->rotated(90, 0, 0));
    // A quarter turn maps (x, y) to (-y, x), so (10, 2) lands on (-2, 10). The tolerance absorbs
    // the rounding of sine and cosine. Tabs turn with the line but keep their u and index.
    checkPoint(r->end(), -2, 10, 1e-12);
    checkPoint(r->tabs()[0].pos, -1, 5, 1e-12);
    CHECK(r->tabs()[0].u == 2);
    CHECK(r->tabs()[0].index == 1);
    const auto s = as<LineGeometry>(l->scaledXY(2, -1, 0, 0));
    CHECK(s->end() == Point2d(20, -2));
    // A shear keeps a line a line.
    CHECK(std::string(l->transformed(QTransform().shear(0.5, 0))->typeName()) == "line");

    const auto p = l->toPathGeometry();
    CHECK(p->nodes().nodeCount() == 2);
    CHECK(p->tabs().size() == 1);
    CHECK(intListFromJson(p->toJson().value("point_type").toArray()) == QVector<int>{0, 1});

    // Passing equal tabs still creates a new object; only giving no tabs to a line that has none
    // returns the line itself.
    CHECK(l->withTabs(l->tabs()) != l);
    const auto bare = l->withoutTabs();
    CHECK(bare->tabs().empty());
    CHECK(bare->withTabs({}) == bare);
    // At x = 5 the line is at y = 1, so a tab at 1.3 is too far off and is discarded.
    CHECK(l->withTabs({tabAt(5, 1.3)})->tabs().empty());
}

TEST_CASE("a line's SVG element ends with a line break")
{
    CHECK(LineGeometry::create(0, 0, 0.5, 1.0 / 3)->toSvg(QTransform()) ==
          "<line x1=\"0\" y1=\"0\" x2=\"0.5\" y2=\"0.333333\" stroke=\"black\" stroke-width=\"1\" "
          "fill=\"none\" />\n");
    // The transform is worked into the coordinates themselves: x1 goes from 1 to 2.
    CHECK(LineGeometry::create(1, 1, 2, 2)
              ->toSvg(QTransform::fromTranslate(1, 0))
              .startsWith("<line x1=\"2\" y1=\"1\""));
}

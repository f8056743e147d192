/*
 * Checks the operations that every element geometry shares and the free functions that work on
 * transforms, tabs and tab JSON. FakeGeometry hands back outlines given to its constructor, so the
 * base class can be run on one-point, empty or almost closed outlines. The tab tests mostly use
 * straight horizontal paths, where the nearest point and the fraction of the length can be worked
 * out in the head. Tabs are passed in a vector that the fitting, moving and reading functions
 * change in place, so the tests look at its size as well as at the positions left in it.
 */
#include "cad2d/ElementGeometry.h"
#include "cad2d/PathGeometry.h"

#include <doctest/doctest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {

// A kind with hand-made outlines, to drive the shared operations past what a path produces.
class FakeGeometry final : public ElementGeometry
{
public:
    // The closed flag stands apart from the points: an outline may be marked closed although its
    // last point does not repeat its first, which is the case addToCAMGeometry has to complete.
    struct Outline
    {
        CPolyline2d line;
        bool closed = false;
    };
    explicit FakeGeometry(std::vector<Outline> outlines) : m_outlines(std::move(outlines)) {}

    const char* typeName() const override { return "fake"; }
    QJsonObject toJson() const override { return {}; }
    // Returning shared_from_this needs an instance owned by a shared_ptr, so the tests build this
    // class with make_shared, except where the missing owner is the point of the check.
    Ptr transformed(const QTransform&) const override { return shared_from_this(); }
    Ptr translated(double, double) const override { return shared_from_this(); }
    Ptr rotated(double, double, double) const override { return shared_from_this(); }
    Ptr scaled(double, double, double) const override { return shared_from_this(); }
    Ptr scaledXY(double, double, double, double) const override { return shared_from_this(); }
    Ptr mirrored(bool) const override { return shared_from_this(); }
    std::shared_ptr<PathGeometry const> toPathGeometry() const override { return nullptr; }
    const std::vector<Tab>& tabs() const override { return m_tabs; }
    Ptr withoutTabs() const override { return shared_from_this(); }
    Ptr withTabs(const std::vector<Tab>&) const override { return shared_from_this(); }
    QRectF boundingRect() const override { return {}; }
    double distanceTo(double, double) const override { return 0; }
    int pathCount() const override { return int(m_outlines.size()); }
    // The index is not checked, so it must lie in 0 to pathCount() - 1. The closed flag is written
    // on each call, whatever the caller had in it.
    CPolyline2d polyline(int i, bool& closed) const override
    {
        closed = m_outlines[std::size_t(i)].closed;
        return m_outlines[std::size_t(i)].line;
    }
    std::vector<path> paths() const override { return {}; }
    bool isOpen() const override { return false; }
    QPainterPath painterPath() const override { return {}; }
    // Hands out a reference, so the empty painter path has to be a member that lives as long as
    // the object; a temporary would dangle.
    const QPainterPath& painterPathRef() const override { return m_painter; }
    SnapPoint nearestSnapPoint(double, double) const override { return {}; }
    void appendSnapPoints(QVector<SnapPoint>&) const override {}
    QString toSvg(const QTransform&) const override { return {}; }

private:
    std::vector<Outline> m_outlines;
    std::vector<Tab> m_tabs;
    QPainterPath m_painter;
};

CPolyline2d polylineOf(std::initializer_list<Point2d> points)
{
    CPolyline2d pl;
    for (const Point2d& p : points)
        pl.AddPoint(p);
    return pl;
}

path straight(double x0, double y0, double x1, double y1)
{
    path p;
    p.moveTo(x0, y0);
    p.lineTo(x1, y1);
    return p;
}

Tab tabAt(double x, double y, int index = 0, double u = 0)
{
    Tab t;
    t.u = u;
    t.index = index;
    t.pos = Point2d(x, y);
    return t;
}

// The bound is absolute, not relative, because many expected coordinates are 0.
void checkPoint(const Point2d& actual, double x, double y, double eps = 1e-9)
{
    CHECK(std::fabs(actual.x - x) <= eps);
    CHECK(std::fabs(actual.y - y) <= eps);
}

} // namespace

TEST_CASE("addToCAMGeometry skips short outlines and closes closed ones")
{
    const auto g = std::make_shared<FakeGeometry>(std::vector<FakeGeometry::Outline>{
        {polylineOf({{5, 5}}), true},                         // one point: skipped
        {polylineOf({{0, 0}, {10, 0}, {10, 10}}), true},      // closed, open ends: point 0 added
        {polylineOf({{0, 0}, {10, 0}, {10, 10}}), false},     // open: as it is
        {polylineOf({{0, 0}, {10, 0}, {0, 0.000005}}), true}, // within 1e-5: not doubled
        {polylineOf({{0, 0}, {10, 0}, {0, 0.00002}}), true},  // beyond 1e-5: closed
        {CPolyline2d(), true},                                // empty: skipped
    });
    std::vector<CPolyline2d> out(1); // appends, keeps what is there
    g->addToCAMGeometry(out);
    // One entry was there before and four of the six outlines are added. The one-point outline
    // adds nothing, so out[1] is already the second outline of the list.
    REQUIRE(out.size() == 5);
    CHECK(out[0].Size() == 0);
    CHECK(out[1].Size() == 4);
    CHECK(out[1].GetBack().IsIdentical(Point2d(0, 0)));
    CHECK(out[2].Size() == 3);
    CHECK(out[3].Size() == 3);
    // The last point lies 0.00002 from the first, so point 0 is appended and three points become
    // four; at 0.000005 the outline above kept its three.
    CHECK(out[4].Size() == 4);
}

TEST_CASE("shared defaults of the interface")
{
    const auto g = std::make_shared<FakeGeometry>(std::vector<FakeGeometry::Outline>{});
    CHECK(g->firstPath().isEmpty());
    CHECK(g->openEndpoints().isEmpty());
    // The list starts with one centre, so the check shows both that the default adds none and that
    // it leaves earlier entries alone.
    QPolygonF centres(QVector<QPointF>{QPointF(1, 1)});
    g->appendCenterPoints(centres);
    CHECK(centres.size() == 1);

    // Made without an owner, shared_from_this has nothing to share.
    FakeGeometry onStack({});
    CHECK_THROWS_AS(onStack.withoutTabs(), std::bad_weak_ptr);
}

TEST_CASE("the four transforms map about their centre")
{
    struct Case
    {
        const char* name;
        QTransform t;
        QPointF in, out;
    };
    // Mirroring x about 5 sends 1 to 2 * 5 - 1 = 9 and leaves y. Scaling by 2 about (1, 1) doubles
    // the offset (1, 2) to (2, 4), giving (3, 5). The quarter turn takes the offset (1, 0) to (0,
    // 1), which is counterclockwise with y pointing up.
    const Case cases[] = {
        {"mirror x", mirrorTransform(true, 5, 2), {1, 1}, {9, 1}},
        {"mirror y", mirrorTransform(false, 5, 2), {1, 1}, {1, 3}},
        {"scale", scaleTransform(2, 1, 1), {2, 3}, {3, 5}},
        {"scale xy", scaleXYTransform(2, -1, 1, 1), {2, 3}, {3, -1}},
        {"rotate 90 ccw", rotationTransform(90, 1, 1), {2, 1}, {1, 2}},
        {"rotate 30", rotationTransform(30, 0, 0), {1, 0}, {std::cos(M_PI / 6), std::sin(M_PI / 6)}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        const QPointF p = c.t.map(c.in);
        CHECK(p.x() == doctest::Approx(c.out.x()));
        CHECK(p.y() == doctest::Approx(c.out.y()));
    }
}

TEST_CASE("fitTabsToPath keeps tabs within 0.25 and seats them on the outline")
{
    // Distances from the path are 0.2, 0.3, 0.24, 0.26 and 0.2, so the second and fourth tabs go.
    // The last lies before the start of the path and is measured to its end point, so it is seated
    // at (0, 0).
    std::vector<Tab> tabs{tabAt(2, 0.2, 3, 1.5), tabAt(4, 0.3), tabAt(5, -0.24), tabAt(6, 0.26),
                          tabAt(-0.2, 0, 1)};
    fitTabsToPath(straight(0, 0, 10, 0), tabs);
    REQUIRE(tabs.size() == 3);
    checkPoint(tabs[0].pos, 2, 0);
    // The survivors keep their order, and their index and u come through unchanged; only the
    // position is moved.
    CHECK(tabs[0].index == 3);
    CHECK(tabs[0].u == 1.5);
    checkPoint(tabs[1].pos, 5, 0);
    checkPoint(tabs[2].pos, 0, 0);
    CHECK(tabs[2].index == 1);

    std::vector<Tab> none;
    fitTabsToPath(straight(0, 0, 10, 0), none);
    CHECK(none.empty());
}

TEST_CASE("fitTabsToPaths puts each tab on the first outline near it")
{
    const std::vector<path> outlines{straight(0, 0, 10, 0), straight(0, 0.2, 10, 0.2), straight(0, 5, 10, 5)};
    // The second tab is 0.4 from the first outline but 0.2 from the second. The last is 2.3 from
    // its nearest outline, so it is dropped.
    std::vector<Tab> tabs{tabAt(3, 0.1), tabAt(3, 0.4), tabAt(3, 5.1), tabAt(3, 2.5)};
    fitTabsToPaths(outlines, tabs);
    REQUIRE(tabs.size() == 3);
    checkPoint(tabs[0].pos, 3, 0);   // both first outlines are near: the first wins
    checkPoint(tabs[1].pos, 3, 0.2); // only the second is near
    checkPoint(tabs[2].pos, 3, 5);

    // With no outlines at all the tabs stay as they are, instead of being dropped for lack of a
    // near one.
    std::vector<Tab> kept{tabAt(3, 0.1)};
    fitTabsToPaths({}, kept);
    CHECK(kept.size() == 1);
}

TEST_CASE("moveTabsAlongPath keeps the fraction of the length")
{
    // The tab at 5 of 10 has the fraction 0.5 and lands at 10 of 20. Points off either end take
    // the fraction 0 or 1. Distance does not drop a tab here: the last one is 10 away from the old
    // path.
    std::vector<Tab> tabs{tabAt(5, 0, 2, 0.5), tabAt(-3, 1), tabAt(20, 0)};
    moveTabsAlongPath(straight(0, 0, 10, 0), straight(0, 0, 20, 0), tabs);
    REQUIRE(tabs.size() == 3);
    checkPoint(tabs[0].pos, 10, 0);
    CHECK(tabs[0].index == 2);
    CHECK(tabs[0].u == 0.5);
    checkPoint(tabs[1].pos, 0, 0);
    checkPoint(tabs[2].pos, 20, 0);

    // An empty source path has no length to take a fraction of, so the tab goes to the start of
    // the new path.
    std::vector<Tab> fromEmpty{tabAt(5, 5)};
    moveTabsAlongPath(path(), straight(1, 1, 9, 1), fromEmpty);
    checkPoint(fromEmpty[0].pos, 1, 1);

    // An empty target keeps the tab in the list but puts it at (0, 0).
    std::vector<Tab> toEmpty{tabAt(5, 0)};
    moveTabsAlongPath(straight(0, 0, 10, 0), path(), toEmpty);
    REQUIRE(toEmpty.size() == 1);
    checkPoint(toEmpty[0].pos, 0, 0);
}

TEST_CASE("transformTabs maps positions only")
{
    const std::vector<Tab> out =
        transformTabs(QTransform::fromTranslate(1, 2), {tabAt(1, 1, 4, 0.75), tabAt(0, 0)});
    REQUIRE(out.size() == 2);
    checkPoint(out[0].pos, 2, 3);
    CHECK(out[0].index == 4);
    CHECK(out[0].u == 0.75);
    checkPoint(out[1].pos, 1, 2);
}

TEST_CASE("tab JSON")
{
    const QJsonObject written = tabToJson(tabAt(1.5, -2, 7, 0.25));
    // QJsonObject keeps its keys sorted, so the text can be compared as a whole.
    CHECK(QJsonDocument(written).toJson(QJsonDocument::Compact) ==
          "{\"index\":7,\"pos\":[1.5,-2],\"u\":0.25}");

    struct Case
    {
        const char* json;
        bool accepted;
        double u;
        int index;
        double x, y;
    };
    // A missing key refuses the tab, while a key of the wrong type reads as 0. Fractions are cut
    // towards zero, 2.9 to 2 and -2.9 to -2, and an index too large for an int becomes 0.
    const Case cases[] = {
        {R"({"u": 0, "index": 2.9, "pos": [1, 2]})", true, 0, 2, 1, 2},
        {R"({"u": 0, "index": -2.9, "pos": [1, 2]})", true, 0, -2, 1, 2},
        {R"({"u": "x", "index": "3", "pos": 5})", true, 0, 0, 0, 0},
        {R"({"u": 1, "index": 1e300, "pos": [1, 2]})", true, 1, 0, 1, 2},
        {R"({"index": 2, "pos": [1, 2]})", false, 0, 0, 0, 0},
        {R"({"u": 1, "pos": [1, 2]})", false, 0, 0, 0, 0},
        {R"({"u": 1, "index": 2})", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.json);
        // No expected value is 9, so a field that an accepted tab leaves unwritten shows up below.
        Tab t = tabAt(9, 9, 9, 9);
        const bool ok = tabFromJson(QJsonDocument::fromJson(c.json).object(), t);
        CHECK(ok == c.accepted);
        if (ok) {
            CHECK(t.u == c.u);
            CHECK(t.index == c.index);
            checkPoint(t.pos, c.x, c.y);
        }
    }

    QJsonObject o;
    tabsToJson(o, {});
    CHECK(o.value("tabs").isArray());
    CHECK(o.value("tabs").toArray().isEmpty());

    // Reading replaces the list: without a "tabs" key the tab that was there is gone.
    std::vector<Tab> read{tabAt(1, 1)};
    tabsFromJson(QJsonObject(), read);
    CHECK(read.empty());

    // The number and the object without index and pos are skipped, and the tabs around them are
    // still read in order.
    const QJsonObject mixed =
        QJsonDocument::fromJson(
            R"({"tabs": [{"u": 1, "index": 0, "pos": [3, 4]}, 7, {"u": 2}, {"u": 3, "index": 1, "pos": [5, 6]}]})")
            .object();
    tabsFromJson(mixed, read);
    REQUIRE(read.size() == 2);
    CHECK(read[0].u == 1);
    CHECK(read[1].u == 3);

    // The value must be an array. A lone tab object in its place yields nothing, and the two tabs
    // read before are cleared.
    tabsFromJson(QJsonDocument::fromJson(R"({"tabs": {"u": 1, "index": 0, "pos": [3, 4]}})").object(), read);
    CHECK(read.empty());
}

TEST_CASE("elementIsClosed")
{
    path open = straight(0, 0, 10, 0);
    path closed = open;
    closed.lineTo(5, 5);
    closed.close();
    // A null pointer and a geometry without outlines count as closed, but a PathGeometry made from
    // an empty path does not.
    CHECK(elementIsClosed(nullptr));
    CHECK(elementIsClosed(std::make_shared<FakeGeometry>(std::vector<FakeGeometry::Outline>{})));
    CHECK(elementIsClosed(PathGeometry::fromPath(closed)));
    CHECK_FALSE(elementIsClosed(PathGeometry::fromPath(open)));
    CHECK_FALSE(elementIsClosed(PathGeometry::fromPath(path())));
}

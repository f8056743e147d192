/*
 * Checks the rectangle geometry with its corner shapes: the nodes it draws, its measures, its JSON
 * form and its behaviour under edits and transforms. A rectangle is held as centre, sides, corner
 * type, radius and rotation, and a transform either gives new values for these or falls back to a
 * plain path. The tests therefore check the kind of the result and then compare its flattened
 * outline with the mapped outline of the original, which has to agree for both kinds. JSON is
 * tested with chosen values, random shapes and exact bit patterns, and the last test compares
 * rendered images.
 */
#include "cad2d/RectangleGeometry.h"

#include "cad2d/JsonForms.h"
#include "pathtest.h"
#include "shapetest.h"

#include <QJsonArray>

#include <cmath>
#include <random>
#include <vector>

using namespace shapetest;

namespace {

using R = RectangleGeometry;

// Builds from a centre and sides, about the origin unless told otherwise, so the expected corners
// are simply plus and minus half the sides.
std::shared_ptr<R const> rect(std::int32_t type, double w, double h, double radius, double rotation = 0,
                              Point2d c = {0, 0})
{
    return as<R>(R::create(type, {}, c, w, h, radius, rotation));
}

// Sweep in degrees of the arc drawn by the run of cubic nodes first..last (clockwise negative),
// measured about the centre of the circle through its ends and middle.
double sweepDegrees(const path& p, int first, int last, const Point2d& centre)
{
    double total = 0.0;
    for (int i = first; i <= last; ++i) {
        // The cross and dot products give the signed angle from one node to the next, which atan2
        // limits to 180 degrees either way. The angles are summed so that an arc of several cubics
        // can exceed this, as the dogbone does with 185. The run must begin at node 1 or later,
        // since the node before it is read.
        const Point2d a = p.node(i - 1).point - centre, b = p.node(i).point - centre;
        total += std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y);
    }
    return total * 180.0 / 3.14159265358979323846;
}

} // namespace

TEST_CASE("a square rectangle's nodes and snap points")
{
    // The same rectangle from two opposite corners given in either order; both must lead to the
    // same start node and direction.
    for (const auto& g : {as<R>(R::create(R::Square, {}, -5, -2, 5, 2, 0, 0)),
                          as<R>(R::create(R::Square, {}, 5, 2, -5, -2, 0, 0))}) {
        const path& n = g->nodes();
        CHECK(pathtest::types(n) == std::vector<std::int32_t>{0, 1, 1, 1, 1, 4});
        // The outline starts at (5, 2), goes through the other corners and returns. The CLOSE node
        // repeats the start, which is why that point appears three times.
        const std::vector<Point2d> want{{5, 2}, {5, -2}, {-5, -2}, {-5, 2}, {5, 2}, {5, 2}};
        CHECK(pathtest::points(n) == want);
        const QVector<SnapPoint> s = snapsOf(*g);
        // One centre, six nodes including the CLOSE node, and four side midpoints, in this order;
        // the index ranges below rely on it.
        REQUIRE(s.size() == 11);
        CHECK(s[0].kind == SnapPoint::Center);
        CHECK(Point2d(s[0].x, s[0].y) == Point2d(0, 0));
        for (int i = 1; i <= 6; ++i)
            CHECK(s[i].kind == SnapPoint::Node);
        const std::vector<Point2d> mids{{5, 0}, {0, -2}, {-5, 0}, {0, 2}};
        for (int i = 0; i < 4; ++i) {
            CHECK(s[7 + i].kind == SnapPoint::Midpoint);
            CHECK(Point2d(s[7 + i].x, s[7 + i].y) == mids[std::size_t(i)]);
        }
        const QJsonObject o = g->toJson();
        CHECK(o.value("width").toDouble() == 10);
        CHECK(o.value("height").toDouble() == 4);
        CHECK(pointFromJson(o.value("center").toArray()) == Point2d(0, 0));
        CHECK(g->width() == 10);
        CHECK(g->height() == 4);
        CHECK(g->boundingRect() == QRectF(-5, -2, 10, 4));
        CHECK(g->nearestSnapPoint(0.1, 0).kind == SnapPoint::Center);
        // Distance is measured to the outline, so the centre is half the height away and not at
        // zero.
        CHECK(g->distanceTo(0, 0) == doctest::Approx(2));
    }
}

TEST_CASE("corner shapes pass through their corner points")
{
    struct Case
    {
        const char* name;
        std::int32_t type;
        double w, h, radius;
        std::vector<Point2d> through; // in order from the start
    };
    // The radius is limited by the shorter side for fillets: 100 on a 10 by 4 rectangle acts as 2,
    // so the top edge runs from x = -3 to 3 and the arcs meet at (5, 0). A tee uses its full
    // diameter along the edge: with radius 4 on a width of 10 the notches end at -5 + 8 = 3 and
    // start at 5 - 8 = -3, so the edge between them runs backwards.
    const Case cases[] = {
        {"chamfer",
         R::Chamfer,
         10,
         4,
         1,
         {{-4, 2}, {4, 2}, {5, 1}, {5, -1}, {4, -2}, {-4, -2}, {-5, -1}, {-5, 1}, {-4, 2}}},
        {"fillet radius 100 is a slot", R::Fillet, 10, 4, 100, {{-3, 2}, {3, 2}, {5, 0}, {5, 0}, {3, -2}}},
        {"negative radius acts as its size", R::Fillet, 10, 4, -1, {{-4, 2}, {4, 2}, {5, 1}, {5, -1}}},
        {"flipped fillet", R::FlippedFillet, 10, 4, 1, {{-4, 2}, {4, 2}, {5, 1}, {5, -1}}},
        {"tee", R::Tee, 10, 4, 1, {{-3, 2}, {3, 2}, {5, 2}, {5, -2}, {3, -2}}},
        {"tee notches overlap", R::Tee, 10, 10, 4, {{3, 5}, {-3, 5}, {5, 5}}},
    };
    for (const Case& k : cases) {
        INFO(std::string(k.name));
        const auto g = rect(k.type, k.w, k.h, k.radius);
        const std::vector<Point2d> pts = pathtest::points(g->nodes());
        // The search position moves forward and is never reset, so the wanted points have to
        // appear in this order, with other nodes allowed in between. After a missing point it
        // stands at the end, and the points after that fail too.
        std::size_t at = 0;
        for (const Point2d& want : k.through) {
            while (at < pts.size() && pts[at].Distance(want) > 1e-9)
                ++at;
            CHECK_MESSAGE(at < pts.size(), "missing " << want.x << ", " << want.y);
        }
        CHECK(g->nodes().isClosed());
    }
    // The sign and size of the radius are dealt with when the outline is drawn; the value given is
    // what gets stored and written.
    CHECK(rect(R::Fillet, 10, 4, -3)->toJson().value("radius").toDouble() == -3);
    CHECK(rect(R::Fillet, 10, 4, 100)->toJson().value("radius").toDouble() == 100);
    // The slot: both short sides are half circles of radius 2 about (+-3, 0).
    const auto slot = rect(R::Fillet, 10, 4, 100);
    const CPolyline2d slotLine = outlineOf(*slot);
    for (const Point2d& p : slotLine.GetPoints()) {
        // Between x = -3 and 3 the outline is a straight edge at y = 2 or -2. Beyond that each
        // point must be 2 from the nearer arc centre. The tolerance leaves room for cubics, which
        // can only approximate a circle.
        const double d = std::fabs(p.x) <= 3 ? std::fabs(std::fabs(p.y) - 2)
                                             : std::fabs(p.Distance({p.x > 0 ? 3.0 : -3.0, 0}) - 2);
        CHECK(d < 2e-3);
    }
}

TEST_CASE("corner arcs: node counts and sweeps")
{
    // Fillet radius 0: the straight edge then a zero-length arc at each corner.
    const auto sharp = rect(R::Fillet, 10, 4, 0);
    // Ten nodes, as many as with a real radius (1 + 4 * 2 + 1), so the node numbering does not
    // change when the radius goes to zero.
    CHECK(pathtest::types(sharp->nodes()) == std::vector<std::int32_t>{0, 3, 1, 3, 1, 3, 1, 3, 1, 4});
    CHECK(sharp->nodes().node(0).point == Point2d(-5, 2));

    struct Case
    {
        const char* name;
        std::int32_t type;
        int cubicsPerArc;
        double sweep; // signed degrees, clockwise negative
        double tolerance;
    };
    // The sign separates the fillet from the flipped fillet, which has the same end points and an
    // arc turning the other way. The dogbone's angle is a rounded figure, hence its wider
    // tolerance.
    const Case cases[] = {
        {"fillet", R::Fillet, 1, -90, 1e-9},
        {"flipped", R::FlippedFillet, 1, 90, 1e-9},
        {"dogbone", R::Dogbone, 3, -185, 1.0},
        {"tee", R::Tee, 2, -180, 1e-9},
    };
    for (const Case& k : cases) {
        INFO(std::string(k.name));
        const double r = 2;
        const auto g = rect(k.type, 20, 12, r);
        const path& p = g->nodes();
        // move, then per corner an edge and the arc's cubics, then CLOSE
        REQUIRE(p.nodeCount() == 1 + 4 * (1 + k.cubicsPerArc) + 1);
        for (int corner = 0; corner < 4; ++corner) {
            // Node 0 is the move and node 1 the first edge, so the first arc starts at node 2. For
            // the dogbone the second corner has nodes 6 to 8.
            const int first = 2 + corner * (1 + k.cubicsPerArc);
            const int last = first + k.cubicsPerArc - 1;
            const Point2d a = p.node(first - 1).point, b = p.node(last).point;
            // The centre is r from both ends, on the side the shape's middle node lies away from.
            const Point2d mid = (a + b) / 2.0;
            const double half = a.Distance(b) / 2;
            // Half the chord and the centre's offset form a right triangle with the radius. For
            // the tee the chord is a full diameter, so the difference is zero and rounding could
            // make it slightly negative; the max keeps the root valid.
            const double off = std::sqrt(std::max(0.0, r * r - half * half));
            // The chord turned by 90 degrees and divided by its length, which is not zero as the
            // radius here is 2.
            const Point2d n = Point2d(-(b.y - a.y), b.x - a.x) / (2 * half);
            // Two circles of radius r pass through both ends, one centred on each side of the
            // chord.
            const Point2d c1 = mid + n * off, c2 = mid - n * off;
            Point2d m;
            REQUIRE(p.segmentMidpoint(first, m));
            // The middle of the first cubic lies on the drawn arc, so the right centre is the one
            // whose distance to it is closer to r.
            const Point2d centre = std::fabs(m.Distance(c1) - r) < std::fabs(m.Distance(c2) - r) ? c1 : c2;
            for (int i = first; i <= last; ++i) {
                CHECK(p.node(i).type == pathNode::CUBICTO);
                CHECK(p.node(i).point.Distance(centre) == doctest::Approx(r).epsilon(1e-9));
            }
            CHECK(std::fabs(sweepDegrees(p, first, last, centre) - k.sweep) <= k.tolerance);
        }
    }
    // The dogbone reaches about 0.046 r past the corner along the diagonal.
    const QRectF bone = rect(R::Dogbone, 20, 12, 2)->boundingRect();
    CHECK(bone.right() > 10);
    const auto dog = rect(R::Dogbone, 20, 12, 2);
    double reach = 0;
    const CPolyline2d dogLine = outlineOf(*dog);
    // Projects the offset from the corner (10, 6) onto the outward diagonal; the largest value is
    // how far the shape reaches past that corner.
    for (const Point2d& p : dogLine.GetPoints())
        reach = std::max(reach, (p.x - 10 + p.y - 6) / std::sqrt(2.0));
    CHECK(reach == doctest::Approx(0.046 * 2).epsilon(0.05));
}

// A radius of 1 adds a bulge of 1 above and below, so the bounds are 4 + 2 = 6 high, while
// height() stays the stored side.
TEST_CASE("rectangle measures: tee bulges count in bounds, not in width and height")
{
    const auto tee = rect(R::Tee, 10, 4, 1);
    const QRectF b = tee->boundingRect();
    CHECK(b.width() == doctest::Approx(10));
    CHECK(b.height() == doctest::Approx(6));
    CHECK(tee->width() == 10);
    CHECK(tee->height() == 4);
    // Unlike for a path, scaling to a width changes just that side and keeps the height and the
    // corner radius.
    const auto wide = as<R>(tee->scaledToWidth(20));
    CHECK(wide->width() == doctest::Approx(20));
    CHECK(wide->height() == 4);
    CHECK(wide->cornerRadius() == 1);
    // Asking for the present size returns the same object, so callers can take an equal pointer to
    // mean that nothing changed.
    CHECK(tee->scaledToWidth(10) == tee);
    CHECK(tee->scaledToHeight(4) == tee);
    CHECK(as<R>(tee->scaledToHeight(8))->height() == doctest::Approx(8));

    // Corner type 9: no outline, only the centre to snap to; kept and written back.
    const auto odd = rect(9, 10, 4, 1, 0, {3, 4});
    CHECK(odd->nodes().isEmpty());
    CHECK(odd->painterPath().isEmpty());
    const QVector<SnapPoint> s = snapsOf(*odd);
    REQUIRE(s.size() == 1);
    CHECK(s[0].kind == SnapPoint::Center);
    const QJsonObject o = odd->toJson();
    CHECK(o.value("corner_type").toInt() == 9);
    CHECK(o.value("points").toArray().isEmpty());
    std::vector<CPolyline2d> cam;
    // Without an outline nothing may be passed on for machining, not even an empty polyline.
    odd->addToCAMGeometry(cam);
    CHECK(cam.empty());
}

TEST_CASE("rectangle rotations")
{
    // A quarter turn takes the centre from (5, 2) to (-2, 5) and swaps the sides. The turn is
    // absorbed by the swap, so the stored rotation stays 0.
    const auto g = as<R>(R::create(R::Fillet, {}, 0, 0, 10, 4, 1, 0));
    const auto q = as<R>(g->rotated(90, 0, 0));
    checkPoint(q->center(), -2, 5, 1e-12);
    CHECK(q->width() == doctest::Approx(4));
    CHECK(q->height() == doctest::Approx(10));
    CHECK(q->rotation() == 0);

    struct Case
    {
        double angle;
        std::int32_t type;
        const char* kind;
    };
    // Half, full and quarter turns keep the rectangle, with exceptions: a tee has its bulges on
    // the top and bottom, and swapping sides cannot move them to the left and right, so 90 degrees
    // makes it a path. Angles of 0 and -180 also give a path, unlike 360 and 180.
    const Case cases[] = {
        {180, R::Fillet, "rectangle"}, {360, R::Fillet, "rectangle"},   {-90, R::Fillet, "rectangle"},
        {270, R::Fillet, "rectangle"}, {-270, R::Dogbone, "rectangle"}, {180, R::Tee, "rectangle"},
        {90, R::Tee, "path"},          {45, R::Fillet, "path"},         {0, R::Fillet, "path"},
        {-180, R::Fillet, "path"},     {90.5, R::Square, "path"},
    };
    for (const Case& k : cases) {
        CAPTURE(k.angle);
        CAPTURE(k.type);
        // The centre differs from the pivot (1, 2), so a turn about the wrong point would show up
        // in the outline comparison.
        const auto start = R::create(k.type, {}, Point2d(3, 1), 10, 4, 1, 0);
        const auto r = start->rotated(k.angle, 1, 2);
        CHECK(std::string(r->typeName()) == k.kind);
        // Whatever the kind, the outline is the rotated one.
        CHECK(outlineGap(outlineOf(*r), mapped(outlineOf(*start), rotationTransform(k.angle, 1, 2))) < 2e-3);
    }
}

TEST_CASE("rectangle transforms, mirrors and the true image of turned rectangles")
{
    const auto g = as<R>(R::create(R::Fillet, {}, 0, 0, 10, 4, 1, 0));
    // Here the identity returns the same object, while a path builds a new one.
    CHECK(g->transformed(QTransform()) == g);
    const auto wide = as<R>(g->transformed(QTransform::fromScale(2, 1)));
    CHECK(wide->width() == 20);
    CHECK(wide->cornerRadius() == 1);
    CHECK(std::string(g->transformed(QTransform(-1, 0, 0, -1, 0, 0))->typeName()) == "rectangle");
    // The same quarter turn through rotated(90) keeps a rectangle; the general transform has no
    // side swap and falls back to a path.
    CHECK(std::string(g->transformed(QTransform().rotate(90))->typeName()) == "path");

    const auto turned = as<R>(R::create(R::Fillet, {}, Point2d(1, 2), 10, 4, 1, 30));
    // A mirror reverses the direction of turning: flipping x gives 180 - 30 = 150 degrees and
    // flipping y gives -30. The corners stay as they are, since mirrored works about the shape's
    // own middle.
    CHECK(as<R>(turned->mirrored(true))->rotation() == 150);
    CHECK(as<R>(turned->mirrored(false))->rotation() == -30);
    CHECK(as<R>(turned->mirrored(true))->corner1() == turned->corner1());

    // Each result must be the image of the original outline, whatever kind it comes back as.
    struct Case
    {
        const char* name;
        std::int32_t type;
        double rotation;
        QTransform t;
        const char* kind;
    };
    const QTransform mirrorX = mirrorTransform(true, 4, 0);
    // Scales along the axes can be expressed by the sides as long as the rectangle stands at a
    // multiple of 90 degrees. At 30 degrees an unequal scale or shear would make the right angles
    // slant, so a path is needed; a uniform scale, even a negative one, keeps the shape.
    const Case cases[] = {
        {"unturned, unequal scale", R::Fillet, 0, scaleXYTransform(2, 0.5, 1, 1), "rectangle"},
        {"unturned, mirror", R::Tee, 0, mirrorX, "rectangle"},
        {"half turn, unequal scale", R::Dogbone, 180, scaleXYTransform(3, 1, 0, 0), "rectangle"},
        {"quarter turn, unequal scale", R::Fillet, 90, scaleXYTransform(2, 1, 0, 0), "rectangle"},
        {"quarter turn tee, unequal scale", R::Tee, -90, scaleXYTransform(1, 3, 2, 0), "rectangle"},
        {"quarter turn, mirror", R::Tee, 270, mirrorX, "rectangle"},
        {"turned 30, uniform scale", R::Chamfer, 30, scaleTransform(2, 1, 1), "rectangle"},
        {"turned 30, point reflection", R::Tee, 30, scaleTransform(-1, 1, 1), "rectangle"},
        {"turned 30, mirror", R::Fillet, 30, mirrorX, "path"},
        {"turned 30, unequal scale", R::Fillet, 30, scaleXYTransform(2, 1, 0, 0), "path"},
        {"turned 30, shear", R::Square, 30, QTransform().shear(0.3, 0), "path"},
    };
    for (const Case& k : cases) {
        INFO(std::string(k.name));
        // Scaling keeps the corner radius by design, so only rigid maps compare rounded corners.
        const bool rigid = std::fabs(std::hypot(k.t.m11(), k.t.m12()) - 1) < 1e-12 &&
                           std::fabs(std::hypot(k.t.m21(), k.t.m22()) - 1) < 1e-12;
        const double radius = rigid ? 1 : 0;
        const auto start = R::create(k.type, {}, Point2d(3, 1), 10, 4, radius, k.rotation);
        const auto result = start->transformed(k.t);
        CHECK(std::string(result->typeName()) == k.kind);
        CHECK(outlineGap(outlineOf(*result), mapped(outlineOf(*start), k.t)) < 2e-3);
        // Without the cross terms the map is a scale about a fixed point, so the same result can
        // also be asked of scaledXY.
        if (k.t.m12() == 0 && k.t.m21() == 0) {
            const double sx = k.t.m11(), sy = k.t.m22();
            // Recovers the fixed point from x = sx * x + dx. A factor of 2 about 1 has dx = -1,
            // and -1 / (1 - 2) gives 1 again. With a factor of 1 the division would be by zero;
            // those cases have no shift along that axis, so 0 serves as well.
            const auto viaXY =
                start->scaledXY(sx, sy, sx == 1 ? 0 : k.t.dx() / (1 - sx), sy == 1 ? 0 : k.t.dy() / (1 - sy));
            CHECK(outlineGap(outlineOf(*viaXY), mapped(outlineOf(*start), k.t)) < 2e-3);
        }
    }

    // Rotated then mirrored, as the program's commands do it, from a turned rectangle.
    const auto start = R::create(R::Fillet, {}, Point2d(3, 1), 10, 4, 1, 30);
    const auto rotated = start->rotated(90, 0, 0);
    const auto both = rotated->mirrored(true);
    CHECK(std::string(both->typeName()) == "rectangle");
    const QRectF rb = rotated->boundingRect();
    // In Qt the left factor is applied first, so this turns and then mirrors. The mirror axis goes
    // through the box centre of the turned shape, not of the original, because mirrored works on
    // the shape it is called on.
    const QTransform t =
        rotationTransform(90, 0, 0) * mirrorTransform(true, rb.center().x(), rb.center().y());
    CHECK(outlineGap(outlineOf(*both), mapped(outlineOf(*start), t)) < 2e-3);
}

TEST_CASE("rectangle parameter edits and tabs")
{
    // The tab lies on the right side with u = 1 and index 2. Edits have to carry these along with
    // the position.
    const auto g = as<R>(R::create(R::Fillet, {tabAt(10, 2, 1, 2)}, 0, 0, 10, 4, 1, 0));
    REQUIRE(g->tabs().size() == 1);
    // An edit that sets the present value returns the same object, and one that changes it builds
    // a new one. NaN is not equal to the present radius and so counts as a change.
    CHECK(g->withCornerRadius(1) == g);
    CHECK(g->withCornerRadius(std::nan("")) != g);
    const auto r2 = as<R>(g->withCornerRadius(2));
    CHECK(r2 != g);
    CHECK(r2->cornerRadius() == 2);
    CHECK(g->withCornerType(R::Fillet) == g);
    CHECK(as<R>(g->withCornerType(R::Chamfer))->cornerType() == R::Chamfer);
    CHECK(g->withWidth(10) == g);
    // Tabs sit on the outline flattened at 0.025, so they lie up to that far from the exact one.
    const Point2d t0 = g->tabs()[0].pos;
    const auto w = as<R>(g->withWidth(20));
    CHECK(w->width() == 20);
    CHECK(w->height() == 4);
    CHECK(w->center() == g->center());
    // The centre stays at x = 5 and the tab's distance from it doubles with the width, so a tab
    // near x = 10 moves to about 15. Its y is unchanged.
    checkPoint(w->tabs()[0].pos, 5 + (t0.x - 5) * 2, t0.y, 0.03);
    const auto h = as<R>(g->withHeight(8));
    CHECK(h->height() == 8);
    const auto hTab = as<R>(R::create(R::Fillet, {tabAt(5, 4)}, 0, 0, 10, 4, 1, 0))->withHeight(8);
    // The tab in the middle of the top side is 2 above the centre; doubling the height makes that
    // 4, so y goes from 4 to 2 + 4 = 6.
    checkPoint(hTab->tabs()[0].pos, 5, 6, 0.03);

    const auto bare = g->withoutTabs();
    CHECK(bare->tabs().empty());
    CHECK(bare->withTabs({}) == bare);
    CHECK(g->withTabs({}) != g);
    CHECK(g->toPathGeometry()->tabs().size() == 1);
    const auto moved = as<R>(g->translated(1, 1));
    checkPoint(moved->tabs()[0].pos, t0.x + 1, t0.y + 1, 1e-9);
    // Moving the shape must keep the tab's index, not just its place.
    CHECK(moved->tabs()[0].index == 2);
}

TEST_CASE("rectangle JSON form")
{
    const QJsonObject in =
        QJsonDocument::fromJson(
            R"({"center": [2, 3], "width": 4, "height": 2, "corner_type": 1, "radius": 0.5, "rotation": 90})")
            .object();
    // The input has none of the node lists, so the outline has to be rebuilt from the centre,
    // sides, corner type, radius and rotation.
    const auto g = as<R>(R::fromJson(in));
    const QJsonObject o = g->toJson();
    CHECK(pointFromJson(o.value("center").toArray()) == Point2d(2, 3));
    CHECK(o.value("width").toDouble() == 4);
    CHECK(o.value("height").toDouble() == 2);
    CHECK(o.value("corner_type").toInt() == 1);
    CHECK(o.value("radius").toDouble() == 0.5);
    CHECK(o.value("rotation").toDouble() == 90);
    CHECK(o.value("behavior").toInt() == 1);
    // The position repeats the centre, whereas a path writes zero, as its points are absolute.
    CHECK(pointFromJson(o.value("position").toArray()) == Point2d(2, 3));
    const int n = g->nodes().nodeCount();
    for (const char* key : {"points", "cp1", "cp2", "point_type", "smooth"})
        CHECK(o.value(key).toArray().size() == n);
    // Node points are relative to the centre.
    const QPolygonF pts = polygonFromJson(o.value("points").toArray());
    // Adding the centre back gives the place of the first node. A reader of the lists has to do
    // the same with the position, or the shape would appear at the origin.
    CHECK(QLineF(pts[0] + QPointF(2, 3), QPointF(g->nodes().node(0).point.x, g->nodes().node(0).point.y))
              .length() < 1e-12);

    struct Case
    {
        const char* json;
        std::int32_t type;
        double w, h, radius, rotation;
    };
    // Missing or mistyped values fall back to a square corner, sides and radius of 1 and no
    // rotation: a fractional type, a string width and a null radius all count as mistyped. A type
    // of 1e30 ends at the largest 32-bit integer, and extreme sizes are kept as they are.
    const Case reads[] = {
        {R"({})", R::Square, 1, 1, 1, 0},
        {R"({"corner_type": 2.5, "width": "3", "radius": null})", R::Square, 1, 1, 1, 0},
        {R"({"corner_type": 4, "width": 3, "height": 5, "radius": -2, "rotation": 12.5})", R::Dogbone, 3, 5,
         -2, 12.5},
        {R"({"corner_type": 1e30})", 2147483647, 1, 1, 1, 0},
        {R"({"corner_type": 4, "width": 1e300, "height": 1e-300, "radius": 1e300, "rotation": -1e300})",
         R::Dogbone, 1e300, 1e-300, 1e300, -1e300},
    };
    for (const Case& k : reads) {
        INFO(std::string(k.json));
        const auto r = as<R>(R::fromJson(QJsonDocument::fromJson(k.json).object()));
        CHECK(r->cornerType() == k.type);
        CHECK(r->width() == k.w);
        CHECK(r->height() == k.h);
        CHECK(r->cornerRadius() == k.radius);
        CHECK(r->rotation() == k.rotation);
        CHECK(r->tabs().empty());
        // The width has to survive the text form exactly, even at 1e300.
        CHECK(as<R>(R::fromJson(throughText(r->toJson())))->width() == k.w);
    }

    std::mt19937_64 rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> coord(-300, 300), size(0.5, 200), turn(-360, 360), pick(0, 1);
    for (int i = 0; i < 40; ++i) {
        // Corner types run from 0 to 6. Each third shape gets a multiple of 90 degrees, as random
        // angles would hardly ever hit one.
        const auto base =
            R::create(std::int32_t(rng() % 7), {}, Point2d(coord(rng), coord(rng)), size(rng), size(rng),
                      size(rng) * 0.2, i % 3 == 0 ? 90.0 * double(rng() % 4) : turn(rng));
        const CPolyline2d outline = outlineOf(*base);
        std::vector<Tab> tabs;
        // A shape without an outline has no place for a tab, so the size is tested before a point
        // is taken from it. At most three tabs are made.
        for (int k = 0; outline.Size() > 1 && k < int(rng() % 4); ++k) {
            const Point2d p = outline.PointAtFraction(pick(rng));
            tabs.push_back(tabAt(p.x, p.y, double(rng() % 3), int(rng() % 3)));
        }
        // Added afterwards, because their positions are picked from the outline of the finished
        // shape.
        const auto g = as<R>(base->withTabs(tabs));
        const auto back = as<R>(R::fromJson(throughText(g->toJson())));
        CAPTURE(g->cornerType());
        CHECK(back->cornerType() == g->cornerType());
        CHECK(back->width() == doctest::Approx(g->width()).epsilon(1e-12));
        CHECK(back->height() == doctest::Approx(g->height()).epsilon(1e-12));
        CHECK(back->center().Distance(g->center()) < 1e-9);
        // Radius and rotation must come back exactly, while the sides and the centre are allowed a
        // rounding error.
        CHECK(back->cornerRadius() == g->cornerRadius());
        CHECK(back->rotation() == g->rotation());
        CHECK(sameTabs(back->tabs(), g->tabs(), 1e-6));
    }
}

TEST_CASE("rectangle JSON form: tabs stay where they were on rectangles whose sides round")
{
    // Draws of the random round trip above (seeds 21, 51, 75, 101, 110) whose sides came back one
    // rounding step off through the stored centre and sides: the outline then flattened
    // differently and moved the tabs by up to 0.008.
    struct Case
    {
        std::int32_t type;
        double x1, y1, x2, y2, radius, rotation;
        std::vector<Tab> tabs;
    };
    // Hexadecimal literals fix each bit of the numbers; a rounded decimal could land on a
    // neighbouring value that does not show the effect.
    const Case cases[] = {
        {1,
         -0x1.13da4a4c78a9bp+4,
         -0x1.1b5e309f9443ep+8,
         0x1.60f9236fd4c3ep+5,
         -0x1.aaa6840515af6p+6,
         0x1.31b19cf980567p+5,
         0x1.ac3a529394368p+7,
         {tabAt(0x1.2d0f7db8ad3a6p+6, -0x1.d47b86df95adfp+7, 2, 1),
          tabAt(-0x1.e700cc2be6cb6p+4, -0x1.71e500aec8f12p+7, 1, 2)}},
        {5,
         0x1.d21e08243aeedp+6,
         0x1.06109dbe82a28p+5,
         0x1.373ea76fb0cc5p+7,
         0x1.be9cf93b4ef38p+5,
         0x1.aad2e9dfd202cp+4,
         -0x1.73f8c1ef18274p+7,
         {tabAt(0x1.d2db092cdc9f8p+6, 0x1.7898dbad49296p+5, 0, 1)}},
        {1,
         -0x1.96762c4b44ccep+4,
         -0x1.64813aa590a5cp+8,
         -0x1.9ac32858d68a4p+3,
         -0x1.4e0ebf9c782d1p+7,
         0x1.0e6f140fdda32p+5,
         0x1.1c5458bf7c004p+8,
         {tabAt(0x1.6ada4ba2c20d8p+3, -0x1.0478c095a93c2p+8, 0, 2)}},
        {1,
         -0x1.25af5ea794007p+8,
         -0x1.85eeca2271b0ap+7,
         -0x1.1cf02bd486203p+8,
         -0x1.5be48396f54c7p+6,
         0x1.9905ab882581p+3,
         0x1.3199a58952d2cp+7,
         {tabAt(-0x1.0ea6a51245b69p+8, -0x1.7c5e4a19b45dcp+6, 1, 1)}},
        {1,
         0x1.6c6c68c6c18d8p+4,
         -0x1.eda1cce6455dep+4,
         0x1.1ffdbe62eb402p+6,
         0x1.0f215c318eap+6,
         0x1.1efc81bb09c08p+5,
         0x1.45bd2484b58eep+8,
         {tabAt(0x1.81051c9c5390ep+4, 0x1.bf0d3d0603262p+4, 0, 0),
          tabAt(0x1.534790dc14817p+5, -0x1.8e33f5fd9e31dp+4, 1, 0),
          tabAt(0x1.47e2742a3d33fp+6, 0x1.a1f8b5953907ep+5, 0, 0)}},
    };
    for (const Case& c : cases) {
        const auto g = as<R>(R::create(c.type, c.tabs, c.x1, c.y1, c.x2, c.y2, c.radius, c.rotation));
        // Makes sure that no tab was dropped at creation, so the comparison below covers them all.
        REQUIRE(g->tabs().size() == c.tabs.size());
        const auto back = as<R>(R::fromJson(throughText(g->toJson())));
        CAPTURE(g->cornerType());
        // Compared exactly, unlike in the random test: one rounding step in a side is enough to
        // change how the outline is flattened and so where the tabs land.
        CHECK(back->width() == g->width());
        CHECK(back->height() == g->height());
        CHECK(back->center().IsIdentical(g->center()));
        CHECK(sameTabs(back->tabs(), g->tabs(), 1e-9));
    }
}

TEST_CASE("a filleted rectangle renders like an SVG rect with rounded corners" * doctest::test_suite("slow"))
{
    // The canvas leaves 3 units around a 50 by 30 rectangle. Its centre is then at (28, 18), where
    // the reference starting at (3, 3) also has it.
    SvgRenderer svg(0, 0, 56, 36);
    svg.render("ref", "<rect x=\"3\" y=\"3\" width=\"50\" height=\"30\" rx=\"5\" stroke=\"black\" "
                      "stroke-width=\"1\" fill=\"none\"/>");
    svg.render("ours",
               R::create(R::Fillet, {}, Point2d(28, 18), 50, 30, 5, 0)->toSvg(QTransform()).toStdString());
    // A sharp-cornered shape of the same size serves as a control: it has to differ clearly from
    // the reference, or the close match above would prove nothing about the corners.
    svg.render("square",
               R::create(R::Square, {}, Point2d(28, 18), 50, 30, 5, 0)->toSvg(QTransform()).toStdString());
    CHECK(svg.differing("ours", "ref") <= 2);
    CHECK(svg.differing("square", "ref") > 100);
}

// The corner tool's geometry and the smoothing of whole outlines, without a window: centres and
// tangent points against closed forms and shapely, the corners a path offers, and the smoothed
// outline against shapely's buffers.
#include "commands/edit/shaping/FilletGeometry.h"
#include "edittests.h"
#include "testsupport.h"

#include "cad2d/RectangleGeometry.h"

#include <doctest/doctest.h>

#include <cmath>
#include <sstream>

using namespace fillet;
using edittests::pathThrough;

namespace {

const double kSqrt2 = std::sqrt(2.0);

bool near(const Point2d& a, const Point2d& b, double tolerance = 1e-9)
{
    return a.Distance(b) <= tolerance;
}

// The outline as shapely reads it: "x y" pairs on one line.
std::string pointsLine(const CPolyline2d& polyline)
{
    std::ostringstream out;
    out.precision(17);
    for (const Point2d& p : polyline.GetPoints())
        out << p.x << ' ' << p.y << ' ';
    return out.str();
}

CPolyline2d flattened(const path& p)
{
    return p.toPolyline(0.0005);
}

} // namespace

TEST_CASE("corner geometry: right, acute and obtuse corners of both turns meet their known centres; "
          "shapely finds both sides r from the centre and the tangent points on the segments")
{
    struct Row
    {
        const char* name;
        Point2d a, b, d;
        double r;
        Point2d centre, t1, t2;
    };
    const double acute = 1.0 + kSqrt2;          // r / tan(22.5°) for r = 1
    const double obtuse = 2.0 * (kSqrt2 - 1.0); // r / tan(67.5°) for r = 2
    const Row rows[] = {
        {"right, left turn", {0, 0}, {10, 0}, {10, 10}, 2, {8, 2}, {8, 0}, {10, 2}},
        {"right, right turn", {0, 0}, {10, 0}, {10, -10}, 2, {8, -2}, {8, 0}, {10, -2}},
        {"acute 45°",
         {0, 0},
         {10, 0},
         {0, 10},
         1,
         {10 - acute, 1},
         {10 - acute, 0},
         {10 - acute / kSqrt2, acute / kSqrt2}},
        {"obtuse 135°",
         {0, 0},
         {10, 0},
         {20, 10},
         2,
         {10 - obtuse, 2},
         {10 - obtuse, 0},
         {10 + obtuse / kSqrt2, obtuse / kSqrt2}},
        {"obtuse, right turn, off the axes",
         {5, 5},
         {5, 15},
         {15, 25},
         2,
         {5 + 2, 15 - obtuse},
         {5, 15 - obtuse},
         {5 + obtuse / kSqrt2, 15 + obtuse / kSqrt2}},
    };
    std::ostringstream in;
    in.precision(17);
    for (const Row& row : rows) {
        CAPTURE(row.name);
        CornerFit fit;
        REQUIRE(cornerGeometry(row.a, row.b, row.b, row.d, row.r, fit));
        CHECK(near(fit.centre, row.centre));
        CHECK(near(fit.tangent1, row.t1));
        CHECK(near(fit.tangent2, row.t2));
        // The arc runs from T1 to T2 on the circle, the short way.
        const path arc = cornerArc(fit, row.r);
        CHECK(near(arc.firstPoint(), fit.tangent1));
        CHECK(near(arc.lastPoint(), fit.tangent2, 1e-6));
        const CPolyline2d arcPoints = flattened(arc);
        for (const Point2d& p : arcPoints.GetPoints())
            CHECK(std::fabs(p.Distance(fit.centre) - row.r) < 1e-3);
        in << row.a.x << ' ' << row.a.y << ' ' << row.b.x << ' ' << row.b.y << ' ' << row.d.x << ' '
           << row.d.y << ' ' << row.r << ' ' << fit.centre.x << ' ' << fit.centre.y << ' ' << fit.tangent1.x
           << ' ' << fit.tangent1.y << ' ' << fit.tangent2.x << ' ' << fit.tangent2.y << '\n';
    }
    const auto r =
        tsupport::RunPython("import sys\n"
                            "from shapely.geometry import LineString, Point\n"
                            "for line in sys.stdin:\n"
                            "    ax, ay, bx, by, dx, dy, r, ox, oy, t1x, t1y, t2x, t2y = "
                            "map(float, line.split())\n"
                            "    s1 = LineString([(ax, ay), (bx, by)])\n"
                            "    s2 = LineString([(bx, by), (dx, dy)])\n"
                            "    o = Point(ox, oy)\n"
                            "    ok = abs(s1.distance(o) - r) < 1e-9 and abs(s2.distance(o) - r) < 1e-9\n"
                            "    ok = ok and s1.distance(Point(t1x, t1y)) < 1e-9\n"
                            "    ok = ok and s2.distance(Point(t2x, t2y)) < 1e-9\n"
                            "    ok = ok and abs(o.distance(Point(t1x, t1y)) - r) < 1e-9\n"
                            "    print('ok' if ok else 'bad ' + line.strip())\n",
                            {}, in.str());
    REQUIRE(r.exitCode == 0);
    CHECK(r.out == "ok\nok\nok\nok\nok\n");
}

TEST_CASE("corner geometry: collinear, reversed and parallel segments fail; a tangent point past the end "
          "of a segment drops the corner, one just inside keeps it")
{
    CornerFit fit;
    CHECK_FALSE(cornerGeometry({0, 0}, {10, 0}, {10, 0}, {20, 0}, 1, fit));
    CHECK_FALSE(cornerGeometry({0, 0}, {10, 0}, {10, 0}, {0, 0}, 1, fit));
    CHECK_FALSE(cornerGeometry({0, 0}, {10, 0}, {10, 5}, {20, 5}, 1, fit));
    // A segment of no length.
    CHECK_FALSE(cornerGeometry({10, 0}, {10, 0}, {10, 0}, {10, 10}, 1, fit));

    // A right angle with a 4 mm second side: the tangent point lies r along it.
    CHECK(cornerGeometry({0, 0}, {10, 0}, {10, 0}, {10, 4}, 3.99, fit));
    CHECK_FALSE(cornerGeometry({0, 0}, {10, 0}, {10, 0}, {10, 4}, 4.01, fit));
    // The same for the first side.
    CHECK(cornerGeometry({6, 0}, {10, 0}, {10, 0}, {10, 40}, 3.99, fit));
    CHECK_FALSE(cornerGeometry({6, 0}, {10, 0}, {10, 0}, {10, 40}, 4.01, fit));
}

TEST_CASE("fuzzy compare: relative 1e-12, absolute 1e-12 against zero")
{
    CHECK(fuzzyEqual(1.0, 1.0 + 0.5e-12));
    CHECK_FALSE(fuzzyEqual(1.0, 1.0 + 2e-12));
    CHECK(fuzzyEqual(1e6, 1e6 + 0.5e-6));
    CHECK_FALSE(fuzzyEqual(1e6, 1e6 + 2e-6));
    CHECK(fuzzyEqual(0.0, 0.5e-12));
    CHECK_FALSE(fuzzyEqual(0.0, 2e-12));
}

TEST_CASE("corners of a path: an open right angle offers its middle only, and nothing once rounded")
{
    const path p = pathThrough({{0, 0}, {20, 0}, {20, 20}});
    const std::vector<Corner> corners = findCorners(p, 5);
    REQUIRE(corners.size() == 1);
    CHECK(corners[0].node == 1);
    CHECK(corners[0].point.IsIdentical(Point2d(20, 0)));
    const path& rounded = corners[0].filleted;
    CHECK_FALSE(rounded.isClosed());
    CHECK(rounded.firstPoint().IsIdentical(Point2d(0, 0)));
    CHECK(rounded.lastPoint().IsIdentical(Point2d(20, 20)));
    // Start, straight run to T1, the quarter arc, then the second side whose start moved to T2.
    REQUIRE(rounded.nodeCount() == 4);
    CHECK(rounded.node(1).type == pathNode::LINETO);
    CHECK(near(rounded.node(1).point, {15, 0}));
    CHECK(rounded.node(2).type == pathNode::CUBICTO);
    CHECK(near(rounded.node(2).point, {20, 5}, 1e-9));
    CHECK(near(rounded.node(3).cp1, rounded.node(2).point, 0));
    CHECK(findCorners(rounded, 5).empty());
    CHECK(findCorners(rounded, 0.1).empty());
}

TEST_CASE("corners of a path: collinear nodes and nodes between curves are never offered")
{
    // A node in the middle of a straight run.
    CHECK(findCorners(pathThrough({{0, 0}, {10, 0}, {20, 0}}), 1).empty());
    // A curve into the corner, a line out of it.
    path curved;
    curved.moveTo(0, 0);
    curved.cubicTo(10, 0, 3, 5, 7, 5);
    curved.lineTo(10, 10);
    CHECK(findCorners(curved, 1).empty());
    // A closed path whose closing segment is a curve: the start is not offered either, though the
    // start node's own handles lie on a line.
    path loop;
    loop.moveTo(0, 0);
    loop.lineTo(10, 0);
    loop.lineTo(10, 10);
    loop.cubicTo(0, 0, 0, 12, -2, 5);
    loop.close();
    const std::vector<Corner> corners = findCorners(loop, 1);
    REQUIRE(corners.size() == 1);
    CHECK(corners[0].point.IsIdentical(Point2d(10, 0)));
}

TEST_CASE("corners of a path: a closed rectangle offers four corners; rounding its start moves the start "
          "onto the arc; each fillet takes r² (1 - π/4) off the area")
{
    const double r = 2.0;
    const path rect = pathThrough({{0, 0}, {20, 0}, {20, 10}, {0, 10}, {0, 0}}, true);
    REQUIRE(rect.isClosed());
    const std::vector<Corner> corners = findCorners(rect, r);
    REQUIRE(corners.size() == 4);
    CHECK(corners[3].point.IsIdentical(Point2d(0, 0)));
    const double cut = r * r * (1.0 - M_PI / 4.0);
    for (const Corner& corner : corners) {
        CAPTURE(corner.node);
        CHECK(corner.filleted.isClosed());
        CHECK(std::fabs(flattened(corner.filleted).Area() - (200.0 - cut)) < 0.01);
        CHECK(findCorners(corner.filleted, r).size() == 3);
    }
    // The corner at the start: the path now starts where the arc ends, on the first side.
    const path& atStart = corners[3].filleted;
    CHECK(near(atStart.firstPoint(), {2, 0}, 1e-9));
    CHECK(atStart.node(1).cp1.IsIdentical(atStart.firstPoint()));
    CHECK(atStart.node(atStart.nodeCount() - 2).point.IsIdentical(atStart.firstPoint()));

    // All four one after the other, always the first offered.
    path p = rect;
    for (int k = 0; k < 4; ++k) {
        const std::vector<Corner> left = findCorners(p, r);
        REQUIRE(left.size() == std::size_t(4 - k));
        p = left.front().filleted;
    }
    CHECK(findCorners(p, r).empty());
    CHECK(std::fabs(flattened(p).Area() - (200.0 - 4 * cut)) < 0.03);
}

TEST_CASE("corners of a path: a radius above half a short side leaves the neighbour on that side no room "
          "once one end is rounded")
{
    const path bar = pathThrough({{0, 0}, {30, 0}, {30, 4}, {0, 4}, {0, 0}}, true);
    for (const double r : {1.99, 2.01}) {
        CAPTURE(r);
        const std::vector<Corner> corners = findCorners(bar, r);
        REQUIRE(corners.size() == 4);
        // Round (30, 0); its neighbour (30, 4) on the short side keeps 4 - r.
        const path once = corners[0].filleted;
        const std::vector<Corner> left = findCorners(once, r);
        bool neighbour = false;
        for (const Corner& corner : left)
            neighbour = neighbour || corner.point.IsIdentical(Point2d(30, 4));
        CHECK(neighbour == (r < 2.0));
        CHECK(left.size() == (r < 2.0 ? 3u : 2u));
    }
}

TEST_CASE("smoothing: a 100 x 50 rectangle at r 5 matches shapely's buffers in area and shape" *
          doctest::test_suite("slow"))
{
    const auto rect = RectangleGeometry::create(0, {}, 0, 0, 100, 50, 0, 0);
    int counted = 0;
    const std::vector<path> smoothed = smoothGeometry(*rect, 5.0, counted);
    CHECK(counted == 1);
    REQUIRE(smoothed.size() == 1);
    CHECK(smoothed[0].isClosed());
    const CPolyline2d outline = flattened(smoothed[0]);
    const double expected = 5000.0 - (4.0 - M_PI) * 25.0;
    CHECK(std::fabs(outline.Area() - expected) / expected < 1e-3);

    bool closed = false;
    const auto r = tsupport::RunPython(
        "import sys\n"
        "from shapely.geometry import Point, Polygon\n"
        "lines = sys.stdin.read().split('\\n')\n"
        "def poly(l):\n"
        "    v = [float(x) for x in l.split()]\n"
        "    return Polygon(list(zip(v[0::2], v[1::2])))\n"
        "src, ours = poly(lines[0]), poly(lines[1])\n"
        "ref = src.buffer(-5, resolution=256).buffer(10, resolution=256).buffer(-5, resolution=256)\n"
        // Both ways over the vertices: shapely's own measure is the discrete one, which on long
        // straight edges with few vertices reports far more than the curves' distance.
        "a = max(ref.exterior.distance(Point(p)) for p in ours.exterior.coords)\n"
        "b = max(ours.exterior.distance(Point(p)) for p in ref.exterior.coords)\n"
        "print('%.6f %.6f' % (max(a, b), ref.area))\n",
        {}, pointsLine(rect->polyline(0, closed)) + "\n" + pointsLine(outline) + "\n");
    REQUIRE(r.exitCode == 0);
    std::istringstream out(r.out);
    double hausdorff = -1, area = -1;
    out >> hausdorff >> area;
    CHECK(hausdorff >= 0.0);
    CHECK(hausdorff < 0.01);
    CHECK(std::fabs(area - expected) < 0.01);
}

TEST_CASE("smoothing: an L gets its inner corner rounded too; a bar 6 mm wide at r 4 leaves nothing, "
          "at r 2.9 it stays")
{
    const path ell = pathThrough({{0, 0}, {40, 0}, {40, 10}, {10, 10}, {10, 40}, {0, 40}, {0, 0}}, true);
    const auto geometry = PathGeometry::create(ell, {});
    int counted = 0;
    const std::vector<path> smoothed = smoothGeometry(*geometry, 3.0, counted);
    REQUIRE(smoothed.size() == 1);
    const CPolyline2d outline = flattened(smoothed[0]);
    // The notch's corner is filled up to the arc about (13, 13); the outer corner is cut back.
    CHECK(outline.WindingNumber({10.5, 10.5}) != 0);
    CHECK(outline.WindingNumber({0.5, 0.5}) == 0);
    CHECK(outline.WindingNumber({2, 20}) != 0);
    // Nearest approach to the inner arc's centre is its radius.
    CHECK(std::fabs(outline.DistanceTo({13, 13}) - 3.0) < 0.02);

    const auto bar = RectangleGeometry::create(0, {}, 0, 0, 60, 6, 0, 0);
    CHECK(smoothGeometry(*bar, 4.0, counted).empty());
    CHECK(counted == 0);
    CHECK(smoothGeometry(*bar, 2.9, counted).size() == 1);
    CHECK(counted == 1);
}

// The node-by-node path of the curve command, apart from any window: where a click closes the
// path, and what the rubber-band node does.
#include "commands/draw/CurveDrawing.h"

#include <doctest/doctest.h>

namespace {

// Three nodes placed and the rubber band on the last one, as after three clicks.
CurveDrawing threeNodes(bool polyline)
{
    CurveDrawing d(polyline);
    d.start({0, 0});
    d.click({10, 0});
    d.click({10, 10});
    return d;
}

} // namespace

TEST_CASE("a click closes the path only within 0.001 mm of the first node, and only after two nodes")
{
    struct Row
    {
        double x;
        bool closes;
    };
    const Row rows[] = {{0.0, true}, {0.0009, true}, {-0.0009, true}, {0.0011, false}, {0.5, false}};
    for (bool polyline : {true, false}) {
        for (const Row& row : rows) {
            CAPTURE(polyline);
            CAPTURE(row.x);
            CurveDrawing d = threeNodes(polyline);
            CHECK(d.click({row.x, 0}) == row.closes);
            CHECK(d.isClosed() == row.closes);
            if (row.closes) {
                // The closing node lies exactly on the first one.
                const path& p = d.nodes();
                CHECK(p.lastPoint().IsIdentical(Point2d(0, 0)));
                CHECK(p.pointCount() == 4);
            }
        }
    }
    // With one segment drawn a click on the start is a node like any other.
    CurveDrawing d(true);
    d.start({0, 0});
    CHECK_FALSE(d.click({0, 0}));
    CHECK_FALSE(d.isClosed());
}

TEST_CASE("a closed polyline keeps every segment straight; a closed curve is smooth at its start")
{
    CurveDrawing polyline = threeNodes(true);
    REQUIRE(polyline.click({0, 0}));
    const path& p = polyline.nodes();
    for (int i = 1; i < p.nodeCount(); ++i) {
        if (p.node(i).type != pathNode::CLOSE) {
            CAPTURE(i);
            CHECK(p.isStraight(i));
        }
    }

    CurveDrawing curve = threeNodes(false);
    REQUIRE(curve.click({0, 0}));
    const path c = curve.shown();
    // The handles on both sides of the start are mirror images about it.
    const Point2d out = c.node(1).cp1;
    const Point2d in = c.node(c.nodeCount() - 2).cp2;
    CHECK((out + in).x == doctest::Approx(0.0).epsilon(1e-12));
    CHECK((out + in).y == doctest::Approx(0.0).epsilon(1e-12));
    CHECK(out.Length() > 0.1);
}

TEST_CASE("a curve shows a tangent at every clicked node and keeps a dragged handle")
{
    CurveDrawing d(false);
    d.start({0, 0});
    d.click({10, 5});
    d.beginCurveDrag({20, 0});
    d.pullHandle({20, 4});
    CHECK(d.endCurveDrag({30, 0}));
    const path shown = d.shown();
    // The clicked node: its handles run along the chord of its neighbours, (0, 0) to (20, 0).
    const Point2d out = shown.node(2).cp1 - shown.node(1).point;
    CHECK(out.y == doctest::Approx(0.0));
    CHECK(out.x > 1.0);
    CHECK((shown.node(1).cp2 - shown.node(1).point + out).Length() == doctest::Approx(0.0));
    // The dragged node keeps the pull: out towards (20, 4), in from the mirror.
    CHECK(shown.node(3).cp1.IsIdentical(Point2d(20, 4)));
    CHECK(shown.node(2).cp2.IsIdentical(Point2d(20, -4)));
    // The placed nodes themselves carry no tangent.
    CHECK(d.nodes().node(2).cp1.IsIdentical(Point2d(10, 5)));
}

TEST_CASE("the rubber-band node follows the pointer and is dropped from the finished path")
{
    CurveDrawing d(true);
    d.start({1, 1});
    d.follow({4, 5});
    Point2d fixed;
    REQUIRE(d.lastFixedNode(fixed));
    CHECK(fixed.IsIdentical(Point2d(1, 1)));
    CHECK(d.nodes().lastPoint().IsIdentical(Point2d(4, 5)));
    CHECK(d.nodes().isStraight(1));
    CHECK(d.finished().pointCount() == 1);
    d.click({4, 5});
    CHECK(d.finished().pointCount() == 2);
    CHECK(d.finished().lastPoint().IsIdentical(Point2d(4, 5)));
}

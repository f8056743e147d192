#include "cad2d/path.h"
#include "pathtest.h"

#include "geom/Bezier.h"

#include <doctest/doctest.h>

#include <QPainterPath>
#include <QTransform>
#include <QVector>

#include <cmath>
#include <functional>

using namespace pathtest;

namespace {

constexpr double kPi = 3.14159265358979323846;

double deg(double d)
{
    return d * kPi / 180.0;
}

Point2d segmentMiddle(const path& p, int i)
{
    const pathNode& n = p.node(i);
    return vx::Bezier::PointAt(p.node(i - 1).point, n.cp1, n.cp2, n.point, 0.5);
}

} // namespace

TEST_CASE("appenders start an empty path with one MOVETO at the point given")
{
    struct Row
    {
        const char* name;
        std::function<void(path&)> append;
        std::int32_t behaviour;
        Point2d cp1, cp2;
    };
    const Row rows[] = {
        {"moveTo", [](path& p) { p.moveTo(3, 4); }, pathNode::SMOOTH, {3, 4}, {3, 4}},
        {"lineTo", [](path& p) { p.lineTo(3, 4); }, pathNode::SHARP, {3, 4}, {3, 4}},
        {"straightCubicTo", [](path& p) { p.straightCubicTo(3, 4); }, pathNode::SMOOTH, {3, 4}, {3, 4}},
        {"smoothCubicTo", [](path& p) { p.smoothCubicTo(3, 4); }, pathNode::SMOOTH, {3, 4}, {3, 4}},
        {"cubicTo", [](path& p) { p.cubicTo(3, 4, 1, 2, 5, 6); }, pathNode::SMOOTH, {1, 2}, {5, 6}},
        {"arcTo", [](path& p) { p.arcTo(false, true, 3, 4, 5, 5, 0); }, pathNode::SMOOTH, {3, 4}, {3, 4}},
    };
    for (const Row& r : rows) {
        CAPTURE(r.name);
        path p;
        r.append(p);
        REQUIRE(p.nodeCount() == 1);
        const pathNode& n = p.node(0);
        CHECK(n.type == pathNode::MOVETO);
        CHECK(n.behaviour == r.behaviour);
        CHECK(near(n.point, {3, 4}));
        CHECK(near(n.cp1, r.cp1));
        CHECK(near(n.cp2, r.cp2));
        CHECK_FALSE(n.selected);
    }
    path arcOnly;
    arcOnly.addArc(true, false, 3, 4, 5);
    CHECK(arcOnly.isEmpty());
}

TEST_CASE("appenders on an open path: the appended node")
{
    path p;
    p.cubicTo(1, 1, 0, 0, 0.5, 2); // MOVETO (1, 1) whose incoming handle is (0.5, 2)
    path q = p;

    q.lineTo(4, 1);
    CHECK(q.node(1).type == pathNode::LINETO);
    CHECK(q.node(1).behaviour == pathNode::SHARP);
    CHECK(near(q.node(1).cp1, {1, 1}));
    CHECK(near(q.node(1).cp2, {4, 1}));

    q = p;
    q.straightCubicTo(4, 4);
    CHECK(q.node(1).type == pathNode::CUBICTO);
    CHECK(q.node(1).behaviour == pathNode::SMOOTH);
    CHECK(near(q.node(1).cp1, {2, 2}));
    CHECK(near(q.node(1).cp2, {3, 3}));

    q = p;
    q.smoothCubicTo(4, 4);
    CHECK(near(q.node(1).cp1, {1.5, 0})); // 2 (1, 1) - (0.5, 2)
    CHECK(near(q.node(1).cp2, {4, 4}));

    q = p;
    q.cubicTo(4, 4, 2, 0, 3, 5);
    CHECK(q.node(1).type == pathNode::CUBICTO);
    CHECK(near(q.node(1).cp1, {2, 0}));
    CHECK(near(q.node(1).cp2, {3, 5}));
    CHECK(near(q.node(1).point, {4, 4}));

    q = p;
    q.moveTo(7, 7);
    CHECK(identical(q, p));
}

TEST_CASE("no appender adds to a closed path")
{
    const std::function<void(path&)> appenders[] = {
        [](path& p) { p.moveTo(20, 20); },
        [](path& p) { p.lineTo(20, 20); },
        [](path& p) { p.straightCubicTo(20, 20); },
        [](path& p) { p.smoothCubicTo(20, 20); },
        [](path& p) { p.cubicTo(20, 20, 1, 1, 2, 2); },
        [](path& p) { p.arcTo(true, true, 20, 20, 5, 5, 0); },
        [](path& p) { p.addArc(true, true, 20, 20, 30); },
        [](path& p) { p.close(); },
    };
    for (const auto& append : appenders) {
        path p = closedSquare();
        append(p);
        CHECK(identical(p, closedSquare()));
    }
}

TEST_CASE("close: nothing below three nodes, a closing cubic only where the ends differ")
{
    path two;
    two.moveTo(0, 0);
    two.lineTo(5, 0);
    two.close();
    CHECK(two.nodeCount() == 2);
    CHECK_FALSE(two.isClosed());

    // Both sides of Qt's fuzzy point equality (relative 1e-12).
    struct Row
    {
        double endX;
        int nodes;
    };
    const Row rows[] = {{1.0 + 1e-13, 5}, {1.0 + 1e-11, 6}, {1.5, 6}};
    for (const Row& r : rows) {
        CAPTURE(r.endX);
        path p;
        p.moveTo(1, 0);
        p.lineTo(3, 0);
        p.lineTo(3, 3);
        p.lineTo(r.endX, 0);
        p.close();
        REQUIRE(p.nodeCount() == r.nodes);
        CHECK(p.isClosed());
        const pathNode& c = p.node(p.nodeCount() - 1);
        CHECK(c.type == pathNode::CLOSE);
        CHECK(c.point.IsIdentical({1, 0}));
        CHECK(c.cp1.IsIdentical({1, 0}));
        if (r.nodes == 6) {
            const pathNode& closing = p.node(4);
            CHECK(closing.type == pathNode::CUBICTO);
            CHECK(closing.point.IsIdentical({1, 0}));
        }
    }
}

TEST_CASE("open then close gives back the drawn nodes")
{
    path p = closedSquare();
    const path before = p;
    p.open();
    CHECK_FALSE(p.isClosed());
    CHECK(p.nodeCount() == before.nodeCount() - 1);
    p.close();
    REQUIRE(p.nodeCount() == before.nodeCount());
    for (int i = 0; i < p.nodeCount(); ++i) {
        CAPTURE(i);
        CHECK(p.node(i).type == before.node(i).type);
        CHECK(p.node(i).point.IsIdentical(before.node(i).point));
        CHECK(p.node(i).cp1.IsIdentical(before.node(i).cp1));
        CHECK(p.node(i).cp2.IsIdentical(before.node(i).cp2));
    }
    path empty;
    empty.open();
    CHECK(empty.isEmpty());
}

TEST_CASE("queries on empty, open and closed paths")
{
    const path empty;
    CHECK(empty.pointCount() == 0);
    CHECK(empty.lastNodeIndex() == -1);
    CHECK(empty.firstPoint().IsIdentical({0, 0}));
    CHECK(empty.lastPoint().IsIdentical({0, 0}));
    CHECK_FALSE(empty.isClosed());

    const path open = openFive();
    CHECK(open.pointCount() == 5);
    CHECK(open.lastNodeIndex() == 4);
    CHECK(open.lastPoint().IsIdentical({4, 0}));

    const path square = closedSquare();
    CHECK(square.nodeCount() == 6);
    CHECK(square.pointCount() == 5);
    CHECK(square.lastNodeIndex() == 4);
    CHECK(square.lastPoint().IsIdentical({0, 0}));
}

TEST_CASE("copies share nodes until one side changes")
{
    path a = openFive();
    const path b = a;
    CHECK(a.data().constData() == b.data().constData());
    a.nodeRef(1).point = Point2d(9, 9);
    CHECK(b.node(1).point.IsIdentical({1, 0}));
    path c(b.data());
    c.reset();
    CHECK(c.isEmpty());
    CHECK(b.nodeCount() == 5);
}

TEST_CASE("setCircle builds the stored four-cubic circle")
{
    const double r = 10, k = 0.5522847498 * r;
    const path p = path::circle(r);
    CHECK(p.isClosed());
    CHECK(p.nodeCount() == 6);
    CHECK(p.pointCount() == 5);
    struct Row
    {
        std::int32_t type;
        Point2d point, cp1, cp2;
    };
    const Row rows[] = {
        {pathNode::MOVETO, {-r, 0}, {0, 0}, {0, 0}},      {pathNode::CUBICTO, {0, r}, {-r, k}, {-k, r}},
        {pathNode::CUBICTO, {r, 0}, {k, r}, {r, k}},      {pathNode::CUBICTO, {0, -r}, {r, -k}, {k, -r}},
        {pathNode::CUBICTO, {-r, 0}, {-k, -r}, {-r, -k}}, {pathNode::CLOSE, {0, 0}, {0, 0}, {0, 0}},
    };
    for (int i = 0; i < 6; ++i) {
        CAPTURE(i);
        const pathNode& n = p.node(i);
        CHECK(n.type == rows[i].type);
        CHECK(n.behaviour == pathNode::SMOOTH);
        CHECK(n.point.IsIdentical(rows[i].point));
        CHECK(n.cp1.IsIdentical(rows[i].cp1));
        CHECK(n.cp2.IsIdentical(rows[i].cp2));
    }
}

TEST_CASE("arcTo: degenerate arcs, radii scaled up, segment counts")
{
    path p;
    p.moveTo(0, 0);
    p.arcTo(false, true, 1e-10, 0, 5, 5, 0);
    CHECK(p.nodeCount() == 1);
    p.arcTo(false, true, 10, 0, 0, 5, 0);
    REQUIRE(p.nodeCount() == 2);
    CHECK(p.node(1).type == pathNode::LINETO);

    // Radii 1 and 0.5 cannot span a chord of 10 (lambda = 25): both are scaled by 5 and the arc is
    // half an ellipse about the chord's midpoint, turning through the lower vertex for this sweep.
    path h;
    h.moveTo(0, 0);
    h.arcTo(false, true, 10, 0, 1, 0.5, 0);
    REQUIRE(h.nodeCount() == 3);
    CHECK(near(h.lastPoint(), {10, 0}, 1e-12));
    CHECK(near(h.node(1).point, {5, -2.5}, 1e-12));

    // A circle of radius 10 centred on the origin; the sweep decides the number of cubics.
    struct Row
    {
        double sweep;
        int segments;
    };
    const Row rows[] = {{deg(60), 1},  {deg(89), 1},  {deg(91), 2},
                        {deg(135), 2}, {deg(260), 3}, {deg(300), 4}};
    for (const Row& r : rows) {
        CAPTURE(r.sweep);
        path a;
        a.moveTo(10, 0);
        a.arcTo(r.sweep > kPi, true, 10 * std::cos(r.sweep), 10 * std::sin(r.sweep), 10, 10, 0);
        REQUIRE(a.nodeCount() == 1 + r.segments);
        for (int i = 1; i < a.nodeCount(); ++i)
            CHECK(a.node(i).point.Length() == doctest::Approx(10).epsilon(1e-12));
        // Counter-clockwise: the first node turns left of the start.
        CHECK(a.node(1).point.y > 0);
    }
}

TEST_CASE("addArc: half circles, lines, the quarter snap and both sides of it")
{
    path h;
    h.moveTo(0, 0);
    h.addArc(false, false, 10, 0, 2); // radius below half the chord
    REQUIRE(h.nodeCount() == 3);
    for (int i = 1; i < 3; ++i)
        CHECK(h.node(i).point.Distance({5, 0}) == doctest::Approx(5).epsilon(1e-12));
    CHECK(near(h.lastPoint(), {10, 0}, 1e-12));

    path l;
    l.moveTo(0, 0);
    l.addArc(true, false, 10, 0, 0);
    REQUIRE(l.nodeCount() == 2);
    CHECK(l.node(1).type == pathNode::LINETO);

    path same;
    same.moveTo(3, 3);
    same.addArc(true, true, 3, 3, 5);
    CHECK(same.nodeCount() == 1);

    // From (10, 0) counter-clockwise about the origin by 90 degrees plus an offset: within a tenth
    // of a degree the arc is one exact quarter (its end snaps to 90), beyond it the count follows
    // the turn.
    struct Row
    {
        double offsetDeg;
        int segments;
        bool snapped;
    };
    const Row rows[] = {{0.09, 1, true}, {-0.09, 1, true}, {0.11, 2, false}, {-0.11, 1, false}};
    for (const Row& r : rows) {
        CAPTURE(r.offsetDeg);
        const double a = deg(90 + r.offsetDeg);
        path p;
        p.moveTo(10, 0);
        p.addArc(false, false, 10 * std::cos(a), 10 * std::sin(a), 10);
        REQUIRE(p.nodeCount() == 1 + r.segments);
        const Point2d end = p.lastPoint();
        CHECK(end.Length() == doctest::Approx(10).epsilon(1e-12));
        CHECK(near(end, {0, 10}, 1e-9) == r.snapped);
    }

    // Clockwise and counter-clockwise bulge to opposite sides of the chord.
    path cw, ccw;
    cw.moveTo(0, 0);
    ccw.moveTo(0, 0);
    cw.addArc(true, false, 10, 0, 10);
    ccw.addArc(false, false, 10, 0, 10);
    REQUIRE(cw.nodeCount() == 2);
    REQUIRE(ccw.nodeCount() == 2);
    CHECK(segmentMiddle(cw, 1).y == doctest::Approx(10 - std::sqrt(75.0)).epsilon(1e-3));
    CHECK(segmentMiddle(ccw, 1).y == doctest::Approx(std::sqrt(75.0) - 10).epsilon(1e-3));
}

TEST_CASE("nextNode and previousNode walk the drawn nodes")
{
    const path square = closedSquare(); // 0 M, 1-3 L, 4 closing cubic on the start, 5 CLOSE
    const path open = openFive();
    struct Row
    {
        const path* p;
        int from;
        bool nextOk;
        int next;
        bool previousOk;
        int previous;
    };
    const Row rows[] = {
        {&square, 1, true, 2, true, 4},   // previous of 1 is count-2, the start vertex
        {&square, 4, true, 1, true, 3},   // next of count-2 wraps past CLOSE and MOVETO
        {&square, 0, true, 1, true, 3},   // node 0 lies exactly on node 4: its previous is 3
        {&square, 5, true, 1, true, 4},   // from the CLOSE record
        {&square, 6, false, 6, false, 6}, // outside
        {&square, -1, false, -1, false, -1}, {&open, 0, true, 1, false, 0}, {&open, 4, false, 4, true, 3},
        {&open, 2, true, 3, true, 1},        {&open, 1, true, 2, true, 0}, // the MOVETO of an open path is a
                                                                           // valid previous node
    };
    for (const Row& r : rows) {
        CAPTURE(r.from);
        int i = r.from;
        CHECK(r.p->nextNode(i) == r.nextOk);
        CHECK(i == r.next);
        i = r.from;
        CHECK(r.p->previousNode(i) == r.previousOk);
        CHECK(i == r.previous);
    }

    // Node 0 off node count-2 (stored data): its previous is count-2 itself.
    path loose = closedSquare();
    loose.nodeRef(4).point = Point2d(1e-9, 0);
    int i = 0;
    CHECK(loose.previousNode(i));
    CHECK(i == 4);
}

namespace {

// A node at the origin between (-10, 0) and (10, 0) with the given handles: incoming `in` (its cp2
// relative to the node), outgoing `out` (the next node's cp1 relative to it).
path joint(const Point2d& in, const Point2d& out)
{
    path p;
    p.moveTo(-10, 0);
    p.cubicTo(0, 0, -7, 0, in.x, in.y);
    p.cubicTo(10, 0, out.x, out.y, 7, 0);
    return p;
}

} // namespace

TEST_CASE("classifyNode reads the joint of the two handles")
{
    const double t = 0.001;
    const double a = 0.0009, b = 0.0011; // just inside and just outside the tolerance
    struct Row
    {
        const char* name;
        Point2d in, out;
        int expected;
    };
    const Row rows[] = {
        {"equal opposite", {-2, 0}, {2, 0}, pathNode::SMOOTH},
        {"unequal opposite", {-2, 0}, {3, 0}, pathNode::ALIGNED},
        {"length difference inside", {-2, 0}, {2 + a, 0}, pathNode::SMOOTH},
        {"length difference outside", {-2, 0}, {2 + b, 0}, pathNode::ALIGNED},
        {"equal perpendicular", {0, 2}, {2, 0}, pathNode::CUSP},
        {"unequal perpendicular", {0, 1}, {3, 0}, pathNode::CUSP},
        {"equal, same direction", {2, 0}, {2, 0}, pathNode::CUSP},
        {"angle sine inside", {-2, 0}, {2 * std::cos(a), 2 * std::sin(a)}, pathNode::SMOOTH},
        {"angle sine outside", {-2, 0}, {2 * std::cos(b), 2 * std::sin(b)}, pathNode::CUSP},
        {"long handles, tiny angle", {-200, 0}, {200 * std::cos(a), 200 * std::sin(a)}, pathNode::SMOOTH},
        {"short handles, wide angle", {-0.01, 0}, {0.007, 0.007}, pathNode::CUSP},
        {"both retracted", {a / 2, 0}, {0, a / 2}, pathNode::SHARP},
        {"one retracted", {0, 0}, {2, 0}, pathNode::CUSP},
    };
    for (const Row& r : rows) {
        CAPTURE(r.name);
        CHECK(joint(r.in, r.out).classifyNode(1, t) == r.expected);
    }

    const path line = closedSquare();
    CHECK(line.classifyNode(2, t) == pathNode::SHARP); // a LINETO, whatever its handles
    const path open = joint({-2, 0}, {2, 0});
    CHECK(open.classifyNode(0, t) == pathNode::SMOOTH); // the MOVETO of an open path
    CHECK(open.classifyNode(7, t) == pathNode::SHARP);
    CHECK(open.classifyNode(-1, t) == pathNode::SHARP);

    // The last node of an open path: sharp only when both its handles lie on it.
    path end;
    end.moveTo(0, 0);
    end.cubicTo(5, 0, 1, 1, 5 - a, 0);
    CHECK(end.classifyNode(1, t) == pathNode::SMOOTH); // cp1 far away
    end.nodeRef(1).cp1 = Point2d(5, a);
    CHECK(end.classifyNode(1, t) == pathNode::SHARP);
    end.nodeRef(1).cp2 = Point2d(5 - b, 0);
    CHECK(end.classifyNode(1, t) == pathNode::SMOOTH);
}

TEST_CASE("reclassifying a square of straight cubics keeps every corner a cusp")
{
    // The corners of a square drawn with cubics have equal perpendicular handles; a node removed
    // from it and the behaviours derived again must not call any remaining corner smooth, since the
    // node editor then pulls smooth handles into line.
    path square;
    square.moveTo(0, 0);
    for (const Point2d& p : {Point2d(5, 0), Point2d(10, 0), Point2d(10, 10), Point2d(0, 10), Point2d(0, 0)})
        square.straightCubicTo(p.x, p.y);
    square.close();
    REQUIRE(square.nodeCount() == 7);
    square.updateBehaviours();
    CHECK(square.node(1).behaviour == pathNode::SMOOTH); // (5, 0) lies mid-edge
    for (int i : {0, 2, 3, 4, 5})
        CHECK(square.node(i).behaviour == pathNode::CUSP);

    QVector<pathNode> nodes = square.data();
    nodes.remove(3); // the corner (10, 10)
    path cut(nodes);
    cut.updateBehaviours();
    for (int i : {0, 2, 3, 4}) {
        CAPTURE(i);
        CHECK(cut.node(i).behaviour == pathNode::CUSP);
    }
}

TEST_CASE("updateBehaviour writes both records of a closed path's start vertex")
{
    path p = closedSquare();
    p.nodeRef(0).behaviour = pathNode::SMOOTH;
    p.nodeRef(4).behaviour = pathNode::SMOOTH;
    p.updateBehaviour(0);
    // Node 4 is the closing straight cubic, node 1 a LINETO whose cp1 lies on the start: the
    // incoming handle sits at the thirds, the outgoing one on the node.
    CHECK(p.node(0).behaviour == pathNode::CUSP);
    CHECK(p.node(4).behaviour == pathNode::CUSP);
    p.updateBehaviour(5); // the CLOSE record: nothing
    CHECK(p.node(5).behaviour == pathNode::SMOOTH);
}

TEST_CASE("a path holding only a CLOSE record acts as empty")
{
    pathNode c;
    c.type = pathNode::CLOSE;
    c.point = Point2d(3, 3);
    path p(QVector<pathNode>{c});
    CHECK(p.isClosed());
    CHECK(p.pointCount() == 0);
    CHECK(p.lastNodeIndex() == -1);
    CHECK(p.firstPoint().IsIdentical({0, 0}));
    CHECK(p.lastPoint().IsIdentical({0, 0}));
    int i = 0;
    CHECK_FALSE(p.nextNode(i));
    CHECK_FALSE(p.previousNode(i));
    CHECK(p.classifyNode(0, 0.001) == pathNode::SHARP);
    p.updateBehaviours();
    p.updateBehaviour(0);
    p.lineTo(1, 1);
    p.close();
    CHECK(p.nodeCount() == 1);
    CHECK(p.toPolyline(0.001).Size() == 0);
    CHECK(p.toPainterPath().isEmpty());
    CHECK(p.toSvg({}) == QStringLiteral("<path d=\"\" stroke=\"black\" stroke-width=\"1\" fill=\"none\" />"));
    CHECK(p.reverse());
    CHECK(p.splitAt(0).isEmpty());
    CHECK(p.openAt(0));
    CHECK(p.isEmpty());

    // Two records, MOVETO and CLOSE: previousNode must not circle for ever.
    pathNode m;
    path q(QVector<pathNode>{m, c});
    i = 1;
    CHECK_FALSE(q.previousNode(i));
    i = 0;
    CHECK_FALSE(q.nextNode(i));
}

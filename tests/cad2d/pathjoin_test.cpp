/*
 * Exercises the path edits that cut, reverse, join, close and transform node lists, using the
 * small shared fixtures closedSquare and openFive. The edits work in place, so a case builds a
 * fresh path before the next edit. Where an edit is refused, the path is usually compared field by
 * field with an untouched one, which shows that nothing was half changed. A node's type and its
 * two handles describe the segment arriving at it, and the expected values after a cut or a
 * reversal follow from that.
 */
#include "cad2d/path.h"
#include "pathtest.h"

#include <doctest/doctest.h>

#include <QTransform>

#include <cmath>

using namespace pathtest;

TEST_CASE("openAt cuts a closed path open at a node")
{
    path p = closedSquare();
    CHECK(p.openAt(0));
    path opened = closedSquare();
    opened.open();
    CHECK(identical(p, opened));

    // A, B, C, D closed by close: cut at C runs C, D, A, B, C.
    p = closedSquare();
    CHECK(p.openAt(2));
    CHECK_FALSE(p.isClosed());
    const std::vector<Point2d> expected = {{10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}};
    CHECK(points(p) == expected);
    // The types travel with their segments: the cubic is the former closing segment D to A, now in
    // the middle, and the CLOSE record is gone.
    CHECK(types(p) == std::vector<std::int32_t>{pathNode::MOVETO, pathNode::LINETO, pathNode::CUBICTO,
                                                pathNode::LINETO, pathNode::LINETO});
    CHECK(p.node(0).cp1.IsIdentical({10, 10}));
    CHECK(p.node(0).cp2.IsIdentical({10, 10}));
    CHECK(p.node(4).cp1.IsIdentical({10, 0})); // the segment B-C kept its handles

    p = closedSquare();
    CHECK(p.openAt(5)); // the CLOSE record: opens at the start
    // Six records less the CLOSE leave A, B, C, D and the closing cubic's end at A.
    CHECK(p.nodeCount() == 5);

    path open = openFive();
    CHECK_FALSE(open.openAt(2));
    CHECK(identical(open, openFive()));
}

TEST_CASE("splitAt splits an open path after a node")
{
    path p = openFive();
    const path second = p.splitAt(2);
    // The cut node belongs to both halves, so five nodes become 3 + 3. In the second half it is
    // turned into a MOVETO with both handles on its point.
    CHECK(p.nodeCount() == 3);
    REQUIRE(second.nodeCount() == 3);
    CHECK(second.node(0).type == pathNode::MOVETO);
    CHECK(second.node(0).point.IsIdentical({2, 0}));
    CHECK(second.node(0).cp1.IsIdentical({2, 0}));
    CHECK(second.node(0).cp2.IsIdentical({2, 0}));
    CHECK(second.node(1).point.IsIdentical({3, 0}));

    // A cut at the first node is refused like one at the last.
    for (int i : {-1, 0, 4, 5}) {
        CAPTURE(i);
        p = openFive();
        CHECK(p.splitAt(i).isEmpty());
        CHECK(identical(p, openFive()));
    }
    path closed = closedSquare();
    CHECK(closed.splitAt(2).isEmpty());
    CHECK(identical(closed, closedSquare()));
}

TEST_CASE("reverse runs the path the other way")
{
    path p;
    p.moveTo(0, 0);
    p.lineTo(5, 0);
    p.cubicTo(9, 9, 6, 1, 7, 2);
    p.nodeRef(1).behaviour = pathNode::CUSP;
    CHECK(p.reverse());
    REQUIRE(p.nodeCount() == 3);
    // The cubic led to the last node and now leaves the first, so its type moves to node 1, the
    // new end of that segment. Its handles swap as well: (6, 1), (7, 2) becomes (7, 2), (6, 1).
    CHECK(types(p) == std::vector<std::int32_t>{pathNode::MOVETO, pathNode::CUBICTO, pathNode::LINETO});
    CHECK(p.node(0).point.IsIdentical({9, 9}));
    CHECK(p.node(0).cp1.IsIdentical({9, 9}));
    CHECK(p.node(1).point.IsIdentical({5, 0}));
    CHECK(p.node(1).cp1.IsIdentical({7, 2}));
    CHECK(p.node(1).cp2.IsIdentical({6, 1}));
    CHECK(p.node(2).point.IsIdentical({0, 0}));
    // The corner at (5, 0) stays a cusp: reversing does not change the kind of a joint.
    CHECK(p.node(1).behaviour == pathNode::CUSP);

    path square = closedSquare();
    square.reverse();
    CHECK(square.isClosed());
    CHECK(square.nodeCount() == 6);
    const pathNode& c = square.node(5);
    CHECK(c.point.IsIdentical({0, 0}));
    // The start stays at (0, 0) and the CLOSE record stays last; only the corners between them
    // change order.
    const std::vector<Point2d> expected = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}, {0, 0}};
    CHECK(points(square) == expected);

    path one;
    one.moveTo(1, 1);
    CHECK(one.reverse());
    CHECK(one.nodeCount() == 1);
}

TEST_CASE("join picks the nearest ends and reverses or prepends as needed")
{
    auto segment = [](Point2d a, Point2d b) {
        path p;
        p.moveTo(a.x, a.y);
        p.lineTo(b.x, b.y);
        return p;
    };
    const path base = segment({0, 0}, {10, 0});
    struct Row
    {
        const char* name;
        Point2d b0, b1;
        bool reverseOther, appendOther;
        std::vector<Point2d> joined;
    };
    // The joint keeps the end point of whichever path comes first and drops the start of the
    // second. Appending therefore keeps base's (10, 0), while prepending keeps the other path's
    // (0.0005, 0).
    const Row rows[] = {
        {"end to start", {10.0005, 0}, {10, 5}, false, true, {{0, 0}, {10, 0}, {10, 5}}},
        {"end to end", {10, 5}, {10.0005, 0}, true, true, {{0, 0}, {10, 0}, {10, 5}}},
        {"start to end", {0, 5}, {0.0005, 0}, false, false, {{0, 5}, {0.0005, 0}, {10, 0}}},
        {"start to start", {0.0005, 0}, {0, 5}, true, false, {{0, 5}, {0.0005, 0}, {10, 0}}},
    };
    for (const Row& r : rows) {
        CAPTURE(r.name);
        const path other = segment(r.b0, r.b1);
        double d = 0;
        bool rev = false, app = false;
        CHECK(base.canJoin(other, 0.001, d, rev, app));
        CHECK(rev == r.reverseOther);
        CHECK(app == r.appendOther);
        CHECK(d == doctest::Approx(0.0005).epsilon(1e-2));
        // The same 0.0005 gap is refused once the tolerance falls below it.
        CHECK_FALSE(base.canJoin(other, 0.0004, d));
        path p = base;
        CHECK(p.join(other, 0.001));
        CHECK_FALSE(p.isClosed());
        CHECK(points(p) == r.joined);
        CHECK(p.node(0).type == pathNode::MOVETO);
        CHECK(p.node(1).behaviour == pathNode::CUSP); // the joint
    }

    path far = base;
    // The nearest ends, (10, 0) and (12, 0), are 2 apart, beyond the tolerance of 1.
    CHECK_FALSE(far.join(segment({12, 0}, {20, 0}), 1.0));
    CHECK(identical(far, base));
    path closed = closedSquare();
    // A closed path has no free ends, so even a tolerance of 100 does not help.
    CHECK_FALSE(closed.join(base, 100));
}

TEST_CASE("join closes a path whose joined ends meet")
{
    path p;
    p.moveTo(0, 0);
    p.lineTo(10, 0);
    p.lineTo(10, 10);
    path q;
    q.moveTo(10, 10);
    q.lineTo(0, 10);
    q.lineTo(0, 0.0005);
    CHECK(p.join(q, 0.001));
    CHECK(p.isClosed());
    // Three points of p and two of q after the shared (10, 10) make five; the end of the closing
    // segment is the sixth.
    CHECK(p.pointCount() == 6); // the tiny gap gets its own closing segment
}

TEST_CASE("append continues from the last point and marks the joint")
{
    path p = openFive();
    path q;
    q.moveTo(4, 0);
    q.lineTo(5, 1);
    p.append(q);
    REQUIRE(p.nodeCount() == 6);
    CHECK(p.node(4).behaviour == pathNode::CUSP);
    CHECK(p.node(5).point.IsIdentical({5, 1}));
    CHECK(p.node(5).cp1.IsIdentical({4, 0}));

    path single;
    single.moveTo(9, 9);
    p.append(single);
    // A path of one node has no segment to add, so the count stays at 6.
    CHECK(p.nodeCount() == 6);

    path self = openFive();
    self.append(self);
    // Source and target are the same object here: five nodes plus the four after its own MOVETO
    // give 9.
    CHECK(self.nodeCount() == 9);
}

TEST_CASE("closeIfEndsMeet on both sides of the tolerance")
{
    auto almost = [](double gap) {
        path p;
        p.moveTo(0, 0);
        p.lineTo(10, 0);
        p.lineTo(10, 10);
        p.cubicTo(0, gap, 5, 10, 1, gap);
        return p;
    };
    path p = almost(0.0005);
    CHECK(p.closeIfEndsMeet(0.001));
    CHECK(p.isClosed());
    CHECK(p.nodeCount() == 5); // no closing segment added
    CHECK(p.node(3).point.IsIdentical({0, 0}));
    // The handle moves with its end point: closing shifts the end by (0, -0.0005), which takes cp2
    // from (1, 0.0005) to (1, 0).
    CHECK(p.node(3).cp2.IsIdentical({1, 0}));
    CHECK(p.closeIfEndsMeet(0.001)); // already closed

    path q = almost(0.002);
    CHECK_FALSE(q.closeIfEndsMeet(0.001));
    CHECK(identical(q, almost(0.002)));

    // Two nodes are too few to close even when they coincide, and so is an empty path.
    path two;
    two.moveTo(0, 0);
    two.lineTo(0, 0);
    CHECK_FALSE(two.closeIfEndsMeet(1));
    CHECK_FALSE(path().closeIfEndsMeet(1));
}

TEST_CASE("smoothClosure mirrors the first outgoing handle through the last node")
{
    path p;
    p.moveTo(0, 0);
    p.cubicTo(10, 0, 2, 3, 8, -3);
    p.cubicTo(0, 0, 12, 3, 1, 1);
    p.close();
    p.smoothClosure();
    // The first outgoing handle (2, 3) mirrored through (0, 0) gives (-2, -3), replacing the (1,
    // 1) set above.
    CHECK(p.node(2).cp2.IsIdentical({-2, -3}));

    path short2;
    short2.moveTo(0, 0);
    short2.lineTo(1, 1);
    const path before = short2;
    short2.smoothClosure();
    CHECK(identical(short2, before));
}

TEST_CASE("transforms move every point of every node")
{
    const path square = closedSquare();
    auto mapped = [&](auto&& f) {
        path p = square;
        f(p);
        return p;
    };
    const path t = mapped([](path& p) { p.translate(2, -1); });
    const path s = mapped([](path& p) { p.scale(2, 10, 10); });
    const path r = mapped([](path& p) { p.rotate(90, 0, 0); });
    // QTransform maps x to m11*x + m21*y and y to m12*x + m22*y, so this matrix sends (x, y) to
    // (-y, x), the same quarter turn as rotate(90, 0, 0).
    const path m = mapped([](path& p) { p.transform(QTransform(0, 1, -1, 0, 0, 0)); });
    for (int i = 0; i < square.nodeCount(); ++i) {
        CAPTURE(i);
        const pathNode& n = square.node(i);
        CHECK(t.node(i).point.IsIdentical(n.point + Point2d(2, -1)));
        CHECK(t.node(i).cp2.IsIdentical(n.cp2 + Point2d(2, -1)));
        CHECK(s.node(i).cp1.IsIdentical((n.cp1 - Point2d(10, 10)) * 2 + Point2d(10, 10)));
        // The rotated points need a tolerance because the cosine of 90 degrees does not come out
        // as exactly zero in floating point.
        CHECK(near(r.node(i).point, {-n.point.y, n.point.x}, 1e-12));
        CHECK(near(r.node(i).cp1, {-n.cp1.y, n.cp1.x}, 1e-12));
        CHECK(near(m.node(i).point, r.node(i).point, 1e-12));
        CHECK(t.node(i).type == n.type);
        CHECK(t.node(i).behaviour == n.behaviour);
    }
    // These free functions take the point, then the centre, then the angle, whereas path::rotate
    // takes the angle first.
    CHECK(near(rotatePointDeg(1, 0, 0, 0, 90), {0, 1}, 1e-15));
    CHECK(near(rotatePointRad(3, 2, 2, 2, 3.14159265358979323846), {1, 2}, 1e-15));
}

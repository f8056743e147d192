/*
 * Checks measuring, orientation, editing, searching and transforming of a 2D polyline, mainly
 * through tables of small shapes with results worked out by hand. A polyline counts as open unless
 * its last point repeats the first; Close adds that repeat, and some searches take a flag for the
 * closing edge instead. Much of the coverage is about degenerate input: no points, one point,
 * coinciding points and collinear points. Several methods report these through special values such
 * as -1 or 0, and their callers have to tell those from real results.
 */
#include "geom/polyline/Polyline2d.h"

#include "base/Exception.h"
#include "geom/Bounds.h"
#include "geom/polyline/Polyline.h"
#include "polyline_cases.h"

#include <doctest/doctest.h>

#include <cmath>
#include <initializer_list>
#include <string>

namespace {

CPolyline2d Poly2d(std::initializer_list<Point2d> points)
{
    CPolyline2d p;
    for (const Point2d& q : points)
        p.AddPoint(q);
    return p;
}

CPolyline2d Square() // counter-clockwise, open
{
    return Poly2d({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
}

bool Same(const CPolyline2d& a, const CPolyline2d& b)
{
    return SamePoints(a, b);
}

} // namespace

TEST_CASE("Polyline2d: measures of the square, open, closed and reversed")
{
    CPolyline2d open = Square();
    CPolyline2d closed = Square();
    closed.Close();
    CPolyline2d reversed = Square();
    reversed.Reverse();

    struct Case
    {
        const char* name;
        // Held by reference, so the three polylines above must outlive the table.
        const CPolyline2d& p;
        int orientation;
        double length;
    } cases[] = {
        {"open", open, 1, 30.0},
        {"closed", closed, 1, 40.0},
        {"reversed", reversed, -1, 30.0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CHECK(c.p.Orientation() == c.orientation);
        // Area has no sign and takes the closing edge as given, so the open, closed and reversed
        // squares all give 100. Length counts only the edges present: 30 open, 40 closed.
        CHECK(c.p.Area() == doctest::Approx(100.0));
        CHECK(c.p.Length() == doctest::Approx(c.length));
        CHECK(c.p.GetLength() == c.p.Length());
        // The winding number carries the direction: 1 inside a counter-clockwise square, -1 inside
        // a clockwise one, 0 outside.
        CHECK(c.p.WindingNumber({5, 5}) == c.orientation);
        CHECK(c.p.WindingNumber({15, 5}) == 0);
    }

    CHECK(CPolyline2d().Area() == 0.0);
    CHECK(Poly2d({{3, 4}}).Area() == 0.0);
    CHECK(Poly2d({{3, 4}}).Length() == 0.0);
    CHECK(Poly2d({{0, 0}, {1, 1}}).Orientation() == 0);
    CHECK(Poly2d({{0, 0}, {1, 1}, {2, 2}}).WindingNumber({1, 1}) == 0);
}

TEST_CASE("Polyline2d: MakeCCW and MakeCW")
{
    CPolyline2d p = Square();
    CHECK(p.MakeCCW());
    CHECK(Same(p, Square())); // already counter-clockwise: untouched
    CHECK(p.MakeCW());
    CHECK(p.Orientation() == -1);
    // MakeCW reversed the order, so the former last point is now the first.
    CHECK(p[0].IsIdentical(Point2d(0, 10)));

    // Collinear points have no orientation: both reverse and report failure.
    const CPolyline2d line = Poly2d({{0, 0}, {1, 0}, {2, 0}});
    CPolyline2d a = line;
    // A false result does not mean that nothing changed: the points have been reversed all the
    // same.
    CHECK_FALSE(a.MakeCCW());
    CHECK(a[0].IsIdentical(Point2d(2, 0)));
    CPolyline2d b = line;
    CHECK_FALSE(b.MakeCW());
    CHECK(b[0].IsIdentical(Point2d(2, 0)));
}

TEST_CASE("Polyline2d: Close appends point 0 unless the ends are exactly equal")
{
    struct Case
    {
        CPolyline2d in;
        std::size_t size;
    } cases[] = {
        {Poly2d({{0, 0}, {1, 0}}), 3},
        {Poly2d({{0, 0}, {1, 0}, {0.000001, 0}}), 4}, // within 1e-5 but not identical
        {Poly2d({{0, 0}, {1, 0}, {0, 0}}), 3},
        {Poly2d({{5, 5}}), 1},
        {CPolyline2d(), 0},
    };
    for (Case& c : cases) {
        CPolyline2d p = c.in;
        p.Close();
        CHECK(p.Size() == c.size);
        // Only a polyline that grew is checked, which also keeps GetFront and GetBack away from
        // the empty one.
        if (p.Size() > c.in.Size())
            CHECK(p.GetBack().IsIdentical(p.GetFront()));
    }
}

TEST_CASE("Polyline2d: Trim and SetStart")
{
    const CPolyline2d five = Poly2d({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
    CPolyline2d p = five;
    // The argument is the number of points to keep, so 2 leaves indices 0 and 1.
    p.Trim(2);
    CHECK(Same(p, Poly2d({{0, 0}, {1, 0}})));
    p = five;
    p.Trim(0);
    CHECK(p.Size() == 0);

    // An index equal to the size is refused too, although keeping all five points would change
    // nothing.
    for (std::int64_t bad : {std::int64_t(5), std::int64_t(6), std::int64_t(-1)}) {
        CAPTURE(bad);
        p = five;
        try {
            p.Trim(bad);
            // FAIL leaves through an exception of doctest's own, which the vx::Exception handler
            // below does not catch, so a missing throw is reported as a failure.
            FAIL("Trim did not throw");
        } catch (const vx::Exception& e) {
            CHECK(e.GetMessage() ==
                  (bad < 0 ? "CPolyline2d::Trim(), index < 0" : "CPolyline2d::Trim(), index >= size"));
        }
        // The range check has to come before any change, so that a refused call leaves the points
        // as they were.
        CHECK(Same(p, five));
    }

    const CPolyline2d abcd = Poly2d({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    p = abcd;
    // The cyclic order is kept: point 2 moves to the front and points 0 and 1 follow the old end.
    // An index at or past the size is ignored, where Trim would throw.
    p.SetStart(2);
    CHECK(Same(p, Poly2d({{1, 1}, {0, 1}, {0, 0}, {1, 0}})));
    for (std::size_t unchanged : {std::size_t(0), std::size_t(4), std::size_t(9)}) {
        p = abcd;
        p.SetStart(unchanged);
        CHECK(Same(p, abcd));
    }
}

TEST_CASE("Polyline2d: PointAtFraction")
{
    const CPolyline2d l = Poly2d({{0, 0}, {10, 0}, {10, 10}});
    struct Case
    {
        const CPolyline2d p;
        double f;
        Point2d expected;
    } cases[] = {
        {l, 0.5, {10, 0}},
        {l, 0.25, {5, 0}},
        {l, 0.75, {10, 5}},
        {l, 2.0, {10, 10}},
        {l, -1.0, {0, 0}},
        {Poly2d({{3, 4}}), 0.0, {3, 4}},
        {Poly2d({{3, 4}}), 0.5, {0, 0}},
        {CPolyline2d(), 0.5, {0, 0}},
        {Poly2d({{2, 2}, {2, 2}}), 0.5, {0, 0}}, // no length to walk
    };
    for (const Case& c : cases) {
        CAPTURE(c.f);
        const Point2d q = c.p.PointAtFraction(c.f);
        CHECK(q.x == doctest::Approx(c.expected.x));
        CHECK(q.y == doctest::Approx(c.expected.y));
    }
}

TEST_CASE("Polyline2d: SplitAtFraction")
{
    const CPolyline2d l = Poly2d({{0, 0}, {10, 0}, {10, 10}});
    struct Case
    {
        CPolyline2d p;
        double f, tol;
        int index;
        std::size_t size;
    } cases[] = {
        {l, 0.25, 0.01, 1, 4}, // inserts (5, 0)
        {l, 0.5, 0.01, 1, 3},  // (10, 0) already there
        {l, 0.49, 0.5, 1, 3},  // (9.8, 0) lies within 0.5 of (10, 0)
        {l, 0.0, 0.01, 0, 3},
        {l, 1.0, 0.01, 2, 3},
        {l, 1.5, 0.01, -1, 3},
        {l, -0.1, 0.01, -1, 3},
        {l, std::nan(""), 0.01, -1, 3},
        {Poly2d({{1, 1}}), 0.5, 0.01, -1, 1},
        {Poly2d({{1, 1}, {1, 1}}), 0.5, 0.01, 0, 2}, // zero length: the start point
    };
    for (Case& c : cases) {
        CAPTURE(c.f);
        CHECK(c.p.SplitAtFraction(c.f, c.tol) == c.index);
        CHECK(c.p.Size() == c.size);
    }
    CPolyline2d p = l;
    REQUIRE(p.SplitAtFraction(0.25, 0.01) == 1);
    CHECK(p[1].IsIdentical(Point2d(5, 0)));
}

TEST_CASE("Polyline2d: nearest point, distance and nearest segment")
{
    const CPolyline2d seg = Poly2d({{0, 0}, {10, 0}});
    Point2d q;
    double d = 0;
    // The return value is the position as a fraction of the length, here 5 of 10; the point and
    // its distance come back through q and d.
    CHECK(seg.NearestPoint({5, 3}, q, d) == doctest::Approx(0.5));
    CHECK(q.IsIdentical(Point2d(5, 0)));
    CHECK(d == doctest::Approx(3.0));
    CHECK(seg.NearestPoint({5, 3}).IsIdentical(Point2d(5, 0)));
    CHECK(seg.DistanceTo({5, 3}) == doctest::Approx(3.0));
    CHECK(seg.DistanceTo({-3, 4}) == doctest::Approx(5.0));

    // Empty: -1 and outputs untouched; one point: that point, result 1.
    q = Point2d(7, 7);
    d = 42;
    CHECK(CPolyline2d().NearestPoint({1, 1}, q, d) == -1.0);
    CHECK((q.IsIdentical(Point2d(7, 7)) && d == 42));
    CHECK(Poly2d({{3, 4}}).NearestPoint({0, 0}, q, d) == 1.0);
    CHECK((q.IsIdentical(Point2d(3, 4)) && d == doctest::Approx(5.0)));
    // All points coincide: fraction 0 rather than 0/0.
    CHECK(Poly2d({{1, 1}, {1, 1}}).NearestPoint({4, 5}, q, d) == 0.0);
    CHECK(d == doctest::Approx(5.0));
    CHECK(CPolyline2d().NearestPoint({1, 1}).IsIdentical(Point2d(0, 0)));

    CHECK(CPolyline2d().DistanceTo({1, 1}) == -1.0);
    CHECK(Poly2d({{3, 4}}).DistanceTo({0, 0}) == doctest::Approx(5.0));
    CHECK(CPolyline2d().MaxDistanceTo(seg) == -1.0);
    CHECK(seg.MaxDistanceTo(CPolyline2d()) == -1.0);
    // The farthest vertex decides: (0,2) is 2 from the segment and (5,7) is 7.
    CHECK(Poly2d({{0, 2}, {5, 7}}).MaxDistanceTo(seg) == doctest::Approx(7.0));

    const CPolyline2d sq = Square();
    struct Case
    {
        Point2d p;
        bool closed;
        std::size_t k;
    } cases[] = {
        {{10.5, 5}, true, 2}, {{-1, 5}, true, 4},   {{-1, 4}, false, 0}, {{5, 11}, false, 3},
        {{5, -1}, false, 1},  {{-1, -1}, false, 0}, // point 0 is nearest: no segment is strictly nearer
    };
    for (const Case& c : cases)
        CHECK(sq.NearestSegment(c.p, c.closed) == c.k);
    CHECK(Poly2d({{0, 0}}).NearestSegment({1, 1}, false) == 0);
    CHECK(CPolyline2d().NearestSegment({1, 1}, true) == 0);
    // A zero-length segment is never chosen.
    CHECK(Poly2d({{0, 0}, {5, 5}, {5, 5}, {10, 0}}).NearestSegment({7, 2}, false) == 3);
}

TEST_CASE("Polyline2d: HasPointNear and IsPointNearSegment")
{
    const CPolyline2d seg = Poly2d({{0, 0}, {10, 0}});
    CHECK_FALSE(seg.HasPointNear({5, 1}, 1.0)); // segment distance 1 is not below 1
    CHECK(seg.HasPointNear({0, 1}, 1.0));       // vertex distance 1 is within 1
    CHECK(seg.HasPointNear({5, 0.5}, 1.0));
    CHECK_FALSE(CPolyline2d().HasPointNear({0, 0}, 1.0));

    CHECK(IsPointNearSegment({0, 0}, {10, 0}, {5, 0.5}, 1.0));
    // The tolerance does not reach past the ends: (11,0) is only 1 from the end point, yet it is
    // rejected with tolerance 2.
    CHECK_FALSE(IsPointNearSegment({0, 0}, {10, 0}, {11, 0}, 2.0)); // foot beyond the end
    CHECK_FALSE(IsPointNearSegment({0, 0}, {10, 0}, {5, 1}, 1.0));
    CHECK_FALSE(IsPointNearSegment({1, 1}, {1, 1.000001}, {1, 1}, 1.0)); // degenerate segment
}

TEST_CASE("Polyline2d: vertex searches break ties as specified")
{
    // Both (0,0) and (2,0) are 1 away, and the lower index wins.
    CHECK(Poly2d({{0, 0}, {2, 0}, {1, 5}}).ClosestPoint(Point2d(1, 0)) == 0);
    // The z of 99 plays no part in the distance, which is 1 to vertex 1.
    CHECK(Poly2d({{0, 3}, {2, 0}, {1, 5}}).ClosestPoint(Point(2, 1, 99)) == 1);
    // Lowest y; equal y goes to the larger x; then the first.
    CHECK(Poly2d({{0, 1}, {3, 0}, {5, 0}, {5, 0}, {1, 2}}).LowestPoint() == 2);
    CHECK(Poly2d({{0, 1}, {3, -1}, {5, 0}}).LowestPoint() == 1);
}

TEST_CASE("Polyline2d: construction, bounds and transforms")
{
    CPolyline line3;
    line3.AddPoint(1, 2, 3);
    line3.AddPoint(4, 5, 6);
    const CPolyline2d p(line3);
    CHECK(Same(p, Poly2d({{1, 2}, {4, 5}})));

    const vx::Bounds b = p.GetBounds();
    CHECK(b.IsValid());
    CHECK(b.GetMin().IsIdentical(Point(1, 2, 0)));
    CHECK(b.GetMax().IsIdentical(Point(4, 5, 0)));
    CHECK(p.GetBounds2d().GetArea() == doctest::Approx(9.0));
    CHECK_FALSE(CPolyline2d().GetBounds().IsValid());
    CHECK_FALSE(CPolyline2d().GetBounds2d().IsValid());

    CPolyline2d q = p;
    // The source is the list that is growing, so the copy has to stop after the two original
    // points.
    q.Append(q); // self-append doubles the points
    CHECK(Same(q, Poly2d({{1, 2}, {4, 5}, {1, 2}, {4, 5}})));
    q.Grow(2).Add(7, 8).Add(Point2d(9, 9));
    // Four points, two from Grow, which start at (0, 0), and one from each Add make 8.
    CHECK(q.Size() == 8);
    CHECK(q[4].IsIdentical(Point2d(0, 0)));
    CHECK(q.GetBack().IsIdentical(Point2d(9, 9)));
    q.AddPoint(Point(1, 1, 5));
    CHECK(q.GetBack().IsIdentical(Point2d(1, 1)));

    CPolyline2d r = Poly2d({{2, 1}});
    // The angle is in degrees, counter-clockwise about the centre (1,1), so (2,1) turns to (1,2).
    // The two moves that follow add up to (1.5, -1.5) and end at (2.5, 0.5).
    r.Rotate(90, 1, 1);
    CHECK(r[0].x == doctest::Approx(1.0));
    CHECK(r[0].y == doctest::Approx(2.0));
    r.Translate(1, -2);
    r.Translate(Point2d(0.5, 0.5));
    CHECK(r[0].x == doctest::Approx(2.5));
    CHECK(r[0].y == doctest::Approx(0.5));
}

/*
 * Checks CPolyline against results worked out by hand, from plain edits and transforms through
 * distances and walks along the XY length to winding numbers. Cases build short polylines with
 * Make, apply one operation at a time and compare the resulting vertices through Same, which is
 * exact unless a tolerance is passed. Many cases are tables whose rows are captured, so a failure
 * names its row. The unit-square corners a, b, c and d are shared constants, listed
 * counter-clockwise, and the sign of the orientation checks depends on that order.
 */
#include "geom/polyline/Polyline.h"

#include "base/Exception.h"

#include <doctest/doctest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Appends in list order, so the i-th listed point gets index i; the index expectations in the
// tables rely on that.
CPolyline Make(std::initializer_list<Point> pts)
{
    CPolyline p;
    for (const Point& q : pts)
        p.AddPoint(q);
    return p;
}

// Points as exact text, for compact expectations.
std::vector<Point> Pts(const CPolyline& p)
{
    // Copied out by value, so the list stays usable when the polyline was a temporary or is edited
    // afterwards.
    return p.GetPoints();
}

// Lists of different length never match. With eps 0 coordinates must be equal, otherwise each pair
// may be up to eps apart in 3D, the limit included.
bool Same(const std::vector<Point>& a, const std::vector<Point>& b, double eps = 0.0)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (eps == 0.0 ? !a[i].IsIdentical(b[i]) : a[i].Distance(b[i]) > eps)
            return false;
    }
    return true;
}

// Takes the polyline by value, so the caller's copy keeps its vertices and can be trimmed again.
// An empty result means Trim did not throw, which is what an empty error column in the table
// stands for.
std::string TrimError(CPolyline p, std::int64_t index)
{
    try {
        p.Trim(index);
    } catch (const vx::Exception& e) {
        return e.GetMessage();
    }
    return "";
}

// Counter-clockwise seen from +z, with a at the origin; near-closing points such as (1e-9, 0, 0)
// are therefore offsets from a.
const Point a(0, 0, 0), b(1, 0, 0), c(1, 1, 0), d(0, 1, 0);

} // namespace

TEST_CASE("CPolyline: building and plain edits")
{
    CPolyline p;
    CHECK(p.Size() == 0);
    CHECK_FALSE(p.RemoveLast());
    // With no vertices there is no extent, so the box reports itself invalid instead of collapsing
    // onto the origin.
    CHECK_FALSE(p.GetBounds().IsValid());
    // The fixed part is 24 bytes and each Point adds 24 for its three doubles, so five points give
    // 24 * 5 + 24 = 144 below.
    CHECK(p.GetMemorySize() == 24);
    p.AddPoint(Point(1, 2, 3));
    p.AddPoint(4, 5, 6);
    p.AddPoint(Point2d(7, 8));
    p.Add(Point(9, 9, 9)).Add(0, 0, -1);
    CHECK(Same(Pts(p), {{1, 2, 3}, {4, 5, 6}, {7, 8, 0}, {9, 9, 9}, {0, 0, -1}}));
    CHECK(p.GetMemorySize() == 24 * 5 + 24);
    CHECK(p.RemoveLast());
    CHECK(p.Size() == 4);
    CHECK(p.GetPoint(1).IsIdentical(Point(4, 5, 6)));
    CHECK(p.GetPointAt(2).IsIdentical(Point(7, 8, 0)));
    // Each of these accessors must reach the stored vertex and not a copy, or the reads that
    // follow would still see the old values.
    p.PointAt(0)->z = 30;
    p[1].x = 40;
    p.Front().y = 20;
    p.Back().y = 90;
    CHECK(p.GetFront().IsIdentical(Point(1, 20, 30)));
    CHECK(p.GetBack().IsIdentical(Point(9, 90, 9)));
    CHECK(p[1].x == 40);

    // The vertices are now (1,20,30), (40,5,6), (7,8,0) and (9,90,9), so the limits come from
    // different vertices: the smallest y from the second, the smallest z from the third.
    const vx::Bounds box = p.GetBounds();
    CHECK(box.min.IsIdentical(Point(1, 5, 0)));
    CHECK(box.max.IsIdentical(Point(40, 90, 30)));

    p.Reverse();
    CHECK(p.GetFront().IsIdentical(Point(9, 90, 9)));
    CPolyline q = Make({a, b});
    // Source and target are the same list here. Only the two vertices present at the call may be
    // copied; reading on while the list grows would not end at four.
    q.Append(q);
    CHECK(Same(Pts(q), {a, b, a, b}));
    q.Append(Make({c}));
    CHECK(q.Size() == 5);
    // Clear drops the vertices but keeps the storage, so a polyline that is refilled need not
    // allocate again.
    const std::size_t cap = q.GetPoints().capacity();
    q.Clear();
    CHECK(q.Size() == 0);
    CHECK(q.GetPoints().capacity() == cap);
}

TEST_CASE("CPolyline: transforms")
{
    CPolyline p = Make({{1, 0, 2}, {2, 1, -1}});
    CHECK(&p.Scale(2) == &p);
    CHECK(Same(Pts(p), {{2, 0, 4}, {4, 2, -2}}));
    // The three overloads add up to (2, 1, 0), which takes (2,0,4) to (4,1,4) and (4,2,-2) to
    // (6,3,-2).
    p.Translate(Point(1, 1, 1));
    p.Translate(1, 0);
    p.Translate(0, 0, -1);
    CHECK(Same(Pts(p), {{4, 1, 4}, {6, 3, -2}}));
    // A clamp per vertex, not a shift of the whole line: z = -2 rises to 0 while z = 4 stays.
    p.SetMinZ(0);
    CHECK(Same(Pts(p), {{4, 1, 4}, {6, 3, 0}}));
    p.SetZ(7);
    CHECK(Same(Pts(p), {{4, 1, 7}, {6, 3, 7}}));
    p.Rotate(90, 4, 1); // about the first point, counter-clockwise
    // The second vertex is (2,2) from the pivot; a quarter turn makes that (-2,2), hence (2,3).
    // The cosine of 90 degrees does not come out as exactly 0 in doubles, so a tolerance is
    // needed.
    CHECK(Same(Pts(p), {{4, 1, 7}, {2, 3, 7}}, 1e-12));
}

TEST_CASE("CPolyline: insertion positions")
{
    struct Case
    {
        const char* name;
        bool after;
        int index;
        std::vector<Point> expect;
    };
    const Point x(9, 9, 9);
    // Positions outside the list are clamped to its ends: -5 inserts in front, 99 appends.
    // Inserting after INT_MAX also appends, so index + 1 must not be formed in int before
    // clamping, where it would overflow.
    const Case cases[] = {
        {"before -5", false, -5, {x, a, b, c}}, {"before 0", false, 0, {x, a, b, c}},
        {"before 1", false, 1, {a, x, b, c}},   {"before 3", false, 3, {a, b, c, x}},
        {"before 99", false, 99, {a, b, c, x}}, {"after -1", true, -1, {x, a, b, c}},
        {"after -7", true, -7, {x, a, b, c}},   {"after 0", true, 0, {a, x, b, c}},
        {"after 2", true, 2, {a, b, c, x}},     {"after INT_MAX", true, INT_MAX, {a, b, c, x}},
    };
    for (const Case& k : cases) {
        CAPTURE(k.name);
        CPolyline p = Make({a, b, c});
        if (k.after)
            p.InsertPointAfter(k.index, x);
        else
            p.InsertPoint(k.index, x);
        CHECK(Same(Pts(p), k.expect));
    }
    // The inserted point may be one of the polyline's own.
    CPolyline p = Make({a, b, c});
    // p[2] refers into the very storage that the insertion shifts and may reallocate, so the value
    // has to be secured first. Insertions at 0 push the old vertices back, which leaves c last
    // after 3 + 20 = 23 points.
    for (int i = 0; i < 20; ++i)
        p.InsertPoint(0, p[2]);
    CHECK(p.Size() == 23);
    CHECK(p.GetBack().IsIdentical(c));
}

TEST_CASE("CPolyline: closing, trimming and start")
{
    CPolyline one = Make({a});
    // A single vertex has nothing to close, so no duplicate is added.
    one.Close();
    CHECK(one.Size() == 1);
    CPolyline two = Make({a, b});
    two.Close();
    CHECK(Same(Pts(two), {a, b, a}));
    // The last vertex already equals the first, so a second Close adds nothing.
    two.Close();
    CHECK(two.Size() == 3);

    // Close is exact, IsClosed tolerant.
    CPolyline near = Make({a, b, c, Point(1e-9, 0, 0)});
    // 1e-9 lies within the 1e-5 tolerance of point equality, so the line counts as closed; Close
    // still appends an exact copy of a, going from four vertices to five.
    CHECK(near.IsClosed());
    near.Close();
    CHECK(near.Size() == 5);
    CHECK(near.GetBack().IsIdentical(a));
    // Two coinciding vertices enclose nothing and do not count as closed; the same ends with a
    // vertex between them do.
    CHECK_FALSE(Make({a, a}).IsClosed());
    CHECK(Make({a, b, a}).IsClosed());
    // 2e-5 is twice the point tolerance, so the gap is real.
    CHECK_FALSE(Make({a, b, Point(0, 0.00002, 0)}).IsClosed());

    const std::vector<Point> abcd = {a, b, c, d};
    struct Trim
    {
        std::int64_t index;
        std::size_t size;
        const char* error;
    };
    // The index is the number of vertices kept, from 0 to size - 1. An index equal to the size is
    // refused too, although it would keep everything.
    const Trim trims[] = {
        {0, 0, ""},
        {1, 1, ""},
        {3, 3, ""},
        {4, 4, "CPolyline::Trim(), index >= size"},
        {INT64_MAX, 4, "CPolyline::Trim(), index >= size"},
        {-1, 4, "CPolyline::Trim(), index < 0"},
    };
    for (const Trim& t : trims) {
        CAPTURE(t.index);
        CPolyline p = Make({a, b, c, d});
        CHECK(TrimError(p, t.index) == t.error);
        // TrimError worked on its own copy, so the trim is repeated here to look at the vertices;
        // a refused index must leave all four in place.
        try {
            p.Trim(t.index);
        } catch (const vx::Exception&) {
        }
        CHECK(p.Size() == t.size);
        CHECK(Same(Pts(p), std::vector<Point>(abcd.begin(), abcd.begin() + long(t.size))));
    }
    // Even 0 is not below a size of 0, so trimming an empty polyline throws.
    CHECK(TrimError(CPolyline(), 0) == "CPolyline::Trim(), index >= size");

    CPolyline s = Make({a, b, c, d});
    // Rotates the list so that index 2 comes first; a and b, which stood before it, move to the
    // end in their old order.
    s.SetStart(2);
    CHECK(Same(Pts(s), {c, d, a, b}));
    s.SetStart(0);
    CHECK(Same(Pts(s), {c, d, a, b}));
    CPolyline closed = Make({a, b, c, a});
    closed.SetStart(1); // the closing duplicate moves inside
    CHECK(Same(Pts(closed), {b, c, a, a}));
}

TEST_CASE("CPolyline: lengths, nearest vertices and distances")
{
    // The first segment is 5 long in a 3-4-5 triangle, the second a vertical rise of 12: 5 + 12 =
    // 17 in 3D, but only 5 in XY.
    const CPolyline p = Make({{0, 0, 0}, {3, 4, 0}, {3, 4, 12}});
    CHECK(p.Length() == 17);
    CHECK(p.Length2D() == 5);
    CHECK(Make({a}).Length() == 0);
    CHECK(CPolyline().Length2D() == 0);

    const CPolyline v = Make({{0, 0, 0}, {2, 0, 0}, {0, 0, 5}, {-2, 0, 0}});
    CHECK(v.ClosestPoint(Point(0, 0, 0)) == 0);
    CHECK(v.ClosestPoint(Point(1, 0, 0)) == 0);   // tie with index 1 keeps the lower index
    CHECK(v.ClosestPoint2D(Point(0, 0, 5)) == 0); // XY: indices 0 and 2 tie
    // Index 2 is 1 away and index 0 is 4 away, so z decides here, whereas in XY the two coincide.
    CHECK(v.ClosestPoint(Point(0, 0, 4)) == 2);
    CHECK(v.ClosestPoint2D(Point(-1.5, 3, 0)) == 3);

    // -1 can't be a distance, so it marks a polyline without vertices.
    CHECK(CPolyline().DistanceTo(a) == -1);
    CHECK(CPolyline().DistanceTo2D(a) == -1);
    const CPolyline single = Make({{3, 4, 12}});
    // Without a segment the distance goes to the lone vertex: 3, 4, 12 gives 13 in 3D and 5 in XY.
    CHECK(single.DistanceTo(Point()) == 13);
    CHECK(single.DistanceTo2D(Point()) == 5);
    const CPolyline line = Make({{0, 0, 0}, {10, 0, 0}});
    CHECK(line.DistanceTo(Point(5, 3, 4)) == doctest::Approx(5));
    CHECK(line.DistanceTo2D(Point(5, 3, 4)) == doctest::Approx(3));
    // The foot of the perpendicular would fall before the start, so the distance is taken to the
    // end vertex: offsets 3 and 4 give 5. The next check does the same past the other end.
    CHECK(line.DistanceTo(Point(-3, 4, 0)) == doctest::Approx(5));
    CHECK(line.DistanceTo(Point(13, 0, 4)) == doctest::Approx(5));
    // A repeated vertex (zero-length segment) does not divide by zero.
    const CPolyline dup = Make({{0, 0, 0}, {0, 0, 0}, {0, 4, 0}});
    CHECK(dup.DistanceTo(Point(1, 2, 0)) == doctest::Approx(1));

    const CPolyline base = Make({{0, 0, 0}, {10, 0, 0}});
    // The vertices lie 0.5, 1.5 and 30 from base, and the result is the largest of them. A
    // positive second argument is a cap: once a vertex exceeds it the cap itself is returned. A
    // cap of 0, or none, measures everything.
    const CPolyline near = Make({{0, 0.5, 0}, {5, 1.5, 0}, {10, 30, 0}});
    CHECK(near.Distance(base, 1.0) == 1.0); // stops at (5,1.5), never sees 30
    CHECK(near.Distance(base, 100.0) == doctest::Approx(30));
    CHECK(near.Distance(base, 0.0) == doctest::Approx(30));
    CHECK(near.Distance2D(base) == doctest::Approx(30));
    CHECK(near.Distance2D(base, 1.0) == 1.0);
    const CPolyline lifted = Make({{0, 0, 3}, {10, 0, 4}});
    CHECK(lifted.Distance(base, 0) == doctest::Approx(4));
    CHECK(lifted.Distance2D(base, 0) == 0);
    // Either side being empty gives -1, whatever the cap.
    CHECK(base.Distance(CPolyline(), 1) == -1);
    CHECK(CPolyline().Distance2D(base) == -1);
}

TEST_CASE("CPolyline: walks along the XY length")
{
    // Fractions: the ends keep their z, interior points get z = 0.
    const CPolyline p = Make({{0, 0, 5}, {10, 0, 5}});
    struct Case
    {
        double fraction;
        Point expect;
    };
    // Fractions at or below 0 yield the first vertex and those at or above 1 the last, z included.
    // Between them the point is computed in XY: 0.25 of 10 is x = 2.5, with z = 0 although both
    // ends have 5.
    const Case cases[] = {
        {0.5, {5, 0, 0}}, {1.0, {10, 0, 5}}, {7.0, {10, 0, 5}},
        {0.0, {0, 0, 5}}, {-2, {0, 0, 5}},   {0.25, {2.5, 0, 0}},
    };
    for (const Case& k : cases) {
        CAPTURE(k.fraction);
        CHECK(p.PointAtFraction(k.fraction).IsIdentical(k.expect));
    }
    CHECK(CPolyline().PointAtFraction(0.5).IsIdentical(Point()));
    CHECK(Make({{1, 2, 3}}).PointAtFraction(0.5).IsIdentical(Point())); // no segment qualifies
    CHECK(Make({{1, 2, 3}}).PointAtFraction(1).IsIdentical(Point(1, 2, 3)));
    // The XY length is 2 + 2 = 4, so 0.75 lies 3 along, one unit into the second segment.
    const CPolyline bend = Make({{0, 0, 0}, {2, 0, 1}, {2, 2, 1}});
    CHECK(bend.PointAtFraction(0.75).IsIdentical(Point(2, 1, 0)));
    CHECK(bend.PointAtFraction(0.5).IsIdentical(Point(2, 0, 0))); // the vertex falls to the next segment

    CPolyline ins = Make({{0, 0, 0}, {8, 0, 0}});
    // The return value is the index of the new vertex: 0.25 of 8 is x = 2, placed between the two
    // ends. Fractions at or beyond the ends insert a duplicate of the end vertex.
    CHECK(ins.InsertPointAtFraction(0.25) == 1);
    CHECK(Same(Pts(ins), {{0, 0, 0}, {2, 0, 0}, {8, 0, 0}}));
    CHECK(ins.InsertPointAtFraction(0) == 0);
    CHECK(ins.InsertPointAtFraction(1.5) == 4);
    CHECK(Same(Pts(ins), {{0, 0, 0}, {0, 0, 0}, {2, 0, 0}, {8, 0, 0}, {8, 0, 0}}));
    CPolyline empty;
    // -1 means nothing was inserted, as the sizes below confirm: a fraction inside the line needs
    // a positive XY length to land on.
    CHECK(empty.InsertPointAtFraction(0.5) == -1);
    CPolyline lone = Make({{1, 1, 1}});
    CHECK(lone.InsertPointAtFraction(0.5) == -1);
    CHECK(lone.Size() == 1);
    CPolyline flat = Make({{1, 1, 1}, {1, 1, 9}}); // zero XY length
    CHECK(flat.InsertPointAtFraction(0.5) == -1);
    CHECK(flat.Size() == 2);

    struct Trim
    {
        double length;
        std::vector<Point> expect;
    };
    // The limit is measured in XY, where both segments are 2 long. A length of 3 ends halfway
    // along the second, whose z runs from 0 to 4, so the cut gets z = 2.
    const CPolyline l = Make({{0, 0, 0}, {2, 0, 0}, {2, 2, 4}});
    const Trim trims[] = {
        {3, {{0, 0, 0}, {2, 0, 0}, {2, 1, 2}}}, // cut interpolated in 3D
        {2, {{0, 0, 0}, {2, 0, 0}, {2, 0, 0}}}, // a cut on a vertex repeats it
        {4, {{0, 0, 0}, {2, 0, 0}, {2, 2, 4}}},
        {99, {{0, 0, 0}, {2, 0, 0}, {2, 2, 4}}},
        {0, {{0, 0, 0}, {0, 0, 0}}},
        {-5, {{0, 0, 0}, {0, 0, 0}}}, // negative counts as 0
    };
    for (const Trim& t : trims) {
        CAPTURE(t.length);
        CHECK(Same(Pts(l.TrimmedToLength(t.length)), t.expect));
        CPolyline m = l;
        m.TrimToLength(t.length);
        CHECK(Same(Pts(m), t.expect));
    }
    CHECK(l.Size() == 3);
    CHECK(CPolyline().TrimmedToLength(3).Size() == 0);
    // A vertical step with a negative length must not produce NaN.
    const CPolyline riser = Make({{0, 0, 0}, {0, 0, 5}, {1, 0, 5}});
    // The first segment has no XY length, so dividing by it for the cut position would spoil z,
    // the coordinate that changes there.
    const CPolyline cut = riser.TrimmedToLength(-1);
    for (const Point& q : cut.GetPoints())
        CHECK(std::isfinite(q.z));
}

TEST_CASE("CPolyline: nearest point in XY")
{
    // Marker values, so that the checks after the call on an empty polyline can tell that neither
    // output was written.
    Point q(7, 7, 7);
    double dist = 42;
    CHECK(CPolyline().NearestPoint2D(Point(), q, dist) == -1);
    CHECK(q.IsIdentical(Point(7, 7, 7)));
    CHECK(dist == 42);

    // A lone vertex counts as the end, fraction 1, and is returned with its own z.
    CHECK(Make({{3, 4, 5}}).NearestPoint2D(Point(), q, dist) == 1);
    CHECK(dist == 5);
    CHECK(q.IsIdentical(Point(3, 4, 5)));

    const CPolyline l = Make({{0, 0, 1}, {4, 0, 1}, {4, 4, 1}});
    // The nearest spot is (4,2) on the second segment: 4 + 2 = 6 of an XY length of 8, so 0.75.
    // Its z is 0 although the line runs at z = 1.
    CHECK(l.NearestPoint2D(Point(5, 2, 9), q, dist) == doctest::Approx(0.75));
    CHECK(dist == doctest::Approx(1));
    CHECK(q.IsIdentical(Point(4, 2, 0)));
    CHECK(l.NearestPoint2D(Point(-1, -1, 0), q, dist) == 0); // before the start: point 0, z = 0
    CHECK(q.IsIdentical(Point(0, 0, 0)));
    CHECK(dist == doctest::Approx(std::sqrt(2.0)));
    CHECK(l.NearestPoint2D(Point(9, 9, 0), q, dist) == doctest::Approx(1));

    // Zero XY length: the point and distance as usual, fraction 0.
    const CPolyline flat = Make({{1, 1, 0}, {1, 1, 5}});
    CHECK(flat.NearestPoint2D(Point(1, 3, 0), q, dist) == 0);
    CHECK(dist == 2);
    CHECK(q.IsIdentical(Point(1, 1, 0)));
}

TEST_CASE("CPolyline: orientation and winding number on squares")
{
    struct Case
    {
        const char* name;
        std::vector<Point> pts;
        int orientation;
        int inside; // winding number at (0.5, 0.5)
    };
    // Open and closed lists agree because the closing edge is implied. Going round twice keeps the
    // orientation at 1 but doubles the winding number. In the figure eight the two lobes have
    // opposite areas that cancel to 0, while (0.5, 0.5) lies in the counter-clockwise lower one.
    const Case cases[] = {
        {"ccw", {a, b, c, d}, 1, 1},
        {"ccw closed", {a, b, c, d, a}, 1, 1},
        {"cw", {a, d, c, b}, -1, -1},
        {"cw closed", {a, d, c, b, a}, -1, -1},
        {"ccw twice", {a, b, c, d, a, b, c, d}, 1, 2},
        {"ccw twice closed", {a, b, c, d, a, b, c, d, a}, 1, 2},
        {"cw twice", {a, d, c, b, a, d, c, b, a}, -1, -2},
        {"two points", {a, c}, 0, 0},
        {"collinear", {a, b, Point(2, 0, 0)}, 0, 0},
        {"figure eight", {a, b, Point(0, 2, 0), Point(1, 2, 0)}, 0, 1},
    };
    for (const Case& k : cases) {
        CAPTURE(k.name);
        CPolyline p;
        p.GetPoints() = k.pts;
        CHECK(p.Orientation() == k.orientation);
        CHECK(Orientation(k.pts) == k.orientation);
        CHECK(p.ContainsPoint2D(Point(0.5, 0.5, 3)) == k.inside);
        for (const Point& out :
             {Point(1.5, 0.5, 0), Point(-0.5, 0.5, 0), Point(0.5, 7, 0), Point(0.5, -1, 0)})
            CHECK(p.ContainsPoint2D(out) == 0);
    }
    // Points on the outline: the half-open rule counts edges on one side only.
    const CPolyline sq = Make({a, b, c, d});
    // Left and bottom edges count as inside, right and top as outside, so a point on an edge
    // shared by two neighbouring squares belongs to just one of them.
    CHECK(sq.ContainsPoint2D(Point(1, 0.5, 0)) == 0); // right edge
    CHECK(sq.ContainsPoint2D(Point(0, 0.5, 0)) == 1); // left edge
    CHECK(sq.ContainsPoint2D(Point(0.5, 0, 0)) == 1); // bottom edge
    CHECK(sq.ContainsPoint2D(Point(0.5, 1, 0)) == 0); // top edge
}

TEST_CASE("CPolyline: MakeCCW and MakeCW")
{
    CPolyline sq = Make({a, b, c, d});
    // True means the outline now has the wanted direction. One that already has it keeps its
    // order; otherwise the list is reversed.
    CHECK(sq.MakeCCW());
    CHECK(Same(Pts(sq), {a, b, c, d}));
    CHECK(sq.MakeCW());
    CHECK(Same(Pts(sq), {d, c, b, a}));
    CHECK(sq.Orientation() == -1);
    CHECK(sq.MakeCW());
    CHECK(Same(Pts(sq), {d, c, b, a}));
    CHECK(sq.MakeCCW());
    CHECK(sq.Orientation() == 1);

    CPolyline two = Make({a, b});
    // Orientation 0 can't be turned into either direction, so the call returns false, with the
    // reversal still done.
    CHECK_FALSE(two.MakeCCW()); // reversed all the same
    CHECK(Same(Pts(two), {b, a}));
    CHECK_FALSE(two.MakeCW());
    CHECK(Same(Pts(two), {a, b}));
    CPolyline flat = Make({a, b, Point(2, 0, 0)});
    CHECK_FALSE(flat.MakeCCW());
    CHECK(flat.GetFront().IsIdentical(Point(2, 0, 0)));
}

/*
 * Checks a list of 2D points treated as an open run: distances to it, its length, points along it,
 * the nearest vertex, editing, conversions and thinning. Expected values are mostly worked out by
 * hand from short lists, so a failure points at one rule. An empty list is valid input here and
 * has fixed answers: -1 for distances, (0, 0) for a point at a fraction, 0 for a vertex index. The
 * editing case runs its steps on one shared list, so each check there relies on the calls before
 * it.
 */
#include "geom/polyline/PointList2d.h"

#include "geom/polyline/Polyline.h"
#include "geom/polyline/Polyline2d.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

PointList2d List(std::initializer_list<Point2d> points)
{
    return PointList2d(std::vector<Point2d>(points));
}

} // namespace

TEST_CASE("PointList2d: distance to the open run")
{
    struct Row
    {
        PointList2d list;
        Point2d q;
        double distance;
    };
    const Row rows[] = {
        {List({}), {1, 1}, -1.0},
        {List({{1, 1}}), {4, 5}, 5.0},
        {List({{0, 0}, {10, 0}}), {5, 3}, 3.0},
        {List({{0, 0}, {10, 0}}), {-4, 3}, 5.0}, // clamped to the first point
        {List({{0, 0}, {10, 0}}), {13, 4}, 5.0},
        {List({{0, 0}, {10, 0}, {10, 10}}), {12, 5}, 2.0},
        {List({{0, 0}, {0, 0}, {3, 4}}), {0, 0}, 0.0}, // a zero-length segment projects on its start
        {List({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), {5, 5}, 5.0}, // open: no closing edge
    };
    // Four entry points have to give one answer for each row. A single point has no segment to
    // project on, so the plain distance counts: (1,1) to (4,5) is the root of 9 + 16, which is 5.
    for (const Row& r : rows) {
        CAPTURE(r.q);
        CHECK(r.list.DistanceTo(r.q) == doctest::Approx(r.distance));
        CHECK(vx::DistanceToPolyline2d(r.list.points, r.q) == doctest::Approx(r.distance));
        CHECK(PointList2d::DistanceToPolyline2d(r.list.points, r.q) == doctest::Approx(r.distance));
        // This one also measures to the segments, whatever its name says: (5,3) expects 3,
        // although both vertices lie about 5.83 away.
        CHECK(NearestVertex2d(r.list.points, r.q) == doctest::Approx(r.distance));
    }
    // Below about 0.00316 of length the floor on the squared length shortens the projection.
    const PointList2d tiny = List({{0, 0}, {0.001, 0}});
    // The squared length 1e-6 is raised to 1e-5, so the projection reaches only a tenth of the
    // way, to x = 0.0001, and the run's own last point measures 0.0009 instead of 0.
    CHECK(tiny.DistanceTo({0.001, 0}) == doctest::Approx(0.001 - 0.001 * 1e-6 / 1e-5));
}

TEST_CASE("PointList2d: distances between lists and to the nearest of several")
{
    const PointList2d a = List({{0, 0}, {10, 0}, {10, 10}});
    CHECK(a.MaxDistanceTo(a) == 0.0);
    CHECK(a.MaxDistanceTo(List({})) == -1.0);
    CHECK(List({}).MaxDistanceTo(a) == -1.0);
    const PointList2d b = List({{0, 1}, {5, 2}, {10, 12}});
    // Vertices of b are measured against the segments of a: (0,1) is 1 away, (5,2) is 2 away and
    // (10,12) is 2 beyond the last point.
    CHECK(b.MaxDistanceTo(a) == doctest::Approx(2.0));
    // The measure is not symmetric. From this side (10,0) is the farthest vertex, about 5.37 from
    // b at (5.2, 2.4).
    CHECK(a.MaxDistanceTo(b) == doctest::Approx(std::sqrt(2.0) * 0.0 + b.DistanceTo({10, 0})));

    const std::vector<PointList2d> lists{List({{0, 5}, {0, 9}}), List({{3, 0}, {9, 0}}), List({})};
    // The lists lie 5 and 2 away. The empty one must be left out, or its -1 would win as the
    // smallest value.
    CHECK(PointList2d::DistanceToAny(lists, {4, 2}) == doctest::Approx(2.0));
    CHECK(PointList2d::DistanceToAny({List({}), List({})}, {4, 2}) == -1.0);
    CHECK(PointList2d::DistanceToAny({}, {4, 2}) == -1.0);
}

TEST_CASE("PointList2d: length, points along it and the nearest vertex")
{
    const PointList2d l = List({{0, 0}, {10, 0}, {10, 10}});
    CHECK(l.Length() == 20.0);
    CHECK(List({{3, 3}}).Length() == 0.0);
    struct Row
    {
        double x;
        Point2d expected;
    };
    const Row rows[] = {{0.25, {5, 0}},  {0.0, {0, 0}},   {-1.0, {0, 0}}, {0.5, {10, 0}},
                        {0.75, {10, 5}}, {1.0, {10, 10}}, {2.0, {10, 10}}};
    for (const Row& r : rows) {
        CAPTURE(r.x);
        CHECK(l.PointAtFraction(r.x).Distance(r.expected) < 1e-12);
    }
    // With no length to divide by, the shared position comes back. CPolyline2d answers (0, 0) for
    // the same kind of input.
    CHECK(List({{2, 3}, {2, 3}, {2, 3}}).PointAtFraction(0.5).IsIdentical(Point2d(2, 3)));
    CHECK(List({}).PointAtFraction(0.5).IsIdentical(Point2d(0, 0)));

    CHECK(l.NearestVertexIndex({9, 1}) == 1);
    CHECK(l.NearestVertexIndex({10, 5}) == 1); // equally near 1 and 2: the first
    // Index 0 does not prove that a vertex exists, so a caller has to check the size before using
    // it.
    CHECK(List({}).NearestVertexIndex({1, 1}) == 0);
    CHECK(List({{4, 4}}).NearestVertexIndex({1, 1}) == 0);
}

TEST_CASE("PointList2d: building, editing, bounds and conversions")
{
    PointList2d l;
    // On an empty list SetLast adds the point; further down, on a filled list, it overwrites the
    // last one and the size stays 3.
    CHECK(l.SetLast({1, 2}));
    CHECK(l.Size() == 1);
    l.AddPoint(3, 4).AddPoint(Point2d(5, -6));
    CHECK(l.SetLast({7, 8}));
    CHECK(l.Size() == 3);
    CHECK(l.Last().IsIdentical(Point2d(7, 8)));
    CHECK(l.First().IsIdentical(Point2d(1, 2)));
    CHECK(l.GetPoint(1).IsIdentical(Point2d(3, 4)));

    const vx::Bounds b = l.GetBounds();
    REQUIRE(b.IsValid());
    // The y of -6 was replaced by SetLast above, so it must not show up in the bounds.
    CHECK(b.min.IsIdentical(Point(1, 2, 0)));
    CHECK(b.max.IsIdentical(Point(7, 8, 0)));
    CHECK_FALSE(PointList2d().GetBounds().IsValid());

    const CPolyline2d p2 = l.ToPolyline2d();
    REQUIRE(p2.Size() == 3);
    CHECK(p2[2].IsIdentical(Point2d(7, 8)));
    CHECK(PointList2d(p2).points == l.points);
    CPolyline p3;
    p3.AddPoint(1, 2, 9);
    p3.AddPoint(3, 4, -9);
    const PointList2d from3(p3);
    REQUIRE(from3.Size() == 2);
    CHECK(from3.points[1].IsIdentical(Point2d(3, 4)));

    PointList2d copy = l;
    copy.points[0].x = 99;
    CHECK(l.points[0].x == 1); // deep copy
    const auto capacity = l.points.capacity();
    l.Clear();
    CHECK(l.Size() == 0);
    CHECK(l.points.capacity() == capacity);
}

TEST_CASE("PointList2d: Douglas-Peucker thinning")
{
    PointList2d a = List({{0, 0}, {1, 0.05}, {2, 0}});
    CHECK(a.Simplify(0.1) == 1);
    CHECK(a.points == std::vector<Point2d>{{0, 0}, {2, 0}});
    PointList2d b = List({{0, 0}, {1, 0.05}, {2, 0}});
    CHECK(b.Simplify(0.01) == 0);
    CHECK(b.Size() == 3);
    PointList2d two = List({{0, 0}, {0.01, 0}});
    // Two points stay even when they are closer than the tolerance, whereas CPolyline2d::Simplify
    // merges such a pair into one.
    CHECK(two.Simplify(1.0) == 0);

    // A closed square measures from its start: (10,10) splits first, each half keeps its corner.
    PointList2d square = List({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    CHECK(square.Simplify(0.1) == 0);
    CHECK(square.Size() == 5);
    // The same square with a point in the middle of every side loses exactly those.
    PointList2d sides = List({{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}, {5, 10}, {0, 10}, {0, 5}, {0, 0}});
    CHECK(sides.Simplify(0.1) == 4);
    CHECK(sides.points == square.points);
}

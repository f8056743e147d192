/*
 * Checks Triangulate and BuildCircumCircle on exact small shapes, refused input, grids, circles,
 * near-flat slivers, random points compared with scipy, and shifted coordinates. Triangulate sorts
 * the caller's points by x and, on success, appends the three corners of an enclosing triangle.
 * The indices in its triangles and outline therefore refer to the sorted list, and the number of
 * input points must be noted before the call. Since the order of triangles and of their corners is
 * not relied on, results are compared as sets of sorted triples, and coverage is judged by how
 * many triangles use each edge.
 */
#include "geom/triangulate.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Triple = std::array<std::int64_t, 3>;

// Puts the corners in a canonical order, so (2,0,1) and (0,1,2) compare as the same triangle.
Triple Sorted(std::int64_t a, std::int64_t b, std::int64_t c)
{
    Triple t{a, b, c};
    std::sort(t.begin(), t.end());
    return t;
}

// A set hides repeated triangles, so the tests that use it also check the count or the size of the
// list.
std::set<Triple> TriangleSet(const std::vector<delaunay_triangle>& triangles)
{
    std::set<Triple> out;
    for (const auto& t : triangles)
        out.insert(Sorted(t.p1, t.p2, t.p3));
    return out;
}

// Sets z to 0, as the flat cases need only x and y.
std::vector<Point> Points(std::initializer_list<std::pair<double, double>> xy)
{
    std::vector<Point> out;
    for (const auto& p : xy)
        out.emplace_back(p.first, p.second, 0.0);
    return out;
}

// Half the cross product of two sides: positive for counter-clockwise corners, negative for
// clockwise. Callers that only want the size take the absolute value.
double SignedArea(const std::vector<Point>& p, const delaunay_triangle& t)
{
    const Point& a = p[size_t(t.p1)];
    const Point& b = p[size_t(t.p2)];
    const Point& c = p[size_t(t.p3)];
    return 0.5 * ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
}

// Every outline edge must bound exactly one triangle: it separates the triangulation from outside.
void CheckOutlineBoundsOnce(const std::vector<delaunay_triangle>& triangles,
                            const std::vector<delaunay_edge>& outline)
{
    std::map<std::pair<std::int64_t, std::int64_t>, int> uses;
    // Puts the smaller index first, so an edge walked as (3,1) by one triangle and (1,3) by its
    // neighbour is counted as one edge.
    auto key = [](std::int64_t a, std::int64_t b) { return std::make_pair(std::min(a, b), std::max(a, b)); };
    for (const auto& t : triangles) {
        ++uses[key(t.p1, t.p2)];
        ++uses[key(t.p2, t.p3)];
        ++uses[key(t.p3, t.p1)];
    }
    // Looking up an edge that no triangle has creates an entry of 0, so a stray outline edge fails
    // the check as well as a shared one.
    for (const auto& e : outline)
        CHECK(uses[key(e.p1, e.p2)] == 1);
}

} // namespace

TEST_CASE("triangulate: unit square gives two triangles, four outline edges and sorted points")
{
    // Listed out of x order on purpose, so that the sorting is exercised.
    auto points = Points({{1, 1}, {0, 0}, {1, 0}, {0, 1}});
    std::vector<delaunay_triangle> triangles;
    std::vector<delaunay_edge> outline;
    std::int64_t count = -1;
    REQUIRE(Triangulate(points, triangles, count, &outline) == kTriangulateOk);
    CHECK(count == 2);
    CHECK(triangles.size() == 2);
    CHECK(outline.size() == 4);
    REQUIRE(points.size() == 7);
    // Stops at the four input points; the corners appended behind them do not take part in the
    // sort order.
    for (size_t i = 0; i + 1 < 4; ++i)
        CHECK(points[i].x <= points[i + 1].x);
    for (const auto& t : triangles) {
        // Indices 4 to 6 are the enclosing corners, and a triangle still using one would reach
        // outside the square.
        CHECK(std::max({t.p1, t.p2, t.p3}) < 4);
        CHECK(std::fabs(SignedArea(points, t)) == doctest::Approx(0.5));
    }
    CheckOutlineBoundsOnce(triangles, outline);
    // The enclosing corners stay behind the input points.
    CHECK(points[4].IsIdentical(Point(0.5 - 20, 0.5 - 1, 0)));
    // The square's centre is (0.5, 0.5). The corners sit 20 to either side of it and 1 below, with
    // the third 20 above, which surrounds the square.
    CHECK(points[5].IsIdentical(Point(0.5, 0.5 + 20, 0)));
    CHECK(points[6].IsIdentical(Point(0.5 + 20, 0.5 - 1, 0)));
}

TEST_CASE("triangulate: three points give one triangle and its three edges as outline")
{
    auto points = Points({{0, 0}, {4, 1}, {1, 3}});
    std::vector<delaunay_triangle> triangles;
    std::vector<delaunay_edge> outline;
    std::int64_t count = 0;
    REQUIRE(Triangulate(points, triangles, count, &outline) == kTriangulateOk);
    CHECK(count == 1);
    REQUIRE(triangles.size() == 1);
    // Sorting by x gives (0,0), (1,3), (4,1), yet with three points the triple is the same in any
    // order.
    CHECK(TriangleSet(triangles) == std::set<Triple>{{0, 1, 2}});
    CHECK(outline.size() == 3);
    CheckOutlineBoundsOnce(triangles, outline);
    CHECK_FALSE(triangles[0].complete); // retired triangles are those the sweep passed
}

TEST_CASE("triangulate: a point exactly on a circumcircle leaves that triangle in place")
{
    // All four lie on the circle of radius 5 about the origin; the circle of the first three is
    // computed exactly, so the fourth is on it and must not break the first triangle up.
    auto points = Points({{-5, 0}, {-3, 4}, {3, 4}, {4, -3}});
    // Starting values that differ from the expected 0, 0 and 5, so the function must really write
    // all three.
    double xc = 1, yc = 1, r = 0;
    REQUIRE(BuildCircumCircle(points[0], points[1], points[2], xc, yc, r));
    CHECK(xc == 0.0);
    CHECK(yc == 0.0);
    CHECK(r == 5.0);
    std::vector<delaunay_triangle> triangles;
    std::int64_t count = 0;
    REQUIRE(Triangulate(points, triangles, count) == kTriangulateOk);
    // The points are already in x order, so the indices are those of the list. Counting (4,-3),
    // which is on the circle, as inside would break up 0-1-2 and give the other diagonal.
    CHECK(TriangleSet(triangles) == std::set<Triple>{{0, 1, 2}, {0, 2, 3}});
}

TEST_CASE("triangulate: BuildCircumCircle refuses three points on one line")
{
    const Point a(0, 1, 0), b(5, 1, 0), c(9, 1 + 5e-9, 0);
    const Point s1(0, 0, 0), s2(1, 2, 0), s3(3, 6, 0);
    double xc = 7, yc = 7, r = 7;
    // c is 5e-9 off the level line and still counts as on it, so the refusal has a tolerance.
    CHECK_FALSE(BuildCircumCircle(a, b, c, xc, yc, r));
    CHECK_FALSE(BuildCircumCircle(s1, s2, s3, xc, yc, r)); // sloped: parallel bisectors
    CHECK(xc == 7);                                        // outputs untouched on failure
    CHECK(r == 7);
    // One horizontal edge is fine: the bisector of that edge is vertical.
    REQUIRE(BuildCircumCircle(Point(0, 0, 0), Point(2, 0, 0), Point(0, 2, 0), xc, yc, r));
    // The triangle has a right angle at the origin, so the centre is the midpoint of the longest
    // side, (1,1), and the radius sqrt(2).
    CHECK(xc == doctest::Approx(1));
    CHECK(yc == doctest::Approx(1));
    CHECK(r == doctest::Approx(std::sqrt(2.0)));
}

TEST_CASE("triangulate: degenerate input is refused with a status and the points left alone")
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* name;
        std::vector<Point> points;
        int status;
    };
    // Four equal points are both duplicate and collinear, and the status reported is collinear.
    // The tolerance row has two points 3e-6 apart. In the last row all coordinates are finite, yet
    // products of such values, like 1e307 squared, exceed the range of double.
    const Case cases[] = {
        {"empty", {}, kTriangulateTooFewPoints},
        {"one point", Points({{1, 2}}), kTriangulateTooFewPoints},
        {"two points", Points({{1, 2}, {3, 4}}), kTriangulateTooFewPoints},
        {"all equal", Points({{2, 2}, {2, 2}, {2, 2}, {2, 2}}), kTriangulateCollinear},
        {"horizontal line", Points({{0, 1}, {3, 1}, {1, 1}, {7, 1}}), kTriangulateCollinear},
        {"vertical line", Points({{2, 0}, {2, 5}, {2, 1}}), kTriangulateCollinear},
        {"sloped line", Points({{0, 0}, {1, 2}, {3, 6}, {2, 4}}), kTriangulateCollinear},
        {"exact duplicate", Points({{0, 0}, {4, 0}, {0, 4}, {4, 0}}), kTriangulateDuplicatePoints},
        {"duplicate in tolerance", Points({{0, 0}, {4, 0}, {0, 4}, {4, 3e-6}}), kTriangulateDuplicatePoints},
        {"NaN", Points({{0, 0}, {4, 0}, {nan, 4}}), kTriangulateNotFinite},
        {"infinity", Points({{0, 0}, {inf, 0}, {0, 4}}), kTriangulateNotFinite},
        {"extent overflows", Points({{-1e307, 0}, {1e307, 1}, {0, 1e307}}), kTriangulateNotFinite},
    };
    for (const Case& c : cases) {
        INFO(c.name);
        std::vector<Point> points = c.points;
        // The outputs start with a stale entry each and count at 99, to show that a refusal clears
        // them instead of leaving old results.
        std::vector<delaunay_triangle> triangles{{}};
        std::vector<delaunay_edge> outline{{}};
        std::int64_t count = 99;
        CHECK(Triangulate(points, triangles, count, &outline) == c.status);
        CHECK(triangles.empty());
        CHECK(outline.empty());
        CHECK(count == 0);
        // A refusal must not leave the enclosing corners appended either.
        REQUIRE(points.size() == c.points.size());
        // Compares bytes because NaN is not equal to itself; position by position, so it also
        // shows that the points were not sorted.
        for (size_t i = 0; i < points.size(); ++i)
            CHECK(std::memcmp(&points[i], &c.points[i], sizeof(Point)) == 0);
    }
}

TEST_CASE("triangulate: a regular grid, full of collinear and cocircular points, tiles its square")
{
    // Filled row by row, so x runs from 0 to 11 again and again and the input is far from sorted.
    std::vector<Point> points;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            points.emplace_back(x, y, 0.0);
    std::vector<delaunay_triangle> triangles;
    std::vector<delaunay_edge> outline;
    std::int64_t count = 0;
    REQUIRE(Triangulate(points, triangles, count, &outline) == kTriangulateOk);
    // 11 by 11 cells with two triangles each make 242, and at 0.5 apiece they fill the area of
    // 121.
    CHECK(count == 2 * 11 * 11);
    double area = 0;
    for (const auto& t : triangles) {
        const double a = std::fabs(SignedArea(points, t));
        CHECK(a == doctest::Approx(0.5));
        area += a;
    }
    CHECK(area == doctest::Approx(121.0));
    // Each side of the square contributes its 11 unit edges, so points in the middle of a side
    // must stay on the outline.
    CHECK(outline.size() == 4 * 11);
    CheckOutlineBoundsOnce(triangles, outline);
}

TEST_CASE("triangulate: 2000 random points match scipy's Delaunay triangulation")
{
    auto rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> coord(-50.0, 150.0);
    // z is random too, but only x and y go to scipy, so agreement also shows that z has no
    // influence.
    std::vector<Point> original;
    for (int i = 0; i < 2000; ++i)
        original.emplace_back(coord(rng), coord(rng), coord(rng));

    // The original order is kept, because scipy numbers its triangles by it while Triangulate
    // reorders its own copy.
    std::vector<Point> points = original;
    std::vector<delaunay_triangle> triangles;
    std::vector<delaunay_edge> outline;
    std::int64_t count = 0;
    REQUIRE(Triangulate(points, triangles, count, &outline) == kTriangulateOk);
    CHECK(count == std::int64_t(triangles.size()));
    REQUIRE(points.size() == original.size() + 3);
    CheckOutlineBoundsOnce(triangles, outline);

    // Back to the caller's numbering through the coordinates (all distinct).
    std::map<std::pair<double, double>, std::int64_t> index;
    for (size_t i = 0; i < original.size(); ++i)
        index[{original[i].x, original[i].y}] = std::int64_t(i);
    // back[i] is the original index of the point now at sorted position i.
    std::vector<std::int64_t> back(original.size());
    for (size_t i = 0; i < original.size(); ++i) {
        // Exact doubles work as a key because sorting moves points without changing their
        // coordinates.
        auto it = index.find({points[i].x, points[i].y});
        REQUIRE(it != index.end());
        back[i] = it->second;
    }
    std::set<Triple> ours;
    for (const auto& t : triangles)
        ours.insert(Sorted(back[size_t(t.p1)], back[size_t(t.p2)], back[size_t(t.p3)]));

    std::string input;
    char line[64];
    for (const Point& p : original) {
        // 17 significant digits bring a double back unchanged, so both sides triangulate the same
        // points. Two such numbers with a space and a newline fit well into 64 characters.
        std::snprintf(line, sizeof line, "%.17g %.17g\n", p.x, p.y);
        input += line;
    }
    // Prints each triangle as its sorted indices, the same canonical form that Sorted produces, so
    // the two sets can be compared directly.
    const auto run = tsupport::RunPython("import sys\n"
                                         "import numpy as np\n"
                                         "from scipy.spatial import Delaunay\n"
                                         "pts = np.loadtxt(sys.stdin)\n"
                                         "for s in Delaunay(pts).simplices:\n"
                                         "    print(*sorted(int(i) for i in s))\n",
                                         {}, input);
    // Shows Python's error output when a later check fails, for instance if scipy can't be
    // imported.
    INFO(run.err);
    REQUIRE(run.exitCode == 0);
    std::set<Triple> theirs;
    std::istringstream in(run.out);
    Triple t;
    while (in >> t[0] >> t[1] >> t[2])
        theirs.insert(t);
    // Compared with the full list and not with the set, so a triangle returned twice would show up
    // as a difference.
    CHECK(theirs.size() == triangles.size());
    CHECK(ours == theirs);
}

TEST_CASE("triangulate: a point just inside a long hull edge keeps the sliver on that edge")
{
    // The sliver (0,0), (50,0.001), (100,0) has a circle of radius about 1.25e6, far past the
    // enclosing triangle: it is lost with the corner triangles and must be filled back in.
    auto points = Points({{0, 0}, {100, 0}, {50, 0.001}, {50, 50}});
    std::vector<delaunay_triangle> triangles;
    std::vector<delaunay_edge> outline;
    std::int64_t count = 0;
    REQUIRE(Triangulate(points, triangles, count, &outline) == kTriangulateOk);
    // Sorted: 0 (0,0), 1 (50,0.001), 2 (50,50), 3 (100,0).
    CHECK(TriangleSet(triangles) == std::set<Triple>{{0, 1, 2}, {0, 1, 3}, {1, 2, 3}});
    CHECK(count == 3);
    std::set<std::pair<std::int64_t, std::int64_t>> hull;
    for (const auto& e : outline)
        hull.insert({std::min(e.p1, e.p2), std::max(e.p1, e.p2)});
    CHECK(outline.size() == 3);
    // Point 1 is inside the hull, so it must not be on the outline. With the sliver missing, the
    // outline would run 0-1-3 in place of the straight edge 0-3 and have four edges.
    CHECK(hull == std::set<std::pair<std::int64_t, std::int64_t>>{{0, 2}, {0, 3}, {2, 3}});
    CheckOutlineBoundsOnce(triangles, outline);
}

TEST_CASE("triangulate: points on one circle give a tiling or a refusal, never overlapping triangles")
{
    // Every in-circle test is a tie here; rounding decides them and can fold triangles over each
    // other (17 and 30 points did before the result was checked).
    for (int n : {5, 8, 12, 17, 30, 100, 500}) {
        CAPTURE(n);
        std::vector<Point> points;
        for (int i = 0; i < n; ++i)
            points.emplace_back(10 * std::cos(2 * M_PI * i / n), 10 * std::sin(2 * M_PI * i / n), 0.0);
        std::vector<delaunay_triangle> triangles;
        std::vector<delaunay_edge> outline;
        std::int64_t count = 0;
        const int status = Triangulate(points, triangles, count, &outline);
        // A refusal is acceptable for these sizes, but it must be complete, with the outputs
        // empty.
        if (status != kTriangulateOk) {
            CHECK(triangles.empty());
            CHECK(outline.empty());
            CHECK(count == 0);
            continue;
        }
        double area = 0;
        for (const auto& t : triangles)
            area += std::fabs(SignedArea(points, t));
        // A convex polygon with n corners splits into n - 2 triangles.
        CHECK(count == n - 2);
        // The area of a regular n-gon of radius 10; for n = 12 that is 0.5 * 12 * 100 * 0.5 = 300.
        // Absolute areas are summed, so triangles folded over each other would push the total
        // above it.
        CHECK(area == doctest::Approx(0.5 * n * 100 * std::sin(2 * M_PI / n)));
    }
}

namespace {

// The hull of points in general position, counter-clockwise, as undirected edges.
std::set<std::pair<std::int64_t, std::int64_t>> HullEdges(const std::vector<Point>& p, size_t n)
{
    // hull is a stack that receives both chains one after the other, hence room for 2n indices. n
    // must be at least 1, since the second loop starts from n - 1.
    std::vector<size_t> order(n), hull(2 * n);
    for (size_t i = 0; i < n; ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return p[a].x < p[b].x || (p[a].x == p[b].x && p[a].y < p[b].y); });
    // Positive when a, b, c turn left, which is the direction a counter-clockwise hull takes at
    // each corner.
    auto turn = [&](size_t a, size_t b, size_t c) {
        return (p[b].x - p[a].x) * (p[c].y - p[a].y) - (p[b].y - p[a].y) * (p[c].x - p[a].x);
    };
    size_t k = 0;
    // Lower chain, left to right: a middle point that does not give a left turn is dropped. Zero
    // is dropped too, so a point exactly on a hull edge would be missing from the result.
    for (size_t i = 0; i < n; ++i) {
        while (k >= 2 && turn(hull[k - 2], hull[k - 1], order[i]) <= 0)
            --k;
        hull[k++] = order[i];
    }
    // Upper chain, right to left. The decrement in the condition makes n - 2 the first index, as
    // the rightmost point is already on the stack, and lower keeps the finished lower chain from
    // being popped.
    for (size_t i = n - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && turn(hull[k - 2], hull[k - 1], order[i]) <= 0)
            --k;
        hull[k++] = order[i];
    }
    std::set<std::pair<std::int64_t, std::int64_t>> edges;
    // The upper chain ends by pushing the starting point again, so consecutive pairs already
    // include the closing edge.
    for (size_t i = 0; i + 1 < k; ++i)
        edges.insert(
            {std::int64_t(std::min(hull[i], hull[i + 1])), std::int64_t(std::max(hull[i], hull[i + 1]))});
    return edges;
}

// A triangulation of the hull with no gap: every edge bounds one or two triangles, the edges that
// bound one are the hull's and the outline, and the count is 2n - 2 - (points on the hull).
void CheckCoversHull(const std::vector<Point>& points, size_t n,
                     const std::vector<delaunay_triangle>& triangles,
                     const std::vector<delaunay_edge>& outline)
{
    std::map<std::pair<std::int64_t, std::int64_t>, int> uses;
    auto key = [](std::int64_t a, std::int64_t b) { return std::make_pair(std::min(a, b), std::max(a, b)); };
    for (const auto& t : triangles) {
        // A triangle of exactly zero area would satisfy the edge counts without covering anything.
        CHECK(SignedArea(points, t) != 0.0);
        for (const auto& e : {key(t.p1, t.p2), key(t.p2, t.p3), key(t.p3, t.p1)})
            ++uses[e];
    }
    std::set<std::pair<std::int64_t, std::int64_t>> boundary, outlined;
    for (const auto& [e, count] : uses) {
        CHECK(count <= 2);
        if (count == 1)
            boundary.insert(e);
    }
    for (const auto& e : outline)
        outlined.insert(key(e.p1, e.p2));
    const auto hull = HullEdges(points, n);
    CHECK(boundary == hull);
    CHECK(outlined == hull);
    // A hull has as many edges as corners, so its edge count stands for the points on it. Four
    // points with three on the hull give 8 - 2 - 3 = 3 triangles.
    CHECK(triangles.size() == 2 * n - 2 - hull.size());
}

} // namespace

TEST_CASE("triangulate: slivers by the hull are covered, however flat")
{
    // (1, 1e-9) sits just above the edge (0,0)-(2,0); the sliver under it was dropped while the
    // status said success.
    auto points = Points({{0, 0}, {1, 1e-9}, {2, 0}, {1, 1}});
    std::vector<delaunay_triangle> triangles;
    std::vector<delaunay_edge> outline;
    std::int64_t count = 0;
    REQUIRE(Triangulate(points, triangles, count, &outline) == kTriangulateOk);
    // Sorted: 0 (0,0), 1 (1,1e-9), 2 (1,1), 3 (2,0).
    CHECK(TriangleSet(triangles) == std::set<Triple>{{0, 1, 2}, {1, 2, 3}, {0, 1, 3}});
    CHECK(count == 3);
    // The count is passed as 4 because points now also holds the three enclosing corners.
    CheckCoversHull(points, 4, triangles, outline);

    // Grids whose rows and columns are straight but for a jitter of 1e-9: every hull edge is such
    // a chain of slivers.
    auto rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> jitter(-1e-9, 1e-9);
    for (const int side : {5, 12, 30}) {
        CAPTURE(side);
        std::vector<Point> grid;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                grid.emplace_back(x + jitter(rng), y + jitter(rng), 0.0);
        // Taken before the call, which lengthens grid by three points. The output lists are reused
        // from round to round, so each call has to replace what they held.
        const size_t n = grid.size();
        REQUIRE(Triangulate(grid, triangles, count, &outline) == kTriangulateOk);
        CHECK(count == std::int64_t(triangles.size()));
        CheckCoversHull(grid, n, triangles, outline);
    }
}

TEST_CASE("triangulate: far from the origin the same points give the same triangles")
{
    auto rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Point> near;
    for (int i = 0; i < 1000; ++i)
        near.emplace_back(unit(rng), unit(rng), 0.0);
    std::vector<delaunay_triangle> triangles;
    std::vector<delaunay_edge> outline;
    std::int64_t count = 0;
    std::vector<Point> points = near;
    REQUIRE(Triangulate(points, triangles, count, &outline) == kTriangulateOk);
    // Indices follow the x order, which adding one offset to all points keeps, so the shifted runs
    // can be compared by index without mapping back.
    const std::set<Triple> expected = TriangleSet(triangles);
    // At 3e6 neighbouring doubles are about 4.7e-10 apart, so shifting rounds the points slightly,
    // and products of the raw coordinates would lose far more.
    for (const double offset : {1e6, -3e6}) {
        CAPTURE(offset);
        points = near;
        for (Point& p : points) {
            p.x += offset;
            p.y += offset;
        }
        REQUIRE(Triangulate(points, triangles, count, &outline) == kTriangulateOk);
        CHECK(TriangleSet(triangles) == expected);
        CheckCoversHull(points, near.size(), triangles, outline);
        // Circles come back in the caller's coordinates.
        const delaunay_triangle& t = triangles.front();
        // The distance from a corner to the centre must equal the radius. A centre left in a frame
        // near the origin would be off by about 1.4e6 for the first offset.
        CHECK(std::hypot(points[size_t(t.p1)].x - t.xc, points[size_t(t.p1)].y - t.yc) ==
              doctest::Approx(t.r).epsilon(1e-6));
    }
}

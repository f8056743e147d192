#pragma once
// Small shapes and measures shared by the polygon-set tests.

#include "geom/polyline/Polyline.h"
#include "geom/polyline/Polyline2d.h"
#include "polygon_reference.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <vector>

#include <fmt/format.h>
#include <initializer_list>
#include <string>

namespace polyfix {

inline CPolyline2d Poly2d(std::initializer_list<Point2d> points)
{
    CPolyline2d p;
    for (const Point2d& q : points)
        p.AddPoint(q);
    return p;
}

// Axis-aligned square, counter-clockwise unless cw.
inline CPolyline2d Square(double x0, double y0, double size, bool cw = false)
{
    CPolyline2d p = Poly2d({{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}});
    if (cw)
        p.Reverse();
    return p;
}

inline CPolyline2d FromRing(const polyref::Ring& ring)
{
    CPolyline2d p;
    for (const auto& q : ring.points)
        p.AddPoint(q.first, q.second);
    return p;
}

// A set holding every ring of the operand with its flag.
template <class Set> Set FromOperand(const polyref::Operand& operand)
{
    Set s;
    for (const polyref::Ring& r : operand)
        s.AddContour(FromRing(r), r.hole);
    return s;
}

// Area bounded by a set's contours, outer boundaries counting positive and holes negative by the
// flags the set reports: it equals the area of the region only when the flags are right.
template <class Set> double FlaggedArea(const Set& set)
{
    double area = 0.0;
    for (int i = 0; i < set.NumContours(); ++i) {
        CPolyline2d c;
        bool hole = false;
        set.GetContour(i, c, hole);
        area += hole ? -c.Area() : c.Area();
    }
    return area;
}

// Signed area of a CPolyline2d: positive counter-clockwise.
inline double SignedArea(const CPolyline2d& p)
{
    return p.Orientation() * p.Area();
}

// The Booleans and tests of two squares in every relative position; the same table holds for
// both set types.
template <class Set> void CheckSquares()
{
    struct Case
    {
        const char* name;
        CPolyline2d a, b;
        int unionContours; // -1: either one contour or two touching ones
        double unionArea, interArea;
        bool intersects, aContainsB;
    } cases[] = {
        {"overlapping", Square(0, 0, 10), Square(5, 5, 10), 1, 175, 25, true, false},
        {"sharing an edge", Square(0, 0, 10), Square(10, 0, 10), 1, 200, 0, false, false},
        {"sharing a corner", Square(0, 0, 10), Square(10, 10, 10), -1, 200, 0, false, false},
        {"contained", Square(0, 0, 10), Square(2, 2, 3), 1, 100, 9, true, true},
        {"touching inside along an edge", Square(0, 0, 10), Square(0, 2, 3), 1, 100, 9, true, true},
        {"disjoint", Square(0, 0, 10), Square(20, 0, 10), 2, 200, 0, false, false},
        {"identical, opposite directions", Square(0, 0, 10), Square(0, 0, 10, true), 1, 100, 100, true, true},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        const Set a(c.a), b(c.b);
        const Set u = Set::Union(a, b);
        if (c.unionContours >= 0)
            CHECK(u.NumContours() == c.unionContours);
        CHECK(FlaggedArea(u) == doctest::Approx(c.unionArea));
        CHECK(FlaggedArea(Set::Intersection(a, b)) == doctest::Approx(c.interArea));
        CHECK(FlaggedArea(Set::Difference(a, b)) == doctest::Approx(100 - c.interArea));
        CHECK(FlaggedArea(Set::Xor(a, b)) == doctest::Approx(c.unionArea - c.interArea));
        CHECK(a.Intersects(b) == c.intersects);
        CHECK(a.Contains(b) == c.aContainsB);
        CHECK(a.Contains(a));
        CHECK(a.IsEqual(a));
        for (int i = 0; i < u.NumContours(); ++i) {
            bool hole = true;
            CPolyline2d contour;
            REQUIRE(u.GetContour(i, contour, hole));
            CHECK_FALSE(hole);
        }
    }
    // The static polyline forms make one-contour sets first.
    CHECK(FlaggedArea(Set::Union(Square(0, 0, 10), Square(5, 5, 10))) == doctest::Approx(175));
    CHECK(FlaggedArea(Set::Intersection(CPolyline(Square(0, 0, 10)), CPolyline(Square(5, 5, 10)))) ==
          doctest::Approx(25));
    CHECK(FlaggedArea(Set::Xor(Square(0, 0, 10), Square(5, 5, 10))) == doctest::Approx(150));
    CHECK(FlaggedArea(Set::Union(CPolyline(Square(0, 0, 10)), CPolyline(Square(5, 5, 10)))) ==
          doctest::Approx(175));
}

// Random even-odd operand pairs: the areas of the four Booleans agree with polyref within
// 1e-6 of the operands' area. Coordinates reach 1e5 so that the integer set's snapping of crossing
// points to whole units (1e-3) stays well inside that.
template <class Set> void CheckRandomBooleans(int pairs)
{
    auto rng = tsupport::MakeRng();
    const double extent = 1e5;
    for (int n = 0; n < pairs; ++n) {
        const polyref::Operand ra = polyref::RandomOperand(rng, extent),
                               rb = polyref::RandomOperand(rng, extent);
        const Set a = FromOperand<Set>(ra), b = FromOperand<Set>(rb);
        const polyref::Areas expected = polyref::BooleanAreas(ra, rb);
        const Set results[] = {Set::Union(a, b), Set::Intersection(a, b), Set::Difference(a, b),
                               Set::Xor(a, b)};
        for (polyref::Op op : polyref::kOps) {
            // doctest prints a const char* as a pointer.
            INFO("case ", n, " ", std::string(polyref::Name(op)));
            CHECK(std::fabs(FlaggedArea(results[static_cast<int>(op)]) - expected.op[static_cast<int>(op)]) <=
                  1e-6 * (expected.a + expected.b));
        }
    }
}

// Touching and coincident rectangles: ClipperLib can return a filled piece that touches its
// neighbour along an edge as a contour of its own, running the wrong way. Every result contour
// must be flagged a hole exactly when it runs clockwise and lie inside a contour that is not a
// hole when it is one, and the area read through the flags must be shapely's.
struct Rect
{
    double x0, y0, x1, y1;
};
using RectSet = std::vector<Rect>;

template <class Set> Set FromRects(const RectSet& rects)
{
    Set s;
    for (const Rect& r : rects)
        s.AddContour(Poly2d({{r.x0, r.y0}, {r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}}), false);
    return s;
}

inline bool InsideContour(const Point2d& p, const CPolyline2d& c)
{
    bool inside = false;
    const auto& q = c.GetPoints();
    for (std::size_t i = 0, j = q.size() - 1; i < q.size(); j = i++)
        if ((q[i].y > p.y) != (q[j].y > p.y) &&
            p.x < q[j].x + (p.y - q[j].y) * (q[i].x - q[j].x) / (q[i].y - q[j].y))
            inside = !inside;
    return inside;
}

// Flags agree with directions, and every hole has an outer contour around it (tested with the
// centre of one of its edges, pushed a little into the hole's own area).
template <class Set> void CheckFlagsConsistent(const Set& set)
{
    std::vector<CPolyline2d> contours(static_cast<std::size_t>(set.NumContours()));
    std::vector<bool> holes(contours.size());
    for (std::size_t i = 0; i < contours.size(); ++i) {
        bool hole = false;
        REQUIRE(set.GetContour(static_cast<int>(i), contours[i], hole));
        holes[i] = hole;
        CHECK(hole == (SignedArea(contours[i]) < 0));
    }
    for (std::size_t i = 0; i < contours.size(); ++i) {
        if (!holes[i])
            continue;
        const auto& q = contours[i].GetPoints();
        const Point2d a = q[0], b = q[1], mid = (a + b) * 0.5;
        // The area of a clockwise contour lies to the right of its edges.
        const Point2d inward(b.y - a.y, a.x - b.x);
        const Point2d probe = mid + inward * (1e-3 / inward.Length());
        bool enclosed = false;
        for (std::size_t j = 0; j < contours.size(); ++j)
            enclosed = enclosed || (!holes[j] && InsideContour(probe, contours[j]));
        CHECK(enclosed);
    }
}

template <class Set> void CheckTouchingRectangles(int pairs)
{
    // The case found first: the union's unit square (2,3)-(3,4) came back clockwise, as a hole.
    const RectSet a0 = {{2, 0, 3, 3}, {0, 2, 2, 3}};
    const RectSet b0 = {{2, 3, 3, 6}, {2, 4, 3, 5}, {0, 1, 2, 6}};
    const Set u = Set::Union(FromRects<Set>(a0), FromRects<Set>(b0));
    CHECK(FlaggedArea(u) == doctest::Approx(15));
    CheckFlagsConsistent(u);

    // Shared edges made two xor contours overlap without nesting: the ring of a1 around the empty
    // square (2,2)-(3,3) and the rectangle (2,2)-(3,4) over it. Even-odd area 4, not 6.
    const RectSet a1 = {{1, 0, 4, 3}, {2, 1, 3, 4}, {1, 0, 4, 3}, {1, 2, 3, 4}};
    const RectSet b1 = {{2, 3, 3, 4}};
    const Set x = Set::Xor(FromRects<Set>(a1), FromRects<Set>(b1));
    CHECK(FlaggedArea(x) == doctest::Approx(4));
    CheckFlagsConsistent(x);

    // A draw that failed once: the xor came back as one contour running along itself over the
    // edge (3,2)-(3,3) without passing through a vertex twice, and lost the square (2,2)-(3,3).
    const RectSet a2 = {{1, 1, 3, 3}, {3, 2, 6, 4}, {4, 0, 7, 1}, {1, 4, 2, 7}};
    const RectSet b2 = {{1, 0, 4, 2}, {1, 1, 3, 3}, {2, 2, 3, 3}, {1, 1, 3, 2}};
    const Set x2 = Set::Xor(FromRects<Set>(a2), FromRects<Set>(b2));
    CHECK(FlaggedArea(x2) == doctest::Approx(17));
    CheckFlagsConsistent(x2);

    // Another: the difference came back as one contour crossing itself at (5,2), where ClipperLib had
    // dropped the vertex of a straight run, so that the square (4,2)-(5,3) ran the wrong way.
    const RectSet a3 = {{3, 0, 6, 3}, {0, 1, 2, 3}, {3, 2, 6, 3}, {4, 2, 5, 3}};
    const RectSet b3 = {{0, 2, 1, 3}, {3, 0, 5, 2}};
    const Set d3 = Set::Difference(FromRects<Set>(a3), FromRects<Set>(b3));
    CHECK(FlaggedArea(d3) == doctest::Approx(6));
    CheckFlagsConsistent(d3);

    // Rectangles on a coarse grid, so that edges coincide and touch all the time.
    auto rng = tsupport::MakeRng();
    std::vector<std::pair<RectSet, RectSet>> operands{{a0, b0}, {a1, b1}, {a2, b2}, {a3, b3}};
    for (int n = 0; n < pairs; ++n) {
        auto make = [&] {
            RectSet rects;
            for (int k = 1 + static_cast<int>(rng() % 4); k > 0; --k) {
                const double x = double(rng() % 5), y = double(rng() % 5);
                rects.push_back({x, y, x + 1 + double(rng() % 3), y + 1 + double(rng() % 3)});
            }
            return rects;
        };
        // Drawn second operand first, in the order the seeds found so far were drawn in.
        RectSet b = make();
        RectSet a = make();
        operands.emplace_back(std::move(a), std::move(b));
    }
    std::string input;
    std::vector<std::array<double, 4>> ours;
    for (const auto& [ra, rb] : operands) {
        for (const RectSet* rs : {&ra, &rb}) {
            for (const Rect& r : *rs)
                input += fmt::format("{} {} {} {} ", r.x0, r.y0, r.x1, r.y1);
            input += "|";
        }
        input += "\n";
        const Set a = FromRects<Set>(ra), b = FromRects<Set>(rb);
        const Set results[] = {Set::Union(a, b), Set::Intersection(a, b), Set::Difference(a, b),
                               Set::Xor(a, b)};
        std::array<double, 4> areas{};
        for (int op = 0; op < 4; ++op) {
            CheckFlagsConsistent(results[op]);
            areas[static_cast<std::size_t>(op)] = FlaggedArea(results[op]);
        }
        ours.push_back(areas);
    }
    // Each operand is its rectangles' even-odd region, as the sets fill them.
    const auto r = tsupport::RunPython(R"PY(
import sys
from shapely.geometry import box, Polygon
def region(text):
    g = Polygon()
    nums = [float(v) for v in text.split()]
    for i in range(0, len(nums), 4):
        g = g.symmetric_difference(box(*nums[i:i + 4]))
    return g
for line in sys.stdin:
    a, b, _ = line.split('|')
    a, b = region(a), region(b)
    print(a.union(b).area, a.intersection(b).area, a.difference(b).area, a.symmetric_difference(b).area)
)PY",
                                       {}, input);
    INFO(r.err);
    REQUIRE(r.exitCode == 0);
    std::istringstream lines(r.out);
    for (std::size_t n = 0; n < ours.size(); ++n) {
        CAPTURE(n);
        for (std::size_t op = 0; op < 4; ++op) {
            double expected = -1;
            lines >> expected;
            CAPTURE(op);
            CHECK(ours[n][op] == doctest::Approx(expected));
        }
    }
}

} // namespace polyfix

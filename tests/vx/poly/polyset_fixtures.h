#pragma once
// Small shapes and measures shared by the polygon-set tests.

#include "geom/Polyline.h"
#include "geom/Polyline2d.h"
#include "polygon_reference.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <cmath>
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

} // namespace polyfix

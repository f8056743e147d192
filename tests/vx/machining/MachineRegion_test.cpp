/*
 * Checks regions made of outer outlines and islands: which points they contain, their bounds,
 * moving and clearing. The containment test runs a table of regions and points through one call.
 * Winding direction carries meaning here: outers run counter-clockwise and islands clockwise, and
 * the constructor turns outlines that run the wrong way, while outlines appended to the public
 * lists keep their direction.
 */
#include "machining/MachineRegion.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

using MachineRegion::Polylines;

namespace {

// Returns a closed outline of five points, the first repeated at the end. Both directions start at
// (x0, y0), so only the order of the corners differs.
CPolylinef Square(float x0, float y0, float x1, float y1, bool ccw)
{
    CPolylinef p;
    if (ccw)
        p.Add({x0, y0, 0}).Add({x1, y0, 0}).Add({x1, y1, 0}).Add({x0, y1, 0}).Add({x0, y0, 0});
    else
        p.Add({x0, y0, 0}).Add({x0, y1, 0}).Add({x1, y1, 0}).Add({x1, y0, 0}).Add({x0, y0, 0});
    return p;
}

} // namespace

TEST_CASE("MachineRegion containment")
{
    // The outers overlap for x from 5 to 10 and the islands for x and y from 4 to 6, so (7, 5)
    // lies in both outers and (5, 5) in both islands.
    const CPolylinef outerA = Square(0, 0, 10, 10, true);
    const CPolylinef outerB = Square(5, 0, 15, 10, true);
    const CPolylinef island1 = Square(2, 2, 6, 6, false);
    const CPolylinef island2 = Square(4, 4, 8, 8, false);
    CPolylinef tiny;
    tiny.Add({0, 0, 0}).Add({10, 10, 0});

    Polylines direct;
    direct.outer.push_back(Square(0, 0, 10, 10, false)); // appended clockwise: kept as given

    struct Case
    {
        std::string name;
        Polylines region;
        Point p;
        bool inside;
    };
    // The expected answers fit a signed count of outlines around the point that must be positive:
    // two outers give 2, one outer and one island 0, one outer and two islands -1, a clockwise
    // outer -1. The border is half open: y = 0 belongs to the square, y = 10 and x = 10 do not.
    const std::vector<Case> cases = {
        {"empty region", Polylines(), Point(1, 1, 0), false},
        {"islands without outer", Polylines({}, {island1}), Point(3, 3, 0), false},
        {"inside the outer", Polylines({outerA}, {island1}), Point(8, 1, 0), true},
        {"outside everything", Polylines({outerA}, {island1}), Point(20, 1, 0), false},
        {"in an island", Polylines({outerA}, {island1}), Point(3, 3, 0), false},
        {"in two overlapping islands", Polylines({outerA}, {island1, island2}), Point(5, 5, 0), false},
        {"in two overlapping outers", Polylines({outerA, outerB}, {}), Point(7, 5, 0), true},
        {"clockwise outer reversed by the constructor", Polylines({Square(0, 0, 10, 10, false)}),
         Point(5, 5, 0), true},
        {"clockwise outer appended directly", direct, Point(5, 5, 0), false},
        {"island given counter-clockwise is reversed", Polylines({outerA}, {Square(2, 2, 6, 6, true)}),
         Point(3, 3, 0), false},
        {"two-point outer contributes nothing", Polylines({tiny}), Point(5, 5, 0), false},
        {"any z", Polylines({outerA}), Point(5, 5, -123.0), true},
        {"on the lower horizontal edge", Polylines({outerA}), Point(5, 0, 0), true},
        {"on the upper horizontal edge", Polylines({outerA}), Point(5, 10, 0), false},
        {"on the right edge", Polylines({outerA}), Point(10, 5, 0), false},
    };
    for (const auto& c : cases) {
        CAPTURE(c.name);
        CHECK(c.region.Contains(c.p) == c.inside);
    }
}

TEST_CASE("MachineRegion bounds, translate and clear")
{
    Polylines region({Square(0, 0, 10, 10, true)}, {Square(2, 2, 4, 4, false)});
    CHECK(region.HasOuter());
    CHECK(region.Name() == "Polyline Region");
    // The sign of the orientation tells the direction: positive is counter-clockwise, negative
    // clockwise.
    CHECK(region.outer[0].Orientation() > 0);
    CHECK(region.islands[0].Orientation() < 0);
    vx::Bounds b = region.GetBounds();
    CHECK(b.GetMax().x == doctest::Approx(10));

    auto shared = Polylines::Create(region.outer, region.islands);
    // Moves outers and islands alike, on all three axes; the first outer point goes from (0, 0) to
    // (1, 2).
    shared->Translate(Point(1, 2, 3));
    CHECK(shared->outer[0][0].x == doctest::Approx(1));
    CHECK(shared->outer[0][0].y == doctest::Approx(2));
    CHECK(shared->islands[0][0].z == doctest::Approx(3));
    CHECK(region.outer[0][0].x == doctest::Approx(0)); // a copy

    region.Clear();
    CHECK_FALSE(region.HasOuter());
    // No outlines means bounds that are not valid, rather than a box of size zero at the origin.
    CHECK_FALSE(region.GetBounds().IsValid());
    CHECK_FALSE(region.Contains(Point(5, 5, 0)));
}

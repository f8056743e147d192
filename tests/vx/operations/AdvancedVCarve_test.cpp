/*
 * Checks the rings, areas and directions that cam::AdvancedVCarve and cam::AdvancedVCarveSet leave
 * in results after Calculate. Each test builds contours with Rectangle, sets distance and any
 * other options before calling Calculate, then compares the rings with areas worked out by hand.
 * Outer rings are expected clockwise (orientation -1) and island rings counter-clockwise (1), and
 * the set test relies on that sign to tell them apart.
 */
#include "medial_fixtures.h"

#include "base/threads/progress.h"
#include "operations/vcarve/AdvancedVCarve.h"

#include <doctest/doctest.h>

#include <cmath>
#include <string>
#include <vector>

using medial_fixtures::Rectangle;

TEST_CASE("A 20 mm square offset by 3 is one clockwise 14 mm ring from its lower-left corner")
{
    cam::AdvancedVCarve a(Rectangle(0, 0, 20, 20), {});
    a.distance = 3.0;
    CHECK(a.Calculate());
    REQUIRE(a.results.size() == 1);
    const CPolyline2d& r = a.results[0];
    CHECK(r.Orientation() == -1);
    CHECK(r.GetFront().IsIdentical(r.GetBack()));
    // A closed ring repeats its first point at the end, so four corners make five points.
    CHECK(r.Size() == 5);
    CHECK(r.GetFront().Distance(Point2d(3, 3)) < 1e-9);
    CHECK(r.Area() == doctest::Approx(196.0));
}

TEST_CASE("An island ring comes first, grown with round corners, then the outer ring")
{
    // Both orientations of the inputs give the same rings.
    for (bool reversed : {false, true}) {
        CAPTURE(reversed);
        CPolyline2d outer = Rectangle(0, 0, 20, 20), island = Rectangle(8, 8, 12, 12);
        if (reversed) {
            outer.Reverse();
            island.Reverse();
        }
        cam::AdvancedVCarve a(outer, {island});
        a.distance = 3.0;
        REQUIRE(a.Calculate());
        REQUIRE(a.results.size() == 2);
        const CPolyline2d& grown = a.results[0];
        CHECK(grown.Orientation() == 1);
        // A 4 mm square grown by 3 with round corners: 16 + 4·4·3 + 9π.
        CHECK(grown.Area() == doctest::Approx(16.0 + 48.0 + 9.0 * M_PI).epsilon(2e-3));
        // Round corners keep each point of the grown ring 3 from the island; a sharp corner would
        // lie 3·√2, about 4.24, away.
        for (const Point2d& p : grown.GetPoints())
            CHECK(island.DistanceTo(p) == doctest::Approx(3.0).epsilon(1e-3));
        CHECK(a.results[1].Orientation() == -1);
        CHECK(a.results[1].Area() == doctest::Approx(196.0));
    }
}

TEST_CASE("Offset joins, vanishing regions and the smallest area kept")
{
    struct Case
    {
        const char* name;
        CPolyline2d contour;
        double distance;
        double minArea;
        std::uint8_t join;
        std::size_t rings;
        double area;
    };
    // A 1.1 × 1.04 rectangle shrunk by 0.5 leaves 0.1 × 0.04 = 0.004 mm², 1.1 × 1.06 leaves 0.006.
    const Case cases[] = {
        {"5 mm square by 3", Rectangle(0, 0, 5, 5), 3.0, 0.0, 1, 0, 0.0},
        {"0.004 mm², limit 0.005", Rectangle(0, 0, 1.1, 1.04), 0.5, 0.005, 1, 0, 0.0},
        {"0.006 mm², limit 0.005", Rectangle(0, 0, 1.1, 1.06), 0.5, 0.005, 1, 1, 0.006},
        {"0.004 mm², no limit", Rectangle(0, 0, 1.1, 1.04), 0.5, 0.0, 1, 1, 0.004},
        {"miter", Rectangle(0, 0, 20, 20), 3.0, 0.0, 0, 1, 196.0},
        {"square", Rectangle(0, 0, 20, 20), 3.0, 0.0, 2, 1, 196.0},
        {"negative distance grows", Rectangle(0, 0, 20, 20), -1.0, 0.0, 0, 1, 484.0},
        {"far from the origin", Rectangle(10001, 0, 10021, 20), 3.0, 0.0, 1, 0, 0.0},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.name));
        cam::AdvancedVCarve a(c.contour, {});
        a.distance = c.distance;
        a.min_area = c.minArea;
        // The growing case depends on this: sharp corners give 22 · 22 = 484, while round ones
        // would give 400 + 80 + π, about 483.14, which is outside the tolerance of roughly 0.49.
        a.join = c.join;
        REQUIRE(a.Calculate());
        REQUIRE(a.results.size() == c.rings);
        // Where no ring is expected there is no results[0] to read.
        if (c.rings > 0)
            CHECK(a.results[0].Area() == doctest::Approx(c.area).epsilon(1e-3));
    }
}

TEST_CASE("The whole-set form offsets every pocket of a set of contours")
{
    cam::AdvancedVCarveSet set({Rectangle(0, 0, 20, 20), Rectangle(8, 8, 12, 12), Rectangle(30, 0, 40, 10)});
    set.distance = 1.0;
    REQUIRE(set.Calculate());
    // Pockets: the framed square with its island, and the second square.
    double outerArea = 0.0, islandArea = 0.0;
    for (const CPolyline2d& r : set.results)
        (r.Orientation() < 0 ? outerArea : islandArea) += r.Area();
    // A pocket loses 1 at both ends of a side, so 20 becomes 18 and 10 becomes 8.
    CHECK(outerArea == doctest::Approx(18.0 * 18.0 + 8.0 * 8.0).epsilon(1e-3));
    // The 4 mm island grown by 1 gains four strips of 4 by 1 and four quarter circles of radius 1,
    // which add up to π.
    CHECK(islandArea == doctest::Approx(16.0 + 16.0 + M_PI).epsilon(2e-3));
    CHECK(set.progress->GetChildCount() == 4);
}

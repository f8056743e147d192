/*
 * Checks the raster paths that facing produces for rectangles, for several regions with an island,
 * and for empty or cancelled work. Each case sets up a Facing, calls Calculate and then reads
 * results. The multi-region case rebuilds the expected paths from BuildRegions and
 * ParallelPocket2, so it pins how Facing combines the two, and it adds a geometric check that does
 * not depend on either.
 */
#include "base/threads/progress.h"
#include "operations/Facing.h"
#include "operations/pocket/ParallelPocket2.h"
#include "operations/pocket/pocketsort2.h"

#include <doctest/doctest.h>

#include <cmath>
#include <vector>

using cam::Facing;

namespace {

CPolyline2d Rect(double x0, double y0, double x1, double y1)
{
    CPolyline2d r;
    r.Add(x0, y0);
    r.Add(x1, y0);
    r.Add(x1, y1);
    r.Add(x0, y1);
    r.Add(x0, y0);
    return r;
}

// The modulo brings the last point back to angle 0, so it equals the first one bit for bit and the
// ring is exactly closed.
CPolyline2d Circle(double cx, double cy, double radius, int n)
{
    CPolyline2d c;
    for (int i = 0; i <= n; ++i) {
        const double a = 2 * M_PI * (i % n) / n;
        c.Add(cx + radius * std::cos(a), cy + radius * std::sin(a));
    }
    return c;
}

} // namespace

TEST_CASE("Facing: a rectangle gets centred raster lines a stepover apart")
{
    Facing facing({Rect(0, 0, 100, 50)});
    REQUIRE(facing.Calculate());
    REQUIRE(facing.results.size() == 1);
    // Grown height 52 by 6 leaves 4: lines from 2 above the grown edge, y = 1, 7, ... 49.
    std::vector<double> levels;
    const CPolyline& path = facing.results[0];
    for (std::size_t i = 0; i + 1 < path.Size(); ++i) {
        // Moves that link two lines change Y, so an equal Y picks out the cuts themselves.
        if (path[i].y == path[i + 1].y) {
            levels.push_back(path[i].y);
            CHECK(std::fabs(path[i].x - path[i + 1].x) == doctest::Approx(100));
        }
    }
    REQUIRE(levels.size() == 9);
    for (std::size_t k = 0; k < levels.size(); ++k)
        CHECK(levels[k] == doctest::Approx(1 + 6.0 * k));
    CHECK(path.Front().x == doctest::Approx(0)); // even line 0 runs +X
}

TEST_CASE("Facing: regions come out in the grouping's order, each rastered around its islands")
{
    // The circle lies inside the second rectangle and becomes its island, which leaves two regions
    // from three rings.
    const std::vector<CPolyline2d> input{Rect(60, 0, 100, 30), Rect(0, 0, 50, 40), Circle(25, 20, 8, 36)};
    Facing facing(input);
    facing.stepover = 2.5;
    facing.angle = 30;
    REQUIRE(facing.Calculate());

    // Must use the same tolerance as the Facing, or the outlines and with them the raster could
    // differ.
    const auto regions = pocket_sort::BuildRegions(input, 0, nullptr, facing.tolerance);
    REQUIRE(regions.size() == 2);
    std::vector<CPolyline> expected;
    for (const auto& region : regions) {
        cam::ParallelPocket2 raster;
        CPolyline outline(region.contour);
        raster.AddContour(outline);
        for (const CPolyline2d& island : region.islands) {
            CPolyline ring(island);
            raster.AddIsland(ring);
        }
        // Stepover and angle repeat the values set on facing above; change them together.
        raster.Calculate(false, nullptr, 2.5, 30);
        expected.insert(expected.end(), raster.paths.begin(), raster.paths.end());
    }
    REQUIRE(facing.results.size() == expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        CHECK(facing.results[i].GetPoints() == expected[i].GetPoints());

    // No cut crosses the island: every segment stays outside the circle (its chords included).
    for (const CPolyline& path : facing.results)
        for (std::size_t i = 0; i + 1 < path.Size(); ++i) {
            // The sides of the 36-gon come closer to the centre than its corners: 8 · cos 5° ≈
            // 7.97 instead of 8.
            const Point mid = (path[i] + path[i + 1]) * 0.5;
            CHECK(std::hypot(mid.x - 25, mid.y - 20) > 8 * std::cos(M_PI / 36) - 1e-3);
        }
}

TEST_CASE("Facing: nothing to face, and a kill")
{
    Facing empty({});
    // Having nothing to face counts as success, whereas a kill makes Calculate return false.
    CHECK(empty.Calculate());
    CHECK(empty.results.empty());

    Facing killed({Rect(0, 0, 10, 10)});
    killed.progress->Kill();
    CHECK_FALSE(killed.Calculate());
    CHECK(killed.results.empty());
}

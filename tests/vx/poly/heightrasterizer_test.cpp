/*
 * Draws lines, spans and triangles into a grid of heights through height_rasterizer, which keeps
 * the higher value where drawings overlap. Each map starts filled with kFloor, so a test can
 * compare a row exactly and also count changed cells to catch writes elsewhere. Small cases have
 * heights worked out by hand. The random test draws many triangles into one map and compares cells
 * away from the sides with an exact computation in world units.
 */
#include "poly/heightrasterizer.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>

using vx::dimensioned_data_map;
using vx::height_rasterizer;

namespace {

// Lower than any height drawn here, so a cell that still holds it has not been touched.
constexpr float kFloor = -1000.0f;

dimensioned_data_map<float> MakeMap(std::int64_t w, std::int64_t h, double ox = 0, double oy = 0,
                                    double cs = 1)
{
    return dimensioned_data_map<float>(w, h, ox, oy, cs, kFloor);
}

std::vector<float> Row(const dimensioned_data_map<float>& map, std::int64_t y)
{
    // Cells are stored row by row, so row y starts at y * width.
    const auto first = map.grid.cells.begin() + y * map.grid.width;
    return std::vector<float>(first, first + map.grid.width);
}

int ChangedCells(const dimensioned_data_map<float>& map)
{
    return static_cast<int>(
        std::count_if(map.grid.cells.begin(), map.grid.cells.end(), [](float v) { return v != kFloor; }));
}

} // namespace

TEST_CASE("height_rasterizer: segments")
{
    SUBCASE("cells are centred on grid positions")
    {
        auto map = MakeMap(3, 1);
        height_rasterizer r(map);
        // A segment of no length still marks one cell. Position 0.49 rounds to column 0 and 0.5 to
        // column 1.
        r.RasterizeLine({0.49, 0, 5}, {0.49, 0, 5});
        r.RasterizeLine({0.5, 0, 6}, {0.5, 0, 6});
        CHECK(Row(map, 0) == std::vector<float>{5, 6, kFloor});
        CHECK(ChangedCells(map) == 2);
    }
    SUBCASE("a horizontal segment interpolates its heights")
    {
        auto map = MakeMap(6, 3);
        height_rasterizer r(map);
        r.RasterizeLine({0, 1, 0}, {4, 1, 8});
        // The height climbs 8 over 4 columns, 2 per cell, and both end cells are drawn.
        CHECK(Row(map, 1) == std::vector<float>{0, 2, 4, 6, 8, kFloor});
        CHECK(ChangedCells(map) == 5);
        // Drawn the other way round it gives the same cells.
        auto back = MakeMap(6, 3);
        height_rasterizer rb(back);
        rb.RasterizeLine({4, 1, 8}, {0, 1, 0});
        CHECK(back.grid.cells == map.grid.cells);
    }
    SUBCASE("a steep segment walks the rows")
    {
        auto map = MakeMap(3, 5);
        height_rasterizer r(map);
        // Four rows against two columns: the line steps by row and marks one cell in each. Halfway
        // columns are truncated, so rows 0 to 4 land in columns 0, 0, 1, 1, 2.
        r.RasterizeLine({0, 0, 0}, {2, 4, 4});
        for (int y = 0; y < 5; ++y)
            CHECK(map.grid.GetData(y / 2, y) == static_cast<float>(y));
        CHECK(ChangedCells(map) == 5);
    }
    SUBCASE("lower values never replace higher ones")
    {
        auto map = MakeMap(4, 1);
        height_rasterizer r(map);
        r.RasterizeLine({0, 0, 10}, {3, 0, 10});
        // On its own this line gives 4, 8, 12, 16; the first two lose against the 10 already
        // there.
        r.RasterizeLine({0, 0, 4}, {3, 0, 16});
        CHECK(Row(map, 0) == std::vector<float>{10, 10, 12, 16});
    }
    SUBCASE("partly outside the grid only the inside changes")
    {
        auto map = MakeMap(4, 3, 10, 20, 0.5);
        height_rasterizer r(map);
        // Column is (x - 10) / 0.5 and row (20.5 - 20) / 0.5 = 1. Heights 0 to 6 spread over seven
        // columns, so column 0 gets 3: cutting the line at the grid must not restart the
        // interpolation.
        r.RasterizeLine({8.5, 20.5, 0}, {11.5, 20.5, 6}); // columns -3 .. 3 of row 1
        CHECK(Row(map, 1) == std::vector<float>{3, 4, 5, 6});
        CHECK(ChangedCells(map) == 4);
        r.RasterizeLine({0, 0, 100}, {1, 1, 200});
        // The bounding box of this line covers the grid, but the line itself passes by: where x is
        // 10 to 11.5, y is too, while the rows lie at 20 to 21. A test of boxes alone would not
        // reject it.
        r.RasterizeLine({100, 100, 100}, {-100, -100, 200});
        CHECK(ChangedCells(map) == 4);
    }
}

TEST_CASE("height_rasterizer: a flat triangle is drawn only by its sides")
{
    auto tri = MakeMap(8, 3);
    auto sides = MakeMap(8, 3);
    // The three corners lie in row 1, so there is no interior to fill; the sides cover columns 0
    // to 6, seven cells.
    const Point a(0, 1, 0), b(6, 1, 3), c(3, 1, 9);
    height_rasterizer(tri).RasterizeTriangle(a, b, c);
    height_rasterizer s(sides);
    s.RasterizeLine(a, b);
    s.RasterizeLine(b, c);
    s.RasterizeLine(c, a);
    CHECK(tri.grid.cells == sides.grid.cells);
    CHECK(ChangedCells(tri) == 7);
}

TEST_CASE("height_rasterizer: spans and edges")
{
    auto map = MakeMap(5, 2);
    height_rasterizer r(map);
    // From 2 at column -1 to 6 at column 3 the height rises by 1 per cell, so the part inside the
    // grid starts with 3.
    r.DrawSpan(vx::raster_span(3, 6.0f, -1, 2.0f), 0); // reordered to -1 .. 3
    CHECK(Row(map, 0) == std::vector<float>{3, 4, 5, 6, kFloor});
    r.DrawSpan(vx::raster_span(2, 50.0f, 2, 50.0f), 1); // one cell wide: not drawn
    // Rows -1 and 2 are just outside the two-row map and must be ignored.
    r.DrawSpan(vx::raster_span(0, 50.0f, 4, 50.0f), -1);
    r.DrawSpan(vx::raster_span(0, 50.0f, 4, 50.0f), 2);
    CHECK(Row(map, 1) == std::vector<float>(5, kFloor));

    // An edge stores its lower row first, so up and down, which are the same edge given both ways,
    // must end up equal.
    const vx::raster_edge up(1, 2, 3.0f, 4, 5, 6.0f), down(4, 5, 6.0f, 1, 2, 3.0f),
        flat(4, 2, 6.0f, 1, 2, 3.0f);
    for (const auto& e : {up, down}) {
        CHECK(e.x0 == 1);
        CHECK(e.y0 == 2);
        CHECK(e.z0 == 3.0f);
        CHECK(e.y1 == 5);
    }
    CHECK(flat.x0 == 1); // equal rows: the second endpoint comes first
    CHECK(flat.z0 == 3.0f);
}

namespace {

struct Triangle
{
    Point p[3];
};

// Plane height and clearance of a point against a triangle, computed in world units with
// barycentric coordinates: the rasteriser works in truncated cell steps, this works exactly.
struct Classified
{
    bool inside;
    double clearance; // distance to the nearest side
    double height;
};

double SegmentDistance(double px, double py, const Point& a, const Point& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    // The projection onto the side, clamped so that points beyond an end measure to that end. A
    // side of no length uses t = 0, the distance to a, and avoids dividing by zero.
    double t = len2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

// Solves for the weights of b and c by Cramer's rule; the weight of a is the rest. For (0, 0), (4,
// 0), (0, 4) and the point (1, 1), det is 16 and the weights are 0.5, 0.25, 0.25. The sign of det
// cancels, so either winding works, but det must not be zero: slivers have to be filtered out
// beforehand.
Classified Classify(const Triangle& t, double px, double py)
{
    const Point& a = t.p[0];
    const Point& b = t.p[1];
    const Point& c = t.p[2];
    const double det = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    const double l1 = ((px - a.x) * (c.y - a.y) - (c.x - a.x) * (py - a.y)) / det;
    const double l2 = ((b.x - a.x) * (py - a.y) - (px - a.x) * (b.y - a.y)) / det;
    const double l0 = 1 - l1 - l2;
    Classified out;
    // Points on a side count as inside, though the margin in the test keeps such cells out of the
    // comparison.
    out.inside = l0 >= 0 && l1 >= 0 && l2 >= 0;
    out.clearance = std::min(
        {SegmentDistance(px, py, a, b), SegmentDistance(px, py, b, c), SegmentDistance(px, py, c, a)});
    out.height = l0 * a.z + l1 * b.z + l2 * c.z;
    return out;
}

// Steepest slope of the triangle's plane.
double Slope(const Triangle& t)
{
    const Point u = t.p[1] - t.p[0], v = t.p[2] - t.p[0];
    const Point n = u.Cross(v);
    // Horizontal over vertical part of the normal. A vertical plane has n.z = 0, so the projected
    // area must be tested before calling this.
    return std::hypot(n.x, n.y) / std::abs(n.z);
}

} // namespace

TEST_CASE("height_rasterizer: random triangles agree with a barycentric reference")
{
    auto rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    constexpr std::int64_t kSize = 200;
    // An origin off zero and a cell size other than 1, so that mistakes in converting world to
    // cell positions show.
    const double ox = -12.5, oy = 40.25, cs = 0.5;
    auto map = MakeMap(kSize, kSize, ox, oy, cs);
    height_rasterizer r(map);

    std::vector<Triangle> triangles;
    while (triangles.size() < 120) {
        Triangle t;
        // Centres range from 20 cells before the grid to 20 past it, so some triangles are cut by
        // its border.
        const double cx = ox + cs * (unit(rng) * 240 - 20), cy = oy + cs * (unit(rng) * 240 - 20);
        for (Point& p : t.p)
            p = Point(cx + cs * (unit(rng) * 80 - 40), cy + cs * (unit(rng) * 80 - 40), unit(rng) * 50);
        const Point u = t.p[1] - t.p[0], v = t.p[2] - t.p[0];
        // The area test comes first because Slope divides by the same projected area. Rejected
        // triangles are neither stored nor drawn, which keeps the list and the map in step.
        if (std::abs(u.Cross2D(v)) < 4 * cs * cs || Slope(t) > 20)
            continue; // slivers and cliffs have no cells far enough from their sides
        triangles.push_back(t);
        r.RasterizeTriangle(t.p[0], t.p[1], t.p[2]);
    }

    // Vertices move by up to half a cell when snapped and span ends by up to one: a cell centre
    // two cells from every side is classified the same way by both.
    const double margin = 2 * cs;
    int insideChecked = 0, outsideChecked = 0;
    for (std::int64_t y = 0; y < kSize; ++y)
        for (std::int64_t x = 0; x < kSize; ++x) {
            const double px = ox + cs * static_cast<double>(x), py = oy + cs * static_cast<double>(y);
            double expected = kFloor, tolerance = 0;
            bool clear = true;
            for (const Triangle& t : triangles) {
                const Classified c = Classify(t, px, py);
                // One side nearby is enough to skip the cell, since that triangle may or may not
                // have covered it.
                if (c.clearance < margin) {
                    clear = false;
                    break;
                }
                if (c.inside) {
                    expected = std::max(expected, c.height);
                    // A shift in position changes the height by shift times slope: at slope 2 the
                    // allowance is 2.5 * 0.5 * 2 = 2.5, plus a little for rounding. The largest
                    // allowance is kept because any covering triangle may supply the top value.
                    tolerance = std::max(tolerance, 2.5 * cs * Slope(t) + 1e-3);
                }
            }
            if (!clear)
                continue;
            const float got = map.grid.cells[static_cast<std::size_t>(x + y * kSize)];
            CAPTURE(x);
            CAPTURE(y);
            // No covering triangle leaves expected at exactly kFloor, so the cell must be
            // untouched, not merely close.
            if (expected == kFloor) {
                ++outsideChecked;
                REQUIRE(got == kFloor);
            } else {
                ++insideChecked;
                REQUIRE(std::abs(got - expected) <= tolerance);
            }
        }
    MESSAGE("cells checked inside: " << insideChecked << ", outside: " << outsideChecked);
    // If nearly all cells were skipped, the loop above would pass without testing much; these
    // bounds prevent that.
    CHECK(insideChecked > 2000);
    CHECK(outsideChecked > 500);
}

/*
 * Checks the routines that draw triangles, segments, spans and outlines into a height grid, cell
 * by cell. The cases fill a small grid with a known value, draw through a view or straight into
 * the grid, and then look for cells that changed. Much of it concerns which border cells belong to
 * a shape, because the drawing routines differ in this. The last case compares outline fills on
 * random shapes with a separate even-odd test in Python, passing the outlines and the filled cells
 * to it as text.
 */
#include "relief/ReliefDraw.h"

#include "relief_fixtures.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <vector>

using art::kEmptyCell;

namespace {

// Cells of one row, left to right.
std::vector<float> row(const art::relief& r, std::int64_t y)
{
    std::vector<float> out;
    for (std::int64_t x = 0; x < r.width(); ++x)
        out.push_back(r.Get(x, y));
    return out;
}

// Compares exactly, so it suits cells that were either left at the fill value or overwritten,
// including those holding the empty marker.
int countNot(const art::relief& r, float v)
{
    int n = 0;
    r.visitValues([&](float c) { n += c != v; });
    return n;
}

// Repeats the first corner at the end to close the outline, which makes five points. Reversing
// changes the running direction but not the area.
CPolyline2d square(double x0, double y0, double x1, double y1, bool reversed = false)
{
    CPolyline2d p;
    p.Add(x0, y0).Add(x1, y0).Add(x1, y1).Add(x0, y1).Add(x0, y0);
    if (reversed)
        p.Reverse();
    return p;
}

} // namespace

TEST_CASE("triangles write their rows half-open and skip one-cell spans")
{
    // No triangle below reaches this height, so any cell that was written stands out, even one
    // written with 0.
    const float kUntouched = 99.0f;
    SUBCASE("corners rounding to one row write nothing unless the edges are drawn")
    {
        auto grid = filledGrid(8, 4, kUntouched);
        const art::reliefView view(grid, 0);
        // The corners at y 1.1, 0.8 and 1.3 all round to row 1. Rows run from the first up to but
        // not including the last, so the range is empty.
        art::drawTriangle(view, Point(1.2, 1.1, 3), Point(6.4, 0.8, 3), Point(3.0, 1.3, 3), false);
        CHECK(countNot(*grid, kUntouched) == 0);
        // With the last argument true the edges are drawn as well, which is what makes such a flat
        // triangle visible at all.
        art::drawTriangle(view, Point(1.2, 1.1, 3), Point(6.4, 0.8, 3), Point(3.0, 1.3, 3), true);
        CHECK(countNot(*grid, kUntouched) > 0);
    }
    SUBCASE("a triangle one cell wide writes nothing where both edges meet one column")
    {
        auto grid = filledGrid(8, 8, kUntouched);
        // The corners at x 3, 3.4 and 3.2 all round to column 3, so each row's span is a single
        // cell and is skipped, although the triangle is seven rows high.
        art::drawTriangle(art::reliefView(grid, 0), Point(3, 0, 1), Point(3.4, 7, 1), Point(3.2, 7, 1),
                          false);
        CHECK(countNot(*grid, kUntouched) == 0);
    }
    SUBCASE("a triangle partly left of the grid spreads its heights over the clamped span")
    {
        auto grid = filledGrid(6, 5, kUntouched);
        // Row 0 runs from column -4 (height 0) to 4 (height 8): clamped to 0..4, heights 0..8.
        art::drawTriangle(art::reliefView(grid, 0), Point(-4, 0, 0), Point(4, 0, 8), Point(-4, 4, 0), false);
        // The heights are not cut at the border: an unclamped slope of 1 per column would put 4
        // into column 0. Instead the full range 0 to 8 is spread over the five cells left, in
        // steps of 2.
        CHECK(row(*grid, 0) == std::vector<float>{0, 2, 4, 6, 8, kUntouched});
        // One row up, the right edge has come from column 4 to 2 and its height from 8 to 6, so 0
        // to 6 is spread over three cells.
        CHECK(row(*grid, 1) == std::vector<float>{0, 3, 6, kUntouched, kUntouched, kUntouched});
        // Rows 2 and 3 end at column 0 or left of it: one clamped cell, not written.
        CHECK(countNot(*grid, kUntouched) == 8);
    }
    SUBCASE("two triangles sharing an edge cover a square once, without gaps")
    {
        auto grid = filledGrid(12, 12, 0.0f);
        // Mode 1 keeps the higher value, so cells on the shared diagonal end at 1 whether one
        // triangle writes them or both.
        const art::reliefView view(grid, 1);
        art::drawTriangle(view, Point(1, 1, 1), Point(9, 1, 1), Point(9, 9, 1), false);
        art::drawTriangle(view, Point(1, 1, 1), Point(9, 9, 1), Point(1, 9, 1), false);
        // Rows stop before 9 but columns include it: spans hold both of their ends, while the row
        // range leaves out its last row. Triangles stacked on top of each other therefore do not
        // write a shared row twice.
        for (std::int64_t y = 1; y < 9; ++y)
            for (std::int64_t x = 1; x <= 9; ++x)
                CHECK(grid->Get(x, y) == 1.0f);
        // The top row of both triangles is the excluded end of every edge.
        CHECK(row(*grid, 9) == std::vector<float>(12, 0.0f));
    }
}

TEST_CASE("the view's mode decides between replacing and raising")
{
    struct Case
    {
        int mode;
        float cell;
        float expected;
    };
    // Mode 0 replaces whatever is there. Mode 1 writes only where the new height 2 is higher, and
    // the empty marker counts as lower than that. Mode 7 behaves like 1 here, so the mode is not
    // limited to the two values.
    const Case cases[] = {{1, 5.0f, 5.0f}, {1, kEmptyCell, 2.0f}, {1, 1.0f, 2.0f},
                          {0, 5.0f, 2.0f}, {0, kEmptyCell, 2.0f}, {7, 5.0f, 5.0f}};
    for (const Case& c : cases) {
        CAPTURE(c.mode);
        CAPTURE(c.cell);
        auto grid = filledGrid(6, 6, c.cell);
        art::drawTriangle(art::reliefView(grid, c.mode), Point(0, 0, 2), Point(5, 0, 2), Point(0, 5, 2),
                          false);
        CHECK(grid->Get(1, 1) == c.expected);
    }
    // Writes beyond the grid are ignored in both modes.
    auto grid = filledGrid(3, 3, 0.0f);
    for (int mode : {0, 1}) {
        const art::reliefView view(grid, mode);
        // The columns and rows of this grid run from 0 to 2, so these writes miss it to the left,
        // to the right and past the last row. Without a check on each side, column -1 or 3 could
        // land in a neighbouring row or outside the storage.
        view.write(-1, 0, 4.0f);
        view.write(3, 2, 4.0f);
        view.write(0, 3, 4.0f);
    }
    CHECK(countNot(*grid, 0.0f) == 0);
}

TEST_CASE("segments truncate to cells and interpolate their heights")
{
    const float U = kEmptyCell;
    SUBCASE("along x")
    {
        auto grid = filledGrid(5, 2, U);
        // 3.5 is cut to column 3 where rounding would give 4. Heights 0 to 3 over the four cells 0
        // to 3 then rise by 1 per cell.
        art::drawSegment(art::reliefView(grid, 0), Point2d(0.5, 0.5), Point2d(3.5, 0.5), 0.0f, 3.0f);
        CHECK(row(*grid, 0) == std::vector<float>{0, 1, 2, 3, U});
        CHECK(row(*grid, 1) == std::vector<float>(5, U));
    }
    SUBCASE("along y, drawn from the far end")
    {
        auto grid = filledGrid(2, 5, U);
        // 1.9 and 1.2 are both cut to column 1, which makes the segment vertical. Each height
        // belongs to its own end, so drawing from row 4 down to 0 still gives every cell its row
        // number.
        art::drawSegment(art::reliefView(grid, 0), Point2d(1.9, 4.0), Point2d(1.2, 0.0), 4.0f, 0.0f);
        for (std::int64_t y = 0; y < 5; ++y)
            CHECK(grid->Get(1, y) == doctest::Approx(double(y)));
    }
    SUBCASE("a point takes the higher of its two heights")
    {
        auto grid = filledGrid(3, 3, U);
        // Both ends fall into cell (1, 2), so there is no length to interpolate over, and one cell
        // is written with 2.5.
        art::drawSegment(art::reliefView(grid, 0), Point2d(1.7, 2.2), Point2d(1.7, 2.2), 1.5f, 2.5f);
        CHECK(grid->Get(1, 2) == 2.5f);
        CHECK(countNot(*grid, U) == 1);
    }
    SUBCASE("spans")
    {
        auto grid = filledGrid(6, 2, U);
        const art::reliefView view(grid, 0);
        // A span takes a height and a column for each of its ends, here 4 at column 4 and 0 at
        // column 0. Both end cells are filled.
        art::fillSpan(view, art::ScanSpan(4.0f, 4, 0.0f, 0), 0);
        CHECK(row(*grid, 0) == std::vector<float>{0, 1, 2, 3, 4, U});
        art::fillSpan(view, art::ScanSpan(1.0f, 2, 1.0f, 2), 1); // one cell: nothing
        // Row -1 lies outside the grid, so this span must be dropped as a whole and must not spill
        // into another row.
        art::fillSpan(view, art::ScanSpan(1.0f, 0, 1.0f, 3), -1);
        CHECK(row(*grid, 1) == std::vector<float>(6, U));
    }
}

TEST_CASE("fillTriangleFlat fills every cell between the edges of each row")
{
    auto grid = filledGrid(6, 6, 0.0f);
    // Both ends of a row and the last row are included, unlike drawTriangle: row 0 gets cells 0 to
    // 4 and row 4 still gets its single cell at column 0.
    art::fillTriangleFlat(Point2d(0, 4), Point2d(0, 0), Point2d(4, 0), *grid, 1.0f);
    for (std::int64_t y = 0; y <= 4; ++y)
        for (std::int64_t x = 0; x < 6; ++x)
            CHECK(grid->Get(x, y) == (x <= 4 - y ? 1.0f : 0.0f));
    CHECK(grid->Get(0, 5) == 0.0f);
}

TEST_CASE("outline fills follow the odd winding rule")
{
    // doctest runs the case anew for each subcase, so each one starts with an empty grid.
    auto grid = filledGrid(20, 20, kEmptyCell);
    SUBCASE("a square with a square hole fills the ring only, whichever way the hole runs")
    {
        // A hole running the same way as the square gives its inside a winding number of 2, and a
        // reversed one gives 0. Both are even, so the hole stays empty, whereas a nonzero rule
        // would fill the first.
        for (bool reversed : {false, true}) {
            // Both directions share this grid, so the cells of the first fill must go before the
            // second.
            grid->fillEmpty();
            art::fillPolygons({square(2, 2, 17, 17), square(7, 7, 12, 12, reversed)}, grid, 3.0f);
            CHECK(grid->Get(4, 10) == 3.0f);
            CHECK(grid->Get(15, 3) == 3.0f);
            CHECK(grid->Get(9, 9) == kEmptyCell);
            CHECK(grid->Get(10, 11) == kEmptyCell);
            CHECK(grid->Get(0, 0) == kEmptyCell);
            CHECK(grid->Get(19, 10) == kEmptyCell);
        }
    }
    SUBCASE("overlapping squares cancel where they overlap; the caller's outlines stay as given")
    {
        std::vector<CPolyline2d> outlines{square(1, 1, 10, 10), square(6, 6, 15, 15)};
        outlines[0].Add(1.00001, 1.0); // a near-duplicate point the tessellator would simplify away
        const std::size_t before = outlines[0].Size();
        // Cell (8, 8) lies in both squares, so its winding number is 2 and it stays empty, while
        // (3, 3) and (13, 13) lie in one square each.
        art::fillPolygons(outlines, grid, 1.0f);
        CHECK(outlines[0].Size() == before);
        CHECK(grid->Get(3, 3) == 1.0f);
        CHECK(grid->Get(13, 13) == 1.0f);
        CHECK(grid->Get(8, 8) == kEmptyCell);
    }
    SUBCASE("no outlines, or a grid without cells, write nothing")
    {
        art::fillPolygons({}, grid, 1.0f);
        CHECK(countNot(*grid, kEmptyCell) == 0);
        auto none = std::make_shared<art::relief>();
        art::fillPolygons({square(0, 0, 5, 5)}, none, 1.0f);
        CHECK_FALSE(none->hasData());
    }
}

TEST_CASE("outline fills agree with an even-odd point-in-polygon test away from the boundary")
{
    auto rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int w = 140;
    const int h = 100;
    std::ostringstream data;
    const int kGrids = 6;
    // The text starts with the number of grids. Each grid then has a line with width, height and
    // outline count, a line per outline with its point count and coordinates, and a line of 0 and
    // 1 for the cells. The script reads by line position, so both sides must change together.
    data << kGrids << "\n";
    for (int g = 0; g < kGrids; ++g) {
        // Star-shaped contours with whole-cell vertices (the fill rounds corners to cells), some
        // overlapping each other and some reaching past the grid.
        std::vector<CPolyline2d> outlines;
        const int n = 1 + g % 3;
        for (int k = 0; k < n; ++k) {
            const double cx = -10 + unit(rng) * (w + 20);
            const double cy = -10 + unit(rng) * (h + 20);
            const double rmax = 10 + unit(rng) * 40;
            const int corners = 5 + static_cast<int>(unit(rng) * 20);
            CPolyline2d p;
            for (int c = 0; c < corners; ++c) {
                // The random part is at most 0.8 of a step, so the angles keep rising and the
                // contour goes once around its centre. With five corners the widest gap is 1.8 ×
                // 72 = 129.6 degrees, still under a half turn.
                const double a = 2 * M_PI * (c + 0.8 * unit(rng)) / corners;
                const double r = rmax * (0.3 + 0.7 * unit(rng));
                p.Add(std::round(cx + r * std::cos(a)), std::round(cy + r * std::sin(a)));
            }
            // The script pairs each point with the next one to get the edges, so the outline has
            // to be closed explicitly.
            p.Add(p.GetFront());
            outlines.push_back(p);
        }
        // What the relief operations pass: the points pulled onto the grid.
        for (CPolyline2d& p : outlines)
            for (Point2d& q : p.GetPoints()) {
                // Each coordinate is clamped on its own, which can put neighbouring points onto
                // the same border position and leave edges of no length.
                q.x = std::min(std::max(q.x, 0.0), double(w - 1));
                q.y = std::min(std::max(q.y, 0.0), double(h - 1));
            }
        auto grid = filledGrid(w, h, kEmptyCell);
        art::fillPolygons(outlines, grid, 1.0f);
        data << w << " " << h << " " << outlines.size() << "\n";
        for (const CPolyline2d& p : outlines) {
            data << p.Size();
            // The points are whole numbers of at most three digits, so the stream's default
            // precision writes them without loss.
            for (const Point2d& q : p.GetPoints())
                data << " " << q.x << " " << q.y;
            data << "\n";
        }
        grid->visitValues([&](float v) { data << (v == 1.0f ? 1 : 0) << " "; });
        data << "\n";
    }
    // The script counts for each cell how many outlines contain it; an odd count means inside.
    // Cells within 1.0 of an edge are left out, since there the result depends on how the fill
    // treats its border. The lower bound on L avoids a division by zero for edges of no length.
    const char* script = R"(
import sys
import numpy as np
from matplotlib.path import Path
lines = sys.stdin.read().split("\n")
count = int(lines[0]); at = 1
bad = checked = inside = 0
for _ in range(count):
    w, h, n = (int(v) for v in lines[at].split()); at += 1
    ys, xs = np.mgrid[0:h, 0:w]
    pts = np.column_stack([xs.ravel(), ys.ravel()]).astype(float)
    parity = np.zeros(len(pts), dtype=int)
    near = np.zeros(len(pts), dtype=bool)
    for _ in range(n):
        v = np.array(lines[at].split()[1:], dtype=float).reshape(-1, 2); at += 1
        parity += Path(v).contains_points(pts)
        for a, b in zip(v[:-1], v[1:]):
            d = b - a
            L = max(float(d @ d), 1e-12)
            t = np.clip(((pts - a) @ d) / L, 0, 1)
            dist = np.hypot(*(pts - (a + t[:, None] * d)).T)
            near |= dist <= 1.0
    mask = np.array(lines[at].split(), dtype=int); at += 1
    expected = parity % 2
    far = ~near
    bad += int(np.count_nonzero(mask[far] != expected[far]))
    checked += int(np.count_nonzero(far))
    inside += int(np.count_nonzero(expected[far]))
print(bad, checked, inside)
)";
    const auto py = tsupport::RunPython(script, {}, data.str());
    REQUIRE_MESSAGE(py.exitCode == 0, py.err);
    int bad = -1;
    int checked = 0;
    int inside = 0;
    REQUIRE(std::sscanf(py.out.c_str(), "%d %d %d", &bad, &checked, &inside) == 3);
    CHECK(bad == 0);
    // A test that compared almost nothing would pass with bad at 0. These bounds demand that about
    // half of the 6 × 140 × 100 = 84000 cells were compared, and that a fair number lay inside.
    CHECK(checked > 40000);
    CHECK(inside > 2000);
}

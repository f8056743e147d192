/*
 * Pins how a height is combined with a cell, how a source grid is sampled between its cells, and
 * how a placed source lands on a composite grid. The single-value functions are checked against
 * small tables worked out by hand; applyRelief is then checked over random placements against an
 * independent computation in Python, and on a plain shift where the touched cells can be counted.
 * The last cases cover mergeReliefs, which works on grids of matching cells without sampling. Two
 * notions of empty run through the cases: heights below -9900 count as empty in combining and
 * sampling, whereas mergeReliefs tests for the exact marker.
 */
#include "relief/Combine.h"

#include "testsupport.h"

#include "relief_fixtures.h"

#include <doctest/doctest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>

using art::kEmptyCell;
using art::relief;

TEST_CASE("combine modes onto empty and filled cells")
{
    struct Row
    {
        std::int32_t mode;
        float c;
        // The height v and the offset o act as their sum: mode 4 on a cell of 2 with v = 3 and o =
        // 1 gives 2 * (3 + 1) = 8, not 2 * 3 + 1 = 7.
        double v, o;
        float expected;
    };
    // The marker is -10000, which the subtract rows rely on: minus -99 gives -9901, still empty,
    // while minus -100 would give -9900, the first value that reads as a height, so the marker is
    // kept. Multiplying leaves an empty cell empty, the other modes write to it, and modes outside
    // the known range, such as 7 and -1, act as add.
    const Row rows[] = {
        {0, kEmptyCell, 3, 1, 4},
        {0, 2, 3, 1, 6},
        {1, 2, 3, 1, -2},
        {1, kEmptyCell, 3, 1, kEmptyCell - 4},
        {1, kEmptyCell, -99, 0, -9901},       // still counts as empty
        {1, kEmptyCell, -100, 0, kEmptyCell}, // would become a height of -9900: stays the marker
        {1, kEmptyCell, -60, -60, kEmptyCell},
        {2, kEmptyCell, 3, 1, 4},
        {2, 2, 3, 1, 2},
        {2, 5, 3, 1, 4},
        {3, kEmptyCell, -3, 1, -2},
        {3, 2, 3, 1, 4},
        {3, 5, 3, 1, 5},
        {4, kEmptyCell, 3, 0, kEmptyCell},
        {4, 2, 3, 0, 6},
        {4, 2, 3, 1, 8},
        {5, 2, 3, 1, 4},
        {5, kEmptyCell, 3, 1, 4},
        {7, 2, 3, 1, 6},
        {-1, kEmptyCell, 3, 1, 4},
        {0, -9950, 3, 0, 3}, // "empty" counts as 0 for add
    };
    for (const Row& row : rows) {
        CAPTURE(row.mode);
        CAPTURE(row.c);
        CAPTURE(row.v);
        CAPTURE(row.o);
        CHECK(art::combineCell(row.mode, row.c, row.v, row.o) == row.expected);
    }
    CHECK(std::string(art::combineModeLabel(1)) == "Subtract");
    // An unknown mode is labelled like the one it behaves as.
    CHECK(std::string(art::combineModeLabel(9)) == "Add");
}

TEST_CASE("bilinear sampling and its fallback")
{
    relief r;
    REQUIRE(r.allocate(5, 6));
    r.fillEmpty();
    r.Setf(2, 3, 1);
    r.Setf(3, 3, 3);
    r.Setf(2, 4, 5);
    r.Setf(3, 4, 7);
    double v = -1;
    // Halfway between the four cells each weighs a quarter: (1 + 3 + 5 + 7) / 4 = 4. On a whole
    // coordinate the far neighbour has weight 0, so (2.25, 3.0) uses row 3 alone: 1 + 0.25 * (3 -
    // 1) = 1.5.
    CHECK(art::sampleBilinear(r, v, 2.5, 3.5));
    CHECK(v == 4.0);
    CHECK(art::sampleBilinear(r, v, 2.0, 3.0));
    CHECK(v == 1.0);
    CHECK(art::sampleBilinear(r, v, 2.25, 3.0));
    CHECK(v == 1.5);

    struct Row
    {
        std::int64_t emptyX, emptyY;
        double expected;
    };
    // The first valid cell in the order D, C, B, A stands in.
    const Row fallbacks[] = {{3, 4, 5}, {2, 4, 7}, {3, 3, 7}, {2, 3, 7}};
    // Here A is (2, 3), B is (3, 3), C is (2, 4) and D is (3, 4). A single hole gives up
    // interpolation altogether: with D empty the result is C = 5, and with any other cell empty it
    // is D = 7.
    for (const Row& row : fallbacks) {
        // Each row needs its own copy, since holes left over from earlier rows would change which
        // cell stands in.
        relief holed = r;
        holed.Setf(row.emptyX, row.emptyY, kEmptyCell);
        CHECK(art::sampleBilinear(holed, v, 2.5, 3.5));
        CHECK(v == row.expected);
    }

    // The valid range is half open: x runs from 0 up to but not including the width 5, y likewise
    // for the height 6. NaN fails as well. 42 is a value no cell holds, so a stray write would
    // show.
    v = 42;
    CHECK_FALSE(art::sampleBilinear(r, v, -0.2, 1));
    CHECK_FALSE(art::sampleBilinear(r, v, 1, 6.0));
    CHECK_FALSE(art::sampleBilinear(r, v, 5.0, 1));
    CHECK_FALSE(art::sampleBilinear(r, v, std::nan(""), 1));
    CHECK(v == 42); // untouched outside
    // Inside the grid but with four empty neighbours the call also returns false, yet it does
    // write the marker to v. A caller can't assume v is unchanged after false.
    CHECK_FALSE(art::sampleBilinear(r, v, 0.5, 0.5));
    CHECK(v == kEmptyCell);
    // The last column and row exist but their right and upper neighbours do not.
    r.Setf(4, 5, 9);
    // Only A = (4, 5) lies inside the grid here, so the search D, C, B, A ends at it and returns 9
    // unweighted.
    CHECK(art::sampleBilinear(r, v, 4.9, 5.9));
    CHECK(v == 9);
}

// The composite starts empty, and CombineEqual with offset 0 stores the bare sample, so the output
// can be compared directly with scipy's interpolation of the same source.
TEST_CASE("applyRelief agrees with scipy's bilinear map_coordinates under random placements")
{
    auto rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const std::int64_t cw = 70;
    const std::int64_t ch = 60;
    const double cell = 0.5;

    // The grids travel on standard input: one line of sizes, then the source, the placement and
    // the composite, each as one line of numbers.
    std::ostringstream data;
    // Seventeen significant digits let a double survive the trip through text unchanged, so the
    // script inverts exactly the placement used here.
    data.precision(17);
    const int trials = 6;
    for (int trial = 0; trial < trials; ++trial) {
        const std::int64_t w = 12 + static_cast<std::int64_t>(unit(rng) * 20);
        const std::int64_t h = 10 + static_cast<std::int64_t>(unit(rng) * 20);
        auto src = filledGrid(w, h, 0);
        for (std::int64_t y = 0; y < h; ++y)
            for (std::int64_t x = 0; x < w; ++x)
                src->Setf(x, y, static_cast<float>(unit(rng) * 5.0));
        // A few holes: cells next to them must not be compared.
        for (int k = 0; k < 4; ++k)
            src->Setf(static_cast<std::int64_t>(unit(rng) * w), static_cast<std::int64_t>(unit(rng) * h),
                      kEmptyCell);

        const double angle = unit(rng) * 2 * M_PI;
        const double s = 0.6 + unit(rng);
        const double shear = (unit(rng) - 0.5) * 0.4;
        // Rotation and scale with a little shear, then a shift in millimetres. With s at least 0.6
        // and shear at most 0.2 in size, the determinant s * s - shear * s * sin(angle) stays at
        // or above 0.6 * 0.4 = 0.24, so no draw is singular.
        mat3 placement{{s * std::cos(angle), -s * std::sin(angle) + shear, 10 + unit(rng) * 10,
                        s * std::sin(angle), s * std::cos(angle), 8 + unit(rng) * 10, 0, 0, 1}};
        // With a nonzero bottom row the divisor varies by cell. For x up to 31 and y up to 29 it
        // is at least 1 - 0.003 * 29 = 0.913, so it can't reach zero over the source.
        if (trial == trials - 1) { // a mild projective placement
            placement.m[6] = 0.004;
            placement.m[7] = -0.003;
        }
        auto composite = filledGrid(cw, ch, kEmptyCell);
        REQUIRE(art::applyRelief(composite, src, art::CombineEqual, placement, cell, 0.0));

        data << w << ' ' << h << ' ' << cw << ' ' << ch << ' ' << cell << '\n';
        src->visitValues([&](float v) { data << v << ' '; });
        data << '\n';
        for (double m : placement.m)
            data << m << ' ';
        data << '\n';
        composite->visitValues([&](float v) { data << v << ' '; });
        data << '\n';
    }

    // Reads four lines per trial. Each composite cell (c, r) is taken at the point (c * cell, r *
    // cell), its corner and not its centre, and carried back through the inverse placement. Cells
    // near holes or past the last full interpolation square are left out, because there the
    // fallback applies and scipy would give another value.
    const std::string script = R"(
import sys
import numpy as np
from scipy.ndimage import map_coordinates
lines = sys.stdin.read().split('\n')
bad = 0
checked = 0
for t in range(0, len(lines) - 1, 4):
    w, h, cw, ch = (int(v) for v in lines[t].split()[:4])
    cell = float(lines[t].split()[4])
    src = np.array(lines[t + 1].split(), dtype=np.float32).reshape(h, w)
    M = np.array(lines[t + 2].split(), dtype=np.float64).reshape(3, 3)
    out = np.array(lines[t + 3].split(), dtype=np.float32).reshape(ch, cw)
    inv = np.linalg.inv(M)
    r, c = np.mgrid[0:ch, 0:cw]
    p = inv @ np.stack([c.ravel() * cell, r.ravel() * cell, np.ones(c.size)])
    sx = (p[0] / p[2]).reshape(out.shape)
    sy = (p[1] / p[2]).reshape(out.shape)
    # Outside the component grid nothing may be written.
    outside = ~((sx >= 0) & (sy >= 0) & (sx < w) & (sy < h))
    bad += int(np.count_nonzero(out[outside] > -9900))
    # Inside, away from the last row and column, where all four cells hold heights.
    inner = (sx > 1e-6) & (sy > 1e-6) & (sx < w - 1 - 1e-6) & (sy < h - 1 - 1e-6)
    x0 = np.clip(np.floor(sx).astype(int), 0, w - 2)
    y0 = np.clip(np.floor(sy).astype(int), 0, h - 2)
    full = inner & (src[y0, x0] > -9900) & (src[y0, x0 + 1] > -9900) & (src[y0 + 1, x0] > -9900) & (src[y0 + 1, x0 + 1] > -9900)
    ref = map_coordinates(src.astype(np.float64), [sy[full], sx[full]], order=1)
    bad += int(np.count_nonzero(np.abs(out[full] - ref) > 1e-5))
    checked += int(np.count_nonzero(full))
print(bad, checked)
)";
    const auto py = tsupport::RunPython(script, {}, data.str());
    REQUIRE_MESSAGE(py.exitCode == 0, py.err);
    int bad = -1;
    int checked = 0;
    REQUIRE(std::sscanf(py.out.c_str(), "%d %d", &bad, &checked) == 2);
    CHECK(bad == 0);
    // Guards against a pass in which nearly nothing was compared, for instance if the placements
    // missed the composite.
    CHECK(checked > 500);
}

TEST_CASE("applyRelief visits only the placed box, and skips a placement that cannot be inverted")
{
    auto src = filledGrid(4, 4, 2.0f);
    auto composite = filledGrid(20, 20, kEmptyCell);
    // Identity scale 1 mm cells onto 1 mm composite cells, moved by (5, 6).
    mat3 placement{{1, 0, 5, 0, 1, 6, 0, 0, 1}};
    REQUIRE(art::applyRelief(composite, src, art::CombineAdd, placement, 1.0, 0.5));
    int written = 0;
    composite->visitCells([&](std::int64_t x, std::int64_t y, float v) {
        if (v > -9900) {
            ++written;
            CHECK(v == 2.5f);
            CHECK((x >= 5 && x <= 8 && y >= 6 && y <= 9));
        }
    });
    // The source spans 0 up to 4 on both axes, so it covers x 5 to 8 and y 6 to 9, 4 * 4 = 16
    // cells. Add on an empty cell starts from 0, giving 2 + 0.5 = 2.5.
    CHECK(written == 16);

    // The first has determinant 1 * 4 - 2 * 2 = 0, the second is zero throughout, and the third
    // fails only through its bottom row.
    const mat3 singular[] = {mat3{{1, 2, 0, 2, 4, 0, 0, 0, 1}}, mat3{{0, 0, 0, 0, 0, 0, 0, 0, 0}},
                             mat3{{1, 0, 0, 0, 1, 0, 0, 0, 0}}};
    for (const mat3& m : singular) {
        auto before = composite->clone();
        CHECK_FALSE(art::applyRelief(composite, src, art::CombineEqual, m, 1.0, 0.0));
        // The composite already holds 2.5 where this source would write 2, so a partial write
        // before the refusal would be noticed.
        CHECK(std::equal(before->data(), before->data() + before->cellCount(), composite->data()));
    }
    CHECK_FALSE(art::applyRelief(composite, nullptr, art::CombineEqual, placement, 1.0, 0.0));

    // A box entirely off the composite writes nothing.
    auto fresh = filledGrid(20, 20, kEmptyCell);
    // Missing the composite is not a failure: the call returns true, unlike for a singular
    // placement.
    REQUIRE(art::applyRelief(fresh, src, art::CombineEqual, mat3{{1, 0, -50, 0, 1, 300, 0, 0, 1}}, 1.0, 0.0));
    CHECK(fresh->MaxValue() == kEmptyCell);
}

TEST_CASE("mergeReliefs works cell by cell through the exact-marker writers")
{
    struct Row
    {
        std::int32_t mode;
        float target, source, expected;
    };
    // An exactly empty target is treated differently from combineCell: subtract starts from 0 and
    // gives -2, multiply takes the source value, and an unknown mode leaves the cell alone.
    // Maximum takes -20000 although it is lower than the marker, so emptiness is decided before
    // values are compared.
    const Row rows[] = {
        {1, kEmptyCell, 2, -2}, {4, kEmptyCell, 2, 2}, {7, kEmptyCell, 2, kEmptyCell},
        {0, 1, 2, 3},           {0, kEmptyCell, 2, 2}, {2, kEmptyCell, 5, 5},
        {2, 3, 5, 3},           {3, 3, 5, 5},          {3, kEmptyCell, -20000, -20000},
        {5, 3, 5, 5},           {0, 1, kEmptyCell, 1}, // an exactly empty source cell is skipped
        {5, 1, -9950, -9950},                          // but not one that is only "empty"
    };
    for (const Row& row : rows) {
        CAPTURE(row.mode);
        CAPTURE(row.target);
        CAPTURE(row.source);
        auto t = filledGrid(2, 1, row.target);
        auto s = filledGrid(2, 1, row.source);
        REQUIRE(art::mergeReliefs(*t, *s, row.mode));
        // Reads the second cell, so a merge that stopped after the first would fail.
        CHECK(t->Get(1, 0) == row.expected);
    }
    auto a = filledGrid(2, 2, 1);
    auto b = filledGrid(2, 3, 1);
    CHECK_FALSE(art::mergeReliefs(*a, *b, 0));
    CHECK(a->Get(0, 0) == 1);
}

TEST_CASE("mergeReliefs at an offset combines the source onto its window and refuses one that overhangs")
{
    auto target = filledGrid(5, 4, 1);
    auto source = filledGrid(2, 3, 2);
    source->Setf(1, 2, kEmptyCell);
    // The window covers x 3 to 4 and y 1 to 3, ending exactly on the last column and row: 3 + 2 =
    // 5 and 1 + 3 = 4.
    REQUIRE(art::mergeReliefs(*target, *source, 0, 3, 1));
    CHECK(target->Get(3, 1) == 3);
    CHECK(target->Get(4, 3) == 1); // the empty source cell
    CHECK(target->Get(3, 3) == 3);
    CHECK(target->Get(2, 1) == 1);
    CHECK(target->Get(3, 0) == 1);
    // The first two overhang by one cell, 4 + 2 > 5 and 2 + 3 > 4; the others start before the
    // grid.
    for (const auto& [x0, y0] : {std::pair<int, int>{4, 1}, {3, 2}, {-1, 0}, {0, -1}})
        CHECK_FALSE(art::mergeReliefs(*target, *source, 0, x0, y0));
}

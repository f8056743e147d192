/*
 * Follows the chain that turns a mask into a rounded relief: binarize prepares a mask,
 * distanceTransform measures how far its 0 cells lie from the background, ridgeCells finds the
 * crests of that field, and roundFromDistanceTransform builds caps from it. In a mask exactly 0
 * means inside; other values, the empty marker and the outermost cells are background. In the
 * distance field the sense flips: 0 is outside and positive values are inside. Small grids are
 * checked against literal values, the large ones against scipy and OpenCV. The helpers below
 * convert between grids and flat row-by-row lists.
 */
#include "relief/DistanceTransform.h"

#include "relief_fixtures.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <vector>

using art::kEmptyCell;

namespace {

// Index i goes to column i % w and row i / w. The list must hold at least w * h values, because
// the lookup isn't bounds checked.
std::shared_ptr<art::relief> gridOf(std::int64_t w, std::int64_t h, const std::vector<float>& values)
{
    auto r = filledGrid(w, h, 0.0f);
    for (std::int64_t i = 0; i < w * h; ++i)
        r->Setf(i % w, i / w, values[static_cast<std::size_t>(i)]);
    return r;
}

// Flattens a grid in visiting order, so that whole grids can be compared with a literal list.
std::vector<float> cells(const art::relief& r)
{
    std::vector<float> out;
    r.visitValues([&](float v) { out.push_back(v); });
    return out;
}

// A w × h field of 0 with the listed cells (by index) set.
std::shared_ptr<art::relief> field(std::int64_t w, std::int64_t h,
                                   const std::vector<std::pair<std::int64_t, float>>& set)
{
    auto r = filledGrid(w, h, 0.0f);
    for (const auto& [i, v] : set)
        r->Setf(i % w, i / w, v);
    return r;
}

} // namespace

TEST_CASE("binarize keeps empty cells and can invert")
{
    auto g = gridOf(4, 1, {2.5f, 0.0f, -1.0f, kEmptyCell});
    // binarize works in place, so the inverted run needs its own copy taken first.
    auto inv = g->clone();
    art::binarize(*g, false);
    art::binarize(*inv, true);
    // Only heights above 0 become 1; zero and negative ones become 0. Inverting swaps the two but
    // doesn't touch empty cells, which belong to neither side.
    CHECK(cells(*g) == std::vector<float>{1, 0, 0, kEmptyCell});
    CHECK(cells(*inv) == std::vector<float>{0, 1, 1, kEmptyCell});
}

TEST_CASE("distance transform: small masks")
{
    SUBCASE("an all-0 mask grows by one per cell from the border")
    {
        // The outer ring is background even though its cells are 0, so the centre of the 5 by 5
        // grid is two cells from it.
        auto d = art::distanceTransform(*filledGrid(5, 5, 0.0f));
        CHECK(cells(*d) == std::vector<float>{0, 0, 0, 0, 0, //
                                              0, 1, 1, 1, 0, //
                                              0, 1, 2, 1, 0, //
                                              0, 1, 1, 1, 0, //
                                              0, 0, 0, 0, 0});
    }
    SUBCASE("a single 0 cell among background cells is one cell from them; the mask is unchanged")
    {
        auto mask = filledGrid(7, 7, 1.0f);
        mask->Setf(3, 3, 0.0f);
        auto d = art::distanceTransform(*mask);
        CHECK(d->Get(3, 3) == 1.0f);
        CHECK(d->Get(2, 3) == 0.0f);
        CHECK(mask->Get(3, 3) == 0.0f);
        CHECK(mask->Get(2, 3) == 1.0f);
    }
    SUBCASE("empty cells are background; distances are Euclidean")
    {
        auto mask = filledGrid(9, 9, 0.0f);
        mask->Setf(1, 1, kEmptyCell);
        auto d = art::distanceTransform(*mask);
        // The border is nearer than the hole here: 4 cells against sqrt(9 + 9), about 4.24. At (3,
        // 3) the hole wins with sqrt(4 + 4), about 2.83, against 3 to the border.
        CHECK(d->Get(4, 4) == 4.0f);
        CHECK(d->Get(2, 4) == 2.0f);
        CHECK(d->Get(3, 3) == doctest::Approx(std::sqrt(8.0)));
        CHECK(d->Get(2, 2) == doctest::Approx(std::sqrt(2.0)));
    }
    SUBCASE("widths and heights of one or two give zeros")
    {
        // No cell of such a grid has a neighbour on both sides in each direction, so the whole
        // grid is border and stays at 0.
        for (auto [w, h] : {std::pair<int, int>{1, 6}, {6, 1}, {2, 6}, {6, 2}, {1, 1}}) {
            CAPTURE(w);
            CAPTURE(h);
            auto d = art::distanceTransform(*filledGrid(w, h, 0.0f));
            REQUIRE(d->width() == w);
            CHECK(cells(*d) == std::vector<float>(std::size_t(w * h), 0.0f));
        }
    }
    SUBCASE("a grid without cells gives one without cells")
    {
        CHECK_FALSE(art::distanceTransform(art::relief())->hasData());
    }
}

TEST_CASE("distance transform equals scipy's exact transform with the border as background" *
          doctest::test_suite("slow"))
{
    auto rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    struct Size
    {
        int w, h;
    };
    // Both orientations of the large size are included, and 64 by 2 consists of border cells only.
    const Size sizes[] = {{500, 300}, {300, 500}, {123, 77}, {3, 40}, {64, 2}, {257, 129}};
    std::ostringstream data;
    // Nine significant digits bring a float back unchanged, which the exact comparison with scipy
    // needs.
    data.precision(9);
    data << std::size(sizes) << "\n";
    std::vector<std::shared_ptr<art::relief>> results;
    for (const Size& s : sizes) {
        // Sparse background blobs: a few seeds widened by chance, so distances run long.
        auto mask = filledGrid(s.w, s.h, 0.0f);
        const double p = 0.0005 + 0.02 * unit(rng);
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x)
                if (unit(rng) < p)
                    for (int dy = 0; dy < 3; ++dy)
                        for (int dx = 0; dx < 3; ++dx)
                            mask->TrySetf(x + dx, y + dy, unit(rng) < 0.5 ? kEmptyCell : 2.0f);
        auto d = art::distanceTransform(*mask);
        data << s.w << " " << s.h << "\n";
        // Only an exact 0 is inside, so the mask goes out as 1 for inside and 0 for background,
        // the sense the Python functions expect.
        mask->visitValues([&](float v) { data << (v == 0.0f ? 1 : 0) << " "; });
        data << "\n";
        d->visitValues([&](float v) { data << v << " "; });
        data << "\n";
    }
    const char* script = R"(
import sys
import numpy as np
from scipy.ndimage import distance_transform_edt
import cv2
lines = sys.stdin.read().split("\n")
n = int(lines[0])
bad_scipy = bad_cv = cells = 0
for k in range(n):
    w, h = (int(v) for v in lines[1 + 3 * k].split())
    feature = np.array(lines[2 + 3 * k].split(), dtype=np.uint8).reshape(h, w)
    ours = np.array(lines[3 + 3 * k].split(), dtype=np.float32).reshape(h, w)
    feature[0, :] = 0; feature[-1, :] = 0; feature[:, 0] = 0; feature[:, -1] = 0
    ref = distance_transform_edt(feature).astype(np.float32)
    bad_scipy += int(np.count_nonzero(ours != ref))
    cvd = cv2.distanceTransform(feature, cv2.DIST_L2, cv2.DIST_MASK_PRECISE)
    bad_cv += int(np.count_nonzero(np.abs(ours - cvd) > 1e-3 * np.maximum(1, ref)))
    cells += w * h
print(bad_scipy, bad_cv, cells)
)";
    const auto py = tsupport::RunPython(script, {}, data.str());
    REQUIRE_MESSAGE(py.exitCode == 0, py.err);
    int badScipy = -1;
    int badCv = -1;
    int total = 0;
    REQUIRE(std::sscanf(py.out.c_str(), "%d %d %d", &badScipy, &badCv, &total) == 3);
    CHECK(badScipy == 0);
    CHECK(badCv == 0);
    // The two large grids give exactly 300000 cells, so the total only passes if smaller ones were
    // read as well.
    CHECK(total > 300000);
}

TEST_CASE("ridge cells are strict extremes or two-cell plateaus along a line")
{
    struct Case
    {
        const char* name;
        std::vector<float> profile;
        std::vector<float> ridge;
    };
    // A ridge cell needs a neighbour on both sides, so a slope that ends at the border has none.
    // Valleys count as well as peaks. In a two-cell plateau the first cell stands for both, while
    // a third equal cell rules the plateau out.
    const Case cases[] = {
        {"peak", {0, 1, 2, 3, 2, 1, 0}, {0, 0, 0, 1, 0, 0, 0}},
        {"two-cell plateau: its first cell", {0, 1, 2, 2, 1, 0}, {0, 0, 1, 0, 0, 0}},
        {"three-cell plateau: none", {0, 1, 2, 2, 2, 1, 0}, {0, 0, 0, 0, 0, 0, 0}},
        {"valley", {2, 1, 2}, {0, 1, 0}},
        {"slope ending at the border", {0, 1, 2}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        const auto w = static_cast<std::int64_t>(c.profile.size());
        // The same profile as a row, as a column and along a diagonal.
        CHECK(cells(*art::ridgeCells(*gridOf(w, 1, c.profile))) == c.ridge);
        CHECK(cells(*art::ridgeCells(*gridOf(1, w, c.profile))) == c.ridge);
        // Off the diagonal the grid is 0, which creates extremes along other lines. The loop below
        // therefore only asks that the expected cells are marked, not that the others are clear.
        auto diag = filledGrid(w, w, 0.0f);
        for (std::int64_t i = 0; i < w; ++i)
            diag->Setf(i, i, c.profile[std::size_t(i)]);
        auto r = art::ridgeCells(*diag);
        for (std::int64_t i = 0; i < w; ++i)
            if (c.ridge[std::size_t(i)] == 1.0f)
                CHECK(r->Get(i, i) == 1.0f);
    }
}

TEST_CASE("multiplyReliefs multiplies where both are non-empty and refuses other sizes")
{
    auto a = gridOf(3, 1, {2, kEmptyCell, 3});
    CHECK(art::multiplyReliefs(*a, *gridOf(3, 1, {1.5f, 4, kEmptyCell})));
    // 2 * 1.5 = 3. An empty cell on either side leaves the target as it was: the marker stays in
    // the second cell and 3 in the third.
    CHECK(cells(*a) == std::vector<float>{3, kEmptyCell, 3});
    // Both grids have three cells; the shapes must agree, not just the cell counts.
    CHECK_FALSE(art::multiplyReliefs(*a, *gridOf(1, 3, {1, 1, 1})));
    CHECK(cells(*a) == std::vector<float>{3, kEmptyCell, 3});
}

TEST_CASE("round profile: caps on ridge cells")
{
    SUBCASE("a lone inside cell at distance 1 gets the cap height; its neighbours stay empty")
    {
        const double cell = 0.5;
        // Index 12 in a grid five wide is column 2, row 2, the centre.
        auto d = field(5, 5, {{12, 1.0f}});
        auto r = art::roundFromDistanceTransform(d, cell, 45.0);
        // L is the radius of a circle that meets the base at the given angle when the half width
        // is one cell. The cap height is its sagitta: with cell = 0.5 and 45 degrees, L is about
        // 0.707 and the height 0.707 - 0.5 = 0.207.
        const double L = cell / std::sin(M_PI / 4);
        CHECK(r->Get(2, 2) == doctest::Approx(L - std::sqrt(L * L - cell * cell)));
        int written = 0;
        r->visitValues([&](float v) { written += !art::isEmptyCell(v); });
        // The neighbours have distance 0, which makes them outside, so not even a height of 0 may
        // be written there.
        CHECK(written == 1);
    }
    SUBCASE("a ridge cell one cell from the outline writes 0 on its direct neighbours, not diagonally")
    {
        // A strip two cells high whose cells are ridge cells at distance 1; the rows beside it
        // carry a small distance, so they are inside without being ridge cells themselves.
        const double cell = 0.1;
        auto d = filledGrid(9, 6, 0.0f);
        for (std::int64_t x = 0; x < 9; ++x) {
            d->Setf(x, 1, 0.5f);
            d->Setf(x, 2, 1.0f);
            d->Setf(x, 3, 1.0f);
            d->Setf(x, 4, 0.5f);
        }
        auto r = art::roundFromDistanceTransform(d, cell, 60.0);
        const double L = cell / std::sin(M_PI / 3);
        const double sag = L - std::sqrt(L * L - cell * cell);
        CHECK(r->Get(4, 2) == doctest::Approx(sag));
        CHECK(r->Get(4, 3) == doctest::Approx(sag));
        // Rows 1 and 4 hold a height of 0, which is different from empty: the relief touches the
        // base there. Rows 0 and 5 have distance 0 and stay empty.
        CHECK(std::fabs(r->Get(4, 1)) < 1e-6);
        CHECK(std::fabs(r->Get(4, 4)) < 1e-6);
        CHECK(art::isEmptyCell(r->Get(4, 0)));
        CHECK(art::isEmptyCell(r->Get(4, 5)));
    }
    SUBCASE("zero and negative angles give the mirrored profile of 1° and of the magnitude")
    {
        auto mask = filledGrid(30, 24, 0.0f);
        auto d = art::distanceTransform(*mask);
        struct Case
        {
            double angle, mirrorOf;
        };
        // The magnitude of the angle is held between 1 and 89.9 degrees, and the sign picks the
        // side. So 0.5 acts as 1, -95 as -89.9, and 0 falls on the negative side.
        for (const Case c : {Case{0.0, 1.0}, Case{-30.0, 30.0}, Case{0.5, 1.0}, Case{-95.0, 89.9}}) {
            CAPTURE(c.angle);
            auto neg = art::roundFromDistanceTransform(d, 0.2, c.angle);
            auto pos = art::roundFromDistanceTransform(d, 0.2, c.mirrorOf);
            bool same = true;
            for (std::int64_t y = 0; y < d->height(); ++y)
                for (std::int64_t x = 0; x < d->width(); ++x) {
                    const float p = pos->Get(x, y);
                    const float n = neg->Get(x, y);
                    // The marker must not be negated, or an empty cell would turn into a height of
                    // 10000.
                    const float want = c.angle > 0 ? p : (art::isEmptyCell(p) ? p : -p);
                    same = same && n == want;
                }
            CHECK(same);
            // Without this, two reliefs that were entirely empty would count as mirror images.
            CHECK(pos->MaxValue() > 0.0f);
        }
    }
    SUBCASE("a disc at 89.9° is a dome about its radius high, falling towards the rim")
    {
        const int n = 51;
        const double R = 20.0;
        auto mask = filledGrid(n, n, 1.0f);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                if (std::hypot(x - 25, y - 25) <= R)
                    mask->Setf(x, y, 0.0f);
        auto d = art::distanceTransform(*mask);
        auto r = art::roundFromDistanceTransform(d, 1.0, 89.9);
        // Close to 90 degrees the cap is nearly a hemisphere, so its height is about its radius;
        // the tolerance is two percent.
        CHECK(r->Get(25, 25) == doctest::Approx(R).epsilon(0.02));
        double worst = 0.0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const float v = r->Get(x, y);
                if (d->Get(x, y) <= 0.0f) {
                    CHECK(art::isEmptyCell(v));
                    continue;
                }
                // The dome over the disc of the outline's inner cells.
                const double rho = std::hypot(x - 25, y - 25);
                // The clamp keeps rounding at the rim from passing a negative number to the square
                // root.
                const double dome = std::sqrt(std::max(0.0, R * R - rho * rho));
                worst = std::max(worst, std::fabs(v - dome) / R);
            }
        MESSAGE("largest deviation from the dome, in radii: " << worst);
        CHECK(worst < 0.35);
        // (25, 5) is 20 cells from the centre, the last disc cell in that direction, where the
        // dome has to be well down.
        CHECK(r->Get(25, 5) < 0.5 * r->Get(25, 25));
    }
    SUBCASE("a stamp reaching past the grid writes only cells inside it")
    {
        auto d = filledGrid(6, 6, 1.0f);
        // A hand-made field, not a real transform: distance 3 at (1, 1) makes a stamp that extends
        // to column and row -2. The corner (0, 0) lies under it and has a positive distance, so it
        // must be written.
        d->Setf(1, 1, 3.0f);
        auto r = art::roundFromDistanceTransform(d, 1.0, 45.0);
        CHECK_FALSE(art::isEmptyCell(r->Get(0, 0)));
        CHECK(r->Get(1, 1) == r->MaxValue());
    }
}

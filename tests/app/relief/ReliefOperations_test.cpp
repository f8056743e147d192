/*
 * Checks the operations that turn outlines and textures into height grids on the document's frame.
 * Shapes start from the cells inside the outlines and give them a flat, sloped or round height,
 * which a limit may then cut or scale. Textures are sampled through the inverse of a placement
 * matrix, then scaled and offset. The cases use small frames with simple cell sizes so that the
 * expected heights can be worked out by hand.
 */
#include "relief/ReliefOperations.h"

#include "relief_fixtures.h"

#include <doctest/doctest.h>

#include <cmath>
#include <vector>

using art::kEmptyCell;

namespace {

// A document grid of columns × rows cells of the given size, origin at 0.
void frameDoc(art::Doc& doc, double cell, int columns, int rows)
{
    art::GridFrame frame;
    frame.cellSize = cell;
    frame.columns = columns;
    frame.rows = rows;
    // Ends the test at once if the frame is refused, since expectations in cells would mean
    // nothing on another grid.
    REQUIRE(doc.setGrid(frame));
}

CPolyline2d rect(double x0, double y0, double x1, double y1)
{
    CPolyline2d p;
    p.Add(x0, y0).Add(x1, y0).Add(x1, y1).Add(x0, y1).Add(x0, y0);
    return p;
}

// Running i up to and including n repeats the first point, up to rounding, and so closes the
// outline. The default gives one edge for every 2 degrees.
CPolyline2d circle(double cx, double cy, double r, int n = 180)
{
    CPolyline2d p;
    for (int i = 0; i <= n; ++i)
        p.Add(cx + r * std::cos(2 * M_PI * i / n), cy + r * std::sin(2 * M_PI * i / n));
    return p;
}

int countEmpty(const art::relief& r)
{
    int n = 0;
    r.visitValues([&](float v) { n += art::isEmptyCell(v); });
    return n;
}

bool sameCells(const art::relief& a, const art::relief& b)
{
    // The sizes must match before cells are read, because the loop takes its bounds from the first
    // grid alone.
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    for (std::int64_t y = 0; y < a.height(); ++y)
        for (std::int64_t x = 0; x < a.width(); ++x)
            if (a.Get(x, y) != b.Get(x, y))
                return false;
    return true;
}

} // namespace

TEST_CASE("height limits clamp or scale the positive cells")
{
    struct Case
    {
        art::HeightLimit limit;
        double height;
        std::vector<float> in;
        std::vector<float> out;
    };
    // Scaling brings the highest cell to the limit: 4 becomes 10, so the factor is 2.5 and 1
    // becomes 2.5. Zero, negative and empty cells stay as they are, and without a positive cell
    // there is nothing to scale by. The value 9 is not a known limit and acts like none.
    const Case cases[] = {
        {art::HeightLimitLimit, 5.0, {7.2f, 3.0f, kEmptyCell, 5.0f}, {5.0f, 3.0f, kEmptyCell, 5.0f}},
        {art::HeightLimitScale,
         10.0,
         {4.0f, 1.0f, 0.0f, -1.0f, kEmptyCell},
         {10.0f, 2.5f, 0.0f, -1.0f, kEmptyCell}},
        {art::HeightLimitScale, 10.0, {-2.0f, 0.0f}, {-2.0f, 0.0f}},
        {art::HeightLimitNone, 1.0, {7.2f, kEmptyCell}, {7.2f, kEmptyCell}},
        {art::HeightLimit(9), 1.0, {7.2f}, {7.2f}},
    };
    for (const Case& c : cases) {
        CAPTURE(int(c.limit));
        art::relief r;
        REQUIRE(r.allocate(std::int64_t(c.in.size()), 1));
        for (std::size_t i = 0; i < c.in.size(); ++i)
            r.Setf(std::int64_t(i), 0, c.in[i]);
        art::applyHeightLimit(r, c.limit, c.height);
        for (std::size_t i = 0; i < c.in.size(); ++i)
            CHECK(r.Get(std::int64_t(i), 0) == doctest::Approx(c.out[i]));
    }
}

TEST_CASE("outline shapes")
{
    art::Doc doc;
    // 60 cells of 0.5 mm cover 30 mm, so the square from 5 to 25 mm starts at column 10 and its
    // centre is cell (30, 30).
    frameDoc(doc, 0.5, 60, 60);
    const std::vector<CPolyline2d> square{rect(5, 5, 25, 25)};

    SUBCASE("rasterize marks the inside with 1 and nothing without outlines")
    {
        auto r = art::operations::rasterize(doc, square);
        CHECK(r->width() == 60);
        CHECK(r->height() == 60);
        CHECK(r->Get(30, 30) == 1.0f);
        CHECK(r->Get(5, 30) == kEmptyCell);
        CHECK(countEmpty(*art::operations::rasterize(doc, {})) == 3600);
    }
    SUBCASE("the angle shape rises by tan(angle) × cell size per cell of distance, either sign")
    {
        for (double angle : {45.0, -45.0}) {
            CAPTURE(angle);
            auto r = art::operations::shapeAngle(doc, square, angle, art::HeightLimitNone, 0.0);
            // The square's left side lies on column 10: its first inside cell is one cell from the
            // background, the cell three cells inside is 1.5 mm high.
            CHECK(r->Get(9, 30) == kEmptyCell);
            CHECK(r->Get(10, 30) == doctest::Approx(0.5));
            CHECK(r->Get(12, 30) == doctest::Approx(1.5));
            // The centre is 20 cells from the nearest background cell, and 20 × 0.5 × tan 45° =
            // 10. The negative angle gives the same height, not a hollow.
            CHECK(r->Get(30, 30) == doctest::Approx(10.0));
        }
        // Cutting at 2 brings the centre down from 10 but leaves 1.5 as it is; scaling would have
        // lowered both.
        auto limited = art::operations::shapeAngle(doc, square, 45.0, art::HeightLimitLimit, 2.0);
        CHECK(limited->Get(30, 30) == doctest::Approx(2.0));
        CHECK(limited->Get(12, 30) == doctest::Approx(1.5));
    }
    SUBCASE("an outline beyond the grid is pulled onto the border, where the angle shape stays empty")
    {
        auto r =
            art::operations::shapeAngle(doc, {rect(-10, -10, 100, 100)}, 45.0, art::HeightLimitNone, 0.0);
        CHECK(r->Get(0, 30) == kEmptyCell);
        CHECK(r->Get(30, 0) == kEmptyCell);
        CHECK(r->Get(1, 30) == doctest::Approx(0.5));
    }
    SUBCASE("the flat shape raises the inside to the height and ignores angle and limit")
    {
        // The limit and the 30 degrees are passed on purpose: equality with shapeFlat, which takes
        // neither, shows that they have no effect.
        auto flat = art::operations::shape(doc, art::ShapeFlat, square, art::HeightLimitLimit, 30.0, 3.25);
        CHECK(flat->Get(30, 30) == 3.25f);
        CHECK(flat->Get(11, 11) == 3.25f);
        CHECK(flat->Get(5, 5) == kEmptyCell);
        CHECK(sameCells(*flat, *art::operations::shapeFlat(doc, square, 3.25)));
    }
    SUBCASE("unknown shape types build the round shape; type 1 the angle shape")
    {
        const std::vector<CPolyline2d> disc{circle(15, 15, 10)};
        // The argument order differs: shapeRound and shape take the limit before the angle,
        // shapeAngle the angle before the limit.
        auto round = art::operations::shapeRound(doc, disc, art::HeightLimitNone, 60.0, 0.0);
        CHECK(sameCells(*art::operations::shape(doc, 5, disc, art::HeightLimitNone, 60.0, 0.0), *round));
        CHECK(sameCells(*art::operations::shape(doc, art::ShapeRound, disc, art::HeightLimitNone, 60.0, 0.0),
                        *round));
        CHECK(sameCells(*art::operations::shape(doc, art::ShapeAngle, disc, art::HeightLimitNone, 60.0, 0.0),
                        *art::operations::shapeAngle(doc, disc, 60.0, art::HeightLimitNone, 0.0)));
        // A disc of radius 10 mm at 60°: an arc of radius 10 / sin 60° meeting the rim at 60°.
        const double L = 10.0 / std::sin(M_PI / 3);
        // L is about 11.547, and the arc's centre lies sqrt(133.33 - 100) = 5.77 below the rim
        // plane, so the top is at 11.547 - 5.77 = 5.77 mm.
        CHECK(round->Get(30, 30) == doctest::Approx(L - std::sqrt(L * L - 100.0)).epsilon(0.08));
        CHECK(round->Get(2, 2) == kEmptyCell);
        auto scaled = art::operations::shapeRound(doc, disc, art::HeightLimitScale, 60.0, 2.0);
        CHECK(scaled->MaxValue() == doctest::Approx(2.0));
    }
    SUBCASE("a document grid without cells gives grids without cells")
    {
        art::Doc none;
        // A stock without size leaves the document without cells. The operations must still return
        // a grid object, since the checks call hasData on the result directly.
        none.init(0, 0.0, 0.0);
        CHECK_FALSE(art::operations::shapeRound(none, square, art::HeightLimitNone, 45, 0)->hasData());
        CHECK_FALSE(art::operations::shapeAngle(none, square, 45, art::HeightLimitNone, 0)->hasData());
        CHECK_FALSE(art::operations::shapeFlat(none, square, 1)->hasData());
    }
}

TEST_CASE("textures are laid bilinearly through the inverse placement")
{
    art::Doc doc;
    frameDoc(doc, 1.0, 6, 3);
    // Columns hold 0, 1, 2, 3; placed 0.1 cell to the right of the composite's origin.
    auto texture = filledGrid(4, 3, 0.0f);
    for (std::int64_t y = 0; y < 3; ++y)
        for (std::int64_t x = 0; x < 4; ++x)
            texture->Setf(x, y, float(x));
    // The third entry moves the texture by 0.1 cell to the right. Sampling uses the inverse, so
    // composite column x reads texture column x - 0.1.
    const mat3 shifted{{1, 0, 0.1, 0, 1, 0, 0, 0, 1}};

    SUBCASE("without outlines every cell is covered; without tile the edges fall off")
    {
        auto r = art::operations::applyTexture(doc, {}, texture, shifted, false, 2.0, 1.0);
        CHECK(r->Get(0, 1) == kEmptyCell); // sx = -0.1
        // Column 1 reads 0.9, between the texture's 0 and 1. The last two arguments are factor and
        // offset, so the result is 0.9 × 2 + 1 = 2.8.
        CHECK(r->Get(1, 1) == doctest::Approx(0.9 * 2 + 1));
        CHECK(r->Get(3, 1) == doctest::Approx(2.9 * 2 + 1));
        // Interpolation needs the next column and row as well. Position 3.9 would need column 4,
        // which does not exist, and row 2 would need row 3, even though that one would have no
        // weight.
        CHECK(r->Get(4, 1) == kEmptyCell); // sx = 3.9, past the last column but one
        CHECK(r->Get(1, 2) == kEmptyCell); // sy = 2, the last row
    }
    SUBCASE("with tile the texture repeats both ways, left of its origin too")
    {
        auto r = art::operations::applyTexture(doc, {}, texture, shifted, true, 2.0, 1.0);
        // sx = -0.1: between the last column (3) and the first (0).
        CHECK(r->Get(0, 1) == doctest::Approx((3 + 0.9 * (0 - 3)) * 2 + 1));
        CHECK(r->Get(4, 2) == doctest::Approx((3 + 0.9 * (0 - 3)) * 2 + 1));
        CHECK(countEmpty(*r) == 0);
    }
    SUBCASE("outlines limit the texture")
    {
        auto r = art::operations::applyTexture(doc, {rect(0, 0, 3, 2)}, texture, shifted, true, 1.0, 0.0);
        CHECK(r->Get(1, 1) == doctest::Approx(0.9));
        CHECK(r->Get(5, 1) == kEmptyCell);
    }
    SUBCASE("negative interpolations and empty texture cells give empty cells")
    {
        auto tex = filledGrid(2, 2, 0.0f);
        tex->Setf(0, 0, -0.5f);
        tex->Setf(0, 1, -0.5f);
        tex->Setf(1, 0, 1.5f);
        tex->Setf(1, 1, 1.5f);
        art::Doc small;
        frameDoc(small, 1.0, 2, 1);
        // Composite cell c samples texture column c / 10.
        const mat3 stretch{{10, 0, 0, 0, 10, 0, 0, 0, 1}};
        auto r = art::operations::applyTexture(small, {}, tex, stretch, true, 1.0, 0.0);
        CHECK(r->Get(0, 0) == kEmptyCell); // -0.5
        // Position 0.1 between -0.5 and 1.5 gives -0.5 + 0.1 × 2 = -0.3. The sign is judged after
        // interpolation, so the positive neighbour does not save the cell.
        CHECK(r->Get(1, 0) == kEmptyCell); // -0.3
        // Stretched by 2, composite column 1 reads position 0.5: -0.5 + 0.5 × 2 = 0.5, which is
        // positive and kept.
        const mat3 half{{2, 0, 0, 0, 2, 0, 0, 0, 1}};
        auto mid = art::operations::applyTexture(small, {}, tex, half, true, 1.0, 0.0);
        CHECK(mid->Get(1, 0) == doctest::Approx(0.5));
        // The sample lies exactly on row 0, so this cell in row 1 has no weight. It still empties
        // the result, because one empty cell among the four is enough.
        tex->Setf(1, 1, kEmptyCell);
        auto holed = art::operations::applyTexture(small, {}, tex, half, true, 1.0, 0.0);
        CHECK(holed->Get(1, 0) == kEmptyCell);
    }
    SUBCASE("a texture without cells or a flat placement leaves every cell empty")
    {
        // This matrix squeezes the plane into one point and has no inverse, so nothing can be
        // sampled. All 6 × 3 = 18 cells stay empty.
        const mat3 flat{{0, 0, 0, 0, 0, 0, 0, 0, 1}};
        CHECK(countEmpty(*art::operations::applyTexture(doc, {}, texture, flat, true, 1, 0)) == 18);
        CHECK(countEmpty(*art::operations::applyTexture(doc, {}, std::make_shared<art::relief>(), shifted,
                                                        true, 1, 0)) == 18);
        // A null texture is accepted and treated like one without cells.
        CHECK(countEmpty(*art::operations::applyTexture(doc, {}, nullptr, shifted, true, 1, 0)) == 18);
    }
}

/*
 * Turns small pictures into relief cells and compares single cells with values worked out by hand.
 * The first two cases call the static grid functions on an image, without a model: greyGrid gives
 * the grey levels, heightGrid the heights after the settings are applied. The last case renders a
 * whole shape on a model of 80 x 60 unit cells, so that model coordinates and cell numbers agree.
 * Its subcases finish setting up the shape before they render it, since the cells are read from
 * the rendered relief.
 */
#include "relief/shapes/HeightmapShape.h"

#include "testsupport.h"

#include "shape_fixtures.h"

namespace {

// 256 × 1, black on the left to white on the right, drawn by ImageMagick.
QImage blackToWhite()
{
    tsupport::TempDir dir;
    const std::string file = dir.file("gradient.png");
    // env looks convert up in PATH, so the program need not sit in a fixed directory.
    const auto run =
        tsupport::RunProgram("/usr/bin/env", {"convert", "-size", "256x1", "-define",
                                              "gradient:direction=east", "gradient:black-white", file});
    REQUIRE_MESSAGE(run.exitCode == 0, run.err);
    QImage image(QString::fromStdString(file));
    REQUIRE(image.width() == 256);
    REQUIRE(image.height() == 1);
    return image;
}

} // namespace

TEST_CASE("grey levels become heights over the normalised range, with the ambient cut at 1/255 mm")
{
    const QImage image = blackToWhite();
    struct Case
    {
        const char* name;
        double height;
        bool invert;
        bool ambient;
        // column → expected height, or kEmptyCell
        std::vector<std::pair<int, float>> cells;
    };
    const float E = art::kEmptyCell;
    // A kept cell holds level / 255 x height, with 255 - level in place of the level when
    // inverted: at height 3, level 128 gives 1.506. The cut applies to the height in millimetres,
    // not to the level, so level 1 stays at height 3 (0.0118) and goes at height 0.5 (0.00196).
    const Case cases[] = {
        {"defaults", 3.0, false, false, {{0, E}, {1, 3.0f / 255}, {128, 3.0f * 128 / 255}, {255, 3.0f}}},
        {"ambient kept", 3.0, false, true, {{0, 0.0f}, {1, 3.0f / 255}, {255, 3.0f}}},
        {"inverted", 3.0, true, false, {{0, 3.0f}, {254, 3.0f / 255}, {255, E}}},
        {"inverted, ambient kept", 3.0, true, true, {{0, 3.0f}, {255, 0.0f}}},
        // Half a millimetre: levels below 2/255 fall under the cut, level 3 stays.
        {"half height", 0.5, false, false, {{1, E}, {3, 0.5f * 3 / 255}, {255, 0.5f}}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        HeightmapShape::Settings s;
        s.height = c.height;
        s.invert = c.invert;
        s.includeAmbient = c.ambient;
        const auto grid = HeightmapShape::heightGrid(image, s);
        REQUIRE(grid->width() == 256);
        REQUIRE(grid->height() == 1);
        for (const auto& [col, want] : c.cells) {
            CAPTURE(col);
            if (want == E)
                CHECK(art::isEmptyCell(grid->Get(col, 0)));
            else
                CHECK(grid->Get(col, 0) == doctest::Approx(want).epsilon(1e-5));
        }
    }
}

TEST_CASE("the grey grid: bottom row first, transparency counts as white, a uniform picture is kept")
{
    QImage image(2, 2, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 255, 255, 255)); // top row
    image.setPixel(1, 0, qRgba(255, 255, 255, 255));
    image.setPixel(0, 1, qRgba(0, 0, 0, 128)); // bottom row
    image.setPixel(1, 1, qRgba(0, 0, 0, 0));
    const auto grey = HeightmapShape::greyGrid(image);
    // Image row 1 is grid row 0. Black at alpha 128 lets 127/255 of white through, hence 1 -
    // 128/255 = 0.498; at alpha 0 the black no longer counts.
    CHECK(grey->Get(0, 0) == doctest::Approx(1.0 - 128.0 / 255.0));
    CHECK(grey->Get(1, 0) == 1.0f);
    CHECK(grey->Get(0, 1) == 1.0f);

    // Every pixel equal: no range to normalise, so the grey level itself whatever the settings.
    QImage flat(4, 3, QImage::Format_RGB32);
    flat.fill(qRgb(255, 255, 255));
    for (const bool invert : {false, true}) {
        HeightmapShape::Settings s;
        s.height = 7.0;
        s.invert = invert;
        const auto grid = HeightmapShape::heightGrid(flat, s);
        CHECK(grid->MinValue() == 1.0f);
        CHECK(grid->MaxValue() == 1.0f);
    }
}

TEST_CASE("placed once the picture is centred on the boundary; tiled it fills the boundary")
{
    ModelFixture f(1.0, 80, 60);
    QImage image(10, 8, QImage::Format_RGB32);
    // The level depends on the column alone, from 10 at x = 0 to 190 at x = 9, so each column has
    // a height of its own.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x)
            image.setPixel(x, y, qRgb(20 * x + 10, 20 * x + 10, 20 * x + 10));
    HeightmapShape s;
    s.setImage(image);
    s.setBoundary({squareOutline(20, 10, 60, 50)});
    HeightmapShape::Settings st;
    // The darkest column normalises to height 0. Without this it would be cut, and the checks
    // below could not tell it from a cell outside the picture.
    st.includeAmbient = true;
    s.setSettings(st);

    SUBCASE("once")
    {
        REQUIRE(s.renderRelief(*f.model, nullptr));
        // Footprint 10 × 8 cells around (40, 30); the rest of the boundary stays empty.
        CHECK_FALSE(art::isEmptyCell(componentHeightAt(s, 40, 30)));
        // Both points are inside the boundary but outside the picture, which spans 35 to 45 in x
        // and 26 to 34 in y.
        CHECK(art::isEmptyCell(componentHeightAt(s, 25, 15)));
        CHECK(art::isEmptyCell(componentHeightAt(s, 46, 30)));
        const vx::Bounds2d box = s.reliefBounds();
        CHECK(box.GetCenter().x == doctest::Approx(40.0).epsilon(0.02));
        CHECK(box.GetCenter().y == doctest::Approx(30.0).epsilon(0.02));
        // Darker on the left: heights rise with x across the picture.
        CHECK(componentHeightAt(s, 37, 30) < componentHeightAt(s, 42, 30));
    }
    SUBCASE("tiled")
    {
        st.repeatAsTexture = true;
        s.setSettings(st);
        REQUIRE(s.renderRelief(*f.model, nullptr));
        for (const double x : {21.0, 33.0, 47.0, 58.0})
            for (const double y : {11.0, 30.0, 48.0})
                CHECK_FALSE(art::isEmptyCell(componentHeightAt(s, x, y)));
        // Repeats every 10 cells across; nothing outside the boundary.
        CHECK(componentHeightAt(s, 23, 20) == doctest::Approx(componentHeightAt(s, 33, 20)));
        // Two periods across and one up: 43 - 23 = 2 x 10, and 28 - 20 = 8, the picture's height
        // in cells.
        CHECK(componentHeightAt(s, 23, 20) == doctest::Approx(componentHeightAt(s, 43, 28)));
        CHECK(art::isEmptyCell(componentHeightAt(s, 15, 30)));
    }
    SUBCASE("no boundary: the whole grid, centred on the origin")
    {
        s.setBoundary({});
        REQUIRE(s.renderRelief(*f.model, nullptr));
        // The picture now spans -5 to 5 in x, so x = 6 lies just past it.
        CHECK_FALSE(art::isEmptyCell(componentHeightAt(s, 1, 1)));
        CHECK(art::isEmptyCell(componentHeightAt(s, 6, 1)));
    }
    SUBCASE("no picture: an empty relief, still a success")
    {
        s.setImage(QImage());
        REQUIRE(s.renderRelief(*f.model, nullptr));
        const auto grid = s.reliefGrid();
        CHECK(art::isEmptyCell(grid->MaxValue()));
    }
}

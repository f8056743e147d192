/*
 * Compares reliefs rendered by VectorShape with grids computed directly by the matching operation
 * on the same model and outlines. Both paths must agree cell for cell, and a few sampled heights
 * confirm that the common result has the expected form.
 */
#include "relief/shapes/VectorShape.h"

#include "relief/Combine.h"
#include "relief/ReliefOperations.h"

#include "shape_fixtures.h"

namespace {

// The rendered relief equals the operation's grid, cell for cell, once trimmed.
void checkSameAsOperation(const VectorShape& s, const art::relief& expected, double cell)
{
    // trimRelief returns through these the cell offset of the trimmed grid within the full one.
    // The shape's transform must make up for it: with cells of 0.5, an offset of 10 cells is a
    // shift of 5.
    std::int64_t x0 = 0, y0 = 0;
    const auto trimmed = art::trimRelief(expected, 5, x0, y0);
    REQUIRE(trimmed.get() != nullptr);
    const auto got = s.reliefGrid();
    REQUIRE(got->width() == trimmed->width());
    REQUIRE(got->height() == trimmed->height());
    CHECK(s.transform() == mat3{{cell, 0, double(x0) * cell, 0, cell, double(y0) * cell, 0, 0, 1}});
    // Mismatches are counted so that a bad grid gives one failure instead of one per cell.
    int differ = 0;
    for (std::int64_t y = 0; y < got->height(); ++y)
        for (std::int64_t x = 0; x < got->width(); ++x)
            differ += got->Get(x, y) != trimmed->Get(x, y);
    CHECK(differ == 0);
}

} // namespace

TEST_CASE("with defaults a closed outline rises round at 45 degrees without a limit")
{
    ModelFixture f(0.5, 80, 60);
    const std::vector<CPolyline2d> outlines{squareOutline(5, 5, 30, 20)};
    VectorShape s;
    s.setGeometry(outlines);
    REQUIRE(s.renderRelief(*f.model, nullptr));
    // No settings were given to the shape, so these arguments spell out the defaults it must use.
    const auto expected = art::operations::shapeRound(f.doc(), outlines, art::HeightLimitNone, 45.0, 12.7);
    checkSameAsOperation(s, *expected, 0.5);
    // Round: higher in the middle than near the edge, nothing outside.
    CHECK(componentHeightAt(s, 17.5, 12.5) > componentHeightAt(s, 6, 12.5));
    CHECK(art::isEmptyCell(componentHeightAt(s, 3, 12.5)));
}

TEST_CASE("a flat shape is exactly its height inside the outlines whatever the angle and the limit")
{
    ModelFixture f(0.5, 80, 60);
    const std::vector<CPolyline2d> outlines{squareOutline(5, 5, 30, 20), squareOutline(12, 9, 20, 15)};
    struct Case
    {
        double angle;
        std::int32_t limit;
    };
    // Angle and limit vary together, while the expected grid below depends on neither.
    for (const Case c : {Case{45, 0}, Case{10, 1}, Case{80, 2}}) {
        CAPTURE(c.angle);
        VectorShape s;
        s.setGeometry(outlines);
        s.setSettings({art::ShapeFlat, c.limit, c.angle, 4.0});
        REQUIRE(s.renderRelief(*f.model, nullptr));
        checkSameAsOperation(s, *art::operations::shapeFlat(f.doc(), outlines, 4.0), 0.5);
        CHECK(componentHeightAt(s, 8, 8) == 4.0f);
        // The inner outline is a hole under the odd rule.
        CHECK(art::isEmptyCell(componentHeightAt(s, 16, 12)));
        CHECK(s.reliefGrid()->MaxValue() == 4.0f);
    }
}

#include "relief/shapes/StlShape.h"

#include "shape_fixtures.h"

namespace {

// A 20 × 10 block of height 2 with a 6 × 4 tower of 5 in its middle, on a 24 × 14 grid whose
// border is empty (outside the mesh).
std::shared_ptr<art::relief> towerGrid()
{
    auto g = std::make_shared<art::relief>();
    REQUIRE(g->allocate(24, 14));
    g->fillEmpty();
    for (int y = 2; y < 12; ++y)
        for (int x = 2; x < 22; ++x)
            g->Setf(x, y, (x >= 9 && x < 15 && y >= 5 && y < 9) ? 5.0f : 2.0f);
    return g;
}

// Extent in millimetres of the non-empty cells of the placed relief.
vx::Bounds2d footprint(const StlShape& s)
{
    vx::Bounds2d box;
    const auto g = s.reliefGrid();
    for (std::int64_t y = 0; y < g->height(); ++y)
        for (std::int64_t x = 0; x < g->width(); ++x)
            if (!art::isEmptyCell(g->Get(x, y)))
                box.Include(s.transform().Apply(double(x), double(y)));
    return box;
}

} // namespace

TEST_CASE("the mesh grid is placed at its own size about its centre, scaled and cut by the grid")
{
    // Model cells of 0.25 mm; mesh cells of 0.5 mm. The grid's centre (12, 7) lands on the placed
    // position, so its solid cells 2..21 × 2..11 reach from -5 to 4.5 mm and -2.5 to 2 mm.
    ModelFixture f(0.25, 200, 160);
    struct Case
    {
        const char* name;
        StlShape::Placement placement;
        double x0, x1, y0, y1; // expected footprint in mm
        double top;
    };
    const Case cases[] = {
        {"own size", {0, 1, 1, 25, 20}, 20, 29.5, 17.5, 22, 5},
        {"xy doubled", {0, 2, 1, 25, 20}, 15, 34, 15, 24, 5},
        {"z halved", {0, 1, 0.5, 25, 20}, 20, 29.5, 17.5, 22, 2.5},
        {"quarter turn", {90, 1, 1, 25, 20}, 23, 27.5, 15, 24.5, 5},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        StlShape s;
        s.setMesh(towerGrid(), 0.5);
        s.setPlacement(c.placement);
        REQUIRE(s.renderRelief(*f.model, nullptr));
        const vx::Bounds2d box = footprint(s);
        // Each side within one model cell: a sample needs all four mesh cells around it.
        CHECK(std::abs(box.min.x - c.x0) <= 0.25 + 1e-9);
        CHECK(std::abs(box.max.x - c.x1) <= 0.25 + 1e-9);
        CHECK(std::abs(box.min.y - c.y0) <= 0.25 + 1e-9);
        CHECK(std::abs(box.max.y - c.y1) <= 0.25 + 1e-9);
        CHECK(s.reliefGrid()->MaxValue() == doctest::Approx(c.top));
        CHECK(s.modelSize() == doctest::Approx(c.top));
        CHECK(componentHeightAt(s, 25, 20) == doctest::Approx(c.top));
        // Outside the mesh's own footprint the cells stay empty.
        CHECK(art::isEmptyCell(componentHeightAt(s, c.x1 + 1.0, 20)));
    }
}

TEST_CASE("a mesh placed partly off the model grid loses that part; a copy owns its grid")
{
    ModelFixture f(0.25, 200, 160);
    StlShape s;
    s.setMesh(towerGrid(), 0.5);
    // Centre on the origin: only the quarter with x and y above 0 is on the grid.
    REQUIRE(s.renderRelief(*f.model, nullptr));
    const vx::Bounds2d box = footprint(s);
    CHECK(box.min.x >= 0.0);
    CHECK(box.min.y >= 0.0);
    CHECK(std::abs(box.max.x - 4.5) <= 0.25 + 1e-9);
    CHECK(std::abs(box.max.y - 2.0) <= 0.25 + 1e-9);

    const auto copy = s.clone();
    CHECK(copy->mesh().get() != s.mesh().get());
    CHECK(copy->mesh()->Get(10, 6) == 5.0f);
    CHECK(copy->meshCellSize() == 0.5);
}

#include "simulation/cutting/BlockGrid.h"
#include "simulation/cutting/Cutsim.h"
#include "simulation/cutting/CutsimField.h"

#include <doctest/doctest.h>

#include <vector>

using namespace sim;

TEST_CASE(
    "block grid: uniform blocks keep one value, a differing write stores the block, compact gives it back")
{
    // 70 x 40: blocks of 32 cut at both far edges (3 x 2 blocks).
    BlockGrid<float> grid(70, 40, 5.0f);
    const std::size_t empty = grid.bytes();
    CHECK(grid.storedBlocks() == 0);
    CHECK(grid.get(69, 39) == 5.0f);

    grid.set(3, 3, 5.0f); // the block's own value: nothing stored
    CHECK(grid.storedBlocks() == 0);
    grid.set(69, 39, 2.0f);
    CHECK(grid.storedBlocks() == 1);
    CHECK(grid.bytes() == empty + BlockGrid<float>::kCells * sizeof(float));
    CHECK(grid.get(69, 39) == 2.0f);
    CHECK(grid.get(68, 39) == 5.0f);
    CHECK(grid.get(64, 32) == 5.0f);
    CHECK(grid.get(63, 39) == 5.0f); // the block to the left is untouched

    // Not yet one value: stays stored; once every cell holds 2 the block keeps just 2.
    grid.compact(0, 0, 70, 40);
    CHECK(grid.storedBlocks() == 1);
    for (int y = 32; y < 64; ++y)
        for (int x = 64; x < 96; ++x)
            if (x < 70 && y < 40)
                grid.set(x, y, 2.0f);
    // The cells outside the grid still hold the old value: the block is not one value.
    grid.compact(0, 0, 70, 40);
    CHECK(grid.storedBlocks() == 1);

    // A rectangle of whole blocks that came to one value is compacted; outside the rectangle
    // nothing is looked at.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            grid.set(x, y, x == 0 && y == 0 ? 1.0f : 3.0f);
    grid.set(0, 0, 3.0f);
    CHECK(grid.storedBlocks() == 2);
    grid.compact(40, 0, 41, 1);
    CHECK(grid.storedBlocks() == 2);
    grid.compact(31, 31, 32, 32);
    CHECK(grid.storedBlocks() == 1);
    CHECK(grid.get(17, 9) == 3.0f);
    CHECK(grid.get(32, 0) == 5.0f);
}

TEST_CASE("field memory: an uncut stock and a pocket's flat floor keep a value per block, the heights stay")
{
    Cutsim sim;
    const int w = 400, h = 300;
    REQUIRE(sim.create(w, h, Point2d(0, 0), 0.25, 10, 0));
    const double dense = static_cast<double>(w) * h * 5;
    CHECK(sim.gridBytes() < dense / 50);

    sim.setTool(CutterShape::flat(6, 20));
    for (double y = 10; y <= 50; y += 4)
        REQUIRE(sim.cutSegment(Point(10, y, 7), Point(80, y, 7), 0));
    std::vector<double> before;
    sim.forEachPixel([&](int, int, double z) { before.push_back(z); });
    const std::size_t cutBytes = sim.gridBytes();
    // Meshing the tiles gives back the blocks whose cells came to one height.
    std::vector<tri_vec_ptr> tiles;
    REQUIRE(sim.meshDirtyTiles(tiles, 0.025));
    std::vector<double> after;
    sim.forEachPixel([&](int, int, double z) { after.push_back(z); });
    CHECK(after == before);
    int floor = 0;
    for (double z : after)
        floor += z == 7;
    REQUIRE(floor > w * h / 4);
    // The floor's inner blocks and the uncut top cost next to nothing: the pocket's rim remains
    // (blocks of 8 mm here, around a pocket of 76 x 46 mm).
    CHECK(sim.gridBytes() < cutBytes * 3 / 4);
    CHECK(sim.gridBytes() < dense / 3);
    sim.forEachPixelWithToolpath([&](int x, int y, double, int toolpath) {
        if ((x == 100 && y == 100) || (x == w - 1 && y == h - 1))
            CHECK(toolpath == (x == 100 ? 0 : -1));
    });
}

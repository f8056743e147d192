/*
 * Tests a stock held as a field of pixel heights, which a moving cutter lowers and which is then
 * meshed into triangles. A case creates the field, sets a tool and cuts segments; results are read
 * back as removed volumes per toolpath, as pixel heights, or as a mesh. Meshing works on tiles: a
 * cut marks the tiles it touches as dirty, and meshDirtyTiles builds those anew while the others
 * keep their mesh objects. mergedMesh gives the whole surface in one list, and the geometric cases
 * examine its winding, coverage and walls. The last cases mesh while another thread cuts, and pass
 * an STL file to admesh.
 */
#include "simulation/cutting/Cutsim.h"

#include "capturedlog.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

using namespace sim;

namespace {

// One corner exactly on the bottom is enough, because top facets that reach the bottom are dropped
// or turned into walls. The exact comparison works for bottoms that a float holds exactly, such as
// the 0 and -1 used here.
bool isWall(const tri& t, float bottom)
{
    return t.a.z == bottom || t.b.z == bottom || t.c.z == bottom;
}

// Z of (c0 − c1) × (c2 − c1): positive for a facet seen from above.
double facingZ(const tri& t)
{
    // Positive means that a, b, c run clockwise in plan with x to the right and y up: (1,0),
    // (0,0), (0,1) gives 1 * 1 - 0 * 0 = 1. The value is also twice the facet's plan area, and 0
    // for a vertical wall.
    const double ux = t.a.x - t.b.x, uy = t.a.y - t.b.y;
    const double vx = t.c.x - t.b.x, vy = t.c.y - t.b.y;
    return ux * vy - uy * vx;
}

std::vector<tri> merged(Cutsim& sim)
{
    std::vector<tri> out;
    // A failed REQUIRE throws and so ends the calling test case, which means callers need not
    // check the result.
    REQUIRE(sim.mergedMesh(out, true, 0.025));
    return out;
}

} // namespace

TEST_CASE("a flat slot removes its swept volume, counted for its toolpath")
{
    Cutsim sim;
    // 1000 by 600 pixels of 0.1 mm, with the first pixel at (0, 0), the top at 20 and the bottom
    // at 0.
    REQUIRE(sim.create(1000, 600, Point2d(0, 0), 0.1, 20, 0));
    CHECK_FALSE(sim.cutSegment(Point(25, 30, 17), Point(75, 30, 17), 0)); // no tool yet
    sim.setTool(CutterShape::flat(3.175, 20));
    // The return value tells whether the move removed material, so a pass at z 25 over a top of 20
    // gives false.
    CHECK_FALSE(sim.cutSegment(Point(25, 30, 25), Point(75, 30, 25), 0)); // above the stock
    CHECK(sim.cutSegment(Point(25, 30, 25), Point(25, 30, 17), 3));
    CHECK(sim.cutSegment(Point(25, 30, 17), Point(75, 30, 17), 3));
    CHECK(sim.position().x == 75);
    const auto volumes = sim.removedVolumes();
    REQUIRE(volumes.size() == 254);
    // The swept outline is a 50 by 6.35 rectangle plus two half discs that make one full circle.
    // At 3 mm deep that is about 1047.5 cubic mm; the plunge and the slot overlap, and the shared
    // disc counts once.
    const double expected = (50 * 6.35 + M_PI * 3.175 * 3.175) * 3;
    CHECK(volumes[3] == doctest::Approx(expected).epsilon(0.01));
    CHECK(volumes[0] == 0);
    double fromPixels = 0;
    int marked = 0;
    int strays = 0;
    sim.forEachPixelWithToolpath([&](int, int, double h, int tp) {
        // Each pixel stands for 0.1 * 0.1 = 0.01 square mm, so this sums the volume from the
        // heights, independently of the running totals.
        fromPixels += (20 - h) * 0.01;
        marked += tp == 3;
        // A pixel that was never cut reports toolpath -1.
        strays += tp != -1 && tp != 3;
    });
    CHECK(fromPixels == doctest::Approx(volumes[3]));
    CHECK(marked > 0);
    CHECK(strays == 0);
}

TEST_CASE("thin passes after a deep pocket still count")
{
    // A float sum of removed depth stops growing by 0.01 mm steps once it holds millions of mm.
    Cutsim sim;
    // The field is about 40 mm square and its corners lie some 28.3 mm from the centre, so the
    // cutter of radius 30 lowers all 160000 pixels at once. After 11 mm the depths sum to 1.76
    // million, where neighbouring floats are 0.125 apart and a step of 0.01 would be lost.
    sim.create(400, 400, Point2d(0, 0), 0.1, 20, 0);
    sim.setTool(CutterShape::flat(30, 20));
    for (int pass = 0; pass < 2; ++pass)
        sim.cutSegment(Point(20, 20, 10 - pass), Point(20, 20, 10 - pass), 0);
    const double before = sim.removedVolumes()[0];
    sim.cutSegment(Point(20, 20, 8.99), Point(20, 20, 8.99), 0);
    // The two passes went from 20 down to 9, so dividing by 11 gives the area without having to
    // count edge pixels.
    const double pocketArea = before / 11.0;
    CHECK(sim.removedVolumes()[0] - before == doctest::Approx(pocketArea * 0.01).epsilon(0.01));
}

TEST_CASE("ball and V grooves remove their closed-form volumes")
{
    const double px = 0.1;
    const double length = 40;
    struct Groove
    {
        const char* name;
        CutterShape shape;
        double depth;
        double volume;
        double perimeter;
    };
    const double r = 3;
    auto vbit = CutterShape::flat(0.0, 20);
    // The tip has no radius and the side opens at 45 degrees, so the half width equals the depth.
    // At 2.5 mm the cut stays well below the cone's top radius of 6.
    vbit.setTaper(45, 6.0);
    const double d = 2.5;
    const std::vector<Groove> grooves = {
        // Half-buried ball: half a cylinder along the move and a hemisphere split over the ends.
        {"ball", CutterShape::ball(r, 20), r, M_PI * r * r / 2 * length + 2.0 / 3 * M_PI * r * r * r,
         2 * (length + 2 * r)},
        // 90-degree V: a triangle of depth d and width 2d along the move, half a cone at each end.
        {"V", vbit, d, length * d * d + M_PI * d * d * d / 3, 2 * (length + 2 * d)},
    };
    for (const auto& g : grooves) {
        CAPTURE(g.name);
        Cutsim sim;
        sim.create(600, 200, Point2d(0, 0), px, 10, 0);
        sim.setTool(g.shape);
        sim.cutSegment(Point(10, 10, 10 - g.depth), Point(10 + length, 10, 10 - g.depth), 1);
        const double got = sim.removedVolumes()[1];
        // The allowed error is a band one pixel wide around the outline at full depth. For the
        // ball that is 0.1 * 92 * 3 = 27.6 against a volume of about 622.
        CHECK(std::fabs(got - g.volume) < px * g.perimeter * g.depth);
    }
}

TEST_CASE("toolpath marks and removed depth stop at the byte")
{
    Cutsim sim;
    sim.create(10, 10, Point2d(0, 0), 1, 5, 0);
    sim.clearPixel(1, 1, 254);
    // The mark 254 is still kept, while 255 and -1 both leave the pixel without a toolpath. The
    // pixel is cleared to the bottom in all three cases.
    sim.clearPixel(2, 2, 255);
    sim.clearPixel(3, 3, -1);
    sim.clearPixel(30, 3, 0); // outside: ignored
    int counted = 0;
    sim.forEachPixelWithToolpath([&](int x, int y, double h, int tp) {
        if (x == y && x >= 1 && x <= 3) {
            CHECK(h == 0);
            CHECK(tp == (x == 1 ? 254 : -1));
            ++counted;
        } else {
            CHECK(h == 5);
        }
    });
    CHECK(counted == 3);
    const auto volumes = sim.removedVolumes();
    // clearPixel lowers the height without adding to the volumes, unlike cutSegment.
    CHECK(std::all_of(volumes.begin(), volumes.end(), [](double v) { return v == 0; }));
}

TEST_CASE("a cutsim without a field answers with its defaults")
{
    Cutsim sim;
    CHECK(sim.width() == 0);
    CHECK(sim.pixelSize() == 0.001);
    CHECK(sim.removedVolumes().empty());
    CHECK(sim.memoryMiB() == 0);
    std::vector<tri_vec_ptr> tiles;
    CHECK_FALSE(sim.meshDirtyTiles(tiles, 0.025));
    sim.setTool(CutterShape::flat(1, 1));
    CHECK_FALSE(sim.cutSegment(Point(0, 0, 0), Point(1, 0, 0), 0));
    // Without a field there is still something to report as changed; only a successful meshing
    // resets the flag, as the tile case below shows.
    CHECK(sim.changed());
}

TEST_CASE("tiles: counts, fresh mesh, dirty marking and the log")
{
    Cutsim sim;
    // A tile is 250 pixels wide, so the 251st column needs a second tile, while the 250 by 250
    // field at the end of this case fits in one.
    sim.create(251, 250, Point2d(0, 0), 0.5, 5, 0);
    tsupport::CapturedLog log;
    std::vector<tri_vec_ptr> tiles;
    REQUIRE(sim.meshDirtyTiles(tiles, 0.025));
    REQUIRE(tiles.size() == 2);
    CHECK(log.Contains("Cutsim 2 tiles dirty of 2."));
    CHECK_FALSE(sim.changed());
    REQUIRE(sim.meshDirtyTiles(tiles, 0.025));
    CHECK(log.Contains("Cutsim 0 tiles dirty of 2."));

    sim.setTool(CutterShape::flat(1, 10));
    CHECK(sim.cutSegment(Point(124.8, 10, 4), Point(124.8, 10, 4), 0)); // pixels 248..251: both tiles
    CHECK(sim.changed());
    // This copies the pointers, not the triangles. It keeps the old meshes alive, so the later
    // checks can show that remeshing builds a new object instead of changing the one already
    // handed out.
    auto first = tiles;
    REQUIRE(sim.meshDirtyTiles(tiles, 0.025));
    CHECK(log.Contains("Cutsim 2 tiles dirty of 2."));
    CHECK(sim.cutSegment(Point(10, 10, 3), Point(20, 10, 3), 0));
    REQUIRE(sim.meshDirtyTiles(tiles, 0.025));
    CHECK(log.Contains("Cutsim 1 tiles dirty of 2."));
    CHECK(first[0].get() != tiles[0].get());
    CHECK(first[0]->size() > 0); // handed-out meshes stay whole

    Cutsim one;
    one.create(250, 250, Point2d(0, 0), 0.5, 5, 0);
    REQUIRE(one.meshDirtyTiles(tiles, 0.025));
    CHECK(tiles.size() == 1);
}

TEST_CASE("tiles: a released tile keeps its identity, the export meshes the heights again")
{
    Cutsim sim;
    sim.create(300, 120, Point2d(0, 0), 0.5, 5, 0);
    sim.setTool(CutterShape::flat(1, 6));
    // The slot runs from pixel 40 to 280 and so crosses the tile border at 250.
    REQUIRE(sim.cutSegment(Point(20, 30, 2), Point(140, 30, 2), 0)); // both tiles
    std::vector<tri_vec_ptr> tiles;
    REQUIRE(sim.meshDirtyTiles(tiles, 0.025));
    REQUIRE(tiles.size() == 2);
    std::vector<tri> before;
    REQUIRE(sim.mergedMesh(before, true, 0.025));
    CHECK(before.size() == tiles[0]->size() + tiles[1]->size());
    const std::size_t bytes = sim.meshBytes();
    REQUIRE(bytes > 0);

    // The view took tile 0: its triangles go, the object stays the field's.
    const std::size_t tile1Bytes = tiles[1]->capacity() * sizeof(tri);
    CHECK(sim.releaseTileMesh(tiles[0]));
    CHECK(tiles[0]->empty());
    // The byte count follows the capacity, so the release has to give the memory back; clearing
    // the list alone would leave tile 0 in the sum.
    CHECK(sim.meshBytes() == tile1Bytes);
    // Tiles are recognised by object, not by content: an equal copy is refused and the real tile 1
    // keeps its triangles.
    CHECK_FALSE(sim.releaseTileMesh(std::make_shared<std::vector<tri>>(*tiles[1])));
    CHECK_FALSE(sim.releaseTileMesh(nullptr));
    CHECK_FALSE(tiles[1]->empty());

    // Unchanged, it is handed out again as the very same object.
    std::vector<tri_vec_ptr> again;
    REQUIRE(sim.meshDirtyTiles(again, 0.025));
    CHECK(again[0].get() == tiles[0].get());
    CHECK(again[1].get() == tiles[1].get());

    // The export does not need the tiles' triangles, and leaves the tiles as they were.
    std::vector<tri> after;
    REQUIRE(sim.mergedMesh(after, true, 0.025));
    REQUIRE(after.size() == before.size());
    // Sizes were compared first, so indexing both lists is valid. The extra parentheses make the
    // && a single value, since doctest cannot split such an expression.
    for (std::size_t i = 0; i < after.size(); ++i)
        REQUIRE((after[i].a.IsIdentical(before[i].a) && after[i].c.IsIdentical(before[i].c)));
    CHECK(tiles[0]->empty());

    // A new context asks for everything: new objects, meshed from the heights.
    sim.markAllDirty();
    CHECK(sim.changed());
    REQUIRE(sim.meshDirtyTiles(again, 0.025));
    // The heights have not changed, so only the objects differ; the triangle count and the bytes
    // come out as before.
    CHECK(again[0].get() != tiles[0].get());
    CHECK(again[1].get() != tiles[1].get());
    CHECK(again[0]->size() + again[1]->size() == before.size());
    CHECK(sim.meshBytes() == bytes);

    Cutsim none;
    CHECK_FALSE(none.releaseTileMesh(tiles[1]));
    none.markAllDirty();
}

TEST_CASE("a fresh field meshes as one quad plus walls on its border")
{
    Cutsim sim;
    sim.create(10, 6, Point2d(1, 2), 0.5, 5, -1);
    const auto mesh = merged(sim);
    int top = 0;
    int walls = 0;
    for (const auto& t : mesh) {
        if (isWall(t, -1)) {
            ++walls;
            continue;
        }
        ++top;
        CHECK(t.a.z == 5);
        CHECK(facingZ(t) > 0);
    }
    // All heights are equal, so the top needs a single rectangle of two triangles.
    CHECK(top == 2);
    // One long edge on each side.
    CHECK(walls == 4 * 2);
    float minX = 1e9, maxX = -1e9;
    for (const auto& t : mesh)
        for (const auto* p : {&t.a, &t.b, &t.c}) {
            minX = std::min(minX, p->x);
            maxX = std::max(maxX, p->x);
        }
    CHECK(minX == 1);
    // The mesh joins pixel positions, so 10 pixels span nine steps: 1 + 9 * 0.5 = 5.5.
    CHECK(maxX == 5.5);
}

TEST_CASE("flat cells join into rectangles across rows; the top still covers the field once")
{
    Cutsim sim;
    const int w = 60, h = 160;
    const double px = 0.5;
    sim.create(w, h, Point2d(0, 0), px, 5, 0);
    sim.setTool(CutterShape::flat(3, 10));
    // A pocket floor at 3 and a shallower slot across it at 4.
    for (double y = 6; y <= 12; y += 1)
        REQUIRE(sim.cutSegment(Point(6, y, 3), Point(20, y, 3), 0));
    REQUIRE(sim.cutSegment(Point(2, 16, 4), Point(26, 16, 4), 0));
    // A row-major copy of the heights, taken before meshing, serves as the reference for the mesh
    // corners below.
    std::vector<double> heights(static_cast<std::size_t>(w * h));
    sim.forEachPixel([&](int x, int y, double z) { heights[static_cast<std::size_t>(y * w + x)] = z; });
    auto at = [&](int x, int y) { return heights[static_cast<std::size_t>(y * w + x)]; };
    // Cells whose corners differ: these keep two triangles each.
    int uneven = 0;
    for (int y = 0; y + 1 < h; ++y)
        for (int x = 0; x + 1 < w; ++x) {
            const double lo = std::min({at(x, y), at(x + 1, y), at(x, y + 1), at(x + 1, y + 1)});
            const double hi = std::max({at(x, y), at(x + 1, y), at(x, y + 1), at(x + 1, y + 1)});
            // A cell spans four neighbouring pixels; from a height difference of 0.005 it counts
            // as uneven.
            uneven += hi - lo >= 0.005;
        }
    REQUIRE(uneven > 0);

    double area = 0;
    int top = 0;
    for (const tri& t : merged(sim)) {
        if (isWall(t, 0))
            continue;
        ++top;
        CHECK(facingZ(t) > 0);
        // facingZ is twice the plan area, hence the half. Since each facet faces up, areas cannot
        // cancel: a hole would make the sum too small and an overlap too large.
        area += facingZ(t) / 2;
        // Every corner lies on the field's own height at that corner.
        for (const Pointf* p : {&t.a, &t.b, &t.c}) {
            const int x = static_cast<int>(std::lround(p->x / px)),
                      y = static_cast<int>(std::lround(p->y / px));
            REQUIRE(x >= 0);
            REQUIRE(y >= 0);
            REQUIRE(x < w);
            REQUIRE(y < h);
            CHECK(p->z == doctest::Approx(at(x, y)));
        }
    }
    // No hole and no overlap: the top's plan is the field's rectangle.
    CHECK(area == doctest::Approx((w - 1) * px * (h - 1) * px));
    // Beside the uneven cells, the uncut top, the floor and the slot's bottom take a few quads: a
    // mesh of rows alone needs at least two triangles per row more.
    CHECK(top < 2 * uneven + (h - 1));
}

TEST_CASE("a through-cut leaves hole walls and no floor")
{
    Cutsim sim;
    sim.create(40, 40, Point2d(0, 0), 1, 5, 0);
    sim.setTool(CutterShape::flat(4, 10));
    CHECK(sim.cutSegment(Point(20, 20, 0.01), Point(20, 20, 0.01), 0)); // within the tolerance of the bottom
    const auto mesh = merged(sim);
    int holeWalls = 0;
    for (const auto& t : mesh) {
        const double cx = (t.a.x + t.b.x + t.c.x) / 3, cy = (t.a.y + t.b.y + t.c.y) / 3;
        // The limit of 3.5 stays inside the cutter's radius of 4, which leaves room for the
        // stepped pixel edge of the hole.
        const bool inside = std::hypot(cx - 20, cy - 20) < 3.5;
        if (isWall(t, 0)) {
            // The window from 10 to 30 leaves out the walls on the stock's border at 0 and 39.
            holeWalls += cx > 10 && cx < 30 && cy > 10 && cy < 30;
            continue;
        }
        CHECK_FALSE(inside); // no floor
        CHECK(facingZ(t) > 0);
    }
    CHECK(holeWalls > 0);
    // This has to come after merged, because it is the meshing that writes the -1.
    sim.forEachPixel([](int x, int y, double h) {
        if (x == 20 && y == 20)
            CHECK(h == -1); // the meshing pass marks it cut through
    });
}

TEST_CASE("triangles with corners on the bottom become walls or vanish")
{
    CutsimField field(4, 4, Point2d(0, 0), 1, 5, 0);
    std::vector<tri> out;
    std::vector<std::pair<Point, Point>> walls;
    const Point a(0, 0, 5), b(1, 0, 5), c(0, 1, 0);
    // One corner on the bottom drops the facet, and its remaining upper edge, a to b in that
    // order, is kept as the top of a wall.
    field.addTriangle(a, b, c, out, walls, 0);
    CHECK(out.empty());
    REQUIRE(walls.size() == 1);
    CHECK(walls[0].first.x == a.x);
    CHECK(walls[0].second.x == b.x);
    // With two corners at or below the bottom no upper edge is left, so neither list grows.
    field.addTriangle(Point(0, 0, 0), b, Point(0, 1, -1), out, walls, 0);
    CHECK(out.empty());
    CHECK(walls.size() == 1);
    field.addTriangle(a, b, Point(0, 1, 0.001), out, walls, 0);
    CHECK(out.size() == 1);
}

TEST_CASE("field tile arithmetic")
{
    CutsimField field(501, 260, Point2d(0, 0), 1, 5, 0);
    CHECK(field.tilesAcross() == 3);
    CHECK(field.tilesDown() == 2);
    // Tiles are numbered row by row: pixel (500, 259) lies in column 2 of row 1, so 1 * 3 + 2 = 5.
    // A pixel left of the field falls into the first column.
    CHECK(field.tileIndexOf(250, 249) == 1);
    CHECK(field.tileIndexOf(500, 259) == 5);
    CHECK(field.tileIndexOf(-3, 0) == 0);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    REQUIRE(field.tilePixelRange(4, x0, y0, x1, y1));
    // Tile 4 is column 1 of row 1 and starts at pixel 250. Its range begins one pixel earlier, so
    // that the cells between neighbouring tiles are meshed. The end is exclusive: y1 equals the
    // field's height of 260.
    CHECK(x0 == 249);
    CHECK(x1 == 501);
    CHECK(y0 == 249);
    CHECK(y1 == 260);
    CHECK_FALSE(field.tilePixelRange(6, x0, y0, x1, y1));
    CHECK_FALSE(field.tilePixelRange(-1, x0, y0, x1, y1));
}

TEST_CASE("a pocketed field meshes into facets facing up, none degenerate")
{
    Cutsim sim;
    sim.create(120, 100, Point2d(0, 0), 0.25, 6, 0);
    sim.setTool(CutterShape::ball(1.5, 10));
    for (int pass = 0; pass < 8; ++pass)
        sim.cutSegment(Point(5, 5 + pass * 1.5, 4), Point(25, 5 + pass * 1.5, 4.5), 0);
    sim.setTool(CutterShape::flat(1, 10));
    // This cut goes below the bottom, so the mesh has hole walls next to the sloping ball grooves.
    sim.cutSegment(Point(26, 20, -0.5), Point(28, 20, -0.5), 1);
    const auto mesh = merged(sim);
    for (const auto& t : mesh) {
        const double ux = t.b.x - t.a.x, uy = t.b.y - t.a.y, uz = t.b.z - t.a.z;
        const double vx = t.c.x - t.a.x, vy = t.c.y - t.a.y, vz = t.c.z - t.a.z;
        const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        // The length of the normal is twice the facet's area, so a facet collapsed to a line or a
        // point fails here. The direction does not matter for this check.
        CHECK(std::sqrt(nx * nx + ny * ny + nz * nz) > 1e-9);
        if (!isWall(t, 0))
            CHECK(facingZ(t) > 0);
    }
}

TEST_CASE("the walls along the stock's four edges face out as the top faces up")
{
    // The view lights a facet by the side it shows: every face is wound alike, the top's way.
    Cutsim sim;
    sim.create(120, 100, Point2d(0, 0), 0.25, 6, 0);
    sim.setTool(CutterShape::flat(2, 10));
    // With radius 2 the cutter reaches from x = -1 to 31, past both edges of a field that ends at
    // 29.75.
    sim.cutSegment(Point(1, 12, 4), Point(29, 12, 4), 0); // a slot through two edges
    const auto mesh = merged(sim);
    float minX = mesh[0].a.x, maxX = minX, minY = mesh[0].a.y, maxY = minY;
    for (const auto& t : mesh)
        for (const Pointf& p : {t.a, t.b, t.c}) {
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        }
    int side[4] = {};
    for (const auto& t : mesh) {
        // (a - b) x (c - b), as facingZ: it points up from the top.
        const double ux = t.a.x - t.b.x, uy = t.a.y - t.b.y, uz = t.a.z - t.b.z;
        const double vx = t.c.x - t.b.x, vy = t.c.y - t.b.y, vz = t.c.z - t.b.z;
        const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz;
        const auto all = [&t](auto on) { return on(t.a) && on(t.b) && on(t.c); };
        int at = -1;
        double outward = 0;
        // Comparing floats exactly is enough here, as the limits were taken from these same
        // corners. Each branch turns the normal's component so that a positive value points away
        // from the stock.
        if (all([&](const Pointf& p) { return p.x == minX; }))
            at = 0, outward = -nx;
        else if (all([&](const Pointf& p) { return p.x == maxX; }))
            at = 1, outward = nx;
        else if (all([&](const Pointf& p) { return p.y == minY; }))
            at = 2, outward = -ny;
        else if (all([&](const Pointf& p) { return p.y == maxY; }))
            at = 3, outward = ny;
        if (at < 0)
            continue;
        CAPTURE(at);
        CHECK(outward > 0);
        ++side[at];
    }
    // An edge needs at least one quad, two triangles; without this count the case would also pass
    // if the mesh had no walls.
    for (int count : side)
        CHECK(count >= 2);
}

TEST_CASE("cutting on one thread while another meshes")
{
    Cutsim sim;
    sim.create(600, 300, Point2d(0, 0), 0.25, 10, 0);
    sim.setTool(CutterShape::ball(2, 10));
    tsupport::CapturedLog quiet;
    std::atomic<bool> done{false};
    std::thread cutter([&] {
        for (int i = 0; i < 200; ++i) {
            sim.cutSegment(Point(5 + i * 0.6, 10, 8), Point(5 + i * 0.6, 60, 8), i % 3);
            // The tool is changed at 0, 50, 100 and 150, so the meshing thread also meets shape
            // changes between cuts.
            if (i % 50 == 0)
                sim.setTool(i % 100 == 0 ? CutterShape::flat(1.5, 10) : CutterShape::ball(2, 10));
        }
        done = true;
    });
    std::size_t meshes = 0;
    while (!done.load()) {
        std::vector<tri_vec_ptr> tiles;
        if (sim.meshDirtyTiles(tiles, 0.025))
            ++meshes;
        (void)sim.shape();
        (void)sim.position();
        (void)sim.changed();
    }
    cutter.join();
    std::vector<tri_vec_ptr> tiles;
    // Meshing once more after the join picks up cuts made since the loop's last pass.
    REQUIRE(sim.meshDirtyTiles(tiles, 0.025));
    CHECK(meshes > 0);
    // 600 pixels need three tiles across and 300 need two down.
    CHECK(tiles.size() == 6);
    double total = 0;
    for (double v : sim.removedVolumes())
        total += v;
    CHECK(total > 0);
}

namespace {

// Binary STL has an 80 byte header, a 32-bit facet count and 50 bytes for each facet: 12 for the
// normal, 36 for three corners and 2 for the attribute. The numbers are copied in the machine's
// byte order, and the format expects little-endian.
std::string BinaryStl(const std::vector<tri>& mesh)
{
    std::string out(80, '\0');
    auto put = [&out](const void* p, std::size_t n) { out.append(static_cast<const char*>(p), n); };
    const auto count = static_cast<std::uint32_t>(mesh.size());
    put(&count, 4);
    const float normal[3] = {0, 0, 0};
    const std::uint16_t attr = 0;
    for (const auto& t : mesh) {
        put(normal, sizeof normal);
        for (const auto* p : {&t.a, &t.b, &t.c}) {
            const float v[3] = {p->x, p->y, p->z};
            put(v, sizeof v);
        }
        put(&attr, 2);
    }
    return out;
}

} // namespace

// Reads the first number after the colon that follows the name, so "Degenerate facets : 0" gives
// 0. Only the first place where the name occurs counts, and any further numbers on that line are
// ignored.
int statistic(const std::string& report, const std::string& name)
{
    const auto at = report.find(name);
    REQUIRE(at != std::string::npos);
    const auto colon = report.find(':', at);
    return std::stoi(report.substr(colon + 1));
}

TEST_CASE("the mesh of a pocketed field loads in admesh as one part without degenerate facets")
{
    Cutsim sim;
    sim.create(120, 100, Point2d(0, 0), 0.25, 6, 0);
    sim.setTool(CutterShape::ball(1.5, 10));
    for (int pass = 0; pass < 8; ++pass)
        sim.cutSegment(Point(5, 5 + pass * 1.5, 4), Point(25, 5 + pass * 1.5, 4.5), 0);
    const auto mesh = merged(sim);
    tsupport::TempDir dir;
    tsupport::WriteBytes(dir.file("pocket.stl"), BinaryStl(mesh));
    const auto result = tsupport::RunProgram("/usr/bin/admesh", {dir.file("pocket.stl")});
    REQUIRE(result.exitCode == 0);
    // doctest prints this text only with a failing check, so the full admesh report is at hand
    // when one of the counts is wrong.
    INFO(result.out);
    CHECK(statistic(result.out, "Degenerate facets") == 0);
    CHECK(statistic(result.out, "Number of parts") == 1);
    CHECK(statistic(result.out, "Facets with 3 disconnected edges") == 0);
    // Open edges: the walls' bottom edges, and flat rectangles meeting per-pixel quads beside
    // them (a T-junction: no gap, but no shared edge either; a rectangle's half may have two).
    int bottomEdges = 0;
    // The sum is compared with 2 before it is added. A wall quad splits into one triangle with two
    // corners on the bottom and one with a single corner, so each bottom edge counts once.
    for (const auto& t : mesh)
        bottomEdges += (t.a.z == 0) + (t.b.z == 0) + (t.c.z == 0) == 2;
    CHECK(statistic(result.out, "Facets with 1 disconnected edge") >= bottomEdges);
    for (const auto& t : mesh)
        if (!isWall(t, 0))
            CHECK(facingZ(t) > 0);
}

#include "relief/MeshRender.h"
#include "relief/shapes/StlReader.h"

#include "base/threads/progress.h"

#include "stlfixtures.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

CFace face(Pointf a, Pointf b, Pointf c)
{
    CFace f;
    f.p1 = a;
    f.p2 = b;
    f.p3 = c;
    f.normal = Pointf(0, 0, 1);
    return f;
}

// The twelve triangles of [0, sx] x [0, sy] x [0, sz].
std::vector<CFace> box(float sx, float sy, float sz)
{
    const auto p = [&](int i, int j, int k) { return Pointf(i * sx, j * sy, k * sz); };
    const int quads[6][4][3] = {
        {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
        {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}},
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}};
    std::vector<CFace> out;
    for (const auto& q : quads) {
        const Pointf a = p(q[0][0], q[0][1], q[0][2]), b = p(q[1][0], q[1][1], q[1][2]);
        const Pointf c = p(q[2][0], q[2][1], q[2][2]), d = p(q[3][0], q[3][1], q[3][2]);
        out.push_back(face(a, b, c));
        out.push_back(face(a, c, d));
    }
    return out;
}

float maxHeight(const art::relief& g)
{
    float top = art::kEmptyCell;
    for (std::int64_t i = 0; i < g.cellCount(); ++i)
        top = std::max(top, g.data()[i]);
    return top;
}

} // namespace

TEST_CASE("the longer side gets 4096 cells and the cell size follows the drawing scale")
{
    struct Case
    {
        float sx, sy;
        std::int64_t nx, ny;
        double cell;
    };
    const Case cases[] = {
        {100, 50, 4096, 2048, 100.0 / 4096},
        {50, 100, 2048, 4096, 100.0 / 4096},
        {64, 64, 4096, 4096, 64.0 / 4096},
        // 20.48 rows: the short side sets the scale, 20 rows for 0.5 mm, so 0.025 mm a cell, not
        // 100 / 4096 (which would put the mesh 97.7 mm long on the model).
        {100, 0.5f, 4096, 20, 0.025},
    };
    for (const Case& c : cases) {
        CAPTURE(c.sx);
        CAPTURE(c.sy);
        const MeshRelief r = meshrender::render(box(c.sx, c.sy, 3), meshrender::Top, nullptr);
        REQUIRE(r.grid);
        CHECK(r.grid->width() == c.nx);
        CHECK(r.grid->height() == c.ny);
        CHECK(r.cellSize == doctest::Approx(c.cell).epsilon(1e-12));
        // The covered columns times the cell size give the mesh's length back.
        std::int64_t last = -1;
        for (std::int64_t x = 0; x < r.grid->width(); ++x)
            if (!art::isEmptyCell(r.grid->Get(x, 0)))
                last = x;
        CHECK(double(last) * r.cellSize == doctest::Approx(c.sx).epsilon(1e-3));
        CHECK(maxHeight(*r.grid) == 3.0f);
    }
}

TEST_CASE("each orientation turns its side up: extent and height of a 10 x 20 x 30 box")
{
    struct Case
    {
        int orientation;
        double width, depth, height;
    };
    const Case cases[] = {
        {meshrender::Top, 10, 20, 30},
        {meshrender::Bottom, 10, 20, 30},
        {meshrender::Left, 30, 20, 10},
        {meshrender::Right, 30, 20, 10},
        {meshrender::Front, 10, 30, 20},
        {meshrender::Back, 10, 30, 20},
        {17, 10, 20, 30},
    };
    const std::vector<CFace> faces = box(10, 20, 30);
    for (const Case& c : cases) {
        CAPTURE(c.orientation);
        const MeshRelief r = meshrender::render(faces, c.orientation, nullptr);
        REQUIRE(r.grid);
        // Within a cell: the shorter side's rows are whole cells.
        CHECK(double(r.grid->width()) * r.cellSize == doctest::Approx(c.width).epsilon(1e-3));
        CHECK(double(r.grid->height()) * r.cellSize == doctest::Approx(c.depth).epsilon(1e-3));
        CHECK(maxHeight(*r.grid) == doctest::Approx(c.height).epsilon(1e-6));
        CHECK(r.grid->Get(r.grid->width() / 2, r.grid->height() / 2) ==
              doctest::Approx(c.height).epsilon(1e-6));
    }
    // The quarter turns keep cos 90° as it comes out of double arithmetic.
    const auto left = meshrender::orientationMatrix(meshrender::Left);
    CHECK(left[0] == 6.123233995736766e-17);
    CHECK(left[2] == 1.0);
    CHECK(meshrender::orientationMatrix(meshrender::Bottom)[5] == -1.2246467991473532e-16);
}

TEST_CASE("Bottom shows the former base: a pyramid becomes a flat top at its full height")
{
    const Pointf a(0, 0, 0), b(40, 0, 0), c(40, 40, 0), d(0, 40, 0), apex(20, 20, 10);
    const std::vector<CFace> pyramid = {face(a, c, b),    face(a, d, c),    face(a, b, apex),
                                        face(b, c, apex), face(c, d, apex), face(d, a, apex)};
    const MeshRelief top = meshrender::render(pyramid, meshrender::Top, nullptr);
    const MeshRelief bottom = meshrender::render(pyramid, meshrender::Bottom, nullptr);
    REQUIRE(top.grid);
    REQUIRE(bottom.grid);
    const std::int64_t n = top.grid->width();
    CHECK(top.grid->Get(n / 2, n / 2) == doctest::Approx(10).epsilon(1e-3));
    CHECK(top.grid->Get(n / 8, n / 8) == doctest::Approx(10.0 / 4).epsilon(2e-2));
    // The lowest point (the apex, turned down) is height 0; the base is the top everywhere.
    CHECK(bottom.grid->Get(n / 2, n / 2) == doctest::Approx(10).epsilon(1e-6));
    CHECK(bottom.grid->Get(n / 8, n / 8) == doctest::Approx(10).epsilon(1e-6));
}

TEST_CASE("the higher of two overlapping triangles wins in either order; uncovered cells stay empty")
{
    const CFace low = face(Pointf(0, 0, 1), Pointf(10, 0, 1), Pointf(0, 10, 1));
    const CFace high = face(Pointf(2, 0, 2), Pointf(10, 0, 2), Pointf(2, 8, 2));
    const MeshRelief first = meshrender::render({low, high}, meshrender::Top, nullptr);
    const MeshRelief second = meshrender::render({high, low}, meshrender::Top, nullptr);
    REQUIRE(first.grid);
    REQUIRE(second.grid);
    REQUIRE(first.grid->cellCount() == second.grid->cellCount());
    CHECK(std::memcmp(first.grid->data(), second.grid->data(), sizeof(float) * first.grid->cellCount()) == 0);
    const art::relief& g = *first.grid;
    // Heights above the lowest point: 0 for the low triangle, 1 for the high one.
    CHECK(g.Get(2000, 500) == 1.0f);
    CHECK(g.Get(300, 500) == 0.0f);
    CHECK(g.Get(300, 3000) == 0.0f);
    CHECK(g.Get(4000, 4000) == art::kEmptyCell);
    CHECK(g.Get(3000, 3000) == art::kEmptyCell);
}

TEST_CASE("a mesh without extent across gives no cells; a killed render gives nothing")
{
    // Standing in the y-z plane: nothing to see from above.
    const std::vector<CFace> wall = {face(Pointf(5, 0, 0), Pointf(5, 10, 0), Pointf(5, 0, 10))};
    const MeshRelief flat = meshrender::render(wall, meshrender::Top, nullptr);
    REQUIRE(flat.grid);
    CHECK_FALSE(flat.grid->hasData());
    CHECK(flat.cellSize == 0.0);
    // From the left the same wall is a full triangle.
    const MeshRelief side = meshrender::render(wall, meshrender::Left, nullptr);
    REQUIRE(side.grid);
    CHECK(side.grid->hasData());
    CHECK(meshrender::render({}, meshrender::Top, nullptr).grid->cellCount() == 0);

    auto node = std::make_shared<vx::progress>();
    const MeshRelief whole = meshrender::render(box(10, 10, 10), meshrender::Top, node);
    CHECK(whole.grid);
    CHECK(node->GetPercentComplete() == 1.0);

    auto killed = std::make_shared<vx::progress>();
    killed->Kill();
    const MeshRelief none = meshrender::render(box(10, 10, 10), meshrender::Top, killed);
    CHECK_FALSE(none.grid);
    CHECK(none.cellSize == 0.0);
}

TEST_CASE("a sphere's cells match a numpy ray cast at the cell centres within slope x cell")
{
    tsupport::TempDir dir;
    const std::string stl = dir.file("sphere.stl");
    // A UV sphere of radius 20 about (30, 40, 25), squashed to 12 mm in z, on a plinth whose corners
    // stand out of it (cliffs), and a speck far away that makes the cells 0.07 mm: the ray cast
    // then has few cells to test.
    stlfixtures::runPython(R"(
lat, lon = 48, 96
th = np.linspace(0, np.pi, lat + 1)
ph = np.linspace(0, 2 * np.pi, lon + 1)
P = np.stack([30 + 20 * np.sin(th)[:, None] * np.cos(ph)[None, :],
              40 + 20 * np.sin(th)[:, None] * np.sin(ph)[None, :],
              25 + 12 * np.cos(th)[:, None] * np.ones_like(ph)[None, :]], axis=-1)
tris = []
for i in range(lat):
    for j in range(lon):
        a, b, c, d = P[i, j], P[i + 1, j], P[i + 1, j + 1], P[i, j + 1]
        if i > 0: tris.append([a, b, d])
        if i < lat - 1: tris.append([b, c, d])
normals, plinth = box(40, 30, 10)
plinth = plinth + np.float32([10, 25, 15])
speck = np.float32([[(300, 300, 0), (301, 300, 1), (300, 301, 1)]])
corners = np.concatenate([np.array(tris, np.float32), plinth, speck])
write(sys.argv[1], np.zeros((len(corners), 3)), corners)
)",
                           {stl});
    std::vector<CFace> faces;
    REQUIRE(readBinaryStl(std::wstring(stl.begin(), stl.end()), faces, kStlFaceLimit).ok);

    for (int orientation : {meshrender::Top, meshrender::Front}) {
        CAPTURE(orientation);
        const MeshRelief r = meshrender::render(faces, orientation, nullptr);
        REQUIRE(r.grid);
        const std::string ours = dir.file("ours.f32");
        tsupport::WriteBytes(ours, std::string(reinterpret_cast<const char*>(r.grid->data()),
                                               sizeof(float) * std::size_t(r.grid->cellCount())));
        const tsupport::ProcessResult ref =
            tsupport::RunProgram("/usr/bin/python3", {QUARVEL_BENCH_DIR "/mesh_render_reference.py", stl,
                                                      std::to_string(orientation), dir.file("ref.f32")});
        INFO(ref.err);
        REQUIRE(ref.exitCode == 0);
        std::istringstream line(ref.out);
        std::int64_t nx = 0, ny = 0;
        double cell = 0;
        line >> nx >> ny >> cell;
        CHECK(nx == r.grid->width());
        CHECK(ny == r.grid->height());
        CHECK(cell == doctest::Approx(r.cellSize).epsilon(1e-12));

        // Covered cells agree except within two cells of the rim. Away from the rim a height may
        // differ from the ray cast at its centre by what the surface does within a cell (slope x
        // cell), as corners are rounded to whole cells: it must lie within the ray-cast heights
        // around it, widened by half their spread (a peak between cell centres rises above them).
        const std::string judged =
            stlfixtures::runPython(R"(
from scipy import ndimage
nx, ny = int(sys.argv[3]), int(sys.argv[4])
ours = np.fromfile(sys.argv[1], '<f4').reshape(ny, nx).astype(np.float64)
ref = np.fromfile(sys.argv[2], '<f4').reshape(ny, nx).astype(np.float64)
a, b = ours > -9900, ref > -9900
holes = int((ndimage.binary_erosion(b, iterations=2) & ~a).sum())
spill = int((a & ~ndimage.binary_dilation(b, iterations=2)).sum())
both = a & b
lo = ndimage.minimum_filter(np.where(b, ref, np.inf), size=3)
hi = ndimage.maximum_filter(ref, size=3)
spread = 1e-3 + 0.5 * (hi - lo)
core = ndimage.binary_erosion(b, iterations=2)
bad = core & a & ((ours < lo - spread) | (ours > hi + spread))
print(holes, spill, int(bad.sum()), int(both.sum()), float(np.abs(ours - ref)[both].max()))
)",
                                   {ours, dir.file("ref.f32"), std::to_string(nx), std::to_string(ny)});
        INFO(judged);
        std::istringstream stats(judged);
        long holes = -1, spill = -1, bad = -1, both = 0;
        stats >> holes >> spill >> bad >> both;
        CHECK(holes == 0);
        CHECK(spill == 0);
        CHECK(bad == 0);
        // The sphere alone is about 560 cells across and 340 deep from the front.
        CHECK(both > 140000);
    }
}

#include "relief/RenderMesh.h"

#include "relief_fixtures.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using art::kEmptyCell;

namespace {

constexpr float kFloor = 0.001f;

// A grid of one value whose uniform flag is cleared, as cell-by-cell writes leave it.
std::shared_ptr<art::relief> writtenGrid(std::int64_t w, std::int64_t h, float value)
{
    auto grid = filledGrid(w, h, value);
    grid->Setf(0, 0, value);
    REQUIRE_FALSE(grid->uniform());
    return grid;
}

bool isWall(const tri& t)
{
    return t.a.z == kFloor || t.b.z == kFloor || t.c.z == kFloor;
}

std::string stlBytes(const std::vector<tri>& mesh)
{
    std::string out(80, '\0');
    const auto count = static_cast<std::uint32_t>(mesh.size());
    out.append(reinterpret_cast<const char*>(&count), 4);
    for (const tri& t : mesh) {
        const float normal[3] = {0, 0, 0};
        out.append(reinterpret_cast<const char*>(normal), 12);
        for (const Pointf* p : {&t.a, &t.b, &t.c}) {
            const float xyz[3] = {p->x, p->y, p->z};
            out.append(reinterpret_cast<const char*>(xyz), 12);
        }
        out.append(2, '\0');
    }
    return out;
}

} // namespace

TEST_CASE("meshPlaneFromPoints: unit normal of (b - a) x (c - a), unscaled offset, first point")
{
    struct Row
    {
        Point a, b, c;
        Point normal;
        double offset;
    };
    const Row rows[] = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0.0},
        {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {0, 0, 1}, -1.0},
        // Scaled down from (0, 0, 6); the offset keeps the unscaled determinant.
        {{0, 0, 2}, {2, 0, 2}, {0, 3, 2}, {0, 0, 1}, -12.0},
        {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}, 0.0},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, Point(1, 1, 1) / std::sqrt(3.0), -1.0},
        // Collinear: the zero normal stays as computed.
        {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 0, 0}, 0.0},
    };
    for (const Row& r : rows) {
        const MeshPlane p = meshPlaneFromPoints(r.a, r.b, r.c);
        CHECK(p.normal.Distance(r.normal) < 1e-12);
        CHECK(p.offset == doctest::Approx(r.offset));
        CHECK(p.point.IsIdentical(r.a));
        // The same direction as the cross product of the edges.
        const Point cross = (r.b - r.a).Cross(r.c - r.a);
        CHECK(cross.Cross(p.normal).Length() < 1e-9);
    }
}

TEST_CASE("a grid last filled whole is two triangles over the full cell extent")
{
    for (const float value : {3.0f, kEmptyCell}) {
        auto grid = filledGrid(10, 8, value);
        std::vector<tri> mesh;
        CHECK(buildRenderMesh(*grid, 0.5, mesh) == "Render 2 model triangles (OPTIMIZED)");
        REQUIRE(mesh.size() == 2);
        const Pointf o(0, 0, value), x(5, 0, value), y(0, 4, value), xy(5, 4, value);
        auto same = [](const Pointf& p, const Pointf& q) { return p.x == q.x && p.y == q.y && p.z == q.z; };
        CHECK((same(mesh[0].a, o) && same(mesh[0].b, x) && same(mesh[0].c, xy)));
        CHECK((same(mesh[1].a, xy) && same(mesh[1].b, y) && same(mesh[1].c, o)));
    }

    art::relief none;
    std::vector<tri> mesh;
    CHECK(buildRenderMesh(none, 1.0, mesh) == "Render 0 model triangles");
    CHECK(mesh.empty());
}

TEST_CASE("a flat written grid keeps the uniform subdivision, rim walls first")
{
    auto grid = writtenGrid(301, 201, 5.0f);
    std::vector<tri> mesh;
    const std::string line = buildRenderMesh(*grid, 0.25, mesh);
    CHECK(line == "Render " + std::to_string(mesh.size()) + " model triangles");

    std::size_t walls = 0;
    while (walls < mesh.size() && isWall(mesh[walls]))
        ++walls;
    CHECK(walls % 2 == 0);
    CHECK(walls > 0);
    REQUIRE(mesh.size() - walls == 32768);

    // Tallied per vertex and checked once: a check per vertex costs more than the mesh.
    int offHeight = 0, notRightAngled = 0, offBorder = 0;
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (std::size_t i = walls; i < mesh.size(); ++i) {
        const tri& t = mesh[i];
        for (const Pointf* p : {&t.a, &t.b, &t.c}) {
            offHeight += p->z != 5.0f;
            minX = std::min(minX, double(p->x));
            maxX = std::max(maxX, double(p->x));
            minY = std::min(minY, double(p->y));
            maxY = std::max(maxY, double(p->y));
        }
        // Written (right, left, apex): the apex is the right-angle corner of the tree triangle.
        const Point ca(t.c), cb(t.b), cc(t.a);
        notRightAngled += std::abs((cb - ca).x * (cc - ca).x + (cb - ca).y * (cc - ca).y) >= 1e-3;
    }
    CHECK(offHeight == 0);
    CHECK(notRightAngled == 0);
    // The reduced mesh spans (columns − 1) × (rows − 1) cells.
    CHECK(minX == 0.0);
    CHECK(minY == 0.0);
    CHECK(maxX == doctest::Approx(300 * 0.25));
    CHECK(maxY == doctest::Approx(200 * 0.25));

    // Every wall stands on the border, from z 5 down to the floor.
    for (std::size_t i = 0; i < walls; ++i) {
        for (const Pointf* p : {&mesh[i].a, &mesh[i].b, &mesh[i].c}) {
            const bool border = p->x == 0.0f || p->y == 0.0f || std::abs(p->x - 75.0f) < 1e-4 ||
                                std::abs(p->y - 50.0f) < 1e-4;
            offBorder += !border || (p->z != 5.0f && p->z != kFloor);
        }
    }
    CHECK(offBorder == 0);
}

TEST_CASE("cells at or below the floor give neither surface nor walls")
{
    // A float 0.001 is a little above the double floor; 0.0009 is below it.
    for (const float value : {0.0f, 0.0009f, kEmptyCell}) {
        auto grid = writtenGrid(64, 48, value);
        std::vector<tri> mesh;
        CHECK(buildRenderMesh(*grid, 1.0, mesh) == "Render 0 model triangles");
        CHECK(mesh.empty());
    }
    // Just above the floor the surface is there, and on this grid, which is not 2^k + 1 cells
    // wide, it tiles the rectangle with proper triangles only (no split rounded onto a leg).
    auto grid = writtenGrid(64, 48, 0.0011f);
    std::vector<tri> mesh;
    buildRenderMesh(*grid, 1.0, mesh);
    double area = 0;
    int flat = 0;
    for (const tri& t : mesh) {
        if (isWall(t))
            continue;
        const double a = ((t.b.x - t.a.x) * (t.c.y - t.a.y) - (t.b.y - t.a.y) * (t.c.x - t.a.x)) / 2;
        flat += std::abs(a) < 1e-9;
        area += std::abs(a);
    }
    CHECK(flat == 0);
    CHECK(area == doctest::Approx(63.0 * 47.0).epsilon(1e-9));
}

TEST_CASE("a raised square: walls along its outline down to the floor, surface only inside")
{
    auto grid = filledGrid(101, 101, kEmptyCell);
    for (int j = 30; j <= 70; ++j)
        for (int i = 30; i <= 70; ++i)
            grid->Setf(i, j, 3.0f);
    const double cell = 0.5;
    std::vector<tri> mesh;
    buildRenderMesh(*grid, cell, mesh);

    std::size_t walls = 0;
    while (walls < mesh.size() && isWall(mesh[walls]))
        ++walls;
    REQUIRE(walls > 0);
    CHECK(walls % 2 == 0);
    int outside = 0, wrongHeight = 0;
    double surfaceArea = 0.0;
    for (std::size_t i = 0; i < mesh.size(); ++i) {
        const tri& t = mesh[i];
        for (const Pointf* p : {&t.a, &t.b, &t.c}) {
            outside += p->x < 30 * cell || p->x > 70 * cell || p->y < 30 * cell || p->y > 70 * cell;
            wrongHeight += i < walls ? (p->z != 3.0f && p->z != kFloor) : p->z != 3.0f;
        }
        if (i >= walls) {
            const Point u = Point(t.b) - Point(t.a), v = Point(t.c) - Point(t.a);
            surfaceArea += std::abs(u.Cross2D(v)) / 2;
        }
    }
    CHECK(outside == 0);
    CHECK(wrongHeight == 0);
    // The surface lies within the square and reaches to about a cell of its outline.
    CHECK(surfaceArea <= (40 * cell) * (40 * cell) + 1e-6);
    CHECK(surfaceArea >= (38 * cell) * (38 * cell));
}

TEST_CASE("the origin shift moves every vertex and nothing else")
{
    auto grid = filledGrid(65, 65, 1.0f);
    for (int j = 0; j < 65; ++j)
        for (int i = 0; i < 65; ++i)
            grid->Setf(i, j, 1.0f + 0.02f * static_cast<float>((i * 7 + j * 3) % 11));
    MeshSettings settings;
    std::vector<tri> local;
    ReduceMesh(local, ReliefHeights(*grid), settings);
    settings.originX = 10.0;
    settings.originY = -4.0;
    std::vector<tri> shifted;
    ReduceMesh(shifted, ReliefHeights(*grid), settings);
    REQUIRE(local.size() == shifted.size());
    int moved = 0;
    for (std::size_t i = 0; i < local.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            const Pointf& p = k == 0 ? local[i].a : k == 1 ? local[i].b : local[i].c;
            const Pointf& q = k == 0 ? shifted[i].a : k == 1 ? shifted[i].b : shifted[i].c;
            moved +=
                std::abs(q.x - (p.x + 10.0f)) < 1e-4f && std::abs(q.y - (p.y - 4.0f)) < 1e-4f && q.z == p.z;
        }
    }
    CHECK(moved == static_cast<int>(3 * local.size()));
}

TEST_CASE("the node limit bounds the tree whatever the grid" * doctest::test_suite("slow"))
{
    // Noise refines everywhere: the limit, not the surface, stops the tree.
    auto rng = tsupport::MakeRng();
    std::uniform_real_distribution<float> noise(1.0f, 5.0f);
    auto grid = filledGrid(1500, 1200, 1.0f);
    for (int j = 0; j < 1200; ++j)
        for (int i = 0; i < 1500; ++i)
            grid->Setf(i, j, noise(rng));
    MeshSettings settings;
    ReliefHeights heights(*grid);
    MeshTriTree tree(heights, settings);
    tree.init();
    for (MeshTriNode* root : tree.roots())
        tree.subdivide(root, 15);
    CHECK(tree.nodeCount() == 65534);
    tree.refine(settings.nodeLimit);
    CHECK(tree.nodeCount() >= 500000);
    // The last node examined may force a chain of splits, never many.
    CHECK(tree.nodeCount() < 500000 + 200);
}

TEST_CASE("a terrain mesh is closed but for the floor and follows the grid" * doctest::test_suite("slow"))
{
    // Rolling hills on a plateau that drops to empty cells along one side.
    const int w = 401, h = 301;
    const double cell = 0.25;
    auto grid = filledGrid(w, h, kEmptyCell);
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            if (i > 340 && j > 150)
                continue;
            const double x = i * cell, y = j * cell;
            grid->Setf(i, j,
                       static_cast<float>(4.0 + 1.5 * std::sin(x / 9.0) * std::cos(y / 7.0) + 0.01 * x));
        }
    }
    std::vector<tri> mesh;
    buildRenderMesh(*grid, cell, mesh);
    REQUIRE(!mesh.empty());

    tsupport::TempDir dir;
    const std::string stl = dir.file("terrain.stl");
    const std::string grd = dir.file("terrain.f32");
    tsupport::WriteBytes(stl, stlBytes(mesh));
    tsupport::WriteBytes(grd, std::string(reinterpret_cast<const char*>(grid->data()),
                                          static_cast<std::size_t>(grid->cellCount()) * 4));

    std::size_t walls = 0;
    while (walls < mesh.size() && isWall(mesh[walls]))
        ++walls;

    // Exact edge matching only: every facet is read, and the only facets with an unmatched edge
    // are the wall halves whose bottom edge lies on the open floor.
    const auto admesh = tsupport::RunProgram("/usr/bin/admesh", {"--exact", stl});
    INFO(admesh.out);
    REQUIRE(admesh.exitCode == 0);
    auto figure = [&](const std::string& label) {
        const auto at = admesh.out.find(label);
        REQUIRE(at != std::string::npos);
        const auto colon = admesh.out.find(':', at);
        return std::stol(admesh.out.substr(colon + 1));
    };
    CHECK(figure("Number of facets") == static_cast<long>(mesh.size()));
    CHECK(figure("Facets with 1 disconnected edge") == static_cast<long>(walls / 2));
    CHECK(figure("Facets with 2 disconnected edges") == 0);
    CHECK(figure("Facets with 3 disconnected edges") == 0);

    // Open edges may only lie on the floor, where the model has no bottom; the surface must be
    // within the tolerance of the grid at the cells it covers (checked at cell centres' heights).
    const char* script = R"(
import sys, numpy as np
stl, grd, w, h, cell = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5])
data = open(stl, 'rb').read()
n = int(np.frombuffer(data, '<u4', 1, 80)[0])
rec = np.frombuffer(data, np.dtype([('n', '<f4', 3), ('v', '<f4', (3, 3)), ('a', '<u2')]), n, 84)
v = rec['v'].astype(np.float64)
key = np.round(v * 1e4).astype(np.int64)
edges = {}
for t in key:
    for a, b in ((0, 1), (1, 2), (2, 0)):
        p, q = tuple(t[a]), tuple(t[b])
        e = (p, q) if p < q else (q, p)
        edges[e] = edges.get(e, 0) + 1
open_edges = [e for e, c in edges.items() if c == 1]
off_floor = [e for e in open_edges if not (e[0][2] == 10 and e[1][2] == 10)]
print('open', len(open_edges), 'off_floor', len(off_floor))
g = np.fromfile(grd, '<f4').reshape(h, w).astype(np.float64)
surf = v[(v[:, :, 2] > 0.001).all(axis=1)]
worst = 0.0
for t in surf[::7]:
    a, b, c = t
    lo = np.floor(np.min(t[:, :2], axis=0) / cell).astype(int)
    hi = np.ceil(np.max(t[:, :2], axis=0) / cell).astype(int)
    ii, jj = np.meshgrid(np.arange(lo[0], hi[0] + 1), np.arange(lo[1], hi[1] + 1))
    px, py = ii.ravel() * cell, jj.ravel() * cell
    d = (b[1] - c[1]) * (a[0] - c[0]) + (c[0] - b[0]) * (a[1] - c[1])
    l1 = ((b[1] - c[1]) * (px - c[0]) + (c[0] - b[0]) * (py - c[1])) / d
    l2 = ((c[1] - a[1]) * (px - c[0]) + (a[0] - c[0]) * (py - c[1])) / d
    l3 = 1 - l1 - l2
    inside = (l1 >= -1e-9) & (l2 >= -1e-9) & (l3 >= -1e-9)
    z = l1 * a[2] + l2 * b[2] + l3 * c[2]
    err = np.abs(z - g[jj.ravel(), ii.ravel()])[inside]
    if err.size:
        worst = max(worst, float(err.max()))
print('worst', worst)
)";
    const auto r = tsupport::RunPython(script, {stl, grd, std::to_string(w), std::to_string(h), "0.25"});
    INFO(r.out << r.err);
    REQUIRE(r.exitCode == 0);
    CHECK(r.out.find("off_floor 0\n") != std::string::npos);
    double worst = 1e9;
    const auto at = r.out.find("worst ");
    REQUIRE(at != std::string::npos);
    worst = std::stod(r.out.substr(at + 6));
    CHECK(worst <= 0.1);
}

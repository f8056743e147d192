/*
 * Checks a geometry made of triangle meshes: who owns the meshes, how it turns into drop geometry,
 * its outline seen from above, and its archive form. Copying always makes new meshes, whereas
 * adding one may share it, and many checks rest on that difference through pointers and use
 * counts. Flagged meshes are left out of the outline and of bounds that ask for it, but still
 * reach the drop geometry as marked objects.
 */
#include "machining/polygon_geometry.h"

#include "base/serial/archive.h"
#include "base/threads/progress.h"
#include "geom/IndexedPolygonObject.h"
#include "geom/Plane.h"
#include "geom/Transform.h"
#include "machining/cl_geometry.h"
#include "machining/contour_tracer.h"
#include "poly/heightrasterizer.h"

#include <doctest/doctest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// A fan of `n` triangles around the origin at height z, flagged as given.
std::shared_ptr<vxIndexedPolygonObject> Mesh(int n, float z, bool flag)
{
    std::vector<Point> v;
    v.emplace_back(0.0, 0.0, z);
    for (int i = 0; i <= n; ++i)
        v.emplace_back(double(i), 1.0 + 0.1 * i, z + 0.5 * i);
    std::vector<CFace> faces;
    for (int i = 0; i < n; ++i)
        faces.emplace_back(0, i + 1, i + 2, v);
    return std::shared_ptr<vxIndexedPolygonObject>(vxIndexedPolygonObject::FromTriangles(faces, flag));
}

// A hemisphere of radius r on a ring of rings, n segments around.
std::shared_ptr<vxIndexedPolygonObject> Dome(double r, int n, const Point& centre, bool flag = false)
{
    std::vector<Point> v;
    // There are rings + 1 rows of n vertices, so n must be at least 4. With n = 48 that makes 12
    // rings, 13 rows and 1152 triangles.
    const int rings = n / 4;
    for (int j = 0; j <= rings; ++j) {
        const double a = (M_PI / 2) * j / rings;
        for (int i = 0; i < n; ++i) {
            const double b = 2 * M_PI * i / n;
            v.emplace_back(centre.x + r * std::cos(a) * std::cos(b), centre.y + r * std::cos(a) * std::sin(b),
                           centre.z + r * std::sin(a));
        }
    }
    std::vector<CFace> faces;
    for (int j = 0; j < rings; ++j)
        for (int i = 0; i < n; ++i) {
            // The modulo closes each ring on its first vertex. In the last ring the upper row has
            // shrunk to the pole, so c and d practically coincide and the second triangle has no
            // area.
            const int a = j * n + i, b = j * n + (i + 1) % n, c = (j + 1) * n + (i + 1) % n,
                      d = (j + 1) * n + i;
            faces.emplace_back(a, b, c, v);
            faces.emplace_back(a, c, d, v);
        }
    return std::shared_ptr<vxIndexedPolygonObject>(vxIndexedPolygonObject::FromTriangles(faces, flag));
}

// Compares exactly, without tolerance, since a copy or an archive round trip must not change a bit
// of the numbers. The counts are required first because the loops index both meshes by them.
void CheckEqual(const vxIndexedPolygonObject& a, const vxIndexedPolygonObject& b)
{
    REQUIRE(a.GetFlag() == b.GetFlag());
    REQUIRE(a.GetVertexCount() == b.GetVertexCount());
    REQUIRE(a.GetTriangleCount() == b.GetTriangleCount());
    for (int i = 0; i < int(a.GetVertexCount()); ++i) {
        Pointf pa, pb;
        a.GetVertex(i, pa);
        b.GetVertex(i, pb);
        // The inner parentheses turn the whole condition into one bool, as doctest cannot take
        // apart an expression with && in it.
        CHECK((pa.x == pb.x && pa.y == pb.y && pa.z == pb.z));
    }
    for (std::uint64_t i = 0; i < a.GetTriangleCount(); ++i) {
        const CFace fa = a.GetTriangle(i), fb = b.GetTriangle(i);
        CHECK((fa.p1 == fb.p1 && fa.p2 == fb.p2 && fa.p3 == fb.p3 && fa.normal == fb.normal));
    }
}

} // namespace

TEST_CASE("polygon_geometry: counts and deep copies")
{
    polygon_geometry empty;
    CHECK(empty.GetObjectCount() == 0);
    const polygon_geometry emptyCopy(empty);
    CHECK(emptyCopy.GetObjectCount() == 0);

    polygon_geometry source;
    source.objects = {Mesh(1, 0.0f, false), Mesh(3, 1.0f, true), Mesh(5, -2.0f, false)};
    polygon_geometry copy(source);
    REQUIRE(copy.GetObjectCount() == 3);
    for (std::size_t i = 0; i < 3; ++i) {
        CAPTURE(i);
        CHECK((copy.objects[i] != source.objects[i]));
        // A count of 1 on both sides shows that the copy neither shares the mesh nor keeps an
        // extra holder of the source's.
        CHECK(copy.objects[i].use_count() == 1);
        CHECK(source.objects[i].use_count() == 1);
        CheckEqual(*copy.objects[i], *source.objects[i]);
    }

    // Moving the copy's mesh leaves the source's where it was.
    copy.objects[1]->Translate(10, 0, 0);
    Pointf moved, kept;
    REQUIRE(copy.objects[1]->GetVertex(0, moved));
    REQUIRE(source.objects[1]->GetVertex(0, kept));
    CHECK(moved.x == doctest::Approx(kept.x + 10));

    // Assignment copies deeply too.
    polygon_geometry assigned;
    // The target already holds a mesh, so assignment has to replace the old content and not add to
    // it.
    assigned.objects = {Mesh(2, 0.0f, false)};
    assigned = source;
    REQUIRE(assigned.GetObjectCount() == 3);
    CHECK((assigned.objects[2] != source.objects[2]));
    CheckEqual(*assigned.objects[2], *source.objects[2]);

    const CAMGeometry& base = source;
    CHECK(dynamic_cast<const polygon_geometry*>(&base) == &source);
}

TEST_CASE("polygon_geometry: a mesh held twice is copied into two meshes, holders unchanged")
{
    auto shared = Mesh(4, 0.5f, true);
    auto held = shared; // one more holder outside the geometry
    polygon_geometry source;
    source.objects = {shared, Mesh(1, 0.0f, false), shared};
    const long before = shared.use_count();
    // Four holders: the two local pointers and two entries in the geometry.
    REQUIRE(before == 4);

    std::unique_ptr<CAMGeometry> copy = std::make_unique<polygon_geometry>(source);
    // This reference points into the copy, so it must not be used after the reset below.
    const auto& meshes = static_cast<const polygon_geometry&>(*copy).objects;
    REQUIRE(meshes.size() == 3);
    CHECK((meshes[0] != meshes[2]));
    CHECK((meshes[0] != shared));
    CHECK(meshes[0].use_count() == 1);
    CHECK(meshes[2].use_count() == 1);
    CheckEqual(*meshes[0], *shared);
    CheckEqual(*meshes[2], *shared);
    CHECK(shared.use_count() == before);
    copy.reset(); // destroyed through the base
    CHECK(shared.use_count() == before);
}

TEST_CASE("polygon_geometry: meshes shared, copied and removed")
{
    polygon_geometry g;
    auto a = Mesh(3, 0.0f, false), b = Mesh(2, 1.0f, true);
    g.AddMesh(a);
    g.AddMeshCopy(b);
    // A null mesh is ignored without an error, so the count stays 2, and asking for an index past
    // the end gives a null pointer.
    g.AddMesh(nullptr);
    REQUIRE(g.GetObjectCount() == 2);
    CHECK((g.GetMesh(0) == a));
    CHECK((g.GetMesh(1) != b));
    CHECK_FALSE(bool(g.GetMesh(2)));
    CHECK(g.GetTriangleCount() == 5);

    // Unlike AddMesh, building from a list copies the meshes.
    const polygon_geometry listed({a, b});
    CHECK((listed.GetMesh(0) != a));
    CHECK(listed.GetTriangleCount() == 5);

    // Taken before the transform, so its smallest x must still be 0 afterwards. That shows the
    // clone has meshes of its own, while the shared mesh moves for its outside holder too.
    auto clone = g.Clone();
    vx::Transform3d turn;
    turn.Rotate(Point(0, 0, 1), 0.5);
    turn.SetOrigin(Point(5, 0, 0));
    g.Transform(turn, true); // any transform, and the shared mesh moves with it
    CHECK(a->GetBounds(vx::Transform3d()).GetMin().x > 2.0);
    CHECK(clone->GetBounds(false).GetMin().x == doctest::Approx(0.0));

    g.RemoveMesh(0);
    // An index past the end is ignored. The mesh left over is the flagged copy, which has moved up
    // to index 0.
    g.RemoveMesh(7);
    REQUIRE(g.GetObjectCount() == 1);
    CHECK(g.GetMesh(0)->GetFlag());

    std::string text;
    clone->GetDescription().Write(text);
    CHECK(text.find("\"TYPE\":\"polygon\"") != std::string::npos);
}

TEST_CASE("polygon_geometry: flagged meshes and the minimum size")
{
    polygon_geometry only;
    only.AddMesh(Mesh(4, 0.0f, true));
    // With true, flagged meshes do not count, and as there is no other mesh the box stays invalid.
    CHECK_FALSE(only.GetBounds(true).IsValid());
    CHECK(only.GetBounds(false).IsValid());
    CHECK(only.GetOutline(0).empty());
    auto cl = only.BuildCLGeometry(std::make_shared<vx::progress>(), 0, 0, 0.001);
    REQUIRE(bool(cl));
    CHECK(cl->IsBuilt());
    CHECK_FALSE(cl->vertices.empty());
    CHECK_FALSE(cl->facets.empty());
    for (const auto& v : cl->vertices)
        CHECK(v.IsMarked());
    for (const auto& e : cl->edges)
        CHECK(e.IsMarked());
    for (const auto& f : cl->facets)
        CHECK(f.IsMarked());

    // A sliver 0.05 wide in X and Y but 3 tall, beside a large flat facet.
    std::vector<Point> v = {Point(0, 0, 0), Point(0.05, 0, 0), Point(0.05, 0.05, 3), Point(10, 0, 0),
                            Point(10, 10, 0)};
    std::vector<CFace> faces = {CFace(0, 1, 2, v), CFace(0, 3, 4, v)};
    polygon_geometry g;
    g.AddMesh(std::shared_ptr<vxIndexedPolygonObject>(vxIndexedPolygonObject::FromTriangles(faces, false)));
    struct Case
    {
        double minimumSize;
        std::size_t facets, edges;
    } cases[] = {{0.0, 2, 6}, {0.1, 1, 5}, {3.0, 1, 5}, {3.01, 1, 3}, {11.0, 0, 1}};
    // Edges are measured by their length and facets by their width in X and Y. At 0.1 the sliver
    // facet goes despite its height, along with its 0.05 edge, leaving 3 + 2 edges. At 3.0 the two
    // edges just over 3 long stay; at 3.01 they go. At 11 the large facet and its sides of 10 go,
    // and only its diagonal of 14.14 remains. The five distinct vertices stay throughout.
    for (const Case& c : cases) {
        CAPTURE(c.minimumSize);
        auto built = g.BuildCLGeometry(std::make_shared<vx::progress>(), 0, c.minimumSize, 0.001);
        REQUIRE(bool(built));
        CHECK(built->facets.size() == c.facets);
        CHECK(built->edges.size() == c.edges);
        CHECK(built->vertices.size() == 5);
    }

    auto killed = std::make_shared<vx::progress>();
    killed->Kill();
    // A cancelled build hands back a null pointer and not a partly filled geometry.
    CHECK_FALSE(bool(g.BuildCLGeometry(killed, 0, 0, 0.001)));
}

TEST_CASE("polygon_geometry: the silhouette is the height map's, at any level" * doctest::test_suite("slow"))
{
    polygon_geometry g;
    g.AddMesh(Dome(3, 48, Point(-5, 2, 0.5)));
    g.AddMesh(Mesh(6, 0.0f, false));
    g.AddMesh(Dome(1, 16, Point(-20, 0, 0), true)); // flagged: not outlined
    const auto outlines = g.GetOutline(0);
    REQUIRE(outlines.size() >= 2); // the dome, the fan, and any gap between thin fan triangles
    // The level makes no difference: 0 and 123 must give the same outlines.
    const auto again = g.GetOutline(123.0);
    REQUIRE(again.size() == outlines.size());

    // The same outlines from the float height map the rasteriser draws.
    vx::Bounds box = g.GetBounds(true);
    box.InflateXY(0.2);
    const Point size = box.GetSize();
    // The longer side is divided into 8000 cells, about 0.0018 each here. The cell size and the
    // margin have to match those behind GetOutline, because the points are compared exactly below.
    const double cell = std::max(size.x, size.y) / 8000;
    // The map starts 1 below the lowest point and is traced at 0.5 below it, so each cell that a
    // triangle has raised lies above the level and all others lie under it.
    vx::dimensioned_data_map<float> map(std::int64_t(size.x / cell), std::int64_t(size.y / cell),
                                        box.GetMin().x, box.GetMin().y, cell, float(box.GetMin().z - 1));
    vx::height_rasterizer raster(map);
    // Only the first two meshes are drawn; the third is flagged and must not appear.
    for (std::size_t m = 0; m < 2; ++m)
        for (std::uint64_t t = 0; t < g.GetMesh(m)->GetTriangleCount(); ++t) {
            const CFace f = g.GetMesh(m)->GetTriangle(t);
            raster.RasterizeTriangle(Point(f.p1), Point(f.p2), Point(f.p3));
        }
    vx::contour_tracer<float> tracer(map, box.GetMin().z - 0.5);
    tracer.Run();
    REQUIRE(tracer.outlines.size() == outlines.size());
    for (std::size_t k = 0; k < outlines.size(); ++k) {
        REQUIRE(outlines[k].Size() == tracer.outlines[k].Size());
        REQUIRE(again[k].Size() == outlines[k].Size());
        for (std::size_t i = 0; i < outlines[k].Size(); ++i) {
            CHECK(outlines[k][i].x == tracer.outlines[k][i].x);
            CHECK(outlines[k][i].y == tracer.outlines[k][i].y);
        }
    }
    // The dome's outline hugs its rim: within the rim polygon's sag and a few cells.
    double far = 0;
    for (std::size_t i = 0; i < outlines[0].Size(); ++i)
        far = std::max(far, std::fabs(std::hypot(outlines[0][i].x + 5, outlines[0][i].y - 2) - 3));
    // The rim has 48 straight sides, whose middles lie 3 * (1 - cos(pi / 48)), about 0.0064,
    // inside the true circle. Three cells are added for the steps of the grid.
    CHECK(far < 3 * (1 - std::cos(M_PI / 48)) + 3 * cell);

    // Too narrow to get a cell across (the grown width under 1/8000 of the depth): no outline.
    std::vector<Point> v = {Point(0, 0, 0), Point(0, 4000, 0), Point(1e-6, 2000, 1)};
    polygon_geometry thin;
    thin.AddMesh(std::shared_ptr<vxIndexedPolygonObject>(
        vxIndexedPolygonObject::FromTriangles({CFace(0, 1, 2, v)}, false)));
    CHECK(thin.GetOutline(0).empty());
}

TEST_CASE("polygon_geometry: archives")
{
    polygon_geometry g;
    g.AddMesh(Mesh(3, 0.0f, false));
    g.AddMesh(Mesh(2, 1.0f, true));
    vx::archive_buffer_out out;
    REQUIRE(g.Write(out));
    const std::string bytes = out.GetBuffer();

    polygon_geometry back;
    // One mesh is present before reading, so a Read that cleared the geometry or put the new
    // meshes in front would fail the checks below.
    back.AddMesh(Mesh(1, 5.0f, false));
    vx::archive_buffer_in in(bytes);
    REQUIRE(back.Read(in));
    REQUIRE(back.GetObjectCount() == 3); // appended after the one held
    CheckEqual(*back.GetMesh(1), *g.GetMesh(0));
    CheckEqual(*back.GetMesh(2), *g.GetMesh(1));

    // Cuts the data at every possible length, including none at all. Each prefix must be refused,
    // wherever in a mesh it ends.
    for (std::size_t len = 0; len < bytes.size(); ++len) {
        polygon_geometry cut;
        vx::archive_buffer_in short_in(bytes.substr(0, len));
        CHECK_FALSE(cut.Read(short_in));
    }
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        std::string flipped = bytes;
        // Changes a single bit in each byte in turn. Many such changes still give well-formed
        // numbers, so the reader has to notice altered data and not only data that runs out.
        flipped[k] = char(flipped[k] ^ 0x10);
        polygon_geometry bad;
        vx::archive_buffer_in flipped_in(flipped);
        CAPTURE(k);
        CHECK_FALSE(bad.Read(flipped_in));
    }
    // A count of two billion meshes ends with the data.
    std::string huge = bytes;
    // The archive begins with the mesh count, lowest byte first, so these four bytes read as
    // 0x7FFFFFFF, or 2147483647, the largest positive 32-bit int.
    huge[0] = huge[1] = huge[2] = char(0xFF), huge[3] = char(0x7F);
    polygon_geometry big;
    vx::archive_buffer_in huge_in(huge);
    CHECK_FALSE(big.Read(huge_in));
}

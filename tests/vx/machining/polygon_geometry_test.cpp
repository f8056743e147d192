#include "machining/polygon_geometry.h"

#include "geom/IndexedPolygonObject.h"
#include "geom/Plane.h"

#include <doctest/doctest.h>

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

void CheckEqual(const vxIndexedPolygonObject& a, const vxIndexedPolygonObject& b)
{
    REQUIRE(a.GetFlag() == b.GetFlag());
    REQUIRE(a.GetVertexCount() == b.GetVertexCount());
    REQUIRE(a.GetTriangleCount() == b.GetTriangleCount());
    for (int i = 0; i < int(a.GetVertexCount()); ++i) {
        Pointf pa, pb;
        a.GetVertex(i, pa);
        b.GetVertex(i, pb);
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
    REQUIRE(before == 4);

    std::unique_ptr<CAMGeometry> copy = std::make_unique<polygon_geometry>(source);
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

/*
 * Checks an indexed mesh from the welding of corners at build time to the refusal of damaged
 * archives. Square and Box supply plain triangle lists, FromTriangles turns them into a mesh, and
 * the cases then query, move, intersect or serialise it. Written returns a mesh's archive bytes,
 * and CheckSameMesh compares two meshes without tolerance, so a round trip must keep the exact
 * floats. Expected vertex numbers rest on corners entering the table in the order they are first
 * met.
 */
#include "geom/IndexedPolygonObject.h"

#include "base/serial/archive.h"
#include "geom/Transform.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

CFace Face(const Pointf& a, const Pointf& b, const Pointf& c, const Pointf& n = Pointf(0, 0, 1))
{
    CFace f;
    f.p1 = a;
    f.p2 = b;
    f.p3 = c;
    f.normal = n;
    return f;
}

// Two triangles over the unit square sharing the diagonal (0,0)-(1,1); the second is tilted.
std::vector<CFace> Square()
{
    // The second normal has unit length but does not follow its corners, whose cross product is
    // (0.5, -0.5, 1). Reading it back unchanged shows that the mesh keeps the supplied normal.
    return {Face({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 1}),
            Face({0, 0, 0}, {1, 1, 0}, {0, 1, 0.5f}, {0, -0.6f, 0.8f})};
}

// A closed box of 12 triangles, big enough to pass the lookup's cells.
std::vector<CFace> Box(float sx, float sy, float sz)
{
    const Pointf c[8] = {{0, 0, 0},  {sx, 0, 0},  {sx, sy, 0},  {0, sy, 0},
                         {0, 0, sz}, {sx, 0, sz}, {sx, sy, sz}, {0, sy, sz}};
    // Row q is wound so that its cross product points along normals[q]; reordering one table alone
    // would make winding and normal disagree.
    const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                             {2, 3, 7, 6}, {1, 2, 6, 5}, {3, 0, 4, 7}};
    const Pointf normals[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {1, 0, 0}, {-1, 0, 0}};
    std::vector<CFace> faces;
    for (int q = 0; q < 6; ++q) {
        // Both halves share the diagonal from the quad's first corner to its third, giving 6 * 2 =
        // 12 triangles.
        faces.push_back(Face(c[quads[q][0]], c[quads[q][1]], c[quads[q][2]], normals[q]));
        faces.push_back(Face(c[quads[q][0]], c[quads[q][2]], c[quads[q][3]], normals[q]));
    }
    return faces;
}

void CheckSameMesh(const vxIndexedPolygonObject& a, const vxIndexedPolygonObject& b)
{
    // The counts come first because they bound the indexes used on both meshes below.
    REQUIRE(a.GetFlag() == b.GetFlag());
    REQUIRE(a.GetVertexCount() == b.GetVertexCount());
    REQUIRE(a.GetTriangleCount() == b.GetTriangleCount());
    for (int v = 0; v < int(a.GetVertexCount()); ++v) {
        Pointf pa, pb;
        a.GetVertex(v, pa);
        b.GetVertex(v, pb);
        REQUIRE(pa.IsIdentical(pb));
    }
    for (std::uint64_t t = 0; t < a.GetTriangleCount(); ++t) {
        const CFace fa = a.GetTriangle(t), fb = b.GetTriangle(t);
        // Compares raw bytes, normal included, so even 0 and -0 would differ. This relies on CFace
        // having no padding.
        REQUIRE(std::memcmp(&fa, &fb, sizeof fa) == 0);
    }
}

std::string Written(const vxIndexedPolygonObject& mesh)
{
    vx::archive_buffer_out out;
    REQUIRE(mesh.Write(out));
    return out.GetBuffer();
}

} // namespace

TEST_CASE("IndexedPolygonObject: building welds corners and drops degenerate triangles")
{
    auto mesh = vxIndexedPolygonObject::FromTriangles(Square(), true);
    CHECK(mesh->GetFlag());
    CHECK(mesh->GetVertexCount() == 4);
    CHECK(mesh->GetTriangleCount() == 2);
    CHECK_FALSE(mesh->IsEmpty());
    // A vertex takes 12 bytes and a triangle 48, so this mesh comes to 56 + 48 + 96 = 200.
    CHECK(mesh->GetMemorySize() == 56 + 12 * 4 + 48 * 2);

    // Corners a little apart (below the weld tolerance) merge; a triangle that loses a corner
    // that way is skipped.
    auto faces = Square();
    faces[1].p1 = Pointf(0.00002f, 0, 0);
    faces.push_back(Face({5, 5, 0}, {5.00001f, 5, 0}, {6, 5, 0}));
    auto welded = vxIndexedPolygonObject::FromTriangles(faces, false);
    CHECK(welded->GetTriangleCount() == 2);
    // Four from the square, one for the merged pair at x = 5 and one for (6,5,0).
    CHECK(welded->GetVertexCount() == 6); // the skipped triangle's corners still entered the table

    const CFace t1 = mesh->GetTriangle(1);
    CHECK(t1.p3.IsIdentical(Pointf(0, 1, 0.5f)));
    CHECK(t1.normal.IsIdentical(Pointf(0, -0.6f, 0.8f)));

    Pointf out(7, 7, 7);
    // Valid indexes are 0 to 3, so 4 and -1 are the nearest misses. A refused index must leave the
    // caller's point as it was.
    CHECK_FALSE(mesh->GetVertex(4, out));
    CHECK_FALSE(mesh->GetVertex(-1, out));
    CHECK(out.IsIdentical(Pointf(7, 7, 7)));
    CHECK(mesh->GetVertex(3, out));

    vxIndexedPolygonObject none;
    CHECK(none.IsEmpty());
    double v[6] = {9, 9, 9, 9, 9, 9};
    CHECK_FALSE(none.GetExtents(v[0], v[1], v[2], v[3], v[4], v[5]));
    CHECK(v[0] == 9);
}

TEST_CASE("IndexedPolygonObject: vertex normals and edges")
{
    auto mesh = vxIndexedPolygonObject::FromTriangles(Square(), false);
    std::vector<vxIndexedPolygonObject::VertexNormal> vn;
    mesh->GetVertices(vn);
    // Vertex 0 is (0,0,0), 1 is (1,0,0), 2 is (1,1,0) and 3 is (0,1,0.5). Both triangles use 0 and
    // 2.
    REQUIRE(vn.size() == 4);
    // Corners shared with the flat triangle take its normal; (0,1,0.5) only has the tilted one.
    CHECK(vn[0].second.IsIdentical(Pointf(0, 0, 1)));
    CHECK(vn[2].second.IsIdentical(Pointf(0, 0, 1)));
    CHECK(vn[3].first.IsIdentical(Pointf(0, 1, 0.5f)));
    CHECK(vn[3].second.IsIdentical(Pointf(0, -0.6f, 0.8f)));

    // A vertex no triangle uses keeps (1, 0, 0).
    auto faces = Square();
    // Two equal corners get this triangle dropped, yet (3,3,3) and (4,4,4) stay in the table as
    // vertices 4 and 5.
    faces.push_back(Face({3, 3, 3}, {3, 3, 3}, {4, 4, 4}));
    auto lonely = vxIndexedPolygonObject::FromTriangles(faces, false);
    lonely->GetVertices(vn);
    REQUIRE(vn.size() == 6);
    CHECK(vn[4].second.IsIdentical(Pointf(1, 0, 0)));

    std::vector<Pointf> edges;
    mesh->GetEdges(edges);
    // An edge takes three entries, start, end and normal, so 5 edges give 15 and edge k starts at
    // 3 * k.
    REQUIRE(edges.size() == 15);
    // Ordered by vertex pairs (0,1) (0,2) (0,3) (1,2) (2,3); the shared diagonal (0,2) is listed
    // once with the more vertical normal.
    CHECK(edges[3].IsIdentical(Pointf(0, 0, 0)));
    CHECK(edges[4].IsIdentical(Pointf(1, 1, 0)));
    CHECK(edges[5].IsIdentical(Pointf(0, 0, 1)));
    CHECK(edges[8].IsIdentical(Pointf(0, -0.6f, 0.8f)));
}

TEST_CASE("IndexedPolygonObject: copies, transforms and bounds")
{
    auto source = vxIndexedPolygonObject::FromTriangles(Box(2, 3, 4), true);
    REQUIRE(source->GetTriangleCount() == 12);
    REQUIRE(source->GetVertexCount() == 8);
    auto copy = vxIndexedPolygonObject::Create(*source);
    CheckSameMesh(*source, *copy);

    // Moving the copy and then measuring the source shows that the two share no vertex storage.
    copy->Translate(10, 20, 30);
    double e[6];
    REQUIRE(source->GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]));
    CHECK(std::vector<double>(e, e + 6) == std::vector<double>{0, 0, 0, 2, 3, 4});
    REQUIRE(copy->GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]));
    CHECK(std::vector<double>(e, e + 6) == std::vector<double>{10, 20, 30, 12, 23, 34});

    // Forward then back returns the vertices; the normals never move.
    vx::Transform3d t;
    t.Rotate(Point(1, 2, 3), 0.7);
    t.SetOrigin(Point(1, -1, 2));
    copy->Transform(t, true);
    // Bounds are measured along the axes of t, so the rotated box reports the limits it had before
    // Transform.
    const vx::Bounds local = copy->GetBounds(t);
    CHECK(local.min == Point(10, 20, 30));
    CHECK(local.max == Point(12, 23, 34));
    // The steps are undone in reverse: the transform came after the translation, so its inverse
    // goes first.
    copy->Transform(t, false);
    copy->Translate(-10, -20, -30);
    for (int v = 0; v < 8; ++v) {
        Pointf a, b;
        copy->GetVertex(v, a);
        source->GetVertex(v, b);
        CHECK(a.Distance(b) < 1e-5);
    }
    CHECK(copy->GetTriangle(0).normal.IsIdentical(source->GetTriangle(0).normal));

    copy->Scale(2, 1, 0.5f);
    REQUIRE(copy->GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]));
    CHECK(e[3] == doctest::Approx(4));
    CHECK(e[5] == doctest::Approx(2));

    // A quarter turn about Z keeps the box's footprint size but swaps its sides.
    auto turned = vxIndexedPolygonObject::Create(*source);
    turned->RotateZ(90);
    REQUIRE(turned->GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]));
    CHECK(e[3] - e[0] == doctest::Approx(3));
    CHECK(e[4] - e[1] == doctest::Approx(2));
    turned->RotateX(90);
    turned->RotateY(90);
    REQUIRE(turned->GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]));
    // Quarter turns only permute the sides 2, 3 and 4, so the product stays 24 whichever way they
    // turn.
    CHECK((e[3] - e[0]) * (e[4] - e[1]) * (e[5] - e[2]) == doctest::Approx(24));
}

TEST_CASE("IndexedPolygonObject: visiting triangles and intersecting a line")
{
    auto box = vxIndexedPolygonObject::FromTriangles(Box(2, 2, 2), false);
    struct Collect : vxTriangleReceiver
    {
        std::vector<Point> corners;
        void AddTriangle(const Point& a, const Point& b, const Point& c, const Point& n) override
        {
            corners.insert(corners.end(), {a, b, c, n});
        }
    } collect;
    box->VisitTriangles(collect);
    REQUIRE(collect.corners.size() == 48);
    // Collect stores four points per triangle with the normal last. Box lists its bottom quad
    // first, so entry 3 is that quad's normal.
    CHECK(collect.corners[3] == Point(0, 0, -1));

    Point first(9, 9, 9), last(9, 9, 9);
    // The line runs from a below the box upwards: first is the bottom, last the top, whichever way
    // round the two points are given.
    REQUIRE(box->IntersectLine(Point(0.5, 0.7, -5), Point(0.5, 0.7, -4), first, last));
    // Both given points lie below the box, so the line is extended past them. Unequal x and y keep
    // it off the diagonal x = y that two triangles share.
    CHECK(first == Point(0.5, 0.7, 0));
    CHECK(last == Point(0.5, 0.7, 2));
    // Pointing down from inside reverses the result: first is the top, behind the start, and last
    // the bottom. The order follows the direction from the first given point to the second.
    REQUIRE(box->IntersectLine(Point(0.5, 0.7, 1), Point(0.5, 0.7, 0.5), first, last));
    CHECK(first == Point(0.5, 0.7, 2));
    CHECK(last == Point(0.5, 0.7, 0));
    first = last = Point(9, 9, 9);
    CHECK_FALSE(box->IntersectLine(Point(5, 5, 0), Point(5, 5, 1), first, last));
    CHECK(first == Point(9, 9, 9));
}

TEST_CASE("IndexedPolygonObject: archive round trip")
{
    SUBCASE("with triangles")
    {
        auto mesh = vxIndexedPolygonObject::FromTriangles(Box(1.5f, 2.25f, 3), true);
        const std::string bytes = Written(*mesh);
        // flag, count, 8 vertices, triangle count, 12 records, CRC
        CHECK(bytes.size() == 4 + 4 + 8 * 12 + 4 + 12 * (12 + 24) + 4);
        vx::archive_buffer_in in(bytes);
        auto back = vxIndexedPolygonObject::Load(in);
        REQUIRE(back);
        CheckSameMesh(*mesh, *back);
        CHECK(Written(*back) == bytes);
    }
    SUBCASE("without triangles")
    {
        // The triangle collapses and leaves two vertices. A triangle count of zero must load as a
        // mesh and not be taken for damage.
        auto faces = std::vector<CFace>{Face({0, 0, 0}, {0, 0, 0}, {1, 1, 1})};
        auto mesh = vxIndexedPolygonObject::FromTriangles(faces, true);
        REQUIRE(mesh->GetVertexCount() == 2);
        REQUIRE(mesh->GetTriangleCount() == 0);
        vx::archive_buffer_in in(Written(*mesh));
        auto back = vxIndexedPolygonObject::Load(in);
        REQUIRE(back);
        CheckSameMesh(*mesh, *back);
    }
    SUBCASE("several meshes in one archive")
    {
        auto a = vxIndexedPolygonObject::FromTriangles(Square(), false);
        auto b = vxIndexedPolygonObject::FromTriangles(Box(1, 1, 1), true);
        vx::archive_buffer_out out;
        a->Write(out);
        b->Write(out);
        vx::archive_buffer_in in(out.GetBuffer());
        // Loads follow the order of the writes. The second can succeed only if the first consumed
        // exactly its own bytes, CRC included.
        auto a2 = vxIndexedPolygonObject::Load(in);
        auto b2 = vxIndexedPolygonObject::Load(in);
        REQUIRE(a2);
        REQUIRE(b2);
        CheckSameMesh(*a, *a2);
        CheckSameMesh(*b, *b2);
    }
}

TEST_CASE("IndexedPolygonObject: damaged archives give no mesh")
{
    auto mesh = vxIndexedPolygonObject::FromTriangles(Square(), true);
    const std::string good = Written(*mesh);
    // Flag, vertex count and four vertices of 12 bytes come first, which puts the triangle count
    // at offset 56 of 136.
    const std::size_t triCountAt = 4 + 4 + 4 * 12;

    // Changes its own copy of the string, low byte first: 4 is stored as 04 00 00 00.
    auto put32 = [](std::string s, std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k)
            s[at + std::size_t(k)] = char((v >> (8 * k)) & 0xff);
        return s;
    };
    struct Row
    {
        const char* what;
        std::string bytes;
    };
    const Row rows[] = {
        {"empty", ""},
        {"cut in the vertices", good.substr(0, 20)},
        {"cut before the triangle count", good.substr(0, triCountAt)},
        {"cut in the records", good.substr(0, good.size() - 10)},
        {"no CRC", good.substr(0, good.size() - 4)},
        {"huge vertex count", put32(good, 4, 0xFFFFFFFFu)},
        {"huge triangle count", put32(good, triCountAt, 0xFFFFFFFFu)},
        {"flipped normal bit",
         [&] {
             std::string s = good;
             // The byte lies in the last record, past its indexes. Lengths and indexes remain
             // valid, so it is left to the CRC to expose the change.
             s[good.size() - 10] ^= 0x10;
             return s;
         }()},
    };
    for (const Row& r : rows) {
        CAPTURE(r.what);
        vx::archive_buffer_in in(r.bytes);
        CHECK_FALSE(vxIndexedPolygonObject::Load(in));
    }

    // An index naming no vertex is refused even with a matching CRC.
    std::string badIndex = put32(good, triCountAt + 4, 4).substr(0, good.size() - 4);
    // The first triangle's first index is now 4, one past the last vertex. A fresh CRC over the
    // altered bytes rules out the checksum as the reason for the refusal.
    vx::archive_buffer_out crc;
    crc.Write(badIndex.size(), badIndex.data());
    crc.WriteCRC();
    vx::archive_buffer_in in(crc.GetBuffer());
    CHECK_FALSE(vxIndexedPolygonObject::Load(in));

    // A failed read leaves no partial mesh behind.
    auto target = vxIndexedPolygonObject::FromTriangles(Box(1, 1, 1), true);
    // The target held 12 triangles. After the failed read neither they nor the vertices ahead of
    // the cut may remain.
    vx::archive_buffer_in cut(good.substr(0, good.size() - 10));
    CHECK_FALSE(target->Read(cut));
    CHECK(target->GetVertexCount() == 0);
    CHECK(target->GetTriangleCount() == 0);
    CHECK(target->IsEmpty());
}

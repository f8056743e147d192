/*
 * Checks how triangle lists and polylines become flat vertex arrays ready for upload, and what the
 * renderers report about them, without needing a graphics context. Triangles go in as shared lists
 * and come out as interleaved floats, which pack() can replace with 16-bit positions plus an index
 * list; polylines come out as positions with a table of strip starts. Both kinds carry a bounding
 * box, and the renderers merge the boxes of the meshes they hold. Order matters in the packing
 * tests: positions are copied out before pack(), which drops the floats, and releaseClientData()
 * comes after the sizes have been checked.
 */
#include "simulation/render/FlatMeshRenderer.h"
#include "simulation/render/MeshRenderer.h"
#include "simulation/render/VertexDataLineStrips.h"
#include "simulation/render/VertexDataTriangles.h"

#include <doctest/doctest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace sim;

namespace {

// Mesh({}) gives a non-null pointer to an empty list, so the tests can tell that case from a null
// pointer.
tri_vec_ptr Mesh(std::vector<tri> triangles)
{
    return std::make_shared<std::vector<tri>>(std::move(triangles));
}

// Bent at every point, so that each one is drawn.
CPolyline Line(int points, double y)
{
    CPolyline line;
    // Height rises by 0.5, 1.5, 2.5 and so on between neighbours, so no inner point lies on a
    // straight run and gets dropped. Zero points give an empty polyline.
    for (int i = 0; i < points; ++i)
        line.AddPoint(i, y, 0.5 * i * i);
    return line;
}

// Compares exactly, since the unit box is a fixed fallback rather than a computed result. IsValid
// comes first, because a cleared box has no corners worth comparing.
bool IsUnitBox(const vx::Bounds& box)
{
    return box.IsValid() && box.GetMin().IsIdentical(Point(0, 0, 0)) &&
           box.GetMax().IsIdentical(Point(1, 1, 1));
}

} // namespace

TEST_CASE("vertex data: each corner is followed by the face normal, not normalised")
{
    const VertexDataTriangles one(Mesh({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}));
    // Three corners of six floats: position, then normal.
    CHECK(one.used() == 18);
    CHECK(one.vertexCount() == 3);
    // The normal is (c - a) x (b - a), so a triangle that runs counter-clockwise seen from +z
    // points down: (0,1,0) x (1,0,0) = (0,0,-1). The same normal is repeated at all three corners.
    const std::vector<float> expected{0, 0, 0, 0, 0, -1, 1, 0, 0, 0, 0, -1, 0, 1, 0, 0, 0, -1};
    CHECK(std::vector<float>(one.floats().begin(), one.floats().begin() + one.used()) == expected);
    CHECK((one.box().GetMin().IsIdentical(Point(0, 0, 0)) && one.box().GetMax().IsIdentical(Point(1, 1, 0))));

    // Twice the size, four times the normal; the other winding turns it over. Two lists append.
    VertexDataTriangles two;
    REQUIRE(two.append(Mesh({{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}})));
    REQUIRE(two.append(Mesh({{{10, 20, 5}, {10, 21, 5}, {11, 20, 5}}, {{0, 0, -3}, {0, 0, 0}, {0, 1, 0}}})));
    // One triangle from the first list and two from the second: 3 * 18 floats.
    REQUIRE(two.used() == 54);
    const float* f = two.data();
    // Edges of length 2 give 2 * 2 = 4, still pointing down.
    CHECK((Pointf(f[3], f[4], f[5]).IsIdentical(Pointf(0, 0, -4))));
    // A triangle takes 18 floats, so the second starts at 18 and its first normal at 21.
    CHECK((Pointf(f[21], f[22], f[23]).IsIdentical(Pointf(0, 0, 1))));
    CHECK((Pointf(f[18], f[19], f[20]).IsIdentical(Pointf(10, 20, 5))));
    // The third triangle starts at 36. Its edges are (0,1,3) and (0,0,3), whose cross product is
    // (3,0,0).
    CHECK((Pointf(f[39], f[40], f[41]).IsIdentical(Pointf(3, 0, 0))));
    CHECK((two.box().GetMin().IsIdentical(Point(0, 0, -3)) &&
           two.box().GetMax().IsIdentical(Point(11, 21, 5))));

    // clear keeps the memory for the next build.
    const auto capacity = two.floats().capacity();
    two.clear();
    CHECK(two.used() == 0);
    // Clearing leaves an invalid box, unlike building from no triangles, which gives the unit box.
    CHECK_FALSE(two.box().IsValid());
    CHECK(two.floats().capacity() == capacity);
}

TEST_CASE("vertex data: no triangles give no vertices and the unit box")
{
    const VertexDataTriangles empty(Mesh({}));
    CHECK(empty.used() == 0);
    CHECK(IsUnitBox(empty.box()));
    // Braces are needed: with round brackets this would declare a function instead of an object.
    const VertexDataTriangles missing{tri_vec_ptr()};
    CHECK(missing.used() == 0);
    CHECK(IsUnitBox(missing.box()));
    const VertexDataTriangles none(std::vector<tri_vec_ptr>{});
    CHECK(IsUnitBox(none.box()));
    // A list holding an empty mesh and a null pointer must act like no list at all.
    const VertexDataTriangles emptyLists(std::vector<tri_vec_ptr>{Mesh({}), nullptr});
    CHECK(emptyLists.used() == 0);
    CHECK(IsUnitBox(emptyLists.box()));

    // Empty tiles beside a real one add nothing: the box stays where the triangles are.
    const VertexDataTriangles tiles(std::vector<tri_vec_ptr>{
        Mesh({}), Mesh({{{100, 200, 3}, {101, 200, 3}, {100, 201, 4}}}), nullptr, Mesh({})});
    CHECK(tiles.used() == 18);
    CHECK((tiles.box().GetMin().IsIdentical(Point(100, 200, 3)) &&
           tiles.box().GetMax().IsIdentical(Point(101, 201, 4))));
}

TEST_CASE("vertex data: packed corners come back within half a step in six bytes")
{
    // A tile-like mesh: a sloped wall, a steep one and a flat floor, corners anywhere in the box.
    const tri_vec_ptr mesh = Mesh({{{10.25f, 20.5f, 3}, {46.75f, 20.5f, -1.5f}, {10.25f, 56.125f, 3}},
                                   {{46.75f, 56.125f, -7}, {46.75f, 20.5f, -1.5f}, {10.25f, 56.125f, 3}},
                                   {{12.3f, 33.3f, -7}, {13.7f, 33.3f, -7}, {12.3f, 34.9f, -7}}});
    VertexDataTriangles data(mesh);
    // Copied now because pack() empties the float array, and the loop below compares against these
    // positions.
    const std::vector<float> floats(data.floats().begin(), data.floats().begin() + data.used());
    const vx::Bounds box = data.box();
    REQUIRE(data.pack());
    CHECK(data.isPacked());
    CHECK(data.floats().isEmpty());
    CHECK(data.vertexCount() == 9);
    // Two corners are shared: seven go up.
    REQUIRE(data.isIndexed());
    // A packed corner is three 16-bit numbers, six bytes. The index list is not part of
    // uploadBytes().
    CHECK(data.uploadBytes() == 7 * 6);
    // Memory held counts both parts: 42 bytes of corners and 18 bytes for nine 2-byte indices, one
    // per triangle corner.
    CHECK(data.bytes() == 7 * 6 + 9 * 2);
    CHECK(data.uploadData() == data.packed().data());
    CHECK((data.box().GetMin().IsIdentical(box.GetMin()) && data.box().GetMax().IsIdentical(box.GetMax())));

    const Pointf step = data.packStep();
    const Pointf offset = data.packOffset();
    // The offset is the low corner of the box, so packed values count upwards from zero on each
    // axis.
    CHECK((offset.IsIdentical(Pointf(10.25f, 20.5f, -7))));
    // The step is the box's extent divided by the largest 16-bit value: x runs from 10.25 to
    // 46.75, which is 36.5, and z from -7 to 3, which is 10.
    CHECK(step.x == doctest::Approx(36.5 / 65535));
    CHECK(step.z == doctest::Approx(10.0 / 65535));
    bool lowest = false, highest = false;
    for (int v = 0; v < 9; ++v) {
        // Corner v of the original order is reached through the index list, since shared corners
        // are stored once.
        const VertexDataTriangles::PackedVertex& p =
            data.packed()[data.indices()[static_cast<std::size_t>(v)]];
        const float* f = &floats[static_cast<std::size_t>(v) * 6];
        INFO("vertex " << v);
        // Rounding to the nearest step errs by at most half a step. The extra 0.01 step and 1e-5
        // leave room for float rounding.
        CHECK(std::abs(offset.x + step.x * p.x - f[0]) <= 0.51 * step.x + 1e-5);
        CHECK(std::abs(offset.y + step.y * p.y - f[1]) <= 0.51 * step.y + 1e-5);
        CHECK(std::abs(offset.z + step.z * p.z - f[2]) <= 0.51 * step.z + 1e-5);
        // The floor at z = -7 must pack to 0, and the wall's top at z = 3 to 65535.
        lowest = lowest || p.z == 0;
        highest = highest || p.z == 65535;
    }
    // The box's ends use the whole range.
    CHECK(lowest);
    CHECK(highest);

    // Once in a buffer the vertices go; the format stays for the attribute pointers.
    data.releaseClientData();
    CHECK(data.isPacked());
    CHECK_FALSE(data.hasClientData());
    // The bytes held drop to zero, while the upload size stays known at 42.
    CHECK(data.bytes() == 0);
    CHECK(data.uploadBytes() == 7 * 6);
    // Packing again succeeds without doing anything, even though there are no floats left to pack
    // from.
    CHECK(data.pack());
    CHECK(data.vertexCount() == 9);

    // Appending after that starts a new mesh from floats.
    REQUIRE(data.append(Mesh({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}})));
    CHECK_FALSE(data.isPacked());
    CHECK_FALSE(data.isIndexed());
    CHECK(data.indexBytes() == 0);
    CHECK(data.used() == 18);
    CHECK(data.hasClientData());
}

TEST_CASE("vertex data: packed corners that triangles share go up once, up to 16-bit indices")
{
    // Two triangles of a square share two corners.
    VertexDataTriangles square(Mesh({{{0, 0, 1}, {4, 0, 1}, {0, 4, 2}}, {{4, 4, 2}, {0, 4, 2}, {4, 0, 1}}}));
    const std::vector<float> floats(square.floats().begin(), square.floats().begin() + square.used());
    REQUIRE(square.pack());
    REQUIRE(square.isIndexed());
    CHECK(square.vertexCount() == 6);
    CHECK(square.packed().size() == 4);
    // Corners are numbered in order of first use: the first triangle makes 0, 1 and 2, and the
    // second adds 3 for (4,4,2) and then reuses 2 and 1.
    CHECK(square.indices() == std::vector<std::uint16_t>{0, 1, 2, 3, 2, 1});
    CHECK(square.uploadBytes() == 4 * 6);
    CHECK(square.indexBytes() == 6 * 2);
    CHECK(square.bytes() == 4 * 6 + 6 * 2);
    for (int v = 0; v < 6; ++v) {
        const auto& p = square.packed()[square.indices()[static_cast<std::size_t>(v)]];
        const float* f = &floats[static_cast<std::size_t>(v) * 6];
        INFO("corner " << v);
        CHECK(square.packOffset().x + square.packStep().x * p.x == doctest::Approx(f[0]));
        CHECK(square.packOffset().y + square.packStep().y * p.y == doctest::Approx(f[1]));
        CHECK(square.packOffset().z + square.packStep().z * p.z == doctest::Approx(f[2]));
    }
    // In a buffer, the mesh still draws indexed.
    square.releaseClientData();
    CHECK(square.isIndexed());
    CHECK(square.indices().empty());
    CHECK(square.uploadBytes() == 4 * 6);
    CHECK(square.indexBytes() == 6 * 2);

    // A strip through a grid of distinct corners: 65,536 of them still take 16-bit indices, one
    // more and every triangle keeps its own corners.
    for (const int distinct : {65536, 65537}) {
        auto strip = std::make_shared<std::vector<tri>>();
        // The x and y values together are different for each i, so no two corners merge. With
        // 65,536 corners they fill a 256 by 256 grid.
        auto corner = [](int i) {
            return Pointf(static_cast<float>(i % 256), static_cast<float>(i / 256),
                          0.5f * static_cast<float>(i % 7));
        };
        // A strip of n corners makes n - 2 triangles, each sharing two corners with the one
        // before.
        for (int i = 0; i + 2 < distinct; ++i)
            strip->push_back(tri{corner(i), corner(i + 1), corner(i + 2)});
        VertexDataTriangles data(strip);
        REQUIRE(data.pack());
        INFO(distinct << " distinct corners");
        CHECK(data.isPacked());
        // The vertex count is that of triangle corners, whether or not they are shared: 3 * 65534
        // = 196602 in the first round.
        CHECK(data.vertexCount() == 3 * (distinct - 2));
        if (distinct <= 65536) {
            // Indices 0 to 65535 just fit in 16 bits; a 65,537th corner would need 65536.
            CHECK(data.isIndexed());
            CHECK(data.packed().size() == std::size_t(distinct));
            // The third corner of triangle 1000 is corner(1002), and numbering by first use gives
            // it the same index.
            CHECK(data.indices()[3 * 1000 + 2] == 1002);
        } else {
            CHECK_FALSE(data.isIndexed());
            CHECK(data.indices().empty());
            CHECK(data.packed().size() == std::size_t(3 * (distinct - 2)));
            CHECK(data.indexBytes() == 0);
        }
    }
}

TEST_CASE("vertex data: a flat axis packs to the offset exactly; nothing to pack is no change")
{
    VertexDataTriangles flat(Mesh({{{0, 0, 2.5f}, {4, 0, 2.5f}, {0, 4, 2.5f}}}));
    REQUIRE(flat.pack());
    // The extent in z is zero, so the step is too, and unpacking returns the offset 2.5 without
    // rounding.
    CHECK(flat.packStep().z == 0);
    CHECK(flat.packOffset().z == 2.5f);
    for (const auto& p : flat.packed())
        CHECK(p.z == 0);

    VertexDataTriangles empty(Mesh({}));
    // Success here means there was nothing to do, so the mesh does not count as packed.
    REQUIRE(empty.pack());
    CHECK_FALSE(empty.isPacked());
    CHECK(empty.uploadBytes() == 0);
    CHECK(IsUnitBox(empty.box()));
}

TEST_CASE("vertex data: line strips start at each non-empty polyline and end with the vertex count")
{
    struct Case
    {
        std::vector<int> points;
        int vertices;
        // One start per non-empty polyline, then the total, so a strip's length is the next entry
        // minus its own. Points {3, 0, 2} give 0, 3, 5: strips of 3 and 2. With nothing to draw,
        // the total 0 stands alone.
        std::vector<int> starts;
    };
    const Case cases[] = {
        {{3, 0, 2}, 5, {0, 3, 5}},
        {{}, 0, {0}},
        {{0, 0}, 0, {0}},
        {{1}, 1, {0, 1}},
        {{0, 4, 0, 0, 1, 2}, 7, {0, 4, 5, 7}},
    };
    for (const Case& c : cases) {
        std::vector<CPolyline> lines;
        for (std::size_t i = 0; i < c.points.size(); ++i)
            lines.push_back(Line(c.points[i], double(i)));
        const VertexDataLineStrips strips(lines);
        INFO("polylines " << c.points.size());
        CHECK(strips.vertexCount() == c.vertices);
        CHECK(strips.floatCount() == 3 * c.vertices);
        CHECK(std::vector<int>(strips.stripStarts().begin(), strips.stripStarts().end()) == c.starts);
        // Without points the box stays invalid; there is no unit box fallback as there is for
        // triangles.
        CHECK(strips.box().IsValid() == (c.vertices > 0));
    }
    const VertexDataLineStrips strips(std::vector<CPolyline>{Line(3, 7), Line(0, 8), Line(2, 9)});
    const std::vector<float> expected{0, 7, 0, 1, 7, 0.5f, 2, 7, 2, 0, 9, 0, 1, 9, 0.5f};
    CHECK(std::vector<float>(strips.vertices().begin(), strips.vertices().end()) == expected);
    CHECK((strips.box().GetMin().IsIdentical(Point(0, 7, 0)) &&
           strips.box().GetMax().IsIdentical(Point(2, 9, 2))));
    CHECK(VertexDataLineStrips::componentsPerVertex() == 3);
}

TEST_CASE("vertex data: points on the straight way between their neighbours are left out")
{
    auto line = [](std::vector<Point> points) {
        CPolyline l;
        for (const Point& p : points)
            l.AddPoint(p);
        return l;
    };
    struct Case
    {
        const char* what;
        std::vector<Point> points;
        std::vector<float> kept; // x of the points drawn
    };
    // Being on one line is not enough to drop a point: the direction must carry on too. In the
    // turn-back case 4 stays, although all three points share a line, because dropping it would
    // lose the stretch from 2 to 4. Both copies of a repeated point stay.
    const Case cases[] = {
        {"a pocket row of short moves", {{0, 0, -3}, {2, 0, -3}, {4, 0, -3}, {6, 0, -3}}, {0, 6}},
        {"a row, a step over, the row back",
         {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}, {4, 3, 0}, {2, 3, 0}, {0, 3, 0}},
         {0, 4, 4, 0}},
        {"a diagonal ramp", {{0, 0, 5}, {1, 1, 4}, {2, 2, 3}, {3, 3, 2}}, {0, 3}},
        {"turning back on itself", {{0, 0, 0}, {4, 0, 0}, {2, 0, 0}}, {0, 4, 2}},
        {"a repeated point", {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 1, 1, 2}},
        // A micrometre off the line is a bend: it stays.
        {"a slight bend", {{0, 0, 0}, {5, 0.001, 0}, {10, 0, 0}}, {0, 5, 10}},
        {"one point", {{3, 0, 0}}, {3}},
    };
    for (const Case& c : cases) {
        INFO(c.what);
        const VertexDataLineStrips strips(std::vector<CPolyline>{line(c.points)});
        std::vector<float> xs;
        for (int v = 0; v < strips.vertexCount(); ++v)
            xs.push_back(strips.vertices()[3 * v]);
        CHECK(xs == c.kept);
        // The array is cut to the points kept, with no unused room left at the end for those
        // skipped.
        CHECK(strips.vertices().size() == strips.floatCount());
        CHECK(strips.stripStarts().back() == strips.vertexCount());
    }
    // The last point of a merged run is the true end, and the box holds every point.
    const VertexDataLineStrips ramp(std::vector<CPolyline>{line({{0, 0, 5}, {1, 1, 4}, {2, 2, 3}})});
    // Three floats in is the second vertex, which is the end point because the middle one was
    // dropped.
    CHECK((Pointf(ramp.vertices().constData() + 3).IsIdentical(Pointf(2, 2, 3))));
    CHECK((ramp.box().GetMax().IsIdentical(Point(2, 2, 5))));
    // Strips never merge across polylines.
    const VertexDataLineStrips two(
        std::vector<CPolyline>{line({{0, 0, 0}, {1, 0, 0}}), line({{2, 0, 0}, {3, 0, 0}})});
    // All four points lie on one straight line, so merging across polylines would have left two.
    CHECK(two.vertexCount() == 4);
}

TEST_CASE("mesh renderers: bounds are the union of the meshes or the unit box, whatever the offset")
{
    MeshRenderer renderer(false);
    CHECK(IsUnitBox(renderer.getBounds()));
    renderer.setMesh(Mesh({}));
    CHECK(IsUnitBox(renderer.getBounds()));

    std::vector<VertexDataTrianglesPtr> list{
        std::make_shared<VertexDataTriangles>(Mesh({{{5, 5, 1}, {6, 5, 1}, {5, 6, 2}}})),
        std::make_shared<VertexDataTriangles>(Mesh({{{-5, 5, 0}, {6, 9, 1}, {5, 6, 1}}}))};
    // A second owner, needed because the swap takes the meshes out of the caller's list.
    const auto first = list.front();
    renderer.swapMeshes(list);
    // The renderer's previous list comes back to the caller.
    REQUIRE(list.size() == 1);
    // This is the empty mesh given to setMesh above.
    CHECK(list.front()->used() == 0);
    const vx::Bounds box = renderer.getBounds();
    // The boxes (5,5,1)-(6,6,2) and (-5,5,0)-(6,9,1) join to (-5,5,0)-(6,9,2).
    CHECK((box.GetMin().IsIdentical(Point(-5, 5, 0)) && box.GetMax().IsIdentical(Point(6, 9, 2))));
    renderer.clearMeshes();
    CHECK(IsUnitBox(renderer.getBounds()));
    // The list shared the vertex data; clearing the renderer does not free it under the caller.
    CHECK(first->used() == 18);

    FlatMeshRenderer cutter(false);
    cutter.setMeshes(std::make_shared<VertexDataTriangles>(Mesh({{{0, 0, 0}, {4, 0, 0}, {0, 4, 2}}})));
    cutter.setOffset(QVector3D(10, 20, 5));
    CHECK(cutter.offset() == QVector3D(10, 20, 5));
    const vx::Bounds cutterBox = cutter.getBounds();
    // The bounds stay in the mesh's own coordinates: the offset (10,20,5) is not added.
    CHECK((cutterBox.GetMin().IsIdentical(Point(0, 0, 0)) && cutterBox.GetMax().IsIdentical(Point(4, 4, 2))));
    // No program before init: drawing does nothing and needs no context.
    cutter.draw(nullptr);
    CHECK_FALSE(cutter.isLinked());
}

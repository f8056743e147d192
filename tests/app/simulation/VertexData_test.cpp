#include "simulation/FlatMeshRenderer.h"
#include "simulation/MeshRenderer.h"
#include "simulation/VertexDataLineStrips.h"
#include "simulation/VertexDataTriangles.h"

#include <doctest/doctest.h>

#include <memory>
#include <vector>

using namespace sim;

namespace {

tri_vec_ptr Mesh(std::vector<tri> triangles)
{
    return std::make_shared<std::vector<tri>>(std::move(triangles));
}

CPolyline Line(int points, double y)
{
    CPolyline line;
    for (int i = 0; i < points; ++i)
        line.AddPoint(i, y, 0.5 * i);
    return line;
}

bool IsUnitBox(const vx::Bounds& box)
{
    return box.IsValid() && box.GetMin().IsIdentical(Point(0, 0, 0)) &&
           box.GetMax().IsIdentical(Point(1, 1, 1));
}

} // namespace

TEST_CASE("vertex data: each corner is followed by the face normal, not normalised")
{
    const VertexDataTriangles one(Mesh({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}));
    CHECK(one.used() == 18);
    CHECK(one.vertexCount() == 3);
    const std::vector<float> expected{0, 0, 0, 0, 0, -1, 1, 0, 0, 0, 0, -1, 0, 1, 0, 0, 0, -1};
    CHECK(std::vector<float>(one.floats().begin(), one.floats().begin() + one.used()) == expected);
    CHECK((one.box().GetMin().IsIdentical(Point(0, 0, 0)) && one.box().GetMax().IsIdentical(Point(1, 1, 0))));

    // Twice the size, four times the normal; the other winding turns it over. Two lists append.
    VertexDataTriangles two;
    REQUIRE(two.append(Mesh({{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}})));
    REQUIRE(two.append(Mesh({{{10, 20, 5}, {10, 21, 5}, {11, 20, 5}}, {{0, 0, -3}, {0, 0, 0}, {0, 1, 0}}})));
    REQUIRE(two.used() == 54);
    const float* f = two.data();
    CHECK((Pointf(f[3], f[4], f[5]).IsIdentical(Pointf(0, 0, -4))));
    CHECK((Pointf(f[21], f[22], f[23]).IsIdentical(Pointf(0, 0, 1))));
    CHECK((Pointf(f[18], f[19], f[20]).IsIdentical(Pointf(10, 20, 5))));
    CHECK((Pointf(f[39], f[40], f[41]).IsIdentical(Pointf(3, 0, 0))));
    CHECK((two.box().GetMin().IsIdentical(Point(0, 0, -3)) &&
           two.box().GetMax().IsIdentical(Point(11, 21, 5))));

    // clear keeps the memory for the next build.
    const auto capacity = two.floats().capacity();
    two.clear();
    CHECK(two.used() == 0);
    CHECK_FALSE(two.box().IsValid());
    CHECK(two.floats().capacity() == capacity);
}

TEST_CASE("vertex data: no triangles give no vertices and the unit box")
{
    const VertexDataTriangles empty(Mesh({}));
    CHECK(empty.used() == 0);
    CHECK(IsUnitBox(empty.box()));
    const VertexDataTriangles missing{tri_vec_ptr()};
    CHECK(missing.used() == 0);
    CHECK(IsUnitBox(missing.box()));
    const VertexDataTriangles none(std::vector<tri_vec_ptr>{});
    CHECK(IsUnitBox(none.box()));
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

TEST_CASE("vertex data: line strips start at each non-empty polyline and end with the vertex count")
{
    struct Case
    {
        std::vector<int> points;
        int vertices;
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
        CHECK(strips.box().IsValid() == (c.vertices > 0));
    }
    const VertexDataLineStrips strips(std::vector<CPolyline>{Line(3, 7), Line(0, 8), Line(2, 9)});
    const std::vector<float> expected{0, 7, 0, 1, 7, 0.5f, 2, 7, 1, 0, 9, 0, 1, 9, 0.5f};
    CHECK(std::vector<float>(strips.vertices().begin(), strips.vertices().end()) == expected);
    CHECK((strips.box().GetMin().IsIdentical(Point(0, 7, 0)) &&
           strips.box().GetMax().IsIdentical(Point(2, 9, 1))));
    CHECK(VertexDataLineStrips::componentsPerVertex() == 3);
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
    const auto first = list.front();
    renderer.swapMeshes(list);
    // The renderer's previous list comes back to the caller.
    REQUIRE(list.size() == 1);
    CHECK(list.front()->used() == 0);
    const vx::Bounds box = renderer.getBounds();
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
    CHECK((cutterBox.GetMin().IsIdentical(Point(0, 0, 0)) && cutterBox.GetMax().IsIdentical(Point(4, 4, 2))));
    // No program before init: drawing does nothing and needs no context.
    cutter.draw(nullptr);
    CHECK_FALSE(cutter.isLinked());
}

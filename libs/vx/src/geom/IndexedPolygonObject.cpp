/*
 * Holds a triangle mesh as flat arrays: a triangle's three entries in the index array name triples
 * in the vertex array, and its normal sits at the triangle's own number. FromTriangles and Read
 * fill the arrays and keep two rules that the other methods rely on without checking: there are
 * three indices per normal, and an index names an existing vertex. The moving methods rewrite
 * positions only, while the queries walk the triangles in stored order and look corners up through
 * the indices.
 */
#include "geom/IndexedPolygonObject.h"
#include "base/require.h"

#include "base/serial/archive.h"
#include "geom/Intersections.h"
#include "geom/Transform.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Counts come from outside data: arrays grow with what really arrives, never more than this much
// ahead of it, so that a damaged count cannot cause a huge allocation.
constexpr std::size_t kReadAhead = 64 * 1024;

constexpr double kPi = 3.14159265358979323846;

// The welding of corners into vertices.
constexpr int kLookupBuckets = 50000;
// A float widened at the call, so the tolerance in use is the float nearest to 0.0001, not the
// double.
constexpr float kWeldTolerance = 0.0001f;

} // namespace

vxIndexedPolygonObject::~vxIndexedPolygonObject() = default;

std::unique_ptr<vxIndexedPolygonObject>
vxIndexedPolygonObject::FromTriangles(const std::vector<CFace>& triangles, bool flag)
{
    auto mesh = std::make_unique<vxIndexedPolygonObject>();
    mesh->flag = flag;
    mesh->indices.reserve(triangles.size() * 3);
    mesh->normals.reserve(triangles.size());

    vx::PointLookup lookup(kLookupBuckets, double(kWeldTolerance));
    for (const CFace& f : triangles) {
        const std::int64_t i0 = lookup.Insert(Point(f.p1));
        const std::int64_t i1 = lookup.Insert(Point(f.p2));
        const std::int64_t i2 = lookup.Insert(Point(f.p3));
        // Two corners on one vertex leave no area. The corners are already in the lookup by now,
        // so a dropped triangle can leave vertices that no triangle uses.
        if (i0 == i1 || i1 == i2 || i0 == i2)
            continue;
        // Indices and normals must grow together: the triangle count is taken from the normals,
        // and the loops read three indices for each of them.
        mesh->indices.insert(mesh->indices.end(), {std::uint64_t(i0), std::uint64_t(i1), std::uint64_t(i2)});
        mesh->normals.push_back(Point(f.normal));
    }
    // Lookup order becomes vertex order, which is what makes the indices returned by Insert valid
    // here.
    mesh->vertices.reserve(lookup.points.size() * 3);
    for (const Point& p : lookup.points)
        mesh->vertices.insert(mesh->vertices.end(), {float(p.x), float(p.y), float(p.z)});
    return mesh;
}

std::shared_ptr<vxIndexedPolygonObject> vxIndexedPolygonObject::Create(const vxIndexedPolygonObject& source)
{
    auto copy = std::make_shared<vxIndexedPolygonObject>();
    copy->flag = source.flag;
    copy->vertices = source.vertices;
    copy->indices = source.indices;
    copy->normals = source.normals;
    return copy;
}

std::unique_ptr<vxIndexedPolygonObject> vxIndexedPolygonObject::Load(vx::archive_in& archive)
{
    auto mesh = std::make_unique<vxIndexedPolygonObject>();
    if (!mesh->Read(archive) || !archive.good())
        return nullptr;
    return mesh;
}

bool vxIndexedPolygonObject::Write(vx::archive_out& archive) const
{
    archive << flag;
    archive << static_cast<unsigned long>(GetVertexCount());
    for (float v : vertices)
        archive << v;
    if (archive.good()) {
        archive << static_cast<unsigned long>(GetTriangleCount());
        for (std::size_t t = 0; t < normals.size(); ++t) {
            for (int k = 0; k < 3; ++k)
                archive << static_cast<unsigned long>(indices[3 * t + std::size_t(k)]);
            archive << normals[t].x << normals[t].y << normals[t].z;
        }
        // Comes last, at the place where Read calls CheckCRC; a change to the order or types
        // written above must be made in Read too.
        archive.WriteCRC();
    }
    return archive.good();
}

bool vxIndexedPolygonObject::Read(vx::archive_in& archive)
{
    bool storedFlag = false;
    unsigned long vertexCount = 0;
    archive >> storedFlag >> vertexCount;

    // The data goes into local arrays and reaches the members only after the CRC has matched, so a
    // half-read mesh is never visible.
    std::vector<float> newVertices;
    std::vector<std::uint64_t> newIndices;
    std::vector<Point> newNormals;
    // The previous mesh goes as well: after a failed read the object is empty rather than stale,
    // though its flag is kept.
    auto fail = [this] {
        Clear();
        return false;
    };
    if (!archive.good())
        return fail();

    // A count of 1,000,000 vertices reserves 65,536 floats, not 3,000,000; the rest is allocated
    // as values arrive, and the loop ends as soon as the archive goes bad.
    newVertices.reserve(std::min<std::size_t>(std::size_t(vertexCount) * 3, kReadAhead));
    for (std::size_t i = 0; i < std::size_t(vertexCount) * 3 && archive.good(); ++i) {
        float v = 0.0f;
        archive >> v;
        newVertices.push_back(v);
    }
    if (!archive.good())
        return fail();

    unsigned long triangleCount = 0;
    archive >> triangleCount;
    newIndices.reserve(std::min<std::size_t>(std::size_t(triangleCount) * 3, kReadAhead));
    newNormals.reserve(std::min<std::size_t>(triangleCount, kReadAhead));
    for (std::size_t t = 0; t < triangleCount && archive.good(); ++t) {
        for (int k = 0; k < 3; ++k) {
            unsigned long index = 0;
            archive >> index;
            // An index naming no vertex would send every later reader out of the array.
            if (index >= vertexCount)
                return fail();
            newIndices.push_back(index);
        }
        Point n;
        archive >> n.x >> n.y >> n.z;
        newNormals.push_back(n);
    }
    // The second good() catches an archive that went bad during CheckCRC itself.
    if (!archive.good() || !archive.CheckCRC() || !archive.good())
        return fail();

    flag = storedFlag;
    vertices = std::move(newVertices);
    indices = std::move(newIndices);
    normals = std::move(newNormals);
    return true;
}

void vxIndexedPolygonObject::Clear()
{
    // Swapped out so that the memory really goes back.
    std::vector<float>().swap(vertices);
    std::vector<std::uint64_t>().swap(indices);
    std::vector<Point>().swap(normals);
}

// Has no range check: the index must come from the index array or be known to lie below the vertex
// count.
Point vxIndexedPolygonObject::VertexAt(std::uint64_t index) const
{
    return Point(Pointf(&vertices[3 * index]));
}

bool vxIndexedPolygonObject::GetVertex(int index, Pointf& out) const
{
    if (index < 0 || std::uint64_t(index) >= GetVertexCount())
        return false;
    out = Pointf(&vertices[3 * std::size_t(index)]);
    return true;
}

CFace vxIndexedPolygonObject::GetTriangle(std::uint64_t index) const
{
    VX_REQUIRE(index < GetTriangleCount(), "triangle index out of range");
    CFace f;
    // Two lookups per corner: triangle 2 owns indices[6] to indices[8], and if indices[6] is 5,
    // its first corner starts at vertices[15].
    f.p1 = Pointf(&vertices[3 * indices[3 * index]]);
    f.p2 = Pointf(&vertices[3 * indices[3 * index + 1]]);
    f.p3 = Pointf(&vertices[3 * indices[3 * index + 2]]);
    f.normal = Pointf(normals[index]);
    return f;
}

void vxIndexedPolygonObject::GetVertices(std::vector<VertexNormal>& out) const
{
    out.clear();
    out.reserve(GetVertexCount());
    // The starting normal has z = 0, so the first adjacent normal with a z component replaces it.
    for (std::uint64_t v = 0; v < GetVertexCount(); ++v)
        out.emplace_back(Pointf(&vertices[3 * v]), Pointf(1.0f, 0.0f, 0.0f));
    for (std::size_t t = 0; t < normals.size(); ++t) {
        const Pointf n(normals[t]);
        for (int k = 0; k < 3; ++k) {
            // Compares |z|, so a normal pointing down counts as much as one pointing up. Adjacent
            // normals with z of 0.2, -0.9 and 0.9 leave the one with -0.9, since an equal value
            // does not replace it.
            Pointf& current = out[indices[3 * t + std::size_t(k)]].second;
            if (std::fabs(n.z) > std::fabs(current.z))
                current = n;
        }
    }
}

void vxIndexedPolygonObject::GetEdges(std::vector<Pointf>& out) const
{
    // The key puts the smaller index first, so neighbours that run along a shared edge in opposite
    // directions meet in one entry. Triangles (0, 1, 2) and (2, 1, 3) both give the key (1, 2),
    // which makes five edges and 15 output points. The map's key order is also the output order.
    std::map<std::pair<std::uint32_t, std::uint32_t>, Pointf> edges;
    for (std::size_t t = 0; t < normals.size(); ++t) {
        const Pointf n(normals[t]);
        for (int k = 0; k < 3; ++k) {
            const auto a = std::uint32_t(indices[3 * t + std::size_t(k)]);
            const auto b = std::uint32_t(indices[3 * t + std::size_t((k + 1) % 3)]);
            // On a key already present, emplace changes nothing and returns the old entry, whose
            // normal is then compared with this one.
            const auto [it, added] = edges.emplace(std::make_pair(std::min(a, b), std::max(a, b)), n);
            if (!added && std::fabs(n.z) > std::fabs(it->second.z))
                it->second = n;
        }
    }
    out.clear();
    out.reserve(edges.size() * 3);
    for (const auto& [key, n] : edges) {
        out.push_back(Pointf(&vertices[3 * std::size_t(key.first)]));
        out.push_back(Pointf(&vertices[3 * std::size_t(key.second)]));
        out.push_back(n);
    }
}

vx::Bounds vxIndexedPolygonObject::GetBounds(const vx::Transform3d& t) const
{
    // Goes through the indices rather than the vertices so that vertices no triangle uses do not
    // widen the box. Without triangles the box stays invalid, which GetExtents reports as false.
    vx::Bounds b;
    for (std::uint64_t i : indices)
        b.Include(t.ToLocal(VertexAt(i)));
    return b;
}

bool vxIndexedPolygonObject::GetExtents(double& minX, double& minY, double& minZ, double& maxX, double& maxY,
                                        double& maxZ) const
{
    const vx::Bounds b = GetBounds(vx::Transform3d());
    if (!b.IsValid())
        return false;
    minX = b.min.x;
    minY = b.min.y;
    minZ = b.min.z;
    maxX = b.max.x;
    maxY = b.max.y;
    maxZ = b.max.z;
    return true;
}

// Positions are widened to double for fn and rounded back to float afterwards, so a long chain of
// small moves gathers rounding error.
template <class Fn> void vxIndexedPolygonObject::MapVertices(Fn fn)
{
    // Written as i + 2 < size because size - 2 would wrap round for an empty mesh.
    for (std::size_t i = 0; i + 2 < vertices.size(); i += 3) {
        const Point p = fn(Point(Pointf(&vertices[i])));
        vertices[i] = float(p.x);
        vertices[i + 1] = float(p.y);
        vertices[i + 2] = float(p.z);
    }
}

void vxIndexedPolygonObject::Scale(float sx, float sy, float sz)
{
    for (std::size_t i = 0; i + 2 < vertices.size(); i += 3) {
        vertices[i] *= sx;
        vertices[i + 1] *= sy;
        vertices[i + 2] *= sz;
    }
}

void vxIndexedPolygonObject::Transform(const vx::Transform3d& t, bool forward)
{
    // The backward direction is the same mapping that GetBounds applies to the corners.
    MapVertices([&](const Point& p) { return forward ? t.Apply(p) : t.ToLocal(p); });
}

void vxIndexedPolygonObject::RotateX(double degrees)
{
    vx::Transform3d t;
    // Turns about the axis through the origin, not through the middle of the mesh; 90 degrees
    // becomes 1.5708 radians.
    t.Rotate(Point(1, 0, 0), degrees * kPi / 180.0);
    Transform(t, true);
}

void vxIndexedPolygonObject::RotateY(double degrees)
{
    vx::Transform3d t;
    t.Rotate(Point(0, 1, 0), degrees * kPi / 180.0);
    Transform(t, true);
}

void vxIndexedPolygonObject::RotateZ(double degrees)
{
    vx::Transform3d t;
    t.Rotate(Point(0, 0, 1), degrees * kPi / 180.0);
    Transform(t, true);
}

void vxIndexedPolygonObject::Translate(double dx, double dy, double dz)
{
    vx::Transform3d t;
    t.SetOrigin(Point(dx, dy, dz));
    Transform(t, true);
}

void vxIndexedPolygonObject::VisitTriangles(vxTriangleReceiver& receiver) const
{
    for (std::size_t t = 0; t < normals.size(); ++t)
        receiver.AddTriangle(VertexAt(indices[3 * t]), VertexAt(indices[3 * t + 1]),
                             VertexAt(indices[3 * t + 2]), normals[t]);
}

bool vxIndexedPolygonObject::IntersectLine(const Point& a, const Point& b, Point& first, Point& last) const
{
    const Point dir = b - a;
    const double len2 = dir.x * dir.x + dir.y * dir.y + dir.z * dir.z;
    // Equal points give no direction, and the division by len2 below would fail.
    if (len2 == 0.0)
        return false;
    // Hits are ranked by their signed position along the line, a at 0 and b at 1.
    bool found = false;
    double minS = 0.0, maxS = 0.0;
    for (std::size_t t = 0; t < normals.size(); ++t) {
        Point hit;
        if (!vx::IntersectLineTriangle(VertexAt(indices[3 * t]), VertexAt(indices[3 * t + 1]),
                                       VertexAt(indices[3 * t + 2]), a, b, hit))
            continue;
        const Point ah = hit - a;
        // From a = (0, 0, 10) to b = (0, 0, 0), a hit at z = 3 gives 70 / 100 = 0.7 and one at z =
        // 12 gives -0.2, so the hit at z = 12 is `first`. Dividing by the squared length is what
        // puts b at 1.
        const double s = (ah.x * dir.x + ah.y * dir.y + ah.z * dir.z) / len2;
        if (!found) {
            // The first hit sets both ends, so minS never exceeds maxS and a later hit can move
            // only one of them. Equal positions, as on an edge shared by two triangles, keep the
            // earlier hit.
            first = last = hit;
            minS = maxS = s;
            found = true;
        } else if (s < minS) {
            first = hit;
            minS = s;
        } else if (s > maxS) {
            last = hit;
            maxS = s;
        }
    }
    return found;
}

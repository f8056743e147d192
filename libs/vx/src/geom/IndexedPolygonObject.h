#pragma once
// A triangle mesh with shared vertices: single-precision positions, three vertex indices per
// triangle and one double-precision normal per triangle. Built by welding the corners of a plain
// triangle list; meshes are shared read-only between threads through std::shared_ptr.

#include "geom/Bounds.h"
#include "geom/Plane.h"
#include "geom/Primitives.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace vx {
class archive_in;
class archive_out;
class Transform3d;
} // namespace vx

// Receives the triangles of a mesh one at a time.
class vxTriangleReceiver
{
public:
    virtual ~vxTriangleReceiver() = default;
    virtual void AddTriangle(const Point& a, const Point& b, const Point& c, const Point& normal) = 0;
};

class vxIndexedPolygonObject
{
public:
    // A vertex position with the normal GetVertices chose for it.
    using VertexNormal = std::pair<Pointf, Pointf>;

    vxIndexedPolygonObject() = default;
    virtual ~vxIndexedPolygonObject();

    // Welds the corners (tolerance 1e-4) and drops triangles with two corners welded together.
    static std::unique_ptr<vxIndexedPolygonObject> FromTriangles(const std::vector<CFace>& triangles,
                                                                 bool flag);
    // A deep copy.
    static std::shared_ptr<vxIndexedPolygonObject> Create(const vxIndexedPolygonObject& source);
    // Null unless the archive holds a whole, intact mesh.
    static std::unique_ptr<vxIndexedPolygonObject> Load(vx::archive_in& archive);

    // Form: flag (4 bytes), vertex count (4), x y z floats per vertex, triangle count (4), per
    // triangle three indices (4 bytes each) and the normal (three doubles), CRC-32. The triangle
    // part is written only while the archive is good. Returns whether the archive is still good.
    bool Write(vx::archive_out& archive) const;
    // Replaces the mesh by the archive's; on any failure (short data, a count beyond the data, an
    // index naming no vertex, a CRC mismatch) the mesh is left without vertices and triangles.
    bool Read(vx::archive_in& archive);

    // Releases vertices and triangles; the flag stays.
    void Clear();
    bool IsEmpty() const { return indices.empty(); }
    bool GetFlag() const { return flag; }
    std::uint64_t GetVertexCount() const { return vertices.size() / 3; }
    std::uint64_t GetTriangleCount() const { return normals.size(); }
    std::uint64_t GetMemorySize() const { return 56 + 12 * GetVertexCount() + 48 * GetTriangleCount(); }

    // False with `out` untouched for an index outside the mesh.
    bool GetVertex(int index, Pointf& out) const;
    // The index must be below GetTriangleCount().
    CFace GetTriangle(std::uint64_t index) const;
    // One entry per vertex: its position and the normal of its adjacent triangle closest to
    // vertical (the earliest on ties), or (1, 0, 0) when none has a z component.
    void GetVertices(std::vector<VertexNormal>& out) const;
    // Three entries per distinct edge, ordered by (smaller index, larger index): the two end
    // vertices and the normal of its adjacent triangle closest to vertical.
    void GetEdges(std::vector<Pointf>& out) const;
    // Every triangle corner mapped into the transform's local frame.
    vx::Bounds GetBounds(const vx::Transform3d& t) const;
    // The identity-transform bounds; the values are written only when the bounds are valid.
    bool GetExtents(double& minX, double& minY, double& minZ, double& maxX, double& maxY, double& maxZ) const;

    // The vertex operations leave the stored normals as they are.
    void Scale(float sx, float sy, float sz);
    void Transform(const vx::Transform3d& t, bool forward);
    void RotateX(double degrees);
    void RotateY(double degrees);
    void RotateZ(double degrees);
    void Translate(double dx, double dy, double dz);

    void VisitTriangles(vxTriangleReceiver& receiver) const;
    // The infinite line through a and b against every triangle. `first` and `last` get the hits
    // farthest back and farthest ahead along the direction from a to b (the same point for a
    // single hit). False, outputs untouched, when no triangle is met.
    bool IntersectLine(const Point& a, const Point& b, Point& first, Point& last) const;

private:
    Point VertexAt(std::uint64_t index) const;
    template <class Fn> void MapVertices(Fn fn);

    bool flag = false;
    std::vector<float> vertices;        // x, y, z per vertex
    std::vector<std::uint64_t> indices; // three per triangle, in corner order
    std::vector<Point> normals;         // one per triangle
};

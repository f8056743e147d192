#pragma once
// Machining geometry made of triangle meshes. A copy owns copies of the meshes: a geometry handed
// to an operation never shares a mesh that someone else may still transform. Meshes added with
// AddMesh are shared on purpose. A flagged mesh is machined like the others but left out of the
// flag-skipping bounds and of the outline, and every drop can tell its objects apart.

#include "machining/CAMGeometry.h"

#include <cstdint>
#include <memory>
#include <vector>

class vxIndexedPolygonObject;

class polygon_geometry : public CAMGeometry
{
public:
    polygon_geometry() = default;
    // Every mesh is copied.
    explicit polygon_geometry(const std::vector<std::shared_ptr<vxIndexedPolygonObject>>& meshes);
    // Deep: every mesh is copied, the source's holders are left as they were.
    polygon_geometry(const polygon_geometry& source);
    polygon_geometry& operator=(const polygon_geometry& source);
    ~polygon_geometry() override;

    std::uint64_t GetObjectCount() const { return objects.size(); }
    // Shares the mesh itself.
    void AddMesh(std::shared_ptr<vxIndexedPolygonObject> mesh);
    void AddMeshCopy(const std::shared_ptr<vxIndexedPolygonObject>& mesh);
    std::shared_ptr<vxIndexedPolygonObject> GetMesh(std::size_t index) const;
    void RemoveMesh(std::size_t index);
    std::uint64_t GetTriangleCount() const;

    // Vertices, edges at least minimumSize long and facets at least minimumSize wide in X or Y.
    // A kill of q releases the geometry (the pointer becomes empty).
    void AddMeshToCLGeometry(const vxIndexedPolygonObject& mesh, std::shared_ptr<vx::cl_geometry>& geometry,
                             const std::shared_ptr<vx::progress>& q, double minimumSize) const;

    bool Write(vx::archive_out& archive) const override;
    // Appends the stored meshes after the ones held.
    bool Read(vx::archive_in& archive) override;
    std::shared_ptr<CAMGeometry> Clone() const override;
    void Transform(const vx::Transform3d& t, bool forward) override;
    vx::Bounds GetBounds(bool skipFlagged) const override;
    // The silhouette from above of the unflagged meshes; z is not used.
    std::vector<CPolyline2d> GetOutline(double z) const override;
    std::shared_ptr<vx::cl_geometry> BuildCLGeometry(std::shared_ptr<vx::progress> progress, double sizeHint,
                                                     double minimumSize, double tolerance) const override;
    vx::json_value GetDescription() const override;

    // The meshes in order; no entry is empty.
    std::vector<std::shared_ptr<vxIndexedPolygonObject>> objects;
};

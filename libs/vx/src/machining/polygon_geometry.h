#pragma once
// Machining geometry made of triangle meshes. A copy owns copies of the meshes: a geometry handed
// to an operation never shares a mesh that someone else may still transform.

#include "machining/CAMGeometry.h"

#include <cstdint>
#include <memory>
#include <vector>

class vxIndexedPolygonObject;

class polygon_geometry : public CAMGeometry
{
public:
    polygon_geometry() = default;
    // Deep: every mesh is copied, the source's holders are left as they were.
    polygon_geometry(const polygon_geometry& source);
    polygon_geometry& operator=(const polygon_geometry& source);
    ~polygon_geometry() override;

    std::uint64_t GetObjectCount() const { return objects.size(); }

    // The meshes in order; no entry is empty.
    std::vector<std::shared_ptr<vxIndexedPolygonObject>> objects;
};

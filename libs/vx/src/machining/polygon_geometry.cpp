#include "machining/polygon_geometry.h"

#include "geom/IndexedPolygonObject.h"

polygon_geometry::polygon_geometry(const polygon_geometry& source) : CAMGeometry(source)
{
    objects.reserve(source.objects.size());
    for (const auto& mesh : source.objects)
        objects.push_back(vxIndexedPolygonObject::Create(*mesh));
}

polygon_geometry& polygon_geometry::operator=(const polygon_geometry& source)
{
    if (this != &source) {
        // Built aside first, so a failed copy leaves this geometry as it was.
        polygon_geometry copy(source);
        objects.swap(copy.objects);
    }
    return *this;
}

polygon_geometry::~polygon_geometry() = default;

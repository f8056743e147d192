#include "simulation/VertexDataTriangles.h"

#include <limits>
#include <new>

namespace sim {

VertexDataTriangles::VertexDataTriangles(const tri_vec_ptr& triangles)
{
    append(triangles);
}

VertexDataTriangles::VertexDataTriangles(const std::vector<tri_vec_ptr>& lists)
{
    appendAll(lists);
}

void VertexDataTriangles::clear()
{
    m_floats.resize(0);
    m_used = 0;
    m_box.Clear();
}

void VertexDataTriangles::includeUnitBox()
{
    // A scene box built from an empty mesh must stay valid.
    m_box.Include(Point(0, 0, 0));
    m_box.Include(Point(1, 1, 1));
}

bool VertexDataTriangles::append(const tri_vec_ptr& triangles)
{
    if (!triangles || triangles->empty()) {
        includeUnitBox();
        return true;
    }
    const std::size_t count = triangles->size();
    const std::size_t room = static_cast<std::size_t>(std::numeric_limits<int>::max() - m_used);
    if (count > room / kFloatsPerTriangle)
        return false;
    const int grown = m_used + static_cast<int>(count) * kFloatsPerTriangle;
    try {
        if (m_floats.size() < grown)
            m_floats.resize(grown);
    } catch (const std::bad_alloc&) {
        return false;
    }

    float* out = m_floats.data() + m_used;
    float minX = std::numeric_limits<float>::max(), minY = minX, minZ = minX;
    float maxX = std::numeric_limits<float>::lowest(), maxY = maxX, maxZ = maxX;
    auto put = [&out](const Pointf& p, const Pointf& n) {
        out[0] = p.x;
        out[1] = p.y;
        out[2] = p.z;
        out[3] = n.x;
        out[4] = n.y;
        out[5] = n.z;
        out += kFloatsPerVertex;
    };
    auto grow = [&](const Pointf& p) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        minZ = std::min(minZ, p.z);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
        maxZ = std::max(maxZ, p.z);
    };
    for (const tri& t : *triangles) {
        // Not normalised: the shaders do that. (c0 − c1) × (c2 − c1) points to the side from which
        // the corners run clockwise, which is how the mesh producers order them.
        const Pointf n = (t.a - t.b).Cross(t.c - t.b);
        put(t.a, n);
        put(t.b, n);
        put(t.c, n);
        grow(t.a);
        grow(t.b);
        grow(t.c);
    }
    m_used = grown;
    // Floats widen to doubles exactly, so the box of the extremes is the box of every corner.
    m_box.Include(Point(minX, minY, minZ));
    m_box.Include(Point(maxX, maxY, maxZ));
    return true;
}

bool VertexDataTriangles::appendAll(const std::vector<tri_vec_ptr>& lists)
{
    clear();
    // Empty lists are skipped rather than appended: each would pull the unit box at the origin into
    // the box of meshes that lie elsewhere.
    for (const tri_vec_ptr& list : lists)
        if (list && !list->empty() && !append(list))
            return false;
    if (m_used == 0)
        includeUnitBox();
    return true;
}

} // namespace sim

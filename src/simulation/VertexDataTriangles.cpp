#include "simulation/VertexDataTriangles.h"

#include <algorithm>
#include <cstring>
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
    m_clientReleased = false;
    m_floats.resize(0);
    m_used = 0;
    m_box.Clear();
}

void VertexDataTriangles::releaseClientData()
{
    m_floats = QVector<float>();
    m_clientReleased = true;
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

    // Corners are read into locals first: the output and the triangles are both float memory, and
    // without the copies every store would force the corners to be read again.
    float* __restrict out = m_floats.data() + m_used;
    const tri* __restrict in = triangles->data();
    float minX = std::numeric_limits<float>::max(), minY = minX, minZ = minX;
    float maxX = std::numeric_limits<float>::lowest(), maxY = maxX, maxZ = maxX;
    for (std::size_t i = 0; i < count; ++i, out += kFloatsPerTriangle) {
        const float ax = in[i].a.x, ay = in[i].a.y, az = in[i].a.z;
        const float bx = in[i].b.x, by = in[i].b.y, bz = in[i].b.z;
        const float cx = in[i].c.x, cy = in[i].c.y, cz = in[i].c.z;
        // (c0 − c1) × (c2 − c1), not normalised (the shaders do that): it points to the side from
        // which the corners run clockwise, which is how the mesh producers order them.
        const float ux = ax - bx, uy = ay - by, uz = az - bz;
        const float vx = cx - bx, vy = cy - by, vz = cz - bz;
        const float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        const float v[kFloatsPerTriangle] = {ax, ay, az, nx, ny, nz, bx, by, bz,
                                             nx, ny, nz, cx, cy, cz, nx, ny, nz};
        std::memcpy(out, v, sizeof v);
        minX = std::min({minX, ax, bx, cx});
        minY = std::min({minY, ay, by, cy});
        minZ = std::min({minZ, az, bz, cz});
        maxX = std::max({maxX, ax, bx, cx});
        maxY = std::max({maxY, ay, by, cy});
        maxZ = std::max({maxZ, az, bz, cz});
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

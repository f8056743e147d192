#include "simulation/render/VertexDataTriangles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace sim {

namespace {

constexpr std::size_t kMostIndexed = std::size_t(1) << 16;

std::uint64_t cornerKey(const VertexDataTriangles::PackedVertex& p)
{
    return std::uint64_t(p.x) | std::uint64_t(p.y) << 16 | std::uint64_t(p.z) << 32;
}

// Keeps each distinct corner of CORNERS once, in the order first met (neighbouring triangles stay
// near in memory), and fills INDICES with one index per corner. False, with both unchanged, when
// there are more distinct corners than 16-bit indices reach or memory runs out.
bool shareCorners(std::vector<VertexDataTriangles::PackedVertex>& corners,
                  std::vector<std::uint16_t>& indices)
{
    const std::size_t count = corners.size();
    try {
        // Open addressing at most half full; a slot holds a distinct corner's index + 1.
        std::size_t tableSize = 1;
        while (tableSize < 2 * count)
            tableSize *= 2;
        std::vector<std::uint32_t> table(tableSize, 0);
        std::vector<VertexDataTriangles::PackedVertex> distinct;
        std::vector<std::uint16_t> index(count);
        distinct.reserve(std::min(count / 2 + 16, kMostIndexed));
        int shift = 64;
        for (std::size_t s = tableSize; s > 1; s /= 2)
            --shift;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t key = cornerKey(corners[i]);
            std::size_t slot =
                shift < 64 ? static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift) : 0;
            while (table[slot] != 0 && cornerKey(distinct[table[slot] - 1]) != key)
                slot = (slot + 1) & (tableSize - 1);
            if (table[slot] == 0) {
                if (distinct.size() == kMostIndexed)
                    return false;
                distinct.push_back(corners[i]);
                table[slot] = static_cast<std::uint32_t>(distinct.size());
            }
            index[i] = static_cast<std::uint16_t>(table[slot] - 1);
        }
        distinct.shrink_to_fit();
        corners.swap(distinct);
        indices.swap(index);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace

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
    m_packed = std::vector<PackedVertex>();
    m_indices = std::vector<std::uint16_t>();
    m_packedCount = 0;
    m_isPacked = false;
    m_isIndexed = false;
    m_packOffset = Pointf(0, 0, 0);
    m_packStep = Pointf(1, 1, 1);
    m_floats.resize(0);
    m_used = 0;
    m_box.Clear();
}

void VertexDataTriangles::releaseClientData()
{
    m_floats = QVector<float>();
    m_packed = std::vector<PackedVertex>();
    m_indices = std::vector<std::uint16_t>();
    m_clientReleased = true;
}

std::size_t VertexDataTriangles::uploadBytes() const
{
    if (isIndexed())
        return static_cast<std::size_t>(m_packedCount) * sizeof(PackedVertex);
    if (isPacked())
        return static_cast<std::size_t>(vertexCount()) * sizeof(PackedVertex);
    return static_cast<std::size_t>(m_used) * sizeof(float);
}

const void* VertexDataTriangles::uploadData() const
{
    if (isPacked())
        return m_packed.data();
    return m_floats.constData();
}

bool VertexDataTriangles::pack()
{
    if (m_clientReleased || isPacked() || m_used == 0)
        return true;
    const int count = vertexCount();
    // The steps span the corners written; the box may also hold the unit box of empty lists.
    const float* f = m_floats.constData();
    float lo[3] = {f[0], f[1], f[2]};
    float hi[3] = {f[0], f[1], f[2]};
    for (int v = 1; v < count; ++v)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], f[v * kFloatsPerVertex + k]);
            hi[k] = std::max(hi[k], f[v * kFloatsPerVertex + k]);
        }
    float step[3];
    float inverse[3];
    for (int k = 0; k < 3; ++k) {
        step[k] = (hi[k] - lo[k]) / static_cast<float>(kPackedSteps);
        // A flat axis keeps every corner at the offset.
        inverse[k] = step[k] > 0 ? 1.0f / step[k] : 0.0f;
    }
    std::vector<PackedVertex> packed;
    try {
        packed.resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        return false;
    }
    auto steps = [&](float value, int k) {
        const float q = std::nearbyint((value - lo[k]) * inverse[k]);
        return static_cast<std::uint16_t>(std::min(std::max(q, 0.0f), static_cast<float>(kPackedSteps)));
    };
    for (int v = 0; v < count; ++v) {
        const float* in = f + v * kFloatsPerVertex;
        packed[static_cast<std::size_t>(v)] = PackedVertex{steps(in[0], 0), steps(in[1], 1), steps(in[2], 2)};
    }
    m_isIndexed = shareCorners(packed, m_indices);
    m_packedCount = static_cast<int>(packed.size());
    m_packed = std::move(packed);
    m_isPacked = true;
    m_packOffset = Pointf(lo[0], lo[1], lo[2]);
    m_packStep = Pointf(step[0], step[1], step[2]);
    m_floats = QVector<float>();
    return true;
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
    // The floats of the earlier lists are gone: what follows starts a new mesh.
    if (isPacked() || m_clientReleased)
        clear();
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

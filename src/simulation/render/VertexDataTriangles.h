#pragma once
// Triangles expanded once into the flat array the mesh renderers draw: per vertex x, y, z and the
// face normal, three vertices per triangle, so that a mesh is one array draw with no index buffer.
// Holds no GL resources: built and released on any thread, shared between a renderer and the
// view's tile cache. Packed, a vertex takes 6 bytes instead of 24: the corner in 16-bit steps of
// the box, no normal; the shaders scale the steps back and take each facet's normal from the
// slopes of its corners on screen, which is the face normal the floats carry. A packed corner
// that neighbouring triangles share is kept once and the triangles index it (16-bit indices, for
// meshes of up to 65,536 distinct corners): a software rasteriser shades each once per frame
// instead of once per triangle. The triangles and their corners are the same.

#include "geom/Bounds.h"
#include "relief/RenderMesh.h"

#include <QVector>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace sim {

class VertexDataTriangles
{
public:
    static constexpr int kFloatsPerVertex = 6;
    static constexpr int kFloatsPerTriangle = 3 * kFloatsPerVertex;
    static constexpr int kPackedSteps = 65535;

    struct PackedVertex
    {
        std::uint16_t x, y, z;
    };

    VertexDataTriangles() = default;
    // A missing or empty list gives no vertices and the unit box.
    explicit VertexDataTriangles(const tri_vec_ptr& triangles);
    explicit VertexDataTriangles(const std::vector<tri_vec_ptr>& lists);

    // Keeps the capacity.
    void clear();
    // False when the floats cannot grow (out of memory, or more than an int can count); what was
    // written before stays.
    bool append(const tri_vec_ptr& triangles);
    // Every list in order; lists without triangles add nothing. With nothing written at all the
    // box is the unit box.
    bool appendAll(const std::vector<tri_vec_ptr>& lists);

    // Turns the floats into packed vertices and frees them; false (floats kept) when memory ran
    // out. Appending afterwards starts a new mesh. Any thread, before the hand-over.
    bool pack();
    // Stays true after the client data went: the buffer holds packed vertices.
    bool isPacked() const { return m_isPacked; }
    // The distinct corners when indexed, else one per triangle corner.
    const std::vector<PackedVertex>& packed() const { return m_packed; }
    // Packed with an index per triangle corner (vertexCount of them) into packed(); stays true
    // after the client data went.
    bool isIndexed() const { return m_isIndexed; }
    const std::vector<std::uint16_t>& indices() const { return m_indices; }
    std::size_t indexBytes() const
    {
        return m_isIndexed ? static_cast<std::size_t>(vertexCount()) * sizeof(std::uint16_t) : 0;
    }
    // A packed corner is offset + step × (x, y, z), per axis.
    const Pointf& packOffset() const { return m_packOffset; }
    const Pointf& packStep() const { return m_packStep; }

    // Frees the floats (or packed vertices) once a renderer holds them in a buffer object; the
    // count and the box stay. GUI thread, after the vertex data has been handed to the renderer.
    void releaseClientData();
    bool hasClientData() const { return !m_clientReleased; }
    // Bytes a buffer object takes for the vertices in their present form.
    std::size_t uploadBytes() const;
    const void* uploadData() const;

    const QVector<float>& floats() const { return m_floats; }
    const float* data() const { return m_floats.constData(); }
    int used() const { return m_used; }
    int vertexCount() const { return m_used / kFloatsPerVertex; }
    const vx::Bounds& box() const { return m_box; }
    std::size_t bytes() const
    {
        return static_cast<std::size_t>(m_floats.capacity()) * sizeof(float) +
               m_packed.capacity() * sizeof(PackedVertex) + m_indices.capacity() * sizeof(std::uint16_t);
    }

private:
    void includeUnitBox();

    QVector<float> m_floats;
    std::vector<PackedVertex> m_packed;
    std::vector<std::uint16_t> m_indices;
    // Distinct corners of an indexed mesh; kept when the client data goes.
    int m_packedCount = 0;
    Pointf m_packOffset{0, 0, 0};
    Pointf m_packStep{1, 1, 1};
    int m_used = 0;
    bool m_isPacked = false;
    bool m_isIndexed = false;
    bool m_clientReleased = false;
    vx::Bounds m_box;
};

using VertexDataTrianglesPtr = std::shared_ptr<VertexDataTriangles>;

} // namespace sim

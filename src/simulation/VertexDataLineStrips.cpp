#include "simulation/VertexDataLineStrips.h"

namespace sim {

VertexDataLineStrips::VertexDataLineStrips(const std::vector<CPolyline>& lines)
{
    build(lines);
}

void VertexDataLineStrips::build(const std::vector<CPolyline>& lines)
{
    m_box.Clear();
    m_vertices.clear();
    m_stripStarts.clear();
    m_floatCount = 0;
    m_vertexCount = 0;

    std::size_t points = 0;
    for (const CPolyline& line : lines)
        points += line.Size();
    m_vertices.resize(static_cast<int>(points * componentsPerVertex()));

    float* out = m_vertices.data();
    for (const CPolyline& line : lines) {
        if (line.Size() == 0)
            continue;
        m_stripStarts.append(m_vertexCount);
        for (const Point& p : line.GetPoints()) {
            out[0] = static_cast<float>(p.x);
            out[1] = static_cast<float>(p.y);
            out[2] = static_cast<float>(p.z);
            out += componentsPerVertex();
            m_floatCount += componentsPerVertex();
            ++m_vertexCount;
            m_box.Include(p);
        }
    }
    m_stripStarts.append(m_vertexCount);
}

} // namespace sim

/*
 * Flattens polylines into one array of x, y, z floats in two passes: the points are counted so
 * that reset can allocate the array once, then add copies each line at the running offset. A
 * closing entry ends the strip starts, so strip i runs from start i to start i + 1.
 */
#include "simulation/VertexDataLineStrips.h"

namespace sim {

VertexDataLineStrips::VertexDataLineStrips(const std::vector<CPolyline>& lines)
{
    build(lines);
}

void VertexDataLineStrips::reset(std::size_t points)
{
    m_box.Clear();
    m_vertices.clear();
    m_stripStarts.clear();
    m_floatCount = 0;
    m_vertexCount = 0;
    m_vertices.resize(static_cast<int>(points * componentsPerVertex()));
}

void VertexDataLineStrips::add(const CPolyline& line)
{
    if (line.Size() == 0)
        return;
    m_stripStarts.append(m_vertexCount);
    // Written through a raw pointer that never grows the array, so reset must already have made
    // room for these points.
    float* out = m_vertices.data() + m_floatCount;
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

void VertexDataLineStrips::build(const std::vector<CPolyline>& lines)
{
    std::size_t points = 0;
    for (const CPolyline& line : lines)
        points += line.Size();
    reset(points);
    for (const CPolyline& line : lines)
        add(line);
    // Lines of 2, 0 and 3 points give the starts 0, 2, 5.
    m_stripStarts.append(m_vertexCount);
}

void VertexDataLineStrips::build(const StripList* list)
{
    reset(list ? list->pointCount() : 0);
    if (list) {
        for (const auto& block : list->blocks())
            for (const CPolyline& line : block->lines)
                add(line);
        for (const CPolyline& line : list->openBlock().lines)
            add(line);
    }
    m_stripStarts.append(m_vertexCount);
}

} // namespace sim

#include "simulation/render/VertexDataLineStrips.h"

namespace sim {

VertexDataLineStrips::VertexDataLineStrips(const std::vector<CPolyline>& lines)
{
    build(lines);
}

void VertexDataLineStrips::reset(std::size_t points)
{
    m_box.Clear();
    m_released = false;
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
    const int first = m_vertexCount;
    // The last two points written of this strip, in double.
    Point before;
    Point last;
    for (const Point& p : line.GetPoints()) {
        m_box.Include(p);
        // A point on the straight way between its neighbours draws nothing of its own (a pocket's
        // rows come as many short moves): the next point takes its place.
        if (m_vertexCount - first >= 2 && onSegment(before, last, p)) {
            float* out = m_vertices.data() + m_floatCount - componentsPerVertex();
            out[0] = static_cast<float>(p.x);
            out[1] = static_cast<float>(p.y);
            out[2] = static_cast<float>(p.z);
            last = p;
            continue;
        }
        float* out = m_vertices.data() + m_floatCount;
        out[0] = static_cast<float>(p.x);
        out[1] = static_cast<float>(p.y);
        out[2] = static_cast<float>(p.z);
        m_floatCount += componentsPerVertex();
        ++m_vertexCount;
        before = last;
        last = p;
    }
}

bool VertexDataLineStrips::onSegment(const Point& a, const Point& b, const Point& c)
{
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const double vx = c.x - b.x, vy = c.y - b.y, vz = c.z - b.z;
    // Same direction on, and b no further than a nanometre from the line a–c.
    if (ux * vx + uy * vy + uz * vz <= 0)
        return false;
    const double wx = c.x - a.x, wy = c.y - a.y, wz = c.z - a.z;
    const double cx = uy * wz - uz * wy, cy = uz * wx - ux * wz, cz = ux * wy - uy * wx;
    const double cross2 = cx * cx + cy * cy + cz * cz;
    const double length2 = wx * wx + wy * wy + wz * wz;
    return cross2 <= kStraight * kStraight * length2;
}

void VertexDataLineStrips::finish()
{
    m_stripStarts.append(m_vertexCount);
    // Straight runs left room behind.
    m_vertices.resize(m_floatCount);
    m_vertices.squeeze();
}

void VertexDataLineStrips::build(const std::vector<CPolyline>& lines)
{
    std::size_t points = 0;
    for (const CPolyline& line : lines)
        points += line.Size();
    reset(points);
    for (const CPolyline& line : lines)
        add(line);
    finish();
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
    finish();
}

} // namespace sim

#pragma once
// Polylines as one flat array of x, y, z floats with the index of each strip's first vertex, for
// the view's line buffers. Holds no GL resources.

#include "geom/Bounds.h"
#include "geom/Polyline.h"

#include <QVector>

#include <memory>
#include <vector>

namespace sim {

class VertexDataLineStrips
{
public:
    VertexDataLineStrips() = default;
    explicit VertexDataLineStrips(const std::vector<CPolyline>& lines);

    // Polylines without points leave no strip; the last strip start is the total vertex count.
    void build(const std::vector<CPolyline>& lines);

    static constexpr int componentsPerVertex() { return 3; }

    const QVector<float>& vertices() const { return m_vertices; }
    const QVector<int>& stripStarts() const { return m_stripStarts; }
    int floatCount() const { return m_floatCount; }
    int vertexCount() const { return m_vertexCount; }
    const vx::Bounds& box() const { return m_box; }

private:
    QVector<float> m_vertices;
    QVector<int> m_stripStarts;
    int m_floatCount = 0;
    int m_vertexCount = 0;
    vx::Bounds m_box;
};

using VertexDataLineStripsPtr = std::shared_ptr<VertexDataLineStrips>;

} // namespace sim

#pragma once
// Polylines as one flat array of x, y, z floats with the index of each strip's first vertex, for
// the view's line buffers. Points that lie on the straight way between their neighbours are left
// out: they draw nothing. Holds no GL resources.

#include "geom/Bounds.h"
#include "geom/polyline/Polyline.h"
#include "simulation/render/StripList.h"

#include <QVector>

#include <cstddef>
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
    // Every piece of the list in order, the open block last (the pieces of one line meet, so
    // their strips draw the line). A missing list gives no strips.
    void build(const StripList* list);

    static constexpr int componentsPerVertex() { return 3; }

    // Frees the floats once a buffer object holds them; counts, starts and box stay. GUI thread.
    void releaseVertices()
    {
        m_vertices = QVector<float>();
        m_released = true;
    }
    bool hasVertices() const { return !m_released; }

    const QVector<float>& vertices() const { return m_vertices; }
    const QVector<int>& stripStarts() const { return m_stripStarts; }
    int floatCount() const { return m_floatCount; }
    int vertexCount() const { return m_vertexCount; }
    const vx::Bounds& box() const { return m_box; }

private:
    // Within a nanometre of straight, drawn the same.
    static constexpr double kStraight = 1e-6;

    void reset(std::size_t points);
    void add(const CPolyline& line);
    void finish();
    // Whether b lies on the way from a to c, going on in the same direction.
    static bool onSegment(const Point& a, const Point& b, const Point& c);

    QVector<float> m_vertices;
    QVector<int> m_stripStarts;
    int m_floatCount = 0;
    int m_vertexCount = 0;
    bool m_released = false;
    vx::Bounds m_box;
};

using VertexDataLineStripsPtr = std::shared_ptr<VertexDataLineStrips>;

} // namespace sim

/*
 * Lets ReduceMesh read a stock field's heights in place, without a copy, and supplies settings
 * that put the mesh in the field's own coordinates; indices fit an int because the field's sizes
 * do.
 */
#include "simulation/cutting/CutsimHeights.h"

namespace sim {

float CutsimHeights::height(std::int64_t column, std::int64_t row) const
{
    return m_field.height(static_cast<int>(column), static_cast<int>(row));
}

MeshSettings CutsimHeights::settings(const CutsimField& field)
{
    MeshSettings s;
    s.cellSize = field.pixelSize();
    s.heightScale = 1.0;
    s.tolerance = 0.001;
    s.angleDegrees = 10.0;
    s.floor = field.bottom();
    s.originX = field.origin().x;
    s.originY = field.origin().y;
    s.testLeftLeg = true;
    s.nodeLimit = 500000;
    return s;
}

} // namespace sim

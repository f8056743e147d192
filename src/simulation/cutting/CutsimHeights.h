#pragma once
// The stock height field as a grid for the render mesh's reduction: one corner per pixel, in
// absolute Z; the mesh is moved to the field's origin through the settings.

#include "relief/RenderMesh.h"
#include "simulation/cutting/CutsimField.h"

namespace sim {

class CutsimHeights : public MeshHeightSource
{
public:
    explicit CutsimHeights(const CutsimField& field) : m_field(field) {}
    std::int64_t columns() const override { return m_field.width(); }
    std::int64_t rows() const override { return m_field.height(); }
    float height(std::int64_t column, std::int64_t row) const override;

    // The settings the simulation reduces its field with: pixel spacing, heights as they are,
    // 0.001 mm and 10 degrees, the bottom as floor, moved to the origin, left legs compared.
    static MeshSettings settings(const CutsimField& field);

private:
    const CutsimField& m_field;
};

} // namespace sim

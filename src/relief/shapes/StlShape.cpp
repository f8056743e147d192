/*
 * Places a height grid on the model and stores it together with its placement. renderRelief turns
 * the placement from millimetres into model cells, resamples the grid through applyTexture and
 * hands the result to finishRender with a key made from the settings. That key covers the
 * placement alone, so the methods that replace the grid clear m_renderKey. A mesh has to be set or
 * read before rendering.
 */
#include "relief/shapes/StlShape.h"

#include "base/require.h"
#include "base/serial/binaryfile.h"
#include "base/serial/crc32.h"
#include "relief/ReliefOperations.h"
#include "relief/qvArtDoc.h"

#include <cmath>

StlShape::StlShape() : ModelShape("STL") {}

StlShape::StlShape(const StlShape& other)
    : ModelShape(other), m_mesh(other.m_mesh ? other.m_mesh->clone() : nullptr),
      m_meshCellSize(other.m_meshCellSize), m_placement(other.m_placement)
{}

std::shared_ptr<StlShape> StlShape::clone() const
{
    return std::make_shared<StlShape>(*this);
}

// The grid is shared with the caller, not copied. The key is cleared because settingsKey does not
// change with a new grid or cell size.
void StlShape::setMesh(const std::shared_ptr<art::relief>& mesh, double cellSize)
{
    m_mesh = mesh;
    m_meshCellSize = cellSize;
    m_renderKey = 0;
}

// A highest value of 4 with a zScale of 2.5 gives 10; without a mesh the size is 0.
double StlShape::modelSize() const
{
    return m_mesh ? double(m_mesh->MaxValue()) * m_placement.zScale : 0.0;
}

// A new placement field that affects the relief has to be added here too, or changing it leaves
// the key as it was.
std::uint64_t StlShape::settingsKey() const
{
    std::uint32_t crc = 0;
    vx::UpdateCRC32(crc, m_placement.angle);
    vx::UpdateCRC32(crc, m_placement.xyScale);
    vx::UpdateCRC32(crc, m_placement.zScale);
    vx::UpdateCRC32(crc, m_placement.x);
    vx::UpdateCRC32(crc, m_placement.y);
    return keyOf(crc);
}

bool StlShape::renderRelief(qvArtDoc& model, const std::shared_ptr<vx::progress>& node)
{
    VX_REQUIRE(m_mesh != nullptr, "StlShape::renderRelief needs a mesh");
    const std::uint64_t key = settingsKey();
    if (renderIsCurrent(key, node.get()))
        return true;

    const art::Doc& doc = *model.reliefDoc();
    const double cell = doc.frame().cellSize;
    // The scale is in model cells per mesh cell: a mesh cell of 0.2, a model cell of 0.1 and an
    // xyScale of 1.5 give 3. Positions are divided likewise, so x = 30 mm becomes 300 cells.
    const mat3 placement = centredPlacement((m_meshCellSize / cell) * m_placement.xyScale, m_placement.angle,
                                            double(m_mesh->width()), double(m_mesh->height()),
                                            m_placement.x / cell, m_placement.y / cell);
    const std::shared_ptr<art::relief> out =
        art::operations::applyTexture(doc, {}, m_mesh, placement, false, m_placement.zScale, 0.0);
    finishRender(out, cell, key, node.get());
    return true;
}

bool StlShape::write(vx::binary_file_writer& out) const
{
    bool ok = out.WriteInt32(1);
    ok = Component::write(out) && ok;
    ok = out.WriteDouble(m_meshCellSize) && ok;
    ok = out.WriteDouble(m_placement.angle) && ok;
    ok = out.WriteDouble(m_placement.xyScale) && ok;
    ok = out.WriteDouble(m_placement.zScale) && ok;
    ok = out.WriteDouble(m_placement.x) && ok;
    ok = out.WriteDouble(m_placement.y) && ok;
    if (m_mesh)
        return m_mesh->write(out) && ok;
    // A shape without a mesh stores the placeholder a new relief would read back as.
    art::relief blank;
    blank.allocate(1, 1);
    blank.fillEmpty();
    return blank.write(out) && ok;
}

bool StlShape::read(vx::binary_file_reader& in)
{
    int version = 0;
    bool ok = in.ReadInt32(version);
    ok = Component::read(in) && ok;
    double cellSize = 0.0;
    Placement p;
    ok = in.ReadDouble(cellSize) && ok;
    ok = in.ReadDouble(p.angle) && ok;
    ok = in.ReadDouble(p.xyScale) && ok;
    ok = in.ReadDouble(p.zScale) && ok;
    ok = in.ReadDouble(p.x) && ok;
    ok = in.ReadDouble(p.y) && ok;
    m_placement = p;
    std::shared_ptr<art::relief> grid = art::relief::read(in);
    // Cleared before the failure test because the placement has been replaced by then, whereas the
    // mesh and its cell size change only when everything was read.
    m_renderKey = 0;
    if (!ok || !grid)
        return false;
    m_mesh = grid;
    m_meshCellSize = cellSize;
    return true;
}

#pragma once
// A mesh seen from above: its height grid, made by the import commands, placed on the model by an
// angle, two scales and a position.

#include "relief/shapes/ModelShape.h"

class StlShape : public ModelShape
{
public:
    struct Placement
    {
        double angle = 0.0;   // degrees about the mesh centre, counter-clockwise
        double xyScale = 1.0; // on width and depth
        double zScale = 1.0;  // on heights
        double x = 0.0;       // document position of the mesh centre, millimetres
        double y = 0.0;
    };

    StlShape();
    // The copy gets its own copy of the mesh grid.
    StlShape(const StlShape& other);

    std::shared_ptr<StlShape> clone() const;

    const Placement& placement() const { return m_placement; }
    void setPlacement(const Placement& placement) { m_placement = placement; }
    std::shared_ptr<art::relief> mesh() const { return m_mesh; }
    double meshCellSize() const { return m_meshCellSize; }
    void setMesh(const std::shared_ptr<art::relief>& mesh, double cellSize);
    // Height of the placed model in millimetres.
    double modelSize() const;

    // A mesh must have been set.
    bool renderRelief(qvArtDoc& model, const std::shared_ptr<vx::progress>& node);

    std::int32_t shapeType() const override { return 3; }
    const char* editCommand() const override { return "ImportStl"; }
    bool write(vx::binary_file_writer& out) const override;
    bool read(vx::binary_file_reader& in) override;

    std::uint64_t settingsKey() const;

private:
    std::shared_ptr<art::relief> m_mesh;
    double m_meshCellSize = 0.0;
    Placement m_placement;
};

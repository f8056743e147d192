#pragma once
// Closed vector outlines raised into a round, angled or flat relief.

#include "geom/polyline/Polyline2d.h"
#include "relief/shapes/ModelShape.h"

#include <vector>

class VectorShape : public ModelShape
{
public:
    struct Settings
    {
        std::int32_t shapeType = 0;   // art::ShapeType: round, angle, flat
        std::int32_t heightLimit = 0; // art::HeightLimit: none, clamp, scale
        double angle = 45.0;          // slope in degrees (round and angle)
        double height = 12.7;         // the limit, or a flat shape's height, in millimetres
    };

    VectorShape();
    VectorShape(const VectorShape& other);

    std::shared_ptr<VectorShape> clone() const;

    const Settings& settings() const { return m_settings; }
    void setSettings(const Settings& settings) { m_settings = settings; }
    const std::vector<CPolyline2d>& geometry() const { return m_outlines; }
    void setGeometry(const std::vector<CPolyline2d>& outlines);

    bool renderRelief(qvArtDoc& model, const std::shared_ptr<vx::progress>& node);

    std::int32_t shapeType() const override { return 2; }
    bool write(vx::binary_file_writer& out) const override;
    bool read(vx::binary_file_reader& in) override;

    std::uint64_t settingsKey() const;

private:
    Settings m_settings;
    std::vector<CPolyline2d> m_outlines;
};

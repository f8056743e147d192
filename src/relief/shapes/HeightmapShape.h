#pragma once
// A picture's grey levels as heights, placed once inside the boundary outlines (centred on them)
// or repeated over them as a texture.

#include "geom/polyline/Polyline2d.h"
#include "relief/shapes/ModelShape.h"

#include <QImage>

#include <vector>

class HeightmapShape : public ModelShape
{
public:
    struct Settings
    {
        double height = 3.0;         // millimetres given to the brightest level
        double angle = 0.0;          // degrees, counter-clockwise
        double xyScale = 1.0;        // model cells per picture pixel
        bool invert = false;         // dark is high
        bool includeAmbient = false; // keep near-zero cells instead of leaving them empty
        bool repeatAsTexture = false;
    };

    HeightmapShape();
    HeightmapShape(const HeightmapShape& other);

    std::shared_ptr<HeightmapShape> clone() const;

    const Settings& settings() const { return m_settings; }
    void setSettings(const Settings& settings) { m_settings = settings; }
    const QImage& image() const { return m_image; }
    void setImage(const QImage& image);
    const std::vector<CPolyline2d>& boundary() const { return m_boundary; }
    void setBoundary(const std::vector<CPolyline2d>& boundary);

    bool renderRelief(qvArtDoc& model, const std::shared_ptr<vx::progress>& node);

    std::int32_t shapeType() const override { return 1; }
    const char* editCommand() const override { return "TextureModel"; }
    bool write(vx::binary_file_writer& out) const override;
    bool read(vx::binary_file_reader& in) override;

    // The picture as values in [0, 1], row 0 from its bottom row; transparent counts as white.
    static std::shared_ptr<art::relief> greyGrid(const QImage& image);
    // The grey levels normalised to [0, 1] and scaled to the height; below 1/255 mm empty unless
    // ambient cells are kept.
    static std::shared_ptr<art::relief> heightGrid(const QImage& image, const Settings& settings);
    std::uint64_t settingsKey() const;

private:
    Settings m_settings;
    QImage m_image;
    std::vector<CPolyline2d> m_boundary;
};

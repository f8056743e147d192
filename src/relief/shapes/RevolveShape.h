#pragma once
// A profile revolved into a body: a full spin about a vertical axis through the profile's first
// point, or a half turn about the horizontal line through it. The body is kept as triangles and
// drawn straight into the composite at every rebuild; the shape's own relief stays a placeholder.

#include "geom/Bounds.h"
#include "geom/polyline/Polyline2d.h"
#include "relief/shapes/ModelShape.h"

#include <vector>

class RevolveShape : public ModelShape
{
public:
    // Samples around the axis for every profile point.
    static constexpr int kSamples = 1000;

    struct Settings
    {
        CPolyline2d profile;        // document millimetres; the first point fixes the axis
        double baseHeight = 0.0;    // kept and stored only
        bool spin = true;           // true: about the vertical axis; false: half turn about x
        bool useBaseHeight = false; // kept and stored only
    };

    RevolveShape();
    RevolveShape(const RevolveShape& other);

    std::shared_ptr<RevolveShape> clone() const;

    const Settings& settings() const { return m_settings; }
    void setProfile(const Settings& settings);
    // Closed profiles start at their leftmost point, open ones run left to right; then simplified.
    void setProfileFromPolyline(CPolyline2d& polyline);

    // False when cancelled; the rows built so far are kept (with none built, the previous body
    // stays) but the next render runs again.
    bool renderRelief(qvArtDoc& model, const std::shared_ptr<vx::progress>& node);

    const std::vector<float>& points() const { return m_points; }
    const std::vector<std::int32_t>& triangles() const { return m_triangles; }
    const vx::Bounds& pointBounds() const { return m_pointBounds; }

    vx::Bounds2d localBounds() const override;
    bool doMerge(std::shared_ptr<art::relief> composite, double cellSize) override;

    std::int32_t shapeType() const override { return 5; }
    const char* editCommand() const override { return "ModelSpin"; }
    bool write(vx::binary_file_writer& out) const override;
    // Builds the body again from the stored profile: the triangles are not stored.
    bool read(vx::binary_file_reader& in) override;

    std::uint64_t settingsKey() const;

private:
    bool build(vx::progress& node);
    void setTriangles(std::vector<float> points, std::vector<std::int32_t> triangles);

    Settings m_settings;
    std::vector<float> m_points; // x, y, z per point, millimetres before the placement
    std::vector<std::int32_t> m_triangles;
    vx::Bounds m_pointBounds;
    // Until the first build the placement is the placeholder's; afterwards it is the user's.
    bool m_bodyPlaced = false;
    // The drawing window of the last merge, reused while its size holds.
    std::shared_ptr<art::relief> m_drawBuffer;
    // The points in composite cells, kept for the same reason.
    std::vector<Point> m_placedBuffer;
};

#pragma once
// Machining geometry on a regular grid of heights: node (col, row) stands at origin + (col x
// spacingX, row x spacingY, height). Small grids become two facets per grid square; large ones
// become one vertex per node when the smallest cutter cannot fall between the nodes.

#include "geom/Primitives.h"
#include "machining/CAMGeometry.h"
#include "poly/zdata.h"

class heightmap_geometry : public CAMGeometry
{
public:
    // Grids with at least this many nodes on their shorter side may take the vertices-only form.
    static constexpr long kVertexGridSide = 300;

    // Every height 0.
    heightmap_geometry(long width, long height, const Point& origin, double spacingX, double spacingY);
    heightmap_geometry(const heightmap_geometry& source) = default;

    long Width() const { return long(heights.width); }
    long Height() const { return long(heights.height); }
    Point GetPoint(long col, long row) const;
    // Relative to origin.z.
    void SetHeight(long col, long row, float value);
    float GetHeight(long col, long row) const { return heights.GetData(col, row); }
    // Unit normal of the surface at a node; (0, 0, 0) for a node without two neighbours at a right angle.
    Point NodeNormal(long col, long row) const;

    // The radius of the smallest cutter that will drop on the grid; the job sets it before building.
    // A large grid takes the vertices-only form only when this cutter spans half a node diagonal.
    void SetSmallestCutterRadius(double radius) { m_smallestCutterRadius = radius; }
    double SmallestCutterRadius() const { return m_smallestCutterRadius; }
    bool UsesVerticesOnly() const;

    bool Write(vx::archive_out& archive) const override;
    // Takes the stored size; the geometry is left as it was unless the whole record reads back intact.
    bool Read(vx::archive_in& archive) override;
    std::shared_ptr<CAMGeometry> Clone() const override;
    // Translations only; anything else throws vx::Exception and leaves the grid where it was.
    void Transform(const vx::Transform3d& t, bool forward) override;
    // Spans the nodes: (width - 1) x spacingX by (height - 1) x spacingY, heights plus origin.z.
    vx::Bounds GetBounds(bool skipFlagged) const override;
    std::vector<CPolyline2d> GetOutline(double z) const override;
    std::shared_ptr<vx::cl_geometry> BuildCLGeometry(std::shared_ptr<vx::progress> progress, double sizeHint,
                                                     double minimumSize, double tolerance) const override;
    vx::json_value GetDescription() const override;

    double spacingX;
    double spacingY;
    Point origin;
    vx::CZData<float> heights;

private:
    double m_smallestCutterRadius = 0.0;
};

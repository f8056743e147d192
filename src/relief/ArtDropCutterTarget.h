#pragma once
// The relief composite as a surface for the drop cutter: every cell a point, and between cell
// points two triangles per cell where the cutter is small against the cells. Many toolpath threads
// drop on one target at once; it only reads the grid it was given, which later rebuilds of the
// composite never change.

#include "machining/DropCutterTarget.h"
#include "relief/relief2.h"

#include <cstdint>
#include <memory>

namespace vx {
struct Bounds2d;
}

namespace art {

class ArtDropCutterTarget : public cam::DropCutterTarget
{
public:
    // Cell (i, j) stands for the point (originX + i × cellSize, originY + j × cellSize).
    ArtDropCutterTarget(std::shared_ptr<relief> grid, double cellSize, double originX, double originY);
    ~ArtDropCutterTarget() override;

    // Raises p's z to the lowest tip height at which the cutter touches the relief, never lowers
    // it. On contact the kind of the last raising contact is kept and `undropped` cleared.
    bool Drop(vx::cl_point& p, const vx::drop_cutter& cutter, bool skipMarked) const override;

    // The cells under a box, each end clamped into the grid.
    void cellRange(const vx::Bounds2d& box, std::int64_t& x0, std::int64_t& y0, std::int64_t& x1,
                   std::int64_t& y1) const;

    // Whether edges and facets between the cell points are tried for this cutter.
    bool fineMode(const vx::drop_cutter& cutter) const;

private:
    std::shared_ptr<relief> m_grid;
    double m_cellSize;
    double m_originX;
    double m_originY;
    std::int64_t m_columns;
    std::int64_t m_rows;
};

} // namespace art

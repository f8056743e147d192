#pragma once
// Combining component grids into the composite: resampling through a placement and the combine
// modes, plus the cell-by-cell merge and the trim of rendered grids.

#include "geom/Transform.h"
#include "relief/relief2.h"

#include <cstdint>
#include <memory>

namespace art {

enum CombineMode : std::int32_t
{
    CombineAdd = 0,
    CombineSubtract = 1,
    CombineMin = 2,
    CombineMax = 3,
    CombineMultiply = 4,
    CombineEqual = 5,
};

// The label the user sees; unknown modes combine like "Add".
const char* combineModeLabel(std::int32_t mode);

// The new composite cell for a component value v with offset o onto cell c.
float combineCell(std::int32_t mode, float c, double v, double offset);

// Bilinear height at (x, y) in cell coordinates, cell (i, j) being the height at (i, j). With one
// to three of the four cells empty or outside, the first valid of D, C, B, A stands in. False, v
// untouched, when (x, y) lies outside the grid; false with v = empty when no cell is valid.
bool sampleBilinear(const relief& grid, double& v, double x, double y);

// Resamples the component grid through the inverse placement onto the composite cells inside its
// transformed box (composite cell (c, r) at the document point (c, r) × cellSize) and combines
// each sampled value by the mode. False, composite untouched, for a null grid or a placement that
// cannot be inverted.
bool applyRelief(const std::shared_ptr<relief>& composite, const std::shared_ptr<relief>& grid,
                 std::int32_t mode, const mat3& placement, double cellSize, double offset);

// Cell by cell, without placement: add, subtract, min, max; multiply and equal replace; any other
// mode writes nothing. Source cells of exactly the marker are skipped. False for different sizes.
bool mergeReliefs(relief& target, const relief& source, std::int32_t mode);
// The same for a source whose cell (0, 0) lies on target cell (x0, y0); false when it does not fit.
bool mergeReliefs(relief& target, const relief& source, std::int32_t mode, std::int64_t x0, std::int64_t y0);

// The non-empty cells and a margin, with the column and row at which the result starts; null when
// every cell is empty.
std::shared_ptr<relief> trimRelief(const relief& grid, std::int64_t margin, std::int64_t& x0,
                                   std::int64_t& y0);

} // namespace art

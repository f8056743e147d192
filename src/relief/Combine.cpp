/*
 * Combines height grids cell by cell, with empty cells as holes. applyRelief walks the composite
 * cells under a placed component, maps each back into the component's grid, takes a height there
 * from sampleBilinear and stores what combineCell makes of it. mergeReliefs works on whole cells
 * through the target's own Try methods, and trimRelief cuts a grid down to its filled rectangle.
 * Nothing is kept between calls; composite and target are changed in place.
 */
#include "relief/Combine.h"

#include "base/logging.h"
#include "geom/Bounds.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace art {

namespace {

// Subtracting from an empty cell stays below the empty threshold only while v + o > −100.
constexpr double kSubtractKeepsEmpty = static_cast<double>(kEmptyCell) - static_cast<double>(kEmptyBelow);

// Index range [first, last] of the cells between lo / step and hi / step, clamped to [0, n − 1];
// empty (first > last) for NaN bounds.
void cellRange(double lo, double hi, double step, std::int64_t n, std::int64_t& first, std::int64_t& last)
{
    const double a = std::floor(lo / step);
    const double b = std::ceil(hi / step);
    first = 1;
    last = 0;
    // A NaN on either side fails this comparison and leaves the empty range set above.
    if (!(a <= b) || n <= 0)
        return;
    // Compared as doubles before the cast, since converting an out-of-range double to an integer
    // is undefined. With lo 2.3, hi 5.1, step 0.5 and n 8 the quotients 4.6 and 10.2 give cells 4
    // to 7. A box starting beyond the last cell gives first = n, last = n − 1, so the caller's
    // loop does not run.
    first = a <= 0.0 ? 0 : (a >= static_cast<double>(n) ? n : static_cast<std::int64_t>(a));
    last = b >= static_cast<double>(n - 1) ? n - 1 : (b < 0.0 ? -1 : static_cast<std::int64_t>(b));
}

} // namespace

const char* combineModeLabel(std::int32_t mode)
{
    switch (mode) {
    case CombineSubtract:
        return "Subtract";
    case CombineMin:
        return "Min";
    case CombineMax:
        return "Max";
    case CombineMultiply:
        return "Multiply";
    case CombineEqual:
        return "Equal";
    default:
        return "Add";
    }
}

float combineCell(std::int32_t mode, float c, double v, double offset)
{
    // The offset joins the component's height before the mode applies: v = 3, offset 0.5 and c = 2
    // give 5.5 for add, −1.5 for subtract, 7 for multiply and 3.5 for equal.
    const double s = v + offset;
    const bool empty = isEmptyCell(c);
    switch (mode) {
    case CombineSubtract:
        // Subtracting a strongly negative sum would lift the marker above the threshold and turn a
        // hole into surface; the plain marker is stored instead. With s = 5 the cell becomes the
        // marker less 5, which still reads as empty.
        if (empty)
            return s > kSubtractKeepsEmpty ? static_cast<float>(kEmptyCell - s) : kEmptyCell;
        return static_cast<float>(c - s);
    case CombineMin:
        return static_cast<float>(empty ? s : std::min<double>(s, c));
    case CombineMax:
        return static_cast<float>(empty ? s : std::max<double>(s, c));
    case CombineMultiply:
        // A hole has no height to scale, so it stays a hole; min, max, equal and add fill it with
        // s instead.
        return empty ? c : static_cast<float>(s * c);
    case CombineEqual:
        return static_cast<float>(s);
    default:
        return static_cast<float>(s + (empty ? 0.0 : c));
    }
}

bool sampleBilinear(const relief& grid, double& v, double x, double y)
{
    // Written as a negated conjunction so that NaN coordinates are refused too. Points in the last
    // column or row, up to but not including the width or height, pass; their outer neighbours
    // then fail TryGet.
    if (!(x >= 0.0 && y >= 0.0 && x < static_cast<double>(grid.width()) &&
          y < static_cast<double>(grid.height())))
        return false;
    const auto x0 = static_cast<std::int64_t>(x);
    const auto y0 = static_cast<std::int64_t>(y);
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 0.0f;
    const bool va = grid.TryGet(x0, y0, a) && !isEmptyCell(a);
    const bool vb = grid.TryGet(x0 + 1, y0, b) && !isEmptyCell(b);
    const bool vc = grid.TryGet(x0, y0 + 1, c) && !isEmptyCell(c);
    const bool vd = grid.TryGet(x0 + 1, y0 + 1, d) && !isEmptyCell(d);
    // Interpolates along y on both sides, then along x between them: a = 1, b = 3, c = 5, d = 7
    // with fx = 0.25 and fy = 0.5 give left 3, right 5 and v = 3.5.
    if (va && vb && vc && vd) {
        const double fx = x - static_cast<double>(x0);
        const double fy = y - static_cast<double>(y0);
        const double left = a + fy * (static_cast<double>(c) - a);
        const double right = b + fy * (static_cast<double>(d) - b);
        v = left + fx * (right - left);
        return true;
    }
    // Takes one whole neighbour instead of blending, so the empty marker never mixes into a
    // height. Half a cell past the last column b and d lie outside, and c is used if it is valid,
    // else a.
    if (vd)
        v = d;
    else if (vc)
        v = c;
    else if (vb)
        v = b;
    else if (va)
        v = a;
    else {
        v = kEmptyCell;
        return false;
    }
    return true;
}

bool applyRelief(const std::shared_ptr<relief>& composite, const std::shared_ptr<relief>& grid,
                 std::int32_t mode, const mat3& placement, double cellSize, double offset)
{
    const auto start = std::chrono::steady_clock::now();
    if (!composite || !grid)
        return false;
    // Going from composite cell back to component cell visits every target cell once, so an
    // enlarged component leaves no gaps.
    const std::optional<mat3> inv = inverse(placement);
    if (!inv) {
        vx::LogInfo("art::applyRelief() : placement cannot be inverted, component skipped");
        return false;
    }

    const double w = static_cast<double>(grid->width());
    const double h = static_cast<double>(grid->height());
    vx::Bounds2d box;
    // Under a rotation any corner can be the outermost, so all four go into the box.
    for (const Point2d& corner :
         {placement.Apply(0, 0), placement.Apply(w, 0), placement.Apply(w, h), placement.Apply(0, h)})
        box.Include(corner);
    std::int64_t r0 = 0;
    std::int64_t r1 = -1;
    std::int64_t c0 = 0;
    std::int64_t c1 = -1;
    cellRange(box.min.y, box.max.y, cellSize, composite->height(), r0, r1);
    cellRange(box.min.x, box.max.x, cellSize, composite->width(), c0, c1);

    const double* m = inv->m;
    for (std::int64_t r = r0; r <= r1; ++r) {
        const double py = static_cast<double>(r) * cellSize;
        for (std::int64_t c = c0; c <= c1; ++c) {
            const double px = static_cast<double>(c) * cellSize;
            // The divisor is 1 unless the placement has perspective. A zero divisor makes sx and
            // sy infinite or NaN, which sampleBilinear refuses. For example, with cellSize 0.5 and
            // a placement scaling by 0.5 and shifting x by 2, composite column 10 lies at 5 and
            // samples component column 6.
            const double q = m[6] * px + m[7] * py + m[8];
            const double sx = (m[0] * px + m[1] * py + m[2]) / q;
            const double sy = (m[3] * px + m[4] * py + m[5]) / q;
            double v = 0.0;
            if (!sampleBilinear(*grid, v, sx, sy) || isEmptyCell(static_cast<float>(v)))
                continue;
            composite->Setf(c, r, combineCell(mode, composite->Get(c, r), v, offset));
        }
    }

    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    vx::LogInfo(fmt::format("art::applyRelief() : {0}", elapsed.count()));
    return true;
}

bool mergeReliefs(relief& target, const relief& source, std::int32_t mode)
{
    // The offset overload would accept a smaller source, so equality has to be checked here.
    if (target.width() != source.width() || target.height() != source.height())
        return false;
    return mergeReliefs(target, source, mode, 0, 0);
}

bool mergeReliefs(relief& target, const relief& source, std::int32_t mode, std::int64_t x0, std::int64_t y0)
{
    // Checked before the first write, so a source that does not fit leaves the target untouched.
    if (x0 < 0 || y0 < 0 || x0 + source.width() > target.width() || y0 + source.height() > target.height())
        return false;
    for (std::int64_t sy = 0; sy < source.height(); ++sy)
        for (std::int64_t sx = 0; sx < source.width(); ++sx) {
            const float v = source.Get(sx, sy);
            if (v == kEmptyCell)
                continue;
            const std::int64_t x = sx + x0;
            const std::int64_t y = sy + y0;
            switch (mode) {
            case CombineAdd:
                target.TryAddf(x, y, v);
                break;
            case CombineSubtract:
                target.TryAddf(x, y, -v);
                break;
            case CombineMin:
                target.TrySetMinf(x, y, v);
                break;
            case CombineMax:
                target.TrySetMaxf(x, y, v);
                break;
            case CombineMultiply:
            case CombineEqual:
                target.TrySetf(x, y, v);
                break;
            default:
                break;
            }
        }
    return true;
}

std::shared_ptr<relief> trimRelief(const relief& grid, std::int64_t margin, std::int64_t& x0,
                                   std::int64_t& y0)
{
    // The minima start past the grid and the maxima before it, so the first filled cell sets all
    // four; maxX still at −1 afterwards means there was none.
    std::int64_t minX = grid.width();
    std::int64_t minY = grid.height();
    std::int64_t maxX = -1;
    std::int64_t maxY = -1;
    grid.visitCells([&](std::int64_t x, std::int64_t y, float v) {
        if (isEmptyCell(v))
            return;
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    });
    if (maxX < 0)
        return nullptr;
    // Filled columns 3 to 40 of 100 with a margin of 5 give columns 0 to 45: the margin is cut off
    // at the grid's edge and x0 is 0, not −2.
    x0 = std::max<std::int64_t>(0, minX - margin);
    y0 = std::max<std::int64_t>(0, minY - margin);
    const std::int64_t x1 = std::min(grid.width() - 1, maxX + margin);
    const std::int64_t y1 = std::min(grid.height() - 1, maxY + margin);
    auto out = std::make_shared<relief>();
    // A failed allocation also returns null, with x0 and y0 already set, so callers must test the
    // pointer before using them.
    if (!out->allocate(x1 - x0 + 1, y1 - y0 + 1))
        return nullptr;
    out->fillEmpty();
    for (std::int64_t y = y0; y <= y1; ++y)
        for (std::int64_t x = x0; x <= x1; ++x)
            out->Setf(x - x0, y - y0, grid.Get(x, y));
    return out;
}

} // namespace art

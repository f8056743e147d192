/*
 * Builds reliefs of the composite's size from outlines or a texture. The outlines are copied,
 * converted to cell indices by the document's frame and filled into a blank grid. Round and angle
 * shapes turn that mask into distances and the distances into heights, while shapeFlat and
 * rasterize keep the filled value itself. applyTexture takes the rasterized outlines as a mask and
 * replaces the filled cells with samples. The document is only read, and the result is returned to
 * the caller rather than installed as the composite.
 */
#include "relief/ReliefOperations.h"

#include "base/logging.h"
#include "relief/DistanceTransform.h"
#include "relief/ReliefDraw.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

namespace art {

namespace {

constexpr double kPi = 3.14159265358979323846;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The outlines in cell indices, points beyond the grid pulled onto its border cells.
operations::Outlines toCellOutlines(const Doc& doc, const operations::Outlines& outlines)
{
    operations::Outlines cells(outlines);
    for (CPolyline2d& outline : cells)
        doc.frame().toCells(outline);
    return cells;
}

// The outlines filled with value on a grid of the composite's size, every other cell empty.
std::shared_ptr<relief> filledOutlines(const Doc& doc, const operations::Outlines& outlines, float value)
{
    auto grid = doc.blankRelief();
    // fillPolygons writes only the cells it covers, so the grid is emptied first for the rest to
    // count as outside.
    grid->fillEmpty();
    fillPolygons(toCellOutlines(doc, outlines), grid, value);
    return grid;
}

// x reduced into [0, n), also for negative x.
std::int64_t wrapIndex(double x, std::int64_t n)
{
    // fmod keeps the sign of x, so a negative remainder is moved up by n: x = -1 with n = 8 gives
    // 7. x must be finite and n above 0.
    double r = std::fmod(x, static_cast<double>(n));
    if (r < 0.0)
        r += static_cast<double>(n);
    return static_cast<std::int64_t>(r);
}

} // namespace

void applyHeightLimit(relief& grid, HeightLimit limit, double height)
{
    if (limit == HeightLimitLimit)
        clampToHeight(grid, height);
    else if (limit == HeightLimitScale)
        scaleToHeight(grid, height);
}

void scaleToHeight(relief& grid, double height)
{
    const float top = grid.MaxValue();
    // The negated test also leaves the grid alone for a NaN maximum, and it rules out dividing by
    // 0. With a top of 4 and a height of 10, k is 2.5 and a cell of 2 becomes 5.
    if (!(top > 0.0f))
        return;
    const auto k = static_cast<float>(height / top);
    grid.map([k](float v) { return v > 0.0f ? v * k : v; });
}

void clampToHeight(relief& grid, double height)
{
    grid.clampAbove(static_cast<float>(height));
}

namespace operations {

std::shared_ptr<relief> shape(const Doc& doc, std::int32_t type, const Outlines& outlines, HeightLimit limit,
                              double angle, double height)
{
    if (type == ShapeAngle)
        return shapeAngle(doc, outlines, angle, limit, height);
    if (type == ShapeFlat)
        return shapeFlat(doc, outlines, height);
    return shapeRound(doc, outlines, limit, angle, height);
}

std::shared_ptr<relief> shapeRound(const Doc& doc, const Outlines& outlines, HeightLimit limit, double angle,
                                   double limitHeight)
{
    const auto start = Clock::now();
    auto mask = filledOutlines(doc, outlines, 1.0f);
    binarize(*mask, true);
    auto distance = distanceTransform(*mask);
    // Distances are in cells, so the cell size is needed to get heights in millimetres; the limit
    // comes last because it works on finished heights.
    auto result = roundFromDistanceTransform(distance, doc.frame().cellSize, angle);
    applyHeightLimit(*result, limit, limitHeight);
    vx::LogInfo(fmt::format("art::operations::shapeRound, {:.3f} seconds.  Max dist: {:.1f}",
                            secondsSince(start),
                            static_cast<double>(distance->MaxValue()) * doc.frame().cellSize));
    return result;
}

std::shared_ptr<relief> shapeAngle(const Doc& doc, const Outlines& outlines, double angle, HeightLimit limit,
                                   double limitHeight)
{
    const auto start = Clock::now();
    auto grid = doc.blankRelief();
    fillPolygons(toCellOutlines(doc, outlines), grid, 1.0f);
    // The mask is inverted for the transform: filled cells become 0 and the others 1. Only
    // positive distances are kept as heights further down; the rest become empty.
    grid->map([](float v) { return v <= 0.0f ? 1.0f : 0.0f; });
    auto distance = distanceTransform(*grid);
    // Height gained per cell of distance; the sign of the angle is dropped. At 45 degrees with 0.1
    // mm cells k is 0.1, so a distance of 12 gives 1.2 mm.
    const auto k = static_cast<float>(std::tan(std::fabs(angle) * kPi / 180.0) * doc.frame().cellSize);
    distance->map([k](float v) { return v <= 0.0f ? kEmptyCell : k * v; });
    applyHeightLimit(*distance, limit, limitHeight);
    vx::LogInfo(fmt::format("art::operations::shapeAngle, {:.3f} seconds.", secondsSince(start)));
    return distance;
}

std::shared_ptr<relief> shapeFlat(const Doc& doc, const Outlines& outlines, double height)
{
    const auto start = Clock::now();
    auto grid = filledOutlines(doc, outlines, static_cast<float>(height));
    vx::LogInfo(fmt::format("art::operations::shapeFlat, {:.3f} seconds.", secondsSince(start)));
    return grid;
}

std::shared_ptr<relief> rasterize(const Doc& doc, const Outlines& outlines)
{
    const auto start = Clock::now();
    auto grid = filledOutlines(doc, outlines, 1.0f);
    vx::LogInfo(fmt::format("art::operations::rasterize, {:.3f} seconds.", secondsSince(start)));
    return grid;
}

std::shared_ptr<relief> applyTexture(const Doc& doc, const Outlines& outlines,
                                     const std::shared_ptr<relief>& texture, const mat3& placement, bool tile,
                                     double scale, double offset)
{
    const auto start = Clock::now();
    auto r = rasterize(doc, outlines);
    // Without outlines rasterize leaves everything empty, so filling with 1 selects the whole grid
    // for the texture.
    if (outlines.empty())
        r->fill(1.0f);

    const std::optional<mat3> inv = inverse(placement);
    const std::int64_t tw = texture ? texture->width() : 0;
    const std::int64_t th = texture ? texture->height() : 0;
    // A null texture has tw = 0, so the test ends before texture->hasData() is reached.
    if (!inv || tw <= 0 || th <= 0 || !texture->hasData()) {
        // Nothing to sample: a texture without cells or a placement that squashes it flat.
        vx::LogInfo("art::operations::applyTexture : no texture cells to place");
        // r still holds the mask of 1s here, which must not be returned as heights.
        r->fillEmpty();
    } else {
        const relief& tex = *texture;
        r->forEachCell([&](std::int64_t c, std::int64_t row, float cell) {
            if (isEmptyCell(cell))
                return cell;
            const Point2d sp = inv->Apply(static_cast<double>(c), static_cast<double>(row));
            const double sx = sp.x;
            const double sy = sp.y;
            // Negated so that NaN is rejected too. A sample needs the next column and row as well,
            // so on a texture 4 cells wide sx = 2.9 is taken and 3.0 is not.
            if (!tile && !(sx >= 0.0 && sy >= 0.0 && sx < static_cast<double>(tw - 1) &&
                           sy < static_cast<double>(th - 1)))
                return kEmptyCell;
            if (!std::isfinite(sx) || !std::isfinite(sy))
                return kEmptyCell;
            // Using floor keeps the fractions positive below 0: with tiling, sx = -0.25 on 4
            // columns gives fx = 0.75, x0 = 3 and x1 = 0, so the blend runs across the seam.
            const double fx = sx - std::floor(sx);
            const double fy = sy - std::floor(sy);
            const std::int64_t x0 = wrapIndex(std::floor(sx), tw);
            const std::int64_t y0 = wrapIndex(std::floor(sy), th);
            const std::int64_t x1 = tile ? (x0 + 1) % tw : std::min(x0 + 1, tw - 1);
            const std::int64_t y1 = tile ? (y0 + 1) % th : std::min(y0 + 1, th - 1);
            const float a = tex.Get(x0, y0);
            const float b = tex.Get(x1, y0);
            const float cc = tex.Get(x0, y1);
            const float d = tex.Get(x1, y1);
            // Blending would mix the empty marker into a real height, so one empty neighbour
            // rejects the sample.
            if (isEmptyCell(a) || isEmptyCell(b) || isEmptyCell(cc) || isEmptyCell(d))
                return kEmptyCell;
            const double left = a + fy * (static_cast<double>(cc) - a);
            const double right = b + fy * (static_cast<double>(d) - b);
            const double v = left + fx * (right - left);
            // The sign is tested before scale and offset: a sample of 2.5 with scale 2 and offset
            // -6 gives -1 and is returned as it is.
            if (v < 0.0 || isEmptyCell(static_cast<float>(v)))
                return kEmptyCell;
            return static_cast<float>(v * scale + offset);
        });
    }
    vx::LogInfo(fmt::format("art::operations::applyTexture, {:.3f} seconds.", secondsSince(start)));
    return r;
}

} // namespace operations
} // namespace art

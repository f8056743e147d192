/*
 * Measures how far cells lie inside an outline and raises a rounded profile over it.
 * distanceTransform turns a mask whose 0 cells are the inside into distances.
 * roundFromDistanceTransform takes that field, lets ridgeCells find its crests, multiplies them by
 * the field so that each crest carries its own half-width, and stamps a spherical cap there.
 * binarize can prepare the mask: with inverted, cells above 0 become the 0 cells that get
 * measured.
 */
#include "relief/DistanceTransform.h"

#include "base/logging.h"
#include "base/threads/ThreadPool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace art {

namespace {

constexpr double kPi = 3.14159265358979323846;

int sign(float v)
{
    return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0);
}

} // namespace

void binarize(relief& grid, bool inverted)
{
    const float above = inverted ? 0.0f : 1.0f;
    const float other = inverted ? 1.0f : 0.0f;
    grid.map([&](float v) { return isEmptyCell(v) ? v : (v > 0.0f ? above : other); });
}

// Works in two stages: g first holds distances along the columns, then each row finds, for every
// x, the column i with the smallest (x - i)² + g(i)².
std::shared_ptr<relief> distanceTransform(const relief& mask)
{
    auto out = mask.clone();
    const std::int64_t w = mask.width();
    const std::int64_t h = mask.height();
    if (!mask.hasData() || !out->hasData() || w <= 0 || h <= 0)
        return out;
    const float* m = mask.data();

    // Vertical distances to the nearest background cell, the border counting as background. Worked
    // row by row over all columns at once, which gives the same values as going down each column.
    const auto inf = static_cast<std::int32_t>(static_cast<float>(w + h));
    // w + h exceeds every distance in the grid, yet is small enough to add 1 to.
    std::vector<std::int32_t> g(static_cast<std::size_t>(w * h), inf);
    auto at = [w](std::int64_t x, std::int64_t y) { return static_cast<std::size_t>(x + y * w); };
    std::fill(g.begin(), g.begin() + w, 0);
    std::fill(g.end() - w, g.end(), 0);
    for (std::int64_t y = 1; y + 1 < h; ++y) {
        g[at(0, y)] = 0;
        g[at(w - 1, y)] = 0;
        for (std::int64_t x = 1; x + 1 < w; ++x)
            g[at(x, y)] = m[at(x, y)] != 0.0f ? 0 : std::min(g[at(x, y - 1)] + 1, inf);
    }
    // The downward pass knew only the cells above; here a nearer background below wins. A column
    // of five 0 cells goes from 0, 1, 2, 3, 0 to 0, 1, 2, 1, 0.
    for (std::int64_t y = h - 2; y >= 0; --y)
        for (std::int64_t x = 0; x < w; ++x)
            if (g[at(x, y)] > g[at(x, y + 1)])
                g[at(x, y)] = std::min(g[at(x, y + 1)] + 1, inf);

    if (w == 1) {
        for (std::int64_t y = 0; y < h; ++y)
            out->Setf(0, y, static_cast<float>(g[at(0, y)]));
        return out;
    }

    // Lower envelope of the parabolas of each row. 64-bit products: a row may be longer than
    // the 46,340 cells whose squares still fit 32 bits.
    std::vector<std::int32_t> s(static_cast<std::size_t>(w));
    // Column s[k] serves the cells from t[k] up to t[k + 1] - 1, the last entry the rest of the
    // row. t[0] stays 0, so the row is covered from its first cell.
    std::vector<std::int32_t> t(static_cast<std::size_t>(w));
    for (std::int64_t y = 0; y < h; ++y) {
        const std::int32_t* gy = g.data() + y * w;
        auto f = [gy](std::int64_t x, std::int64_t i) {
            const std::int64_t gi = gy[i];
            return (x - i) * (x - i) + gi * gi;
        };
        // The last x at which column i is no farther than column u, which must lie to its right.
        // The loop below has made sure that this x is not before t[q], so the numerator is not
        // negative and the division rounds down.
        auto sep = [gy](std::int64_t i, std::int64_t u) {
            const std::int64_t gi = gy[i];
            const std::int64_t gu = gy[u];
            return ((u - i) * (u + i) + gu * gu - gi * gi) / (2 * (u - i));
        };
        std::int64_t q = 0;
        s[0] = 0;
        t[0] = 0;
        for (std::int64_t u = 1; u < w; ++u) {
            // An entry beaten by u at the start of its range is beaten over all of it, because u
            // lies further right.
            while (q >= 0 && f(t[q], s[q]) > f(t[q], u))
                --q;
            if (q < 0) {
                q = 0;
                s[0] = static_cast<std::int32_t>(u);
            } else {
                // In the middle row of an all-0 5 × 5 mask g is 0, 2, 2, 2, 0. At u = 4 only
                // column 0 is left: sep = 16 / 8 = 2, so column 4 takes over at x = 3 and the
                // distances become 0, 1, 2, 1, 0.
                const std::int64_t next = 1 + sep(s[q], u);
                if (next < w) {
                    ++q;
                    s[q] = static_cast<std::int32_t>(u);
                    t[q] = static_cast<std::int32_t>(next);
                }
            }
        }
        for (std::int64_t u = w - 1; u >= 0; --u) {
            const double dx = static_cast<double>(u - s[q]);
            const double gs = gy[s[q]];
            out->Setf(u, y, static_cast<float>(std::sqrt(dx * dx + gs * gs)));
            // The range of entry q begins here, so the cells further left belong to the entry
            // before. At u = 0 q drops to -1, after its last use.
            if (u == t[q])
                --q;
        }
    }
    return out;
}

std::shared_ptr<relief> ridgeCells(const relief& d)
{
    auto out = d.clone();
    out->fill(0.0f);
    const std::int64_t w = d.width();
    const std::int64_t h = d.height();
    // previous, next and next-but-one along the horizontal, vertical, diagonal and anti-diagonal
    static const int kSteps[4][3][2] = {{{-1, 0}, {1, 0}, {2, 0}},
                                        {{0, -1}, {0, 1}, {0, 2}},
                                        {{-1, -1}, {1, 1}, {2, 2}},
                                        {{-1, 1}, {1, -1}, {2, -2}}};
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            const float e = d.Get(x, y);
            // A neighbour outside the grid counts as level, so no crest is found along a line that
            // leaves the grid right beside the cell.
            auto side = [&](const int* step) {
                float n = 0.0f;
                return d.TryGet(x + step[0], y + step[1], n) ? sign(e - n) : 0;
            };
            for (const auto& dir : kSteps) {
                const int a = side(dir[0]);
                const int b = side(dir[1]);
                // Equal signs are a strict peak or a strict dip. Dips at distance 0 are marked
                // too, but the later product with the distance makes them 0 again.
                if (a != 0 && a == b) {
                    out->Setf(x, y, 1.0f);
                    break;
                }
                // Marks a two-cell crest at its first cell along the line: in 1, 2, 2, 1 the first
                // 2 has a = 1, b = 0 and 1 again two cells on, while the second has a = 0.
                if (b == 0 && a != 0 && a == side(dir[2])) {
                    out->Setf(x, y, 1.0f);
                    break;
                }
            }
        }
    return out;
}

bool multiplyReliefs(relief& a, const relief& b)
{
    // b is read through a's coordinates and width, so the sizes must agree before any cell is
    // touched.
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    const float* bv = b.data();
    a.forEachCell([bv, w = a.width()](std::int64_t x, std::int64_t y, float v) {
        const float o = bv[x + y * w];
        return isEmptyCell(v) || isEmptyCell(o) ? v : v * o;
    });
    return true;
}

std::shared_ptr<relief> roundFromDistanceTransform(const std::shared_ptr<relief>& distance, double cellSize,
                                                   double angle)
{
    vx::LogInfo("Begin Shape");
    auto result = distance->clone();
    result->fillEmpty();
    vx::LogInfo("...Begin Skeleton");
    auto ridge = ridgeCells(*distance);
    vx::LogInfo("...Begin Multiply");
    multiplyReliefs(*ridge, *distance);
    vx::LogInfo("...Begin Shape Map");
    if (distance->MaxValue() < 0.0f)
        return result;

    const bool negate = !(angle > 0.0);
    // The lower clamp keeps sinAlpha, a divisor below, away from 0; the upper one keeps L above K.
    const double alpha = std::max(1.0, std::min(89.9, std::fabs(angle)));
    const double sinAlpha = std::sin(alpha * kPi / 180.0);

    const std::int64_t w = distance->width();
    const std::int64_t h = distance->height();
    const float* d = distance->data();
    const float* k = ridge->data();
    // The caps go into a plain buffer: rows of one stamp are disjoint, so the workers never write
    // the same cell, and nothing shared but the cells is written.
    std::vector<float> heights(static_cast<std::size_t>(w * h), kEmptyCell);
    vx::ThreadPool pool;
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            const double K = static_cast<double>(k[x + y * w]) * cellSize;
            if (!(K > 0.0))
                continue;
            // The cap has height sag at its centre and 0 at distance K. With K = 3 and 30° the
            // sphere radius L is 6 and sag = 6 - sqrt(27) = 0.80.
            const double L = K / sinAlpha;
            const double sag = L - std::sqrt(L * L - K * K);
            // The margin keeps a whole-cell distance from losing its last ring to rounding.
            const auto M = static_cast<std::int64_t>(K / cellSize + 1e-9);
            const double K2 = K * K;
            // The next stamp may overlap this one, so its rows must be finished when this call
            // returns.
            vx::parallel_for(pool, static_cast<int>(2 * M + 1), [&](int begin, int end) {
                for (int row = begin; row < end; ++row) {
                    const std::int64_t dy = row - M;
                    const std::int64_t ty = y + dy;
                    if (ty < 0 || ty >= h)
                        continue;
                    const double ry = static_cast<double>(dy) * cellSize;
                    if (ry * ry > K2)
                        continue;
                    // The columns within K on this row, a cell of slack each side for the exact
                    // test below, and inside the grid.
                    const auto span = static_cast<std::int64_t>(std::sqrt(K2 - ry * ry) / cellSize) + 1;
                    const std::int64_t dx0 = std::max(-std::min(span, M), -x);
                    const std::int64_t dx1 = std::min(std::min(span, M), w - 1 - x);
                    for (std::int64_t dx = dx0; dx <= dx1; ++dx) {
                        const std::int64_t tx = x + dx;
                        const double rx = static_cast<double>(dx) * cellSize;
                        const double rho2 = rx * rx + ry * ry;
                        const std::size_t i = static_cast<std::size_t>(tx + ty * w);
                        if (rho2 > K2 || !(d[i] > 0.0f))
                            continue;
                        const auto z = static_cast<float>(std::sqrt(L * L - rho2) - L + sag);
                        // The highest cap wins, which needs kEmptyCell to compare below every
                        // height. That is also why the sign is applied only after all stamps.
                        heights[i] = std::max(heights[i], z);
                    }
                }
            });
        }
    pool.Stop(true);

    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            const float v = heights[static_cast<std::size_t>(x + y * w)];
            if (!isEmptyCell(v))
                result->Setf(x, y, negate ? -v : v);
        }
    vx::LogInfo("Done Shape");
    return result;
}

} // namespace art

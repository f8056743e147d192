#include "poly/rasterbuffer.h"

#include "geom/Primitives.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace vx {

namespace {

template <typename T> bool Inside(const raster_buffer<T>& b, std::int64_t x, std::int64_t y)
{
    return x >= 0 && y >= 0 && x < b.width && y < b.height;
}

template <typename T> T& At(raster_buffer<T>& b, std::int64_t x, std::int64_t y)
{
    return b.data[x + y * static_cast<std::int64_t>(b.width)];
}

// Barycentric coordinates of (px, py) against the triangle a, b, c from the cross product of
// (c.x - a.x, b.x - a.x, a.x - px) and (c.y - a.y, b.y - a.y, a.y - py). False when the
// triangle's doubled area is below one square pixel.
bool Barycentric(const double (&a)[2], const double (&b)[2], const double (&c)[2], double px, double py,
                 double (&out)[3])
{
    const Point u =
        Point(c[0] - a[0], b[0] - a[0], a[0] - px).Cross(Point(c[1] - a[1], b[1] - a[1], a[1] - py));
    if (std::abs(u.z) < 1)
        return false;
    out[0] = 1 - (u.x + u.y) / u.z;
    out[1] = u.y / u.z;
    out[2] = u.x / u.z;
    return true;
}

bool NoneNegative(const double (&bary)[3])
{
    return bary[0] >= 0 && bary[1] >= 0 && bary[2] >= 0;
}

// Inclusive pixel range [first, last] of coordinates lo .. hi truncated toward zero and clipped
// to 0 .. size - 1; empty when first > last.
std::pair<std::int64_t, std::int64_t> ClipRange(double lo, double hi, std::int32_t size)
{
    const double top = static_cast<double>(size) - 1;
    const double first = std::max(0.0, std::min(top, std::trunc(lo)));
    const double last = std::min(top, std::max(0.0, std::trunc(hi)));
    return {static_cast<std::int64_t>(first), static_cast<std::int64_t>(last)};
}

} // namespace

void DrawLine(raster_buffer<std::uint32_t>& buffer, int x0, int y0, int x1, int y1, std::uint32_t value)
{
    if (x0 == x1 && y0 == y1) {
        if (Inside(buffer, x0, y0))
            At(buffer, x0, y0) = value;
        return;
    }
    if (y0 == y1 || x0 == x1) { // a run along a row or a column, clipped to the buffer
        const bool row = y0 == y1;
        const std::int64_t fixed = row ? y0 : x0;
        if (fixed < 0 || fixed >= (row ? buffer.height : buffer.width))
            return;
        const int a = row ? x0 : y0, b = row ? x1 : y1;
        const std::int64_t last =
            std::min<std::int64_t>((row ? buffer.width : buffer.height) - 1, std::max(a, b));
        for (std::int64_t i = std::max(0, std::min(a, b)); i <= last; ++i)
            (row ? At(buffer, i, fixed) : At(buffer, fixed, i)) = value;
        return;
    }

    // Bresenham along the major axis, from the end with the smaller major coordinate.
    const bool xMajor =
        std::abs(static_cast<std::int64_t>(x1) - x0) >= std::abs(static_cast<std::int64_t>(y1) - y0);
    std::int64_t major0 = xMajor ? x0 : y0, minor0 = xMajor ? y0 : x0;
    std::int64_t major1 = xMajor ? x1 : y1, minor1 = xMajor ? y1 : x1;
    if (major0 > major1) {
        std::swap(major0, major1);
        std::swap(minor0, minor1);
    }
    const std::int64_t dMajor = major1 - major0;
    const std::int64_t dMinor = std::abs(minor1 - minor0);
    const std::int64_t minorStep = minor1 > minor0 ? 1 : -1;
    const std::int64_t majorSize = xMajor ? buffer.width : buffer.height;
    const std::int64_t minorSize = xMajor ? buffer.height : buffer.width;

    // Pixels before the buffer along the major axis are skipped in one go: after k pixels the
    // error term is 2k·dMinor - 2m·dMajor with m minor steps, and it always lies in
    // (-dMajor, dMajor], which fixes m = ceil((2k·dMinor - dMajor) / (2·dMajor)).
    const std::int64_t firstK = std::max<std::int64_t>(0, -major0);
    const std::int64_t lastK = std::min(dMajor, majorSize - 1 - major0);
    if (firstK > lastK)
        return;
    const __int128 num = static_cast<__int128>(2) * firstK * dMinor - dMajor;
    const __int128 den = static_cast<__int128>(2) * dMajor;
    const __int128 steps = num >= 0 ? (num + den - 1) / den : -((-num) / den);
    std::int64_t minor = minor0 + minorStep * static_cast<std::int64_t>(steps);
    std::int64_t err = static_cast<std::int64_t>(static_cast<__int128>(2) * firstK * dMinor - den * steps);

    for (std::int64_t k = firstK; k <= lastK; ++k) {
        if (minor >= 0 && minor < minorSize) {
            if (xMajor)
                At(buffer, major0 + k, minor) = value;
            else
                At(buffer, minor, major0 + k) = value;
        } else if (minorStep > 0 ? minor >= minorSize : minor < 0) {
            break; // left the buffer for good
        }
        err += 2 * dMinor;
        if (err > dMajor) {
            minor += minorStep;
            err -= 2 * dMajor;
        }
    }
}

void FillTriangle(raster_buffer<std::uint32_t>& buffer, raster_point2 a, raster_point2 b, raster_point2 c,
                  std::uint32_t value)
{
    for (float v : {a.x, a.y, b.x, b.y, c.x, c.y})
        if (!std::isfinite(v))
            return;
    const double pa[2] = {a.x, a.y}, pb[2] = {b.x, b.y}, pc[2] = {c.x, c.y};
    const auto xs = ClipRange(std::min({pa[0], pb[0], pc[0]}), std::max({pa[0], pb[0], pc[0]}), buffer.width);
    const auto ys =
        ClipRange(std::min({pa[1], pb[1], pc[1]}), std::max({pa[1], pb[1], pc[1]}), buffer.height);
    double bary[3];
    for (std::int64_t x = xs.first; x <= xs.second; ++x)
        for (std::int64_t y = ys.first; y <= ys.second; ++y) {
            if (!Barycentric(pa, pb, pc, static_cast<double>(x), static_cast<double>(y), bary))
                return;
            if (NoneNegative(bary))
                At(buffer, x, y) = value;
        }
}

void DrawProjectedTriangle(const raster_vertex4& v0, const raster_vertex4& v1, const raster_vertex4& v2,
                           fragment_callback& callback, raster_buffer<std::uint32_t>& colour,
                           raster_buffer<float>& depth, const std::array<float, 16>& matrix,
                           const std::array<float, 4>& viewport)
{
    const raster_vertex4* vertices[3] = {&v0, &v1, &v2};
    double screen[3][2];
    double w[3];
    for (int i = 0; i < 3; ++i) {
        const float in[4] = {vertices[i]->x, vertices[i]->y, vertices[i]->z, vertices[i]->w};
        double r[4];
        for (int j = 0; j < 4; ++j) {
            r[j] = 0;
            for (int k = 0; k < 4; ++k)
                r[j] += static_cast<double>(in[k]) * matrix[static_cast<std::size_t>(k * 4 + j)];
        }
        screen[i][0] = (r[0] / r[3] * 0.5 + 0.5) * viewport[2] + viewport[0];
        screen[i][1] = (r[1] / r[3] * 0.5 + 0.5) * viewport[3] + viewport[1];
        w[i] = r[3];
        if (!std::isfinite(screen[i][0]) || !std::isfinite(screen[i][1]))
            return; // a vertex at infinity has no place on the screen
    }

    const auto xs = ClipRange(std::min({screen[0][0], screen[1][0], screen[2][0]}),
                              std::max({screen[0][0], screen[1][0], screen[2][0]}), colour.width);
    const auto ys = ClipRange(std::min({screen[0][1], screen[1][1], screen[2][1]}),
                              std::max({screen[0][1], screen[1][1], screen[2][1]}), colour.height);
    double bary[3];
    for (std::int64_t x = xs.first; x <= xs.second; ++x)
        for (std::int64_t y = ys.first; y <= ys.second; ++y) {
            if (!Barycentric(screen[0], screen[1], screen[2], static_cast<double>(x), static_cast<double>(y),
                             bary))
                return;
            if (!NoneNegative(bary) || !Inside(depth, x, y))
                continue;
            // Screen-space weights over w give the weights of the vertices themselves.
            double sum = 0;
            for (int i = 0; i < 3; ++i) {
                bary[i] /= w[i];
                sum += bary[i];
            }
            for (double& b : bary)
                b /= sum;
            if (!std::isfinite(bary[0]) || !std::isfinite(bary[1]) || !std::isfinite(bary[2]))
                continue;
            const double z = v0.z * bary[0] + v1.z * bary[1] + v2.z * bary[2];
            float& stored = At(depth, x, y);
            if (z > stored)
                continue;
            std::uint32_t c = 0;
            if (callback.fragment(static_cast<float>(bary[0]), static_cast<float>(bary[1]),
                                  static_cast<float>(bary[2]), c))
                continue;
            stored = static_cast<float>(z);
            At(colour, x, y) = c;
        }
}

} // namespace vx

#include "relief/MeshRender.h"

#include "relief/ReliefDraw.h"

#include "base/threads/progress.h"
#include "geom/Primitives.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace meshrender {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Faces drawn between two looks at the progress node: its step takes a lock.
constexpr std::int64_t kFacesPerStep = 4096;

std::array<double, 9> aboutX(double degrees)
{
    const double a = degrees * kPi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    return {1, 0, 0, 0, c, -s, 0, s, c};
}

std::array<double, 9> aboutY(double degrees)
{
    const double a = degrees * kPi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    return {c, 0, s, 0, 1, 0, -s, 0, c};
}

Point apply(const std::array<double, 9>& m, const Pointf& p)
{
    const double x = p.x, y = p.y, z = p.z;
    return {m[0] * x + m[1] * y + m[2] * z, m[3] * x + m[4] * y + m[5] * z, m[6] * x + m[7] * y + m[8] * z};
}

} // namespace

std::array<double, 9> orientationMatrix(int orientation)
{
    switch (orientation) {
    case Bottom:
        return aboutX(180.0);
    case Left:
        return aboutY(90.0);
    case Right:
        return aboutY(-90.0);
    case Front:
        return aboutX(-90.0);
    case Back:
        return aboutX(90.0);
    default:
        return {1, 0, 0, 0, 1, 0, 0, 0, 1};
    }
}

MeshRelief render(const std::vector<CFace>& faces, int orientation, const std::shared_ptr<vx::progress>& node)
{
    const std::array<double, 9> m = orientationMatrix(orientation);

    // The bounds in one pass and the drawing in a second, each turning the corners again: keeping
    // them would cost 72 bytes a face (360 MB for five million faces).
    constexpr double inf = std::numeric_limits<double>::infinity();
    Point lo(inf, inf, inf), hi(-inf, -inf, -inf);
    std::int64_t kept = 0;
    for (const CFace& f : faces) {
        if (!f.IsValid())
            continue;
        ++kept;
        for (const Pointf* p : {&f.p1, &f.p2, &f.p3}) {
            const Point q = apply(m, *p);
            lo = Point(std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z));
            hi = Point(std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z));
        }
    }

    MeshRelief out;
    out.grid = std::make_shared<art::relief>();
    const double sx = hi.x - lo.x, sy = hi.y - lo.y;
    // Also false without any face (infinite bounds) and for a mesh seen edge-on.
    if (!(sx > 0.0 && sy > 0.0 && std::isfinite(sx) && std::isfinite(sy))) {
        if (node)
            node->MarkComplete();
        return out;
    }
    std::int64_t nx = kLongSideCells, ny = kLongSideCells;
    if (sx > sy)
        ny = static_cast<std::int64_t>(sy * kLongSideCells / sx);
    else
        nx = static_cast<std::int64_t>(sx * kLongSideCells / sy);
    if (nx <= 0 || ny <= 0) {
        if (node)
            node->MarkComplete();
        return out;
    }
    if (!out.grid->allocate(nx, ny))
        throw std::runtime_error("Not enough memory for a height grid of " + std::to_string(nx) + " x " +
                                 std::to_string(ny) + " cells.");
    out.grid->fill(art::kEmptyCell);
    const double s = std::min(double(nx) / sx, double(ny) / sy);

    if (node && vx::ResetKeepingKill(*node, kept))
        return {};
    const art::reliefView view(out.grid, 1);
    std::int64_t sinceStep = 0;
    for (const CFace& f : faces) {
        if (!f.IsValid())
            continue;
        Point c[3];
        int k = 0;
        for (const Pointf* p : {&f.p1, &f.p2, &f.p3}) {
            const Point q = apply(m, *p);
            c[k++] = Point((q.x - lo.x) * s, (q.y - lo.y) * s, q.z - lo.z);
        }
        art::drawTriangle(view, c[0], c[1], c[2], true);
        if (node && ++sinceStep == kFacesPerStep) {
            sinceStep = 0;
            if (!node->Step(static_cast<int>(kFacesPerStep)))
                return {};
        }
    }
    if (node) {
        if ((sinceStep > 0 && !node->Step(static_cast<int>(sinceStep))) || node->IsKilled())
            return {};
        node->MarkComplete();
    }
    // The scale the corners were drawn at: sx / nx would differ from it when the shorter side sets
    // the scale, enlarging a thin mesh on the model by up to a whole cell in its short extent.
    out.cellSize = 1.0 / s;
    return out;
}

} // namespace meshrender

#include "nesting/FitPolygons.h"
#include "nesting/NestModel.h"

#include <cmath>

namespace micronest {

namespace {

void simplifyIf(Path64& path, const NestSettings& settings)
{
    if (settings.tolerance > 0 && !path.empty())
        path = simplifyPath(path, 1000.0 * settings.tolerance, true);
}

} // namespace

PreparedPaths preparePaths(const CPolyline2d& bin, const std::vector<NestPart>& parts,
                           const NestSettings& settings)
{
    const double h = settings.spacing / 2.0;
    PreparedPaths out;
    out.parts.reserve(parts.size());
    out.holes.reserve(parts.size());
    out.centres.reserve(parts.size());
    for (const NestPart& part : parts) {
        Path64 path = toPath64(part.outline);
        makePositive(path);
        double mx = 0.0, my = 0.0;
        for (const Point64& p : path) {
            mx += double(p.X);
            my += double(p.Y);
        }
        const std::int64_t cx = path.empty() ? 0 : roundAway(mx / double(path.size()));
        const std::int64_t cy = path.empty() ? 0 : roundAway(my / double(path.size()));
        for (Point64& p : path) {
            p.X -= cx;
            p.Y -= cy;
        }
        out.centres.emplace_back(double(cx) / 1000.0, double(cy) / 1000.0);
        if (h > 0)
            if (auto grown = firstOffsetPath(path, 1000.0 * h))
                path = std::move(*grown);
        simplifyIf(path, settings);
        out.parts.push_back(std::move(path));

        std::vector<Path64> holes;
        for (const CPolyline2d& hole : part.holes) {
            Path64 hp = toPath64(hole);
            for (Point64& p : hp) {
                p.X -= cx;
                p.Y -= cy;
            }
            makePositive(hp);
            if (h > 0) {
                auto shrunk = firstOffsetPath(hp, -1000.0 * h);
                hp = shrunk ? std::move(*shrunk) : Path64{};
            }
            simplifyIf(hp, settings);
            holes.push_back(std::move(hp));
        }
        out.holes.push_back(std::move(holes));
    }
    out.bin = toPath64(bin);
    makePositive(out.bin);
    if (h > 0) {
        // A bin the spacing shrinks to nothing holds nothing.
        auto shrunk = firstOffsetPath(out.bin, -1000.0 * h);
        out.bin = shrunk ? std::move(*shrunk) : Path64{};
    }
    simplifyIf(out.bin, settings);
    return out;
}

} // namespace micronest

#include "nesting/FitPolygons.h"
#include "nesting/NestModel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace micronest {

namespace {

void simplifyIf(Path64& path, const NestSettings& settings)
{
    if (settings.tolerance > 0 && !path.empty())
        path = simplifyPath(path, 1000.0 * settings.tolerance, true);
}

double segmentDistance(const Point64& p, const Point64& a, const Point64& b)
{
    const double dx = double(b.X - a.X), dy = double(b.Y - a.Y);
    const double px = double(p.X - a.X), py = double(p.Y - a.Y);
    const double len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(px - t * dx, py - t * dy);
}

// Simplifying cuts corners, which would let parts come nearer than the spacing: the simplified
// part is grown again by as much as any point of the unsimplified one lies outside it.
void simplifyPart(Path64& path, const NestSettings& settings)
{
    if (!(settings.tolerance > 0) || path.size() < 4)
        return;
    Path64 simple = simplifyPath(path, 1000.0 * settings.tolerance, true);
    if (simple.size() == path.size())
        return;
    double outside = 0.0;
    for (const Point64& p : path) {
        if (pointInPolygon(p, simple) != PointInPolygonResult::IsOutside)
            continue;
        double nearest = std::numeric_limits<double>::max();
        for (std::size_t i = 0; i < simple.size(); ++i)
            nearest = std::min(nearest, segmentDistance(p, simple[i], simple[(i + 1) % simple.size()]));
        outside = std::max(outside, nearest);
    }
    if (outside > 0.0)
        if (auto grown = firstOffsetPath(simple, std::ceil(outside) + 1.0))
            simple = std::move(*grown);
    path = std::move(simple);
}

bool samePoints(const Path64& p, const Path64& q)
{
    return p.size() == q.size() &&
           std::equal(p.begin(), p.end(), q.begin(),
                      [](const Point64& u, const Point64& v) { return u.X == v.X && u.Y == v.Y; });
}

// Parts much smaller than the spacing are mostly spacing once grown: a traced drawing of
// thousands of specks gives thousands of shapes that differ by less than a tenth of it, each
// with fit polygons of its own. Those whose grown hulls agree to a grid of a 24th of the spacing
// share one outline: the hull of all of theirs, which holds each, so that they can only stay
// further apart. A group of one shape (or of copies of it) keeps its own outline.
void shareTinyShapes(PreparedPaths& out, const std::vector<NestPart>& parts, const NestSettings& settings)
{
    if (!(settings.spacing > 0))
        return;
    const double limit = 1000.0 * settings.spacing, grid = limit / 24.0;
    std::map<Path64, std::vector<std::size_t>, bool (*)(const Path64&, const Path64&)> groups(
        [](const Path64& a, const Path64& b) {
            return std::lexicographical_compare(
                a.begin(), a.end(), b.begin(), b.end(),
                [](const Point64& p, const Point64& q) { return p.X != q.X ? p.X < q.X : p.Y < q.Y; });
        });
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const Path64 drawn = toPath64(parts[i].outline);
        if (!parts[i].holes.empty() || drawn.empty() || out.parts[i].size() < 3)
            continue;
        const PathBox box = PathBox::of(drawn);
        if (double(std::max(box.x1 - box.x0, box.y1 - box.y0)) > limit)
            continue;
        Path64 key = convexHull(out.parts[i]);
        for (Point64& p : key) {
            p.X = std::llround(double(p.X) / grid);
            p.Y = std::llround(double(p.Y) / grid);
        }
        groups[key].push_back(i);
    }
    for (const auto& [key, members] : groups) {
        Path64 points;
        bool alike = true;
        for (const std::size_t i : members) {
            points.insert(points.end(), out.parts[i].begin(), out.parts[i].end());
            alike = alike && samePoints(out.parts[i], out.parts[members.front()]);
        }
        if (alike)
            continue;
        const Path64 hull = convexHull(std::move(points));
        for (const std::size_t i : members)
            out.parts[i] = hull;
    }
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
        path = grownPart(path, 1000.0 * h);
        simplifyPart(path, settings);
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
    shareTinyShapes(out, parts, settings);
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

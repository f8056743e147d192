#include "nesting/Clipper2Adapter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>
#include <tuple>
#include <vector>

namespace micronest {

namespace clip = vx::clip;

std::int64_t roundAway(double v)
{
    // Below 2^52 every fraction is held exactly, so the truncation and its remainder round as
    // llround does, without the library call: placements round millions of crossings.
    constexpr double kExact = 4503599627370496.0;
    if (v > -kExact && v < kExact) {
        const auto whole = std::int64_t(v);
        const double rest = v - double(whole);
        return rest >= 0.5 ? whole + 1 : (rest <= -0.5 ? whole - 1 : whole);
    }
    if (std::isnan(v))
        return 0;
    constexpr double kLimit = 4.0e18;
    return std::llround(std::clamp(v, -kLimit, kLimit));
}

bool isBoxPath(const Path64& path, const PathBox& box)
{
    // Coordinates this far out could overflow the area below; such paths take the general way.
    constexpr std::int64_t kReach = std::int64_t(1) << 30;
    if (path.size() < 4 || box.x0 >= box.x1 || box.y0 >= box.y1 || box.x0 < -kReach || box.x1 > kReach ||
        box.y0 < -kReach || box.y1 > kReach)
        return false;
    std::int64_t twiceArea = 0;
    for (std::size_t i = 0, j = path.size() - 1; i < path.size(); j = i++) {
        const Point64& a = path[j];
        const Point64& b = path[i];
        const bool alongSide = (a.X == b.X && (a.X == box.x0 || a.X == box.x1)) ||
                               (a.Y == b.Y && (a.Y == box.y0 || a.Y == box.y1));
        if (!alongSide)
            return false;
        twiceArea += a.X * b.Y - b.X * a.Y;
    }
    // A path along the sides winds the same number of times about every inner point: once,
    // either way, when its area is the box's.
    const std::int64_t boxArea = (box.x1 - box.x0) * (box.y1 - box.y0);
    return twiceArea == 2 * boxArea || twiceArea == -2 * boxArea;
}

double signedArea(const Path64& path)
{
    if (path.size() < 3)
        return 0.0;
    double sum = 0.0;
    for (std::size_t i = 0, j = path.size() - 1; i < path.size(); j = i++)
        sum += (double(path[j].X) * double(path[i].Y)) - (double(path[i].X) * double(path[j].Y));
    return sum / 2.0;
}

double areaOf(const Paths64& paths)
{
    double sum = 0.0;
    for (const Path64& p : paths)
        sum += signedArea(p);
    return std::fabs(sum);
}

void makePositive(Path64& path)
{
    if (signedArea(path) < 0.0)
        std::reverse(path.begin(), path.end());
}

Paths64 intersection(const Paths64& a, const Paths64& b)
{
    return clip::Boolean(clip::ClipType::Intersection, a, b, clip::FillType::NonZero);
}

Paths64 difference(const Paths64& a, const Paths64& b)
{
    return clip::Boolean(clip::ClipType::Difference, a, b, clip::FillType::NonZero);
}

Paths64 unite(const Paths64& a)
{
    return clip::Boolean(clip::ClipType::Union, a, {}, clip::FillType::NonZero);
}

Paths64 unitePositive(const Paths64& a)
{
    return clip::Boolean(clip::ClipType::Union, a, {}, clip::FillType::Positive);
}

Paths64 offsetPath(const Path64& path, double delta)
{
    clip::OffsetOptions options;
    options.join = clip::JoinType::Miter;
    options.end = clip::EndType::ClosedPolygon;
    options.miterLimit = 2.0;
    options.arcTolerance = 0.0;
    return clip::Offset(Paths64{path}, delta, options);
}

std::optional<Path64> firstOffsetPath(const Path64& path, double delta)
{
    Paths64 out = offsetPath(path, delta);
    if (out.empty())
        return std::nullopt;
    auto largest = std::max_element(out.begin(), out.end(), [](const Path64& a, const Path64& b) {
        return std::fabs(signedArea(a)) < std::fabs(signedArea(b));
    });
    return std::move(*largest);
}

Path64 grownPart(const Path64& path, double delta)
{
    if (!(delta > 0.0) || path.empty())
        return path;
    if (signedArea(path) != 0.0)
        if (auto out = firstOffsetPath(path, delta))
            return std::move(*out);
    // Round ends and joins put the chords' corners on a circle of the radius given; grown by more
    // than the chords' greatest depth on top, every chord stays at least delta from the points.
    const double depth = std::max(1.0, delta / 100.0);
    clip::OffsetOptions options;
    options.join = clip::JoinType::Round;
    options.end = clip::EndType::OpenRound;
    options.arcTolerance = depth;
    Path64 line = path;
    if (path.size() > 2)
        line.push_back(path.front()); // the closing edge of a flat ring counts as drawn
    // The chords fall short of the tolerance asked for by up to twice it; three times keeps
    // every one outside the disc.
    Paths64 out = clip::Offset(Paths64{line}, delta + 3 * depth, options);
    if (out.empty())
        return path;
    Path64 largest =
        std::move(*std::max_element(out.begin(), out.end(), [](const Path64& a, const Path64& b) {
            return std::fabs(signedArea(a)) < std::fabs(signedArea(b));
        }));
    makePositive(largest);
    return largest;
}

Paths64 minkowskiSum(const Path64& pattern, const Path64& path)
{
    // The swept quadrilaterals cover only the boundaries' sum: where one polygon fits inside the
    // other they leave a hole that belongs to the sum. One copy of each polygon, placed at a
    // vertex of the other, fills it.
    Paths64 parts = clip::MinkowskiSum(pattern, path, true);
    if (pattern.size() < 3 || path.size() < 3)
        return parts;
    const auto moved = [](Path64 p, const Point64& by) {
        for (Point64& q : p) {
            q.X += by.X;
            q.Y += by.Y;
        }
        if (signedArea(p) < 0.0)
            std::reverse(p.begin(), p.end());
        return p;
    };
    parts.push_back(moved(pattern, path.front()));
    parts.push_back(moved(path, pattern.front()));
    return unite(parts);
}

PointInPolygonResult pointInPolygon(const Point64& point, const Path64& path)
{
    // The core answers 1 inside, 0 on the boundary, -1 outside.
    const int where = clip::LocatePoint(point, path);
    return where > 0 ? PointInPolygonResult::IsInside
                     : (where == 0 ? PointInPolygonResult::IsOn : PointInPolygonResult::IsOutside);
}

namespace {

// Distance of p from the line through a and b (from a when they coincide).
double lineDistance(const Point64& p, const Point64& a, const Point64& b)
{
    const double dx = double(b.X - a.X), dy = double(b.Y - a.Y);
    const double px = double(p.X - a.X), py = double(p.Y - a.Y);
    const double len = std::hypot(dx, dy);
    if (len == 0.0)
        return std::hypot(px, py);
    return std::fabs(dx * py - dy * px) / len;
}

} // namespace

Path64 simplifyPath(const Path64& path, double epsilon, bool closed)
{
    const std::size_t minimum = closed ? 3 : 2;
    if (path.size() <= minimum || !(epsilon > 0.0))
        return path;
    const std::size_t n = path.size();
    std::vector<std::size_t> prev(n), next(n), version(n, 0);
    std::vector<bool> alive(n, true);
    for (std::size_t i = 0; i < n; ++i) {
        prev[i] = (i + n - 1) % n;
        next[i] = (i + 1) % n;
    }
    const auto removable = [&](std::size_t i) { return closed || (i != 0 && i != n - 1); };
    // Nearest vertex first (ties by index); an entry whose version is stale is skipped.
    using Entry = std::tuple<double, std::size_t, std::size_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
    const auto push = [&](std::size_t i) {
        if (removable(i))
            queue.emplace(lineDistance(path[i], path[prev[i]], path[next[i]]), i, ++version[i]);
    };
    for (std::size_t i = 0; i < n; ++i)
        push(i);
    std::size_t count = n;
    while (count > minimum && !queue.empty()) {
        const auto [d, at, v] = queue.top();
        queue.pop();
        if (!alive[at] || v != version[at])
            continue;
        if (!(d < epsilon))
            break;
        alive[at] = false;
        next[prev[at]] = next[at];
        prev[next[at]] = prev[at];
        --count;
        push(prev[at]);
        push(next[at]);
    }
    Path64 out;
    out.reserve(count);
    for (std::size_t i = 0; i < n; ++i)
        if (alive[i])
            out.push_back(path[i]);
    return out;
}

Paths64 clipOpenPaths(const Paths64& open, const Paths64& closed)
{
    return clip::ClipOpenPaths(clip::ClipType::Intersection, open, closed, clip::FillType::NonZero);
}

} // namespace micronest

#pragma once
// The polygon calls of the nesting engine in Clipper2's terms, mapped onto the core's ClipperLib
// adapter (poly/ClipperAdapter.h): integer paths at 1000 units per millimetre.

#include "poly/ClipperAdapter.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace micronest {

using Point64 = vx::clip::IntPoint;
using Path64 = vx::clip::Path;
using Paths64 = vx::clip::Paths;

enum class PointInPolygonResult
{
    IsOn,
    IsInside,
    IsOutside
};

// The nearest integer, halves away from zero; NaN gives 0 and values beyond the integer range
// are held at its ends, so no input makes the conversion undefined.
std::int64_t roundAway(double v);

// Shoelace area over every edge, the closing one included, halved; 0 under three points.
double signedArea(const Path64& path);
// |sum of the signed areas|: the area a Boolean's result covers.
double areaOf(const Paths64& paths);
// Reverses the point order when the signed area is negative.
void makePositive(Path64& path);

// Booleans filled non-zero, a as subjects and b as clips.
Paths64 intersection(const Paths64& a, const Paths64& b);
Paths64 difference(const Paths64& a, const Paths64& b);
Paths64 unite(const Paths64& a);
// The union of the regions about which the paths wind positively, counted over all of them.
Paths64 unitePositive(const Paths64& a);

// A miter offset (limit 2.0) of one closed path by delta units.
Paths64 offsetPath(const Path64& path, double delta);
// The offset's first path, taken as the one of largest absolute area; none when it vanished.
std::optional<Path64> firstOffsetPath(const Path64& path, double delta);

// A path grown by delta units. A path with area gets the miter offset (firstOffsetPath); one
// without (a point, a line, a flat ring), or whose offset vanished, gets every point's disc of
// radius delta, drawn with chords that stay outside the disc, so that nothing comes nearer.
Path64 grownPart(const Path64& path, double delta);

// An axis-aligned box of integer points; empty until a point is added.
struct PathBox
{
    std::int64_t x0 = std::numeric_limits<std::int64_t>::max(), y0 = std::numeric_limits<std::int64_t>::max();
    std::int64_t x1 = std::numeric_limits<std::int64_t>::min(), y1 = std::numeric_limits<std::int64_t>::min();

    static PathBox of(const Path64& path)
    {
        PathBox b;
        for (const Point64& p : path)
            b.add(p);
        return b;
    }
    void add(const Point64& p)
    {
        x0 = std::min(x0, p.X);
        y0 = std::min(y0, p.Y);
        x1 = std::max(x1, p.X);
        y1 = std::max(y1, p.Y);
    }
    bool holds(const Point64& p) const { return p.X >= x0 && p.X <= x1 && p.Y >= y0 && p.Y <= y1; }
    // Boxes that share no point: no edge of one crosses an edge of the other, and they share no area.
    bool meets(const PathBox& b) const { return x0 <= b.x1 && b.x0 <= x1 && y0 <= b.y1 && b.y0 <= y1; }
};

// Whether a closed path is its box, with area: every edge runs along a side of the box and the
// path goes round it once. Points are then located by comparing coordinates alone (locateInBox);
// the parts of a sheet of rectangles, and their fit polygons in quarter turns, are such paths.
bool isBoxPath(const Path64& path, const PathBox& box);
// Where a point lies against a path that is its box (isBoxPath), as pointInPolygon answers.
inline PointInPolygonResult locateInBox(const Point64& p, const PathBox& box)
{
    if (!box.holds(p))
        return PointInPolygonResult::IsOutside;
    return p.X > box.x0 && p.X < box.x1 && p.Y > box.y0 && p.Y < box.y1 ? PointInPolygonResult::IsInside
                                                                        : PointInPolygonResult::IsOn;
}

// The Minkowski sum of two closed polygons: the pattern swept along the path, united non-zero,
// with the inside filled.
Paths64 minkowskiSum(const Path64& pattern, const Path64& path);

PointInPolygonResult pointInPolygon(const Point64& point, const Path64& path);

// Drops, one at a time, the vertex nearest the line through its two neighbours while that
// distance is below epsilon units; a closed path keeps at least three points, an open one its ends.
Path64 simplifyPath(const Path64& path, double epsilon, bool closed = true);

// Open paths cut by closed ones (the open pieces of a polygon tree).
Paths64 clipOpenPaths(const Paths64& open, const Paths64& closed);

} // namespace micronest

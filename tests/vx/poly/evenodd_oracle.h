#pragma once
// Talks to shapely about sets of rings filled by the even-odd rule. Rings go to Python as text
// groups; the script prelude rebuilds each group as the region enclosed an odd number of times
// (faces of the noded linework kept by a crossing count), which also holds for rings that cross
// themselves or each other.

#include "geom/Primitives.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace evenodd {

using Ring = std::vector<Point2d>;

inline void AppendGroup(std::string& out, const std::string& name, const std::vector<Ring>& rings)
{
    out += "group " + name + "\n";
    char buf[80];
    for (const Ring& r : rings) {
        out += "ring\n";
        for (const Point2d& p : r) {
            std::snprintf(buf, sizeof buf, "%.17g %.17g\n", p.x, p.y);
            out += buf;
        }
    }
}

// A ring around `centre` with n random radii: at sorted angles it never crosses itself, at
// unsorted ones it crosses itself many times.
inline Ring RandomStar(std::mt19937_64& rng, Point2d centre, double rmin, double rmax, int n,
                       bool tangled = false)
{
    std::uniform_real_distribution<double> r(rmin, rmax), a(0.0, 6.283185307179586);
    std::vector<double> angles(static_cast<std::size_t>(n));
    for (double& x : angles)
        x = a(rng);
    if (!tangled)
        std::sort(angles.begin(), angles.end());
    Ring ring;
    for (double x : angles) {
        const double radius = r(rng);
        ring.emplace_back(centre.x + radius * std::cos(x), centre.y + radius * std::sin(x));
    }
    return ring;
}

constexpr const char* kPrelude = R"PY(
import sys
from shapely.geometry import Polygon, LineString
from shapely.ops import unary_union, polygonize

def read_groups(text):
    groups, cur, ring = {}, None, None
    for line in text.splitlines():
        w = line.split()
        if not w:
            continue
        if w[0] == 'group':
            cur = groups.setdefault(w[1], [])
        elif w[0] == 'ring':
            ring = []
            cur.append(ring)
        else:
            ring.append((float(w[0]), float(w[1])))
    return groups

def crossings(x, y, rings):
    c = 0
    for r in rings:
        n = len(r)
        for i in range(n):
            (x1, y1), (x2, y2) = r[i], r[(i + 1) % n]
            if (y1 > y) != (y2 > y) and x1 + (y - y1) * (x2 - x1) / (y2 - y1) > x:
                c += 1
    return c

def evenodd(rings):
    rings = [r for r in rings if len(r) >= 3]
    if not rings:
        return Polygon()
    noded = unary_union([LineString(list(r) + [r[0]]) for r in rings])
    faces = [f for f in polygonize(noded)
             if crossings(f.representative_point().x, f.representative_point().y, rings) % 2 == 1]
    return unary_union(faces) if faces else Polygon()

# The area where two sets differ. Debian's GEOS can miss that two pieces are one when their
# vertices differ in the last bit and start at different corners, and count the whole piece as a
# difference; in the normalised form (same start and direction) it sees them equal. The lesser of
# the two readings is the measure: that misreading adds area, it never hides any.
def difference_area(a, b):
    return min(a.symmetric_difference(b).area, a.normalize().symmetric_difference(b.normalize()).area)

G = read_groups(sys.stdin.read())
)PY";

} // namespace evenodd

#pragma once
// Shapes and read-outs shared by the pocket-clearing tests: rectangles, the rings of a linked
// path, and the text form the shapely checks read.

#include "geom/polyline/Polyline.h"
#include "geom/polyline/Polyline2d.h"

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

inline CPolyline2d Rect(double x0, double y0, double x1, double y1)
{
    CPolyline2d r;
    r.Add(x0, y0).Add(x1, y0).Add(x1, y1).Add(x0, y1).Add(x0, y0);
    return r;
}

// The closed rings a linked path is made of: each ring ends where it began, and the next one
// starts right after it.
template <class Path> std::vector<Path> SplitRings(const Path& path)
{
    std::vector<Path> rings;
    std::size_t s = 0;
    while (s < path.Size()) {
        std::size_t j = s + 1;
        while (j < path.Size() && !(path[j] == path[s]))
            ++j;
        Path ring;
        for (std::size_t i = s; i <= j && i < path.Size(); ++i)
            ring.AddPoint(path[i]);
        rings.push_back(ring);
        s = j + 1;
    }
    return rings;
}

// Distance from p to the nearest side of the axis-aligned rectangle it lies in.
inline double WallDistance(const Point2d& p, double x0, double y0, double x1, double y1)
{
    return std::min(std::min(p.x - x0, x1 - p.x), std::min(p.y - y0, y1 - p.y));
}

// A star-shaped outline with two square holes well inside it.
inline std::vector<CPolyline2d> RandomShapeWithHoles(std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> radius(40.0, 60.0), turn(0.0, 2.0 * M_PI);
    CPolyline2d outer;
    const int n = 24;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n, r = radius(rng);
        outer.Add(r * std::cos(a), r * std::sin(a));
    }
    outer.Close();
    std::vector<CPolyline2d> shape{outer};
    const double a = turn(rng);
    for (const double b : {a, a + M_PI * 0.9}) {
        const double cx = 22.0 * std::cos(b), cy = 22.0 * std::sin(b);
        shape.push_back(Rect(cx - 4.0, cy - 4.0, cx + 4.0, cy + 4.0));
    }
    return shape;
}

// A capital A: two legs, a bar and a triangular counter.
inline std::vector<CPolyline2d> LetterA()
{
    CPolyline2d outer, counter;
    outer.Add(0, 0).Add(10, 0).Add(14, 14).Add(36, 14).Add(40, 0).Add(50, 0).Add(30, 70).Add(20, 70).Add(0,
                                                                                                         0);
    counter.Add(18, 24).Add(32, 24).Add(25, 50).Add(18, 24);
    return {outer, counter};
}

// "n x y x y ..." per polyline, one per line.
template <class Path> void WritePath(std::ostringstream& out, const Path& path)
{
    out.precision(17);
    out << path.Size();
    for (std::size_t i = 0; i < path.Size(); ++i)
        out << ' ' << path[i].x << ' ' << path[i].y;
    out << '\n';
}

// One case for the shapely checks: "case a b <shape count> <result count>", the shapes, then every
// polyline of the result lists.
template <class Lists>
void WriteCase(std::ostringstream& out, double a, double b, const std::vector<CPolyline2d>& shapes,
               const Lists& lists)
{
    std::size_t count = 0;
    for (const auto& list : lists)
        count += list.size();
    out << "case " << a << ' ' << b << ' ' << shapes.size() << ' ' << count << '\n';
    for (const CPolyline2d& s : shapes)
        WritePath(out, s);
    for (const auto& list : lists)
        for (const CPolyline2d& path : list)
            WritePath(out, path);
}

// Python reading what WriteCase writes: cases() yields a, b, the shapes filled by the even-odd
// rule as one shapely geometry, and the result polylines as point lists.
inline const char* const kReadCasesPy = R"PY(
import sys
from shapely.geometry import Polygon, LineString, Point
from shapely.ops import unary_union
def cases():
    lines = sys.stdin.read().split('\n')
    i = 0
    def ring():
        nonlocal i
        v = list(map(float, lines[i].split())); i += 1
        return [(v[1 + 2*k], v[2 + 2*k]) for k in range(int(v[0]))]
    while i < len(lines) and lines[i].startswith('case'):
        _, a, b, ns, nr = lines[i].split(); i += 1
        shape = xor([ring() for _ in range(int(ns))])
        yield float(a), float(b), shape, [ring() for _ in range(int(nr))]
def xor(rings):
    g = Polygon()
    for r in rings:
        g = g.symmetric_difference(Polygon(r).buffer(0))
    return g
)PY";

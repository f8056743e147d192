#pragma once
// Shapes for the medial-axis and V-carve tests, and the shapely checks their outputs face.

#include "testsupport.h"

#include "geom/polyline/Polyline.h"
#include "geom/polyline/Polyline2d.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace medial_fixtures {

// Counter-clockwise, closed by repeating the first point.
inline CPolyline2d RegularPolygon(int sides, double radius, double cx = 0.0, double cy = 0.0,
                                  double phase = 0.0)
{
    CPolyline2d p;
    for (int k = 0; k < sides; ++k) {
        const double a = phase + 2.0 * M_PI * k / sides;
        p.AddPoint(cx + radius * std::cos(a), cy + radius * std::sin(a));
    }
    p.Close();
    return p;
}

inline CPolyline2d Rectangle(double x0, double y0, double x1, double y1)
{
    CPolyline2d p;
    p.Add(x0, y0).Add(x1, y0).Add(x1, y1).Add(x0, y1).Add(x0, y0);
    return p;
}

// A star-shaped outline about (cx, cy) with radii drawn from [rmin, rmax].
inline CPolyline2d RandomStar(std::mt19937_64& rng, int points, double rmin, double rmax, double cx,
                              double cy)
{
    std::uniform_real_distribution<double> radius(rmin, rmax);
    CPolyline2d p;
    for (int k = 0; k < points; ++k) {
        const double a = 2.0 * M_PI * k / points;
        const double r = radius(rng);
        p.AddPoint(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    p.Close();
    return p;
}

inline void WriteRing(std::ostringstream& out, const CPolyline2d& ring)
{
    out << "R";
    for (const Point2d& q : ring.GetPoints())
        out << ' ' << q.x << ' ' << q.y;
    out << '\n';
}

// The shape is the even-odd area of the rings; every path point has the clearance as Z (scaled
// by zScale). Prints "inside maxError carvedIoU": how many points lie more than 0.01 outside,
// the largest |distance to the boundary - Z| and the IoU of the shape with the discs of radius Z
// swept along the paths.
inline std::string ShapelyReport(const std::vector<CPolyline2d>& rings, const std::vector<CPolyline>& paths,
                                 double zScale)
{
    std::ostringstream in;
    in.precision(17);
    for (const CPolyline2d& r : rings)
        WriteRing(in, r);
    for (const CPolyline& path : paths) {
        in << "P";
        for (const Point& q : path.GetPoints())
            in << ' ' << q.x << ' ' << q.y << ' ' << q.z * zScale;
        in << '\n';
    }
    static const char* script = R"(
import sys, math
from shapely.geometry import Polygon, Point, LineString
from shapely.ops import unary_union
from shapely.prepared import prep
rings, paths = [], []
for line in sys.stdin:
    f = line.split()
    if not f: continue
    v = list(map(float, f[1:]))
    if f[0] == 'R': rings.append(list(zip(v[0::2], v[1::2])))
    else: paths.append(list(zip(v[0::3], v[1::3], v[2::3])))
shape = Polygon(rings[0])
for r in rings[1:]:
    shape = shape.symmetric_difference(Polygon(r))
edge = shape.boundary
grown = prep(shape.buffer(0.01))
outside, err, discs = 0, 0.0, []
for p in paths:
    for (x, y, z) in p:
        q = Point(x, y)
        if not grown.contains(q): outside += 1
        err = max(err, abs(edge.distance(q) - z))
    for (a, b) in zip(p, p[1:] if len(p) > 1 else p):
        n = max(1, int(math.hypot(b[0]-a[0], b[1]-a[1]) / 0.1))
        for k in range(n + 1):
            t = k / n
            r = a[2] + t * (b[2] - a[2])
            if r > 1e-4: discs.append(Point(a[0] + t*(b[0]-a[0]), a[1] + t*(b[1]-a[1])).buffer(r, 8))
carved = unary_union(discs) if discs else Polygon()
iou = carved.intersection(shape).area / carved.union(shape).area
print(outside, err, iou)
)";
    const tsupport::ProcessResult r = tsupport::RunPython(script, {}, in.str());
    return r.exitCode == 0 ? r.out : "python failed: " + r.err;
}

struct ShapelyCheck
{
    int outside = -1;   // points more than 0.01 outside the shape
    double error = 1.0; // largest |distance to the boundary - Z|
    double iou = 0.0;   // carved area against the shape
};

inline ShapelyCheck CheckWithShapely(const std::vector<CPolyline2d>& rings,
                                     const std::vector<CPolyline>& paths, double zScale)
{
    std::istringstream report(ShapelyReport(rings, paths, zScale));
    ShapelyCheck c;
    report >> c.outside >> c.error >> c.iou;
    return c;
}

inline double MaxZ(const std::vector<CPolyline>& paths)
{
    double z = -1.0;
    for (const CPolyline& c : paths)
        for (const Point& p : c.GetPoints())
            z = std::max(z, p.z);
    return z;
}

} // namespace medial_fixtures

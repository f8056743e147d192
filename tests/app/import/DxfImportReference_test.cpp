// The DXF import against ezdxf on drawings ezdxf writes from seeded random values.

#include "import/DxfImport.h"
#include "import/StyledPaths.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using namespace importlib;

namespace {

// Takes a seed and a path, saves a drawing there and prints one line for each modelspace entity,
// in drawing order: a type word, then its reference numbers. The 90 rounds cycle through six
// kinds, so there are 15 of each; kind 3 falls to the last branch and is an insertion. The numbers
// are printed with %r, which writes enough digits to read back the same double. Skewed arcs get a
// type word of their own, because their ends are worked out from centre, radius and angles without
// applying the extrusion.
const char* const kScript = R"PY(
import sys, math, random
import ezdxf
from ezdxf.math import BSpline
seed, path = int(sys.argv[1]), sys.argv[2]
rnd = random.Random(seed)
doc = ezdxf.new('R2010')
msp = doc.modelspace()
u = lambda: rnd.uniform(-50, 50)
inner = doc.blocks.new('INNER', base_point=(rnd.uniform(-5, 5), rnd.uniform(-5, 5)))
inner.add_line((u(), u()), (u(), u()))
outer = doc.blocks.new('OUTER', base_point=(rnd.uniform(-5, 5), rnd.uniform(-5, 5)))
outer.add_line((u(), u()), (u(), u()))
outer.add_blockref('INNER', (u(), u()), dxfattribs={'rotation': rnd.uniform(-180, 180),
    'xscale': rnd.uniform(0.5, 2), 'yscale': rnd.uniform(-2, -0.5)})
for i in range(90):
    kind = i % 6
    if kind == 0:
        z = rnd.choice([1, -1])
        msp.add_arc((u(), u()), rnd.uniform(0.5, 20), rnd.uniform(-360, 360), rnd.uniform(-360, 360),
                    dxfattribs={'extrusion': (0, 0, z)})
    elif kind == 1:
        r = rnd.uniform(0.1, 1)
        full = rnd.random() < 0.3
        t0 = 0 if full else rnd.uniform(0, 2 * math.pi)
        t1 = 2 * math.pi if full else rnd.uniform(0, 2 * math.pi)
        msp.add_ellipse((u(), u()), (rnd.uniform(1, 20), rnd.uniform(-20, 20)), r, t0, t1)
    elif kind == 2:
        n = rnd.randint(4, 9)
        pts = [(u(), u()) for _ in range(n)]
        inner_knots = sorted(rnd.uniform(0.05, 0.95) for _ in range(n - 4))
        knots = [0.0] * 4 + inner_knots + [1.0] * 4
        msp.add_open_spline(pts, degree=3, knots=knots)
    elif kind == 4:
        # Unclamped: uniform knots, so the curve starts and ends away from the control polygon's ends.
        n = rnd.randint(4, 9)
        pts = [(u(), u()) for _ in range(n)]
        msp.add_open_spline(pts, degree=3, knots=[float(k) for k in range(n + 4)])
    elif kind == 5:
        # A skewed extrusion is read in its own coordinates, as written.
        msp.add_arc((u(), u()), rnd.uniform(0.5, 20), rnd.uniform(0, 360), rnd.uniform(0, 360),
                    dxfattribs={'extrusion': (0, 0.5, 0.8660254037844386), 'layer': 'Skew'})
    else:
        # Uniform outer scales: a rotated insertion under unequal ones is skewed, which ezdxf's
        # virtual insertions cannot express exactly.
        k = rnd.uniform(0.5, 2)
        msp.add_blockref('OUTER', (u(), u()), dxfattribs={'rotation': rnd.uniform(-180, 180),
            'xscale': k, 'yscale': k})
doc.saveas(path)

def explode(e):
    for v in e.virtual_entities():
        if v.dxftype() == 'INSERT':
            yield from explode(v)
        else:
            yield v

out = []
for e in msp:
    t = e.dxftype()
    if t == 'ARC' and e.dxf.extrusion.z < 0.99 and e.dxf.extrusion.z > -0.99:
        c, r = e.dxf.center, e.dxf.radius
        a0, a1 = math.radians(e.dxf.start_angle), math.radians(e.dxf.end_angle)
        out.append('ARCOCS %r %r %r %r %r' % (c.x + r * math.cos(a0), c.y + r * math.sin(a0),
                                             c.x + r * math.cos(a1), c.y + r * math.sin(a1), r))
    elif t == 'ARC':
        s, f = e.start_point, e.end_point
        out.append('ARC %r %r %r %r %r' % (s.x, s.y, f.x, f.y, e.dxf.radius))
    elif t == 'ELLIPSE':
        s, f = e.start_point, e.end_point
        out.append('ELLIPSE %r %r %r %r' % (s.x, s.y, f.x, f.y))
    elif t == 'SPLINE':
        k = list(e.knots)
        b = BSpline(e.control_points, order=4, knots=k)
        n = len(e.control_points)
        # Sampled over the curve's own domain, which for unclamped knots is narrower than theirs.
        pts = [b.point(k[3] + (k[n] - k[3]) * j / 2000) for j in range(2001)]
        out.append('SPLINE ' + ' '.join('%r %r' % (p.x, p.y) for p in pts))
    elif t == 'INSERT':
        out.append('INSERT ' + ' '.join('%r %r %r %r' % (v.dxf.start.x, v.dxf.start.y, v.dxf.end.x, v.dxf.end.y)
                                        for v in explode(e)))
print('\n'.join(out))
)PY";

// Reads until extraction fails, which for a reference line is its end. The type word must already
// have been taken from the stream, or the first read fails and the result is empty.
std::vector<double> numbers(std::istringstream& in)
{
    std::vector<double> out;
    double v = 0.0;
    while (in >> v)
        out.push_back(v);
    return out;
}

// The point where a segment leaves the pen. A segment of another kind, such as ClosePath, has no
// point here and gives a default Vec2, so callers index only segments that draw or move.
Vec2 endOf(const PathSegment& s)
{
    if (const auto* m = std::get_if<MoveTo>(&s))
        return {m->x, m->y};
    if (const auto* l = std::get_if<LineTo>(&s))
        return {l->x, l->y};
    if (const auto* c = std::get_if<CubicTo>(&s))
        return {c->x, c->y};
    if (const auto* a = std::get_if<ArcTo>(&s))
        return {a->x, a->y};
    return {};
}

// The tolerance is absolute and grows with the scale, which counts as at least 1. The calls below
// pass 100, about the span of the random coordinates, and so allow 0.01.
bool close(double a, double b, double scale)
{
    return std::fabs(a - b) <= 1e-4 * std::max(1.0, scale);
}

// Samples of the cubic Bézier chain.
std::vector<Vec2> sampleCubics(const std::vector<PathSegment>& segments)
{
    // The first segment only gives the start; each later one has to be a CubicTo or the test ends.
    // Every cubic yields 51 points with both ends included, so an inner joint appears twice.
    std::vector<Vec2> out;
    Vec2 at = endOf(segments.at(0));
    for (std::size_t i = 1; i < segments.size(); ++i) {
        const auto* c = std::get_if<CubicTo>(&segments[i]);
        REQUIRE(c);
        for (int k = 0; k <= 50; ++k) {
            const float t = static_cast<float>(k) / 50.0f, s = 1.0f - t;
            const float b0 = s * s * s, b1 = 3 * s * s * t, b2 = 3 * s * t * t, b3 = t * t * t;
            out.push_back({b0 * at.x + b1 * c->x1 + b2 * c->x2 + b3 * c->x,
                           b0 * at.y + b1 * c->y1 + b2 * c->y2 + b3 * c->y});
        }
        // A CubicTo stores no start point, so the end of this one is carried over as the start of
        // the next.
        at = {c->x, c->y};
    }
    return out;
}

// Here xy is a flat list x0, y0, x1, y1 and so on; each step of two takes one point and the next.
// With fewer than two points the loop does not run and the huge start value comes back, which
// fails the caller's check.
double distanceToPolyline(Vec2 p, const std::vector<double>& xy)
{
    double best = 1e300;
    for (std::size_t i = 0; i + 3 < xy.size(); i += 2) {
        const double ax = xy[i], ay = xy[i + 1], bx = xy[i + 2], by = xy[i + 3];
        const double dx = bx - ax, dy = by - ay, len = dx * dx + dy * dy;
        // Two equal neighbouring points have length 0; t is then 0 and the distance is taken to
        // that point, instead of dividing 0 by 0.
        double t = len > 0 ? ((p.x - ax) * dx + (p.y - ay) * dy) / len : 0.0;
        // Keeps the foot of the perpendicular on the piece itself, so a point beyond an end is
        // measured to that end.
        t = std::clamp(t, 0.0, 1.0);
        best = std::min(best, std::hypot(p.x - (ax + t * dx), p.y - (ay + t * dy)));
    }
    return best;
}

} // namespace

// Both readers work on the same saved file. The script's lines and the children of the import's
// root are then walked in step, so the comparison depends on the import keeping modelspace order
// and giving one child for each entity.
TEST_CASE("arcs, ellipses, splines and nested insertions agree with ezdxf" * doctest::test_suite("slow"))
{
    tsupport::TempDir dir;
    const std::string path = dir.file("generated.dxf");
    const std::string seed = std::to_string(tsupport::TestSeed() % 1000000);
    const tsupport::ProcessResult run = tsupport::RunPython(kScript, {seed, path});
    // Without a clean exit there is no reference to compare with, so the test stops here and shows
    // what the script wrote to its error stream.
    REQUIRE_MESSAGE(run.exitCode == 0, run.err);
    const ImportResult result = DxfImport::readFile(path);
    // Only the skewed arcs warn, one each, naming their layer.
    CHECK(result.warnings.size() == 15);
    // The count of 15 is the 90 generated entities divided by the six kinds, of which one is the
    // skewed arc.
    for (const std::string& w : result.warnings)
        CHECK(w == "Entity on layer 'Skew' has non-standard OCS extrusion direction");
    std::istringstream lines(run.out);
    std::string line;
    std::size_t index = 0;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string type;
        in >> type;
        const std::vector<double> ref = numbers(in);
        CAPTURE(line);
        // Stops before reading past the children when the import gave fewer than the script
        // printed; the check after the loop covers the opposite case.
        REQUIRE(index < result.root.children.size());
        const ImportElement& element = result.root.children[index++];
        if (type == "INSERT") {
            const auto* group = std::get_if<ImportGroup>(&element.node);
            REQUIRE(group);
            const StyledPaths paths =
                DxfImport::pathsFromGroup(*group, Transform2D::identity(), ImportStyle{});
            // An insertion of OUTER gives two lines, its own and the one from the nested INNER, so
            // two paths face eight numbers. They are paired by index, which means both sides must
            // list them in the same order.
            REQUIRE(paths.paths.size() * 4 == ref.size());
            for (std::size_t i = 0; i < paths.paths.size(); ++i) {
                const auto& s = paths.paths[i].subpaths.at(0).segments;
                const Vec2 a = endOf(s.at(0)), b = endOf(s.at(1));
                CHECK(close(a.x, ref[4 * i], 100));
                CHECK(close(a.y, ref[4 * i + 1], 100));
                CHECK(close(b.x, ref[4 * i + 2], 100));
                CHECK(close(b.y, ref[4 * i + 3], 100));
            }
            continue;
        }
        const auto* shape = std::get_if<ImportShape>(&element.node);
        REQUIRE(shape);
        const auto& s = shape->subpaths.at(0).segments;
        if (type == "ARC" || type == "ELLIPSE" || type == "ARCOCS") {
            // A full ellipse is two half arcs back to its start.
            const bool full = shape->subpaths[0].closed;
            // A full ellipse holds a move, two arcs and a close, so its last drawn point is at
            // index 2. A partial one, like an arc, holds a move and one arc.
            const Vec2 start = endOf(s.at(0)), end = endOf(s.at(full ? 2 : 1));
            CHECK(close(start.x, ref[0], 100));
            CHECK(close(start.y, ref[1], 100));
            CHECK(close(end.x, ref[2], 100));
            CHECK(close(end.y, ref[3], 100));
            // An ELLIPSE line carries four numbers only, so ref[4] exists just for the two arc
            // types.
            if (type != "ELLIPSE")
                CHECK(std::get<ArcTo>(s.at(1)).rx == doctest::Approx(ref[4]).epsilon(1e-5));
        } else if (type == "SPLINE") {
            // The reference is a chain of 2001 points along the curve, so samples are measured to
            // the pieces between them; the parameter values of the two curves need not match.
            for (const Vec2& p : sampleCubics(s))
                CHECK(distanceToPolyline(p, ref) <= 1e-4 * 100);
            // A curve that stopped early would still lie on the reference, so its last point is
            // compared with the last reference point as well.
            CHECK(close(endOf(s.back()).x, ref[ref.size() - 2], 100));
            CHECK(close(endOf(s.back()).y, ref.back(), 100));
        }
    }
    CHECK(index == result.root.children.size());
}

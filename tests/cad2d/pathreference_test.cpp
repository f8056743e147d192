// Curve path outputs judged by outside tools: cairo flattens the SVG arcs, rsvg-convert renders the
// SVG path data, numpy evaluates the cubics densely, Python's XML parser reads the fragments.
#include "cad2d/path.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <QTransform>

#include <array>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Arc
{
    double x1, y1, x2, y2, rx, ry, rotation;
    bool largeArc, sweep;
};

std::vector<Arc> randomArcs(std::mt19937_64& rng, int count, double minChord)
{
    std::uniform_real_distribution<double> coord(-60, 60), radius(5, 60), angle(0, 360);
    std::bernoulli_distribution flag(0.5);
    std::vector<Arc> arcs;
    while (int(arcs.size()) < count) {
        Arc a{coord(rng),  coord(rng), coord(rng), coord(rng), radius(rng),
              radius(rng), angle(rng), flag(rng),  flag(rng)};
        if (std::hypot(a.x2 - a.x1, a.y2 - a.y1) > minChord)
            arcs.push_back(a);
    }
    return arcs;
}

path arcPath(const Arc& a)
{
    path p;
    p.moveTo(a.x1, a.y1);
    p.arcTo(a.largeArc, a.sweep, a.x2, a.y2, a.rx, a.ry, a.rotation);
    return p;
}

std::string number(double v)
{
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s.precision(17);
    s << v;
    return s.str();
}

std::string polylineText(const CPolyline2d& pl)
{
    std::string out;
    for (const Point2d& p : pl.GetPoints())
        out += number(p.x) + " " + number(p.y) + " ";
    return out;
}

// Distance of each point of p to the polyline q, a block of points at a time.
const char* kSegDist = R"(
import numpy as np

def seg_dist(p, q, chunk=256):
    a, d = q[:-1], q[1:] - q[:-1]
    l2 = np.maximum((d * d).sum(1), 1e-300)
    out = []
    for s in range(0, len(p), chunk):
        x = p[s:s + chunk, None, :]
        t = np.clip(((x - a) * d).sum(2) / l2, 0, 1)
        e = a + d * t[..., None] - x
        out.append(np.sqrt((e * e).sum(2).min(1)))
    return np.concatenate(out)

)";

// stdin: per arc one line "x1 y1 x2 y2 rx ry rotation large sweep" and one line of our points.
// The arc is converted to its centre form from the SVG notes (atan2 form) and drawn by cairo's own
// arc, flattened with a tolerance far below the one allowed. Prints the worst ratio of the two-way
// distance to the scaled radius.
const std::string kCairoArcs = std::string(R"(
import sys, math
import cairo
)") + kSegDist + R"(
lines = sys.stdin.read().strip().split('\n')
surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, 1, 1)
worst = 0.0
for k in range(0, len(lines), 2):
    x1, y1, x2, y2, rx, ry, rot, fa, fs = [float(v) for v in lines[k].split()]
    ours = np.array([float(v) for v in lines[k + 1].split()]).reshape(-1, 2)
    phi = math.radians(rot)
    c, s = math.cos(phi), math.sin(phi)
    hx, hy = (x1 - x2) / 2, (y1 - y2) / 2
    xp, yp = c * hx + s * hy, -s * hx + c * hy
    rx, ry = abs(rx), abs(ry)
    lam = xp * xp / (rx * rx) + yp * yp / (ry * ry)
    if lam > 1:
        rx, ry = rx * math.sqrt(lam), ry * math.sqrt(lam)
    num = rx * rx * ry * ry - rx * rx * yp * yp - ry * ry * xp * xp
    den = rx * rx * yp * yp + ry * ry * xp * xp
    co = math.sqrt(max(0.0, num / den))
    if fa == fs:
        co = -co
    cxp, cyp = co * rx * yp / ry, -co * ry * xp / rx
    cx, cy = c * cxp - s * cyp + (x1 + x2) / 2, s * cxp + c * cyp + (y1 + y2) / 2
    t1 = math.atan2((yp - cyp) / ry, (xp - cxp) / rx)
    t2 = math.atan2((-yp - cyp) / ry, (-xp - cxp) / rx)
    dt = t2 - t1
    if fs and dt < 0:
        dt += 2 * math.pi
    if not fs and dt > 0:
        dt -= 2 * math.pi
    ctx = cairo.Context(surface)
    # cairo keeps device coordinates in 24.8 fixed point: a device unit of a thousandth of a
    # millimetre puts that grid far below the distances compared here.
    ctx.scale(1000, 1000)
    ctx.set_tolerance(0.1)
    ctx.move_to(x1, y1)
    ctx.save()
    ctx.translate(cx, cy)
    ctx.rotate(phi)
    ctx.scale(rx, ry)
    (ctx.arc if dt > 0 else ctx.arc_negative)(0, 0, 1, t1, t1 + dt)
    ctx.restore()
    ref = np.array([p for kind, p in ctx.copy_path_flat() if kind != cairo.PATH_CLOSE_PATH])
    d = max(seg_dist(ours, ref).max(), seg_dist(ref, ours).max())
    worst = max(worst, d / max(rx, ry))
print('%.9g' % worst)
)";

// stdin: per cubic one line "x0 y0 x1 y1 x2 y2 x3 y3 tolerance" and one line of our points.
// Every dense sample of the curve must lie within the tolerance (plus the fine flattening step)
// of our polyline, and every vertex of ours on the curve. Prints the worst excess of each.
const std::string kNumpyCubics = std::string(R"(
import sys
)") + kSegDist + R"(
def at(c, t):
    t = t[:, None]
    u = 1 - t
    return u**3 * c[0] + 3 * u * u * t * c[1] + 3 * u * t * t * c[2] + t**3 * c[3]

def d1(c, t):
    t = t[:, None]
    u = 1 - t
    return 3 * (u * u * (c[1] - c[0]) + 2 * u * t * (c[2] - c[1]) + t * t * (c[3] - c[2]))

def d2(c, t):
    t = t[:, None]
    return 6 * ((1 - t) * (c[2] - 2 * c[1] + c[0]) + t * (c[3] - 2 * c[2] + c[1]))

def off_curve(c, pts):
    # Newton on (B(t) - p) . B'(t), a step kept only when it comes nearer, from the three nearest
    # local minima of 20001 samples: beside a loop's crossing the nearest sample can lie on the other
    # branch, whose own nearest point is off by the branches' gap. Every start gives a distance to a
    # point of the curve, so the least of them never understates.
    ts = np.linspace(0, 1, 20001)
    samples = at(c, ts)
    starts = np.empty((len(pts), 3))
    for s in range(0, len(pts), 32):
        d = ((samples - pts[s:s + 32, None, :]) ** 2).sum(2)
        edge = np.full((len(d), 1), np.inf)
        lowest = (d <= np.hstack([edge, d[:, :-1]])) & (d <= np.hstack([d[:, 1:], edge]))
        starts[s:s + 32] = ts[np.argsort(np.where(lowest, d, np.inf), 1)[:, :3]]
    p = np.repeat(pts, 3, 0)
    t = starts.reshape(-1)
    dist = np.sqrt(((at(c, t) - p) ** 2).sum(1))
    for _ in range(10):
        w, v, a2 = at(c, t) - p, d1(c, t), d2(c, t)
        f, g = (w * v).sum(1), (v * v).sum(1) + (w * a2).sum(1)
        step = np.where(np.abs(g) > 1e-12, f / np.where(np.abs(g) > 1e-12, g, 1), 0)
        tn = np.clip(t - step, 0, 1)
        dn = np.sqrt(((at(c, tn) - p) ** 2).sum(1))
        better = dn < dist
        t, dist = np.where(better, tn, t), np.where(better, dn, dist)
    return dist.reshape(-1, 3).min(1)

lines = sys.stdin.read().strip().split('\n')
outside = -1.0
off = 0.0
for k in range(0, len(lines), 2):
    v = [float(x) for x in lines[k].split()]
    c, tol = np.array(v[:8]).reshape(4, 2), v[8]
    ours = np.array([float(x) for x in lines[k + 1].split()]).reshape(-1, 2)
    outside = max(outside, (seg_dist(at(c, np.linspace(0, 1, 3001)), ours) - (tol + 0.0025)).max())
    off = max(off, off_curve(c, ours).max())
print('%.9g %.9g' % (outside, off))
)";

double parseDouble(const std::string& text)
{
    std::istringstream s(text);
    s.imbue(std::locale::classic());
    double v = 0;
    s >> v;
    return v;
}

} // namespace

TEST_CASE("arcTo agrees with cairo's flattening of the same SVG arcs")
{
    std::mt19937_64 rng = tsupport::MakeRng();
    std::string input;
    int scaledUp = 0;
    for (const Arc& a : randomArcs(rng, 40, 1)) {
        const double hx = (a.x1 - a.x2) / 2, hy = (a.y1 - a.y2) / 2;
        scaledUp += (hx * hx + hy * hy) / std::min(a.rx * a.rx, a.ry * a.ry) > 1;
        input += number(a.x1) + " " + number(a.y1) + " " + number(a.x2) + " " + number(a.y2) + " " +
                 number(a.rx) + " " + number(a.ry) + " " + number(a.rotation) + " " +
                 (a.largeArc ? "1" : "0") + " " + (a.sweep ? "1" : "0") + "\n";
        input += polylineText(arcPath(a).toPolyline(5e-4)) + "\n";
    }
    CHECK(scaledUp > 0); // the random set holds arcs whose radii must grow
    const tsupport::ProcessResult r = tsupport::RunPython(kCairoArcs, {}, input);
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);
    const double worst = parseDouble(r.out);
    MESSAGE("worst distance / radius: " << worst);
    CHECK(worst < 1e-3);
    CHECK(worst > 0); // a silent empty comparison would report 0
}

TEST_CASE("rsvg-convert draws our path data like the SVG arc it came from" * doctest::test_suite("slow"))
{
    std::mt19937_64 rng = tsupport::MakeRng();
    tsupport::TempDir dir;
    auto document = [](const std::string& element) {
        return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"400\" "
               "viewBox=\"-120 -120 240 240\"><rect x=\"-120\" y=\"-120\" width=\"240\" height=\"240\" "
               "fill=\"white\"/>" +
               element + "</svg>";
    };
    auto render = [&](const std::string& name, const std::string& svg) {
        tsupport::WriteBytes(dir.file(name + ".svg"), svg);
        const tsupport::ProcessResult r = tsupport::RunProgram(
            "/usr/bin/rsvg-convert", {"-o", dir.file(name + ".png"), dir.file(name + ".svg")});
        REQUIRE_MESSAGE(r.exitCode == 0, r.err);
    };
    // Pixels that differ by more than a quarter of full range: anti-aliasing of one geometry drawn
    // twice stays far below that, a displaced curve does not.
    auto differing = [&](const std::string& a, const std::string& b) {
        const tsupport::ProcessResult r =
            tsupport::RunProgram("/usr/bin/compare", {"-metric", "AE", "-fuzz", "25%", dir.file(a + ".png"),
                                                      dir.file(b + ".png"), "null:"});
        REQUIRE_MESSAGE(r.exitCode <= 1, r.err);
        return parseDouble(r.err);
    };
    render("blank", document(""));
    for (const Arc& a : randomArcs(rng, 5, 30)) {
        CAPTURE(a.rx);
        CAPTURE(a.ry);
        render("ours", document(arcPath(a).toSvg(QTransform()).toStdString()));
        render("ref", document("<path d=\"M" + number(a.x1) + " " + number(a.y1) + " A" + number(a.rx) + " " +
                               number(a.ry) + " " + number(a.rotation) + " " + (a.largeArc ? "1" : "0") +
                               " " + (a.sweep ? "1" : "0") + " " + number(a.x2) + " " + number(a.y2) +
                               "\" stroke=\"black\" stroke-width=\"1\" fill=\"none\" />"));
        CHECK(differing("ref", "blank") > 100);
        CHECK(differing("ours", "ref") <= 2);
    }
    // A displaced arc is seen: the comparison can fail.
    Arc a = randomArcs(rng, 1, 30)[0];
    render("ref", document(arcPath(a).toSvg(QTransform()).toStdString()));
    path moved = arcPath(a);
    moved.translate(1, 0);
    render("ours", document(moved.toSvg(QTransform()).toStdString()));
    CHECK(differing("ours", "ref") > 20);
}

TEST_CASE("toSvg fragments are well-formed XML")
{
    path p = path::circle(3);
    p.lineTo(1, 1);
    path q;
    q.moveTo(-1e-9, 1e12);
    q.lineTo(0.25, -7);
    q.arcTo(true, false, 5, 5, 3, 2, 30);
    const std::string doc = "<g>" + p.toSvg(QTransform().rotate(30).scale(2, -1)).toStdString() +
                            q.toSvg(QTransform()).toStdString() + path().toSvg(QTransform()).toStdString() +
                            "</g>";
    const tsupport::ProcessResult r = tsupport::RunPython(
        "import sys, xml.etree.ElementTree as ET\n"
        "g = ET.fromstring(sys.stdin.read())\n"
        "print(len(g), ' '.join(len(e.get('d').split()) and e.get('stroke') or 'none' for e in g))\n",
        {}, doc);
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);
    CHECK(r.out == "3 black black none\n");
}

TEST_CASE("toPolyline of random cubics stays within the tolerance of the curve")
{
    std::mt19937_64 rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> coord(-50, 50);
    const double tolerances[] = {0.001, 0.01, 0.1};
    // First a cubic with a loop and a vertex 2.4 um beside its crossing, whose nearest sample lies
    // on the other branch (seed 9 of scripts/explore-seeds.sh).
    std::vector<std::array<double, 8>> cubics{{18.206738230750545, -24.773243571019439, -41.572972598582716,
                                               2.5795896044243278, -30.300082839557511, 34.43458428074841,
                                               32.196266453484427, -49.881768788707106}};
    for (int k = 0; k < 30; ++k) {
        std::array<double, 8> c;
        for (double& v : c)
            v = coord(rng);
        cubics.push_back(c);
    }
    std::string input;
    for (std::size_t k = 0; k < cubics.size(); ++k) {
        const std::array<double, 8>& c = cubics[k];
        const double tol = k == 0 ? 0.001 : tolerances[k % 3];
        path p;
        p.moveTo(c[0], c[1]);
        p.cubicTo(c[6], c[7], c[2], c[3], c[4], c[5]);
        for (double v : c)
            input += number(v) + " ";
        input += number(tol) + "\n" + polylineText(p.toPolyline(tol)) + "\n";
    }
    const tsupport::ProcessResult r = tsupport::RunPython(kNumpyCubics, {}, input);
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);
    std::istringstream s(r.out);
    s.imbue(std::locale::classic());
    double outside = 1, off = 1;
    s >> outside >> off;
    MESSAGE("worst excess over the tolerance: " << outside << ", worst vertex off the curve: " << off);
    CHECK(outside <= 1e-9);
    CHECK(off < 1e-3);
}

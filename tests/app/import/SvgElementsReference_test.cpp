// svgelements judges the transform lists, the colour names and the arc conversion.
#include "import/StyledPaths.h"
#include "import/SvgStyle.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace importlib;

namespace {

// Nine significant digits are enough to read back the same float, so the script works on exactly
// the numbers that our side used. The longest result, with sign and exponent, stays well below the
// 32 characters of the buffer.
std::string num(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
    return text;
}

// One transform list per input line, then three points; their mapped points come back per line.
const char* const kMatrixScript = R"PY(
import sys
from svgelements import Matrix
for line in sys.stdin:
    text, points = line.rstrip('\n').split('|')
    m = Matrix(text)
    xs = [float(v) for v in points.split()]
    out = []
    for i in range(0, len(xs), 2):
        p = m.point_in_matrix_space((xs[i], xs[i + 1]))
        out += [p.x, p.y]
    print(' '.join(repr(v) for v in out))
)PY";

} // namespace

// Builds 2000 random lists, maps three points through each with our parser, and sends all lists
// and points to one Python process. The answers come back one line per list in the same order, so
// ours, sizes and the output lines are matched by index alone.
TEST_CASE("transform lists agree with svgelements' Matrix")
{
    auto rng = tsupport::MakeRng();
    std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
    std::uniform_real_distribution<float> offset(-100.0f, 100.0f);
    // Factors stay away from zero and skews within 60 degrees, where the tangent is at most 1.73,
    // so the entries of a product stay moderate and the tolerance stays meaningful.
    std::uniform_real_distribution<float> factor(0.1f, 5.0f);
    std::uniform_real_distribution<float> entry(-3.0f, 3.0f);
    std::uniform_real_distribution<float> angle(-360.0f, 360.0f);
    std::uniform_real_distribution<float> skew(-60.0f, 60.0f);
    // One distribution from 0 to 7 serves all choices through a modulo. The remainders are not
    // equally likely, but each separator and each transform can still be drawn.
    std::uniform_int_distribution<int> pick(0, 7);
    const char* const separators[] = {" ", ",", ", ", " ,", "\t", "\n "};
    const auto sep = [&] { return std::string(separators[pick(rng) % 6]); };

    std::string input;
    std::vector<std::vector<float>> ours;
    std::vector<double> sizes; // how large the numbers in the products may grow
    for (int list = 0; list < 2000; ++list) {
        std::string text;
        double size = 1.0;
        const int count = 1 + pick(rng) % 5;
        for (int i = 0; i < count; ++i) {
            // Transforms in a list may be separated by a space or by a comma; both forms are
            // produced.
            if (i > 0)
                text += pick(rng) % 2 ? " " : ", ";
            std::vector<float> args;
            std::string name;
            switch (pick(rng) % 7) {
            case 0:
                name = "matrix";
                for (int k = 0; k < 4; ++k)
                    args.push_back(entry(rng));
                args.push_back(offset(rng));
                args.push_back(offset(rng));
                break;
            case 1:
                name = "translate";
                args.push_back(offset(rng));
                // Half of the lists leave out the second number, which tests the default: no
                // movement in y here, and the same factor for both axes in scale below.
                if (pick(rng) % 2)
                    args.push_back(offset(rng));
                break;
            case 2:
                name = "scale";
                // Two of the eight values of pick are divisible by 4, so a quarter of the factors
                // are negative and mirror the plane.
                args.push_back(factor(rng) * (pick(rng) % 4 == 0 ? -1.0f : 1.0f));
                if (pick(rng) % 2)
                    args.push_back(factor(rng));
                break;
            case 3:
                name = "rotate";
                args.push_back(angle(rng));
                break;
            case 4:
                name = "rotate";
                // The elements of a braced list are evaluated from left to right, so the order of
                // the random draws is fixed by the language.
                args = {angle(rng), coordinate(rng), coordinate(rng)};
                break;
            case 5:
                name = "skewX";
                args.push_back(skew(rng));
                break;
            default:
                name = "skewY";
                args.push_back(skew(rng));
                break;
            }
            std::string item = name + "(";
            for (std::size_t k = 0; k < args.size(); ++k)
                item += (k ? sep() : "") + num(args[k]);
            item += ")";
            // Each transform is also parsed alone, only to learn how large its entries are. One
            // plus their absolute sum bounds its effect: translate(100) gives 1 + 1 + 1 + 100 =
            // 103. The product over the list bounds the values on the way through it, including
            // those that cancel out in the end.
            const Transform2D single = SvgImport::parseTransform(item);
            size *= 1.0 + std::fabs(single.a) + std::fabs(single.b) + std::fabs(single.c) +
                    std::fabs(single.d) + std::fabs(single.e) + std::fabs(single.f);
            text += item;
        }
        // The whole list goes through the parser in one call; this result, not the single ones, is
        // what gets compared.
        const Transform2D t = SvgImport::parseTransform(text);
        std::string points;
        std::vector<float> mapped;
        for (int k = 0; k < 3; ++k) {
            const Vec2 p{coordinate(rng), coordinate(rng)};
            points += num(p.x) + " " + num(p.y) + " ";
            const Vec2 q = t.apply(p);
            mapped.push_back(q.x);
            mapped.push_back(q.y);
        }
        // The script reads one request per line, so tabs and newlines among the separators become
        // spaces for it. Our parser has already seen the text with them in place.
        std::string flat = text;
        for (char& c : flat) {
            if (c == '\n' || c == '\t')
                c = ' ';
        }
        input += flat + "|" + points + "\n";
        ours.push_back(mapped);
        // 51 is the largest coordinate, 50, plus 1 for the constant that multiplies the
        // translation. The tolerance below multiplies this size by 32 times 6e-8, about the
        // relative rounding error of one float operation, so long lists with large numbers are
        // allowed a larger difference.
        sizes.push_back(size * 51.0);
    }
    const tsupport::ProcessResult run = tsupport::RunPython(kMatrixScript, {}, input);
    REQUIRE_MESSAGE(run.exitCode == 0, run.err);
    std::istringstream lines(run.out);
    // The input is read again in step with the output, so that a failing comparison can show the
    // list it came from.
    std::istringstream texts(input);
    int compared = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const std::vector<float>& mine = ours[i];
        std::string line, text;
        // Output that ends early stops the test here instead of comparing with zeros.
        REQUIRE(std::getline(lines, line));
        std::getline(texts, text);
        std::istringstream values(line);
        double theirs[6] = {};
        for (double& v : theirs)
            values >> v;
        // float32 rounding through up to five products of the list, then the point.
        const double tolerance = 32.0 * 6e-8 * sizes[i];
        for (int k = 0; k < 6; ++k) {
            if (std::fabs(mine[static_cast<std::size_t>(k)] - theirs[k]) > tolerance) {
                CAPTURE(text);
                CHECK(mine[static_cast<std::size_t>(k)] == doctest::Approx(theirs[k]));
            }
        }
        ++compared;
    }
    CHECK(compared == 2000);
}

TEST_CASE("every colour name of the table has svgelements' value; the intended differences are listed")
{
    // The script splits its input at white space and prints each name back in front of its
    // channels. A name must therefore hold no spaces, which is why the rgba() text below is
    // written without them.
    const char* const script = R"PY(
import sys
from svgelements import Color
for name in sys.stdin.read().split():
    c = Color(name)
    print(name, c.red, c.green, c.blue, c.alpha)
)PY";
    std::string names;
    for (const auto& [name, color] : SvgImport::namedColors())
        names += name + "\n";
    // Ours, deliberately: rgba() is not read (opaque black), currentColor is no colour we know,
    // and CSS names beyond the table are black.
    struct Difference
    {
        const char* text;
        RgbaColor ours;
    };
    const Difference differences[] = {
        {"rgba(255,0,0,0.5)", {0, 0, 0, 255}}, {"currentColor", {0, 0, 0, 255}},
        {"chartreuse", {0, 0, 0, 255}},        {"rebeccapurple", {0, 0, 0, 255}},
        {"skyblue", {0, 0, 0, 255}},
    };
    for (const Difference& d : differences)
        names += std::string(d.text) + "\n";
    const tsupport::ProcessResult run = tsupport::RunPython(script, {}, names);
    REQUIRE_MESSAGE(run.exitCode == 0, run.err);
    std::istringstream lines(run.out);
    std::string name;
    int r, g, b, a;
    int keywords = 0;
    // Names from the table come first, then the listed differences. The loop ends at the first
    // line that does not parse, and the count after it notices if table names were lost that way.
    while (lines >> name >> r >> g >> b >> a) {
        CAPTURE(name);
        const RgbaColor mine = SvgImport::parseColor(name);
        bool listed = false;
        for (const Difference& d : differences) {
            if (name == d.text) {
                listed = true;
                CHECK(mine.r == d.ours.r);
                CHECK(mine.g == d.ours.g);
                CHECK(mine.b == d.ours.b);
                CHECK(mine.a == d.ours.a);
                MESSAGE(name << ": svgelements reads " << r << "," << g << "," << b << "," << a);
            }
        }
        // Listed names were compared with our own value above. They are left out here so that
        // keywords counts only names on which both sides have to agree.
        if (listed)
            continue;
        ++keywords;
        CHECK(mine.r == r);
        CHECK(mine.g == g);
        CHECK(mine.b == b);
        CHECK(mine.a == a);
    }
    // Guards against a table that shrinks or an output that stops early, either of which would
    // leave fewer comparisons and no failure in the loop.
    CHECK(keywords == 44);
}

namespace {

// Per arc: its path data, the matrix, and the cubics we emitted (with the start point). A quarter
// turn is one cubic whose controls lie k = (sqrt(7) - 1) / 3 = 0.5486 of the radius along the
// tangents; its middle, (4 + 3k) / 8 * sqrt(2) = 0.99804 of the radius from the centre, is the
// farthest from the arc: 1.96e-3 of the radius, under any affine map 1.96e-3 of the largest
// radius times the map's largest stretch. The tolerance is that, plus float32 rounding. The
// script finds, for points sampled on every cubic, the nearest point of svgelements' exact arc
// mapped by the matrix (Newton on the parameter from a projected first guess), and prints per
// arc the largest distance over the tolerance, and the end point's distance over its own.
const char* const kArcScript = R"PY(
import sys, json
import numpy as np
from svgelements import Path, Arc
requests = json.load(sys.stdin)
eps32 = 1.2e-7
u = np.linspace(0.0, 1.0, 17)
for req in requests:
    arc = Path(req['d'])[1]
    assert isinstance(arc, Arc)
    a, b, c, d, e, f = req['m']
    L = np.array([[a, c], [b, d]])
    T = np.array([e, f])
    cx, cy = arc.center.x, arc.center.y
    rx, ry, phi = arc.rx, arc.ry, float(arc.get_rotation())
    t0, sweep = arc.get_start_t(), arc.sweep
    U = np.array([np.cos(phi), np.sin(phi)])
    W = np.array([-np.sin(phi), np.cos(phi)])
    C = L @ np.array([cx, cy]) + T
    A = L @ (rx * U)
    B = L @ (ry * W)
    # The parametrisation above is svgelements' own: check it on its points.
    probe = np.array([0.0, 0.3, 0.7, 1.0])
    exact = arc.npoint(probe)
    tt = t0 + sweep * probe
    mine = np.array([cx, cy]) + np.outer(np.cos(tt), rx * U) + np.outer(np.sin(tt), ry * W)
    assert np.abs(mine - exact).max() <= 1e-6 * (1 + rx + ry + abs(cx) + abs(cy)), (mine, exact)
    sigma = np.linalg.norm(L, 2)
    r = max(rx, ry) * sigma
    scale = sigma * (abs(cx) + abs(cy) + rx + ry) + abs(e) + abs(f)
    tol = 2.05e-3 * r + 64 * eps32 * scale
    pts = []
    start = np.array(req['cubics'][0][:2]) if req['cubics'] else None
    for q in req['cubics']:
        P = np.array(q).reshape(4, 2)
        w = np.stack([(1 - u) ** 3, 3 * (1 - u) ** 2 * u, 3 * (1 - u) * u ** 2, u ** 3], axis=1)
        pts.append(w @ P)
    worst = 0.0
    if pts:
        X = np.concatenate(pts)
        # First guess: the point taken back into the arc's frame.
        local = np.linalg.solve(L, (X - T).T).T - np.array([cx, cy])
        t = np.arctan2((local @ W) / ry, (local @ U) / rx)
        def dist(t):
            return np.linalg.norm(C + np.outer(np.cos(t), A) + np.outer(np.sin(t), B) - X, axis=1)
        best = dist(t)
        for _ in range(8):
            cs, sn = np.cos(t), np.sin(t)
            R = C + np.outer(cs, A) + np.outer(sn, B) - X
            D1 = -np.outer(sn, A) + np.outer(cs, B)
            D2 = -np.outer(cs, A) - np.outer(sn, B)
            g = np.sum(R * D1, axis=1)
            h = np.sum(D1 * D1, axis=1) + np.sum(R * D2, axis=1)
            h = np.where(h > 1e-300, h, np.sum(D1 * D1, axis=1) + 1e-300)
            t = t - g / h
            best = np.minimum(best, dist(t))
        # The point must lie on the arc's own stretch, not elsewhere on the ellipse.
        lo, hi = min(t0, t0 + sweep), max(t0, t0 + sweep)
        inside = np.mod(t - lo, 2 * np.pi) <= (hi - lo) + 1e-4
        best = np.where(inside, best, np.minimum(dist(np.full_like(t, lo)), dist(np.full_like(t, hi))))
        worst = float(best.max() / tol)
        if worst > 1.0:
            # Newton can miss on very flat ellipses: measure those against a dense sampling of
            # svgelements' own points.
            dense = (L @ arc.npoint(np.linspace(0.0, 1.0, 400001)).T).T + T
            from scipy.spatial import cKDTree
            worst = float(cKDTree(dense).query(X)[0].max() / tol)
        end = L @ np.array([arc.end.x, arc.end.y]) + T
        endOff = float(np.linalg.norm(np.array(req['cubics'][-1][6:]) - end) / (64 * eps32 * scale + 1e-30))
        first = L @ np.array([arc.start.x, arc.start.y]) + T
        startOff = float(np.linalg.norm(start - first) / (64 * eps32 * scale + 1e-30))
    else:
        endOff = startOff = 0.0
    print(len(req['cubics']), worst, endOff, startOff)
)PY";

} // namespace

// Makes 10000 random arcs with random matrices, converts each through pathsFromResult, and passes
// path data, matrix and cubics as one JSON array to the script. The script answers with one line
// per arc whose distances are already divided by their tolerances, so 1.0 is the limit for each of
// them.
TEST_CASE("arcs converted to cubics lie on svgelements' exact arcs" * doctest::test_suite("slow"))
{
    auto rng = tsupport::MakeRng();
    // The exponent is drawn evenly, so radii from 0.001 to 10000 are equally common in each
    // decade, and very flat ellipses come up often.
    std::uniform_real_distribution<float> logRadius(-3.0f, 4.0f);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> angle(-360.0f, 360.0f);
    // The chord is measured in units of the larger radius. Above 2 no ellipse with these radii
    // reaches both ends, so those draws exercise the growing of radii that are too small.
    std::uniform_real_distribution<float> chordFactor(0.01f, 3.0f);
    // Bit 0 becomes the large-arc flag and bit 1 the sweep flag, both in the shape and in the path
    // data for the script.
    std::uniform_int_distribution<int> bits(0, 3);

    std::string json = "[";
    std::vector<std::size_t> counts;
    int made = 0;
    while (made < 10000) {
        const float rx = std::pow(10.0f, logRadius(rng));
        const float ry = std::pow(10.0f, logRadius(rng));
        const float rotation = angle(rng);
        const int flags = bits(rng);
        const Vec2 p0{100.0f * unit(rng), 100.0f * unit(rng)};
        const float chord = chordFactor(rng) * std::max(rx, ry);
        const float direction = angle(rng) * kRadiansPerDegree;
        const Vec2 p1{p0.x + chord * std::cos(direction), p0.y + chord * std::sin(direction)};
        Transform2D m{3.0f * unit(rng), 3.0f * unit(rng),   3.0f * unit(rng),
                      3.0f * unit(rng), 100.0f * unit(rng), 100.0f * unit(rng)};
        const float det = m.a * m.d - m.b * m.c;
        // Three kinds of draws are thrown away without being counted. A nearly singular matrix
        // would spoil the script, which solves with it to get back into the arc's frame. A uniform
        // scale keeps the arc, and the std::get for CubicTo below would throw. Ends that nearly
        // coincide may leave no arc at all.
        if (std::fabs(det) < 0.05f || !m.isNotUniformScale() ||
            std::fabs(p0.x - p1.x) + std::fabs(p0.y - p1.y) < 1e-3f)
            continue;
        ImportShape shape;
        const ArcTo arc{rx, ry, rotation, (flags & 1) != 0, (flags & 2) != 0, p1.x, p1.y};
        shape.subpaths.push_back({{MoveTo{p0.x, p0.y}, arc}, false});
        shape.transform = m;
        ImportResult result;
        result.root.children.push_back(shape);
        const StyledPaths out = DxfImport::pathsFromResult(result);
        REQUIRE(out.paths.size() == 1);
        const auto& segments = out.paths[0].subpaths[0].segments;
        const MoveTo& start = std::get<MoveTo>(segments[0]);
        std::string cubics;
        // A cubic stores only its controls and its end, so the start is carried over from the
        // previous piece. Each piece is then written as four points, eight numbers, as the script
        // expects.
        float x = start.x, y = start.y;
        for (std::size_t i = 1; i < segments.size(); ++i) {
            const CubicTo& c = std::get<CubicTo>(segments[i]);
            cubics += std::string(i > 1 ? "," : "") + "[" + num(x) + "," + num(y) + "," + num(c.x1) + "," +
                      num(c.y1) + "," + num(c.x2) + "," + num(c.y2) + "," + num(c.x) + "," + num(c.y) + "]";
            x = c.x;
            y = c.y;
        }
        // The MoveTo is not a cubic, hence the minus one.
        counts.push_back(segments.size() - 1);
        json += std::string(made ? "," : "") + "{\"d\":\"M " + num(p0.x) + " " + num(p0.y) + " A " + num(rx) +
                " " + num(ry) + " " + num(rotation) + " " + std::to_string(flags & 1) + " " +
                std::to_string((flags >> 1) & 1) + " " + num(p1.x) + " " + num(p1.y) + "\",\"m\":[" +
                num(m.a) + "," + num(m.b) + "," + num(m.c) + "," + num(m.d) + "," + num(m.e) + "," +
                num(m.f) + "],\"cubics\":[" + cubics + "]}";
        ++made;
    }
    json += "]";
    // Setting this variable keeps the requests on disk, so the script can be run on them by hand.
    if (const char* dump = std::getenv("IMPORT_ARC_DUMP"))
        tsupport::WriteBytes(dump, json);
    const tsupport::ProcessResult run = tsupport::RunPython(kArcScript, {}, json);
    REQUIRE_MESSAGE(run.exitCode == 0, run.err);
    std::istringstream lines(run.out);
    int checked = 0;
    double worstSeen = 0.0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        std::size_t cubicCount = 0;
        double worst = 0.0, endOff = 0.0, startOff = 0.0;
        REQUIRE(static_cast<bool>(lines >> cubicCount >> worst >> endOff >> startOff));
        CAPTURE(i);
        // An arc covers at most a full turn and each piece about a quarter, so there are one to
        // four cubics.
        CHECK(cubicCount >= 1);
        CHECK(cubicCount <= 4);
        // The three shares have separate limits: points along the curve may be off by the
        // construction's error, while the two end points are allowed only float rounding.
        CHECK(worst <= 1.0);
        CHECK(endOff <= 1.0);
        CHECK(startOff <= 1.0);
        // Keeps the largest share for the lower bound after the loop. The pure construction error
        // is 1.96e-3 of the radius against a tolerance of 2.05e-3, so a share near 0.95 is to be
        // expected. A much smaller one would mean that the measurement no longer sees the curves.
        worstSeen = std::max(worstSeen, worst);
        ++checked;
    }
    MESSAGE("largest distance from the exact arc, as a share of the tolerance: " << worstSeen);
    // The construction's own error shows: some quarter turn comes close to the bound.
    CHECK(worstSeen > 0.8);
    CHECK(checked == 10000);
}

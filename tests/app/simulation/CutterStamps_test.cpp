/*
 * Checks how far the cutter stamps lower a probe point, first against heights worked out by hand,
 * then against an independent numeric model. A table pairs stamps with probes at the limits of
 * their reach, and two short cases pin the extents and the cone that setTaper derives. The last
 * case runs moves through stampHeight over a grid of probes and writes shapes, moves and heights
 * as text. A Python script reads that text back and compares it with the tool's profile placed
 * along the move, so the order of the written fields and the script's parsing must change
 * together.
 */
#include "simulation/cutting/Cutsim.h"
#include "simulation/cutting/CutterStamps.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace sim;

namespace {

struct StampCase
{
    const char* name;
    // Held through the base class so that one table can mix all the stamp types.
    std::shared_ptr<cut_tool_pixel> stamp;
    Point probe;
    // Expected return value of cut(), which is not the same as a changed height: for a surface
    // level with the probe the table wants true from the flat and ball segments and false from the
    // bull and taper ones, with z staying 1 in all four.
    bool cut;
    double z; // expected height after the stamp
};

} // namespace

TEST_CASE("stamps lower probes to the cutter surface at the edges of their reach")
{
    const double r = 3.0;
    // With radius 3 and corner radius 1 the flat bottom ends at 2, so a probe at 2.5 lies 0.5 into
    // the corner, where the torus is 1 - sqrt(1 - 0.5²) ≈ 0.134 above the bottom.
    const double bullLow = 1.0 - std::sqrt(1.0 - 0.25); // torus at half the corner radius out
    // For the climbing ball, the centre is at height 5 + r above the probe, and the swept surface
    // lies r from the centre line measured square to it. At 45 degrees that is r·sqrt(2) straight
    // down, so 8 - 4.243 ≈ 3.757 for r = 3, lower than the 5 of the tip itself. Swapping the ends
    // must give the same height.
    const std::vector<StampCase> cases = {
        {"ball climbing 45 degrees, under the middle",
         std::make_shared<ballmill_segment>(Point(0, 0, 0), Point(10, 0, 10), r), Point(5, 0, 100), true,
         5 + r - r * std::sqrt(2.0)},
        {"ball climbing 45 degrees given high end first",
         std::make_shared<ballmill_segment>(Point(10, 0, 10), Point(0, 0, 0), r), Point(5, 0, 100), true,
         5 + r - r * std::sqrt(2.0)},
        {"flat probe exactly at r", std::make_shared<endmill_segment>(Point(0, 0, 1), Point(0, 0, 1), 2.0),
         Point(2, 0, 5), true, 1},
        {"flat probe just past r", std::make_shared<endmill_segment>(Point(0, 0, 1), Point(0, 0, 1), 2.0),
         Point(2.0001, 0, 5), false, 5},
        {"flat point stamp exactly at r", std::make_shared<endmill>(Point(0, 0, 1), 2.0), Point(0, 2, 5),
         true, 1},
        {"flat level with the probe", std::make_shared<endmill_segment>(Point(0, 0, 1), Point(5, 0, 1), 2.0),
         Point(0, 0, 1), true, 1},
        {"ball level with the probe", std::make_shared<ballmill_segment>(Point(0, 0, 1), Point(5, 0, 1), 2.0),
         Point(0, 0, 1), true, 1},
        {"bull level with the probe",
         std::make_shared<bullmill_segment>(Point(0, 0, 1), Point(5, 0, 1), 3.0, 1.0), Point(0, 0, 1), false,
         1},
        {"taper level with the probe",
         std::make_shared<taper_segment>(Point(0, 0, 1), Point(5, 0, 1), 0.5, 3.0, 0.0, 2.0), Point(0, 0, 1),
         false, 1},
        {"flat just above the probe",
         std::make_shared<endmill_segment>(Point(0, 0, 1.0001), Point(5, 0, 1.0001), 2.0), Point(0, 0, 1),
         false, 1},
        {"bull plunge, flat bottom",
         std::make_shared<bullmill_segment>(Point(0, 0, 0), Point(0, 0, -2), 3.0, 1.0), Point(1.5, 0, 5),
         true, -2},
        {"bull plunge, flat bottom edge",
         std::make_shared<bullmill_segment>(Point(0, 0, 0), Point(0, 0, -2), 3.0, 1.0), Point(0, 2, 5), true,
         -2},
        {"bull plunge, torus", std::make_shared<bullmill_segment>(Point(0, 0, 0), Point(0, 0, -2), 3.0, 1.0),
         Point(2.5, 0, 5), true, -2 + bullLow},
        {"bull plunge, rim", std::make_shared<bullmill_segment>(Point(0, 0, 0), Point(0, 0, -2), 3.0, 1.0),
         Point(0, 3, 5), true, -1},
        {"bull plunge, outside",
         std::make_shared<bullmill_segment>(Point(0, 0, 0), Point(0, 0, -2), 3.0, 1.0), Point(3.01, 0, 5),
         false, 5},
        {"zero-length flat move, inside",
         std::make_shared<endmill_segment>(Point(1, 1, 0), Point(1, 1, 0), 1.0), Point(1.5, 1, 5), true, 0},
        {"zero-length flat move, outside",
         std::make_shared<endmill_segment>(Point(1, 1, 0), Point(1, 1, 0), 1.0), Point(2.5, 1, 5), false, 5},
        {"zero-length ball move", std::make_shared<ballmill_segment>(Point(1, 1, 0), Point(1, 1, 0), 1.0),
         Point(1.5, 1, 5), true, 1 - std::sqrt(0.75)},
        {"zero-length ball move, outside",
         std::make_shared<ballmill_segment>(Point(1, 1, 0), Point(1, 1, 0), 1.0), Point(1, 2.5, 5), false, 5},
        {"probe below the cutter keeps its height",
         std::make_shared<ballmill_segment>(Point(0, 0, 0), Point(10, 0, 0), 1.0), Point(5, 0.5, 0.05), false,
         0.05},
    };
    for (const auto& c : cases) {
        CAPTURE(c.name);
        // cut() writes the new height into the point it is given, so each case works on a copy and
        // keeps the original for the comparison of x below.
        Point p = c.probe;
        CHECK(c.stamp->cut(p) == c.cut);
        // Approx adds 1 to the magnitude before scaling by epsilon, so the cases that expect a
        // height of 0 still have a usable margin.
        CHECK(p.z == doctest::Approx(c.z).epsilon(1e-12));
        CHECK(p.x == c.probe.x);
    }
}

TEST_CASE("stamp extents cover the cutter at both ends")
{
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The larger radius, 6, has to count at both ends whichever way the move runs: x goes from -2
    // - 6 = -8 to 4 + 6 = 10, y from 1 - 6 = -5 to 3 + 6 = 9.
    taper_segment(Point(4, 1, 0), Point(-2, 3, 1), 0.5, 6.0, 0.0, 5.0).extent(x0, y0, x1, y1);
    CHECK(x0 == -8);
    CHECK(y0 == -5);
    CHECK(x1 == 10);
    CHECK(y1 == 9);
    // The variables still hold the taper's -8 and 10, so getting -3 and 4 here also shows that
    // extent() overwrites its arguments instead of widening them.
    bullmill_segment(Point(0, 0, 0), Point(1, 1, 0), 3.0, 1.0).extent(x0, y0, x1, y1);
    CHECK(x0 == -3);
    CHECK(x1 == 4);
}

TEST_CASE("taper set-up follows the corner")
{
    auto flat = CutterShape::flat(0.1, 10);
    flat.setTaper(45, 5.0);
    CHECK(flat.coneBaseRadius == 0.1);
    CHECK(flat.coneBaseHeight == 0);
    // The flank runs from radius 0.1 to 5.0, and at 45 degrees it rises as much as it widens: 4.9.
    CHECK(flat.coneHeight == doctest::Approx(4.9));
    auto ball = CutterShape::ball(1.0, 10);
    ball.setTaper(30, 4.0);
    // The cone takes over where it is tangent to the ball: at 30 degrees from the axis that is
    // radius cos 30° ≈ 0.866 and height 1 - sin 30° = 0.5.
    CHECK(ball.coneBaseRadius == doctest::Approx(std::cos(M_PI / 6)));
    CHECK(ball.coneBaseHeight == doctest::Approx(0.5));
    auto steep = CutterShape::flat(1.0, 10);
    steep.setTaper(120, 3.0);
    // An angle of 120 is held to 89, short of the 90 at which the flank would be level and have no
    // height.
    CHECK(steep.taperAngle == 89);
}

namespace {

// One move of one of the test's cutters.
struct Draw
{
    // Index into the shapes list of the test case, so the order of that list matters.
    std::size_t shape;
    Point a;
    Point b;
};

// The stamps of one cutter as the field applies them: its end, then its cone.
double stampHeight(const CutterShape& s, const Point& a, const Point& b, Point probe)
{
    // The probe is a by-value copy that the stamps lower in turn, so the result is the lower of
    // the end's surface and the cone's.
    if (s.kindCode() == 3)
        bullmill_segment(a, b, s.radius, s.cornerRadius).cut(probe);
    else if (s.kindCode() == 2)
        ballmill_segment(a, b, s.radius).cut(probe);
    else
        endmill_segment(a, b, s.radius).cut(probe);
    if (s.taperAngle != 0)
        taper_segment(a, b, s.coneBaseRadius, s.coneTopRadius, s.coneBaseHeight, s.coneHeight).cut(probe);
    return probe.z;
}

// Lowest cutter surface at each probe, from the tool's profile placed at many points of the move.
const char* kBruteForce = R"PY(
import sys, numpy as np
err = 0.0
worst = ''
lines = sys.stdin.read().split('\n')
i = 0
while i < len(lines):
    if not lines[i].strip():
        i += 1; continue
    kind, r, c, e, b, d0, H, ax, ay, az, bx, by, bz, n = lines[i].split()
    kind = int(float(kind)); r, c, e, b, d0, H = map(float, (r, c, e, b, d0, H))
    A = np.array([float(ax), float(ay), float(az)]); B = np.array([float(bx), float(by), float(bz)])
    n = int(n)
    pr = np.array([[float(v) for v in lines[i + 1 + k].split()] for k in range(n)])
    i += 1 + n
    s = np.linspace(0.0, 1.0, 100001)
    P = A[None, :] + s[:, None] * (B - A)[None, :]
    for k0 in range(0, n, 16):
        q = pr[k0:k0 + 16]
        d = np.hypot(q[:, 0:1] - P[None, :, 0], q[:, 1:2] - P[None, :, 1])
        if kind == 2:
            prof = np.where(d <= r, r - np.sqrt(np.maximum(r * r - d * d, 0.0)), np.inf)
        elif kind == 3:
            f = r - c
            v = np.clip(d - f, 0.0, c)
            prof = np.where(d <= f, 0.0, np.where(d <= r, c - np.sqrt(c * c - v * v), np.inf))
        else:
            prof = np.where(d <= r, 0.0, np.inf)
        if H > 0:
            cone = np.where((d >= e) & (d <= b), d0 + H * (d - e) / (b - e), np.inf)
            prof = np.minimum(prof, cone)
        z = (P[None, :, 2] + prof).min(axis=1)
        ref = np.minimum(z, 100.0)
        got = q[:, 2]
        de = np.abs(ref - got)
        j = int(de.argmax())
        if de[j] > err:
            err = de[j]; worst = '%s probe %s ref %.6f' % (lines[i - 1 - n], q[j], ref[j])
print('%.3e' % err)
print(worst)
)PY";

} // namespace

TEST_CASE("random moves of every cutter agree with the cutter placed densely along the move")
{
    auto rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> xy(-3, 3);
    std::uniform_real_distribution<double> zz(0, 2);
    std::vector<CutterShape> shapes = {CutterShape::flat(1.5, 10), CutterShape::ball(1.5, 10),
                                       CutterShape::bull(2.0, 0.75, 10)};
    // Must stay the fourth shape, because the fixed draws below refer to it as 3. Its flank rises
    // 1 / tan 30° ≈ 1.73 per unit of radius; the fixed moves with slopes 4 / 2 = 2 and 6.4 / 4 =
    // 1.6 lie on either side of that.
    auto vbit = CutterShape::flat(0.2, 10);
    vbit.setTaper(30, 3.0);
    shapes.push_back(vbit);
    // Draws that went wrong once, before the random ones.
    std::vector<Draw> draws = {
        // Seed 1003: the cone's free minimum lay outside its rim.
        {3, Point(0.032011300629813277, 0.669789611981356, 1.6843294270961724),
         Point(0.34078361341877983, 2.3728276395743375, 1.2159486808656272)},
        // Steeper than the flank: the trailing rim reaches lower than either end.
        {3, Point(0, 0, 0), Point(2, 0, 4)},
        // Just under the flank's slope: the cone reaches probes closer to the line than the tip's radius.
        {3, Point(-2, 0.15, 0), Point(2, 0.15, 6.4)},
    };
    for (std::size_t s = 0; s < shapes.size(); ++s) {
        // Three of the four moves are bent into special directions; the one with m == 3 stays as
        // drawn.
        for (int m = 0; m < 4; ++m) {
            Point a(xy(rng), xy(rng), zz(rng));
            Point b(xy(rng), xy(rng), zz(rng));
            if (m == 0)
                b.z = a.z; // level
            if (m == 1)
                b = Point(a.x, a.y, a.z - 1); // plunge
            if (m == 2)
                b.z = a.z + 0.2 * a.Distance2D(b); // gentle climb
            draws.push_back({s, a, b});
        }
    }
    std::ostringstream text;
    // 17 significant digits bring a double back unchanged, so the text adds no error to the
    // comparison.
    text.precision(17);
    for (const auto& draw : draws) {
        const auto& s = shapes[draw.shape];
        const Point& a = draw.a;
        const Point& b = draw.b;
        text << s.kind << ' ' << s.radius << ' ' << s.cornerRadius << ' ' << s.coneBaseRadius << ' '
             << s.coneTopRadius << ' ' << s.coneBaseHeight << ' ' << s.coneHeight << ' ' << a.x << ' ' << a.y
             << ' ' << a.z << ' ' << b.x << ' ' << b.y << ' ' << b.z << ' ' << 15 * 15 << '\n';
        for (int i = 0; i < 15; ++i)
            for (int j = 0; j < 15; ++j) {
                // Ends lie within ±3 and the widest cutter reaches 3.0, so ±6.5 covers every move
                // with a margin of 0.5 that must stay uncut. Probes start at 100, above all the
                // surfaces, and the script caps its reference at the same 100; change both
                // together.
                const Point probe(-6.5 + 13.0 * i / 14, -6.5 + 13.0 * j / 14, 100.0);
                text << probe.x << ' ' << probe.y << ' ' << stampHeight(s, a, b, probe) << '\n';
            }
    }
    const auto result = tsupport::RunPython(kBruteForce, {}, text.str());
    // Has to come before the number is parsed, as a script that failed may have printed none.
    REQUIRE(result.exitCode == 0);
    INFO(result.out << result.err);
    MESSAGE("largest difference from the dense placement: " << result.out);
    // stod reads only the leading number, the largest difference over all draws, and ignores the
    // line naming the worst probe. The limit is not tighter because the reference is sampled too:
    // 100001 positions on a move of up to about 8.5 across are up to 8.5e-5 apart.
    CHECK(std::stod(result.out) < 1e-4);
}

/*
 * Checks one-sided offsetting of open polylines, where a positive distance lies to the left of the
 * travel direction and a negative one to the right. The hand-made shapes have results that can be
 * worked out on paper: a straight line, an L, degenerate paths and a hairpin. A final slow case
 * sends random paths with their offsets as JSON to a Python script, which compares them with
 * shapely. All cases go through one helper, which requires the calculation to succeed before its
 * results are read.
 */
#include "polylinetest.h"
#include "testsupport.h"

#include "operations/OpenContourOffset.h"

#include <doctest/doctest.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

using tsupport::Poly2d;

namespace {

// The sign of d only picks the side: after Calculate(-1.0) the stored distance must be 1.0. Since
// success is required here, the cases that expect an empty result also demand that Calculate
// reports true for them.
std::vector<CPolyline> Offset(const CPolyline2d& path, double d, double tolerance = 0.01)
{
    OpenContourOffset offset(tolerance);
    offset.AddPolyline(path);
    REQUIRE(offset.Calculate(d));
    CHECK(offset.distance == std::fabs(d));
    return offset.GetResults();
}

std::string Json(const std::vector<CPolyline>& lines)
{
    std::string s = "[";
    for (std::size_t i = 0; i < lines.size(); ++i)
        s += (i ? "," : "") + tsupport::Json(CPolyline2d(lines[i]));
    return s + "]";
}

} // namespace

TEST_CASE("open-contour offset of a straight line lies on the chosen side")
{
    for (double d : {2.0, -2.0}) {
        CAPTURE(d);
        const auto out = Offset(Poly2d({{0, 0}, {10, 0}}), d);
        REQUIRE(out.size() == 1);
        // The extremes are gathered over all points, so the check holds whichever way the result
        // runs and however many points it has.
        double lo = 1e9, hi = -1e9;
        for (const Point& p : out[0].GetPoints()) {
            CHECK(p.y == doctest::Approx(d));
            CHECK(p.z == 0.0);
            lo = std::min(lo, p.x);
            hi = std::max(hi, p.x);
        }
        CHECK(lo == doctest::Approx(0.0));
        CHECK(hi == doctest::Approx(10.0));
    }
}

TEST_CASE("open-contour offset of an L: arc around the outside of the turn, trimmed inside")
{
    const CPolyline2d ell = Poly2d({{0, 0}, {10, 0}, {10, 10}});
    SUBCASE("right side (outer): line, quarter arc about (10, 0), line")
    {
        const auto out = Offset(ell, -1.0);
        REQUIRE(out.size() == 1);
        int onArc = 0;
        for (const Point& p : out[0].GetPoints()) {
            const bool bottom = p.y == doctest::Approx(-1.0) && p.x <= 10.0 + 1e-9;
            // The straight parts end at (10, -1) and (11, 0). The strict comparisons for the arc
            // leave both out, so onArc counts inner arc points only.
            const bool side = p.x == doctest::Approx(11.0) && p.y >= -1e-9;
            const bool arc = p.x > 10.0 && p.y < 0.0;
            if (arc) {
                ++onArc;
                CHECK(std::hypot(p.x - 10.0, p.y) == doctest::Approx(1.0).epsilon(1e-3));
            }
            CHECK((bottom || side || arc));
        }
        // A bevel would give no inner points, and a mitred corner at (11, -1) would fail the
        // radius check with 1.414.
        CHECK(onArc >= 3);
        // Two untrimmed sides of 10 plus a quarter circle of radius 1 make about 21.571; chords
        // come out slightly shorter, which the epsilon allows.
        CHECK(out[0].Length2D() == doctest::Approx(20.0 + M_PI / 2.0).epsilon(1e-3));
    }
    SUBCASE("left side (inner): (0, 1), the corner (9, 1), (9, 10), no arc")
    {
        const auto out = Offset(ell, 1.0);
        REQUIRE(out.size() == 1);
        REQUIRE(out[0].Size() == 3);
        const Point want[] = {{0, 1, 0}, {9, 1, 0}, {9, 10, 0}};
        // The result may run either way: it starts at x = 0 if it follows the path and at x = 9 if
        // reversed.
        const bool forward = out[0].Front().x < 1.0;
        for (int i = 0; i < 3; ++i) {
            const Point& p = out[0][forward ? i : 2 - i];
            CHECK(p.x == doctest::Approx(want[i].x));
            CHECK(p.y == doctest::Approx(want[i].y));
        }
    }
}

TEST_CASE("open-contour offset: degenerate input gives nothing, repeated ends still count")
{
    SUBCASE("one point, two equal points, distance 0")
    {
        CHECK(Offset(Poly2d({{1, 1}}), 2.0).empty());
        CHECK(Offset(Poly2d({{1, 1}, {1, 1}}), 2.0).empty());
        CHECK(Offset(Poly2d({{0, 0}, {10, 0}, {10, 5}}), 0.0).empty());
    }
    SUBCASE("a path ending at its start still gets the band of its first segment")
    {
        // The triangle runs counterclockwise, so the right side is its outside and nothing trims
        // the first segment's offset.
        const auto out = Offset(Poly2d({{0, 0}, {10, 0}, {10, 10}, {0, 0}}), -1.0);
        REQUIRE_FALSE(out.empty());
        // The first segment's offset runs from (0, -1) to (10, -1).
        bool start = false, end = false;
        // The two ends may turn up in different result lines, so all of them are searched.
        for (const CPolyline& line : out)
            for (const Point& p : line.GetPoints()) {
                start = start || (p.x == doctest::Approx(0.0) && p.y == doctest::Approx(-1.0));
                end = end || (p.x == doctest::Approx(10.0) && p.y == doctest::Approx(-1.0));
            }
        CHECK(start);
        CHECK(end);
    }
    SUBCASE("a turn of nearly 180 degrees on the outer side is a half circle of capped steps")
    {
        // With radius 1, a chord that strays 1e-9 from the circle spans about 0.00009 radians,
        // some 35,000 steps for the half circle. The limit of 1100 points therefore holds only if
        // the step count is capped.
        for (double tolerance : {0.01, 1e-9}) {
            CAPTURE(tolerance);
            const auto out = Offset(Poly2d({{0, 0}, {10, 0}, {0, 0.001}}), -1.0, tolerance);
            REQUIRE(out.size() == 1);
            double farthest = 0.0;
            for (const Point& p : out[0].GetPoints())
                farthest = std::max(farthest, p.x);
            // The half circle is centred on the tip (10, 0), so its far point is at x = 11; a
            // cut-off turn would stay short of it.
            CHECK(farthest == doctest::Approx(11.0).epsilon(1e-3));
            CHECK(out[0].Size() < 1100);
        }
    }
}

TEST_CASE("open-contour offset agrees with shapely's one-sided offset" * doctest::test_suite("slow"))
{
    auto rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> turn(-1.2, 1.2);
    std::uniform_real_distribution<double> step(3.0, 8.0);
    std::string cases = "[";
    for (int k = 0; k < 12; ++k) {
        // A wandering path that turns moderately, so that it does not come back over itself.
        CPolyline2d path;
        double x = 0, y = 0, heading = 0;
        path.AddPoint(x, y);
        for (int i = 0; i < 8; ++i) {
            // Headings within 1.4 of the x axis keep x growing, by at least 3 * cos(1.4), about
            // 0.5, per step. A turn of 1.2 trims an inner offset by tan(0.6), about 0.68, at each
            // end, so even the shortest segment of 3 survives at distance 1.
            heading = std::clamp(heading + turn(rng), -1.4, 1.4);
            const double len = step(rng);
            x += len * std::cos(heading);
            y += len * std::sin(heading);
            path.AddPoint(x, y);
        }
        for (double d : {1.0, -1.0}) {
            const auto out = Offset(path, d);
            cases += fmt::format("{}{{\"path\":{},\"d\":{},\"out\":{}}}", cases.size() > 1 ? "," : "",
                                 tsupport::Json(path), d, Json(out));
        }
    }
    cases += "]";
    // The Hausdorff distance works in both directions, so a missing stretch counts as much as a
    // stray one. With 64 chords per quarter circle the reference arcs are within 0.0001 of round,
    // far below the 0.01 allowed.
    const std::string script = R"(
import json, sys
from shapely.geometry import LineString, MultiLineString, Point
cases = json.load(sys.stdin)
worst = 0.0
for c in cases:
    line = LineString(c["path"])
    d = c["d"]
    ref = line.parallel_offset(abs(d), "left" if d > 0 else "right", resolution=64, join_style=1)
    ours = MultiLineString([l for l in c["out"] if len(l) >= 2])
    if ours.is_empty or ref.is_empty:
        print("empty result", d); sys.exit(1)
    worst = max(worst, ours.hausdorff_distance(ref))
    # Every point of ours lies at the distance from the path.
    for l in c["out"]:
        for p in l:
            worst = max(worst, abs(line.distance(Point(p)) - abs(d)))
print(worst)
)";
    const auto result = tsupport::RunPython(script, {}, cases);
    INFO(result.err);
    REQUIRE(result.exitCode == 0);
    CHECK(std::stod(result.out) < 0.01);
}

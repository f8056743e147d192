/*
 * Runs engraving jobs and hatch fills on small known shapes and checks which paths come out, in
 * what order, and where they lie. Cases that need a whole job fill in Settings and pass it to Run,
 * which builds the record, calculates it and returns it with its results; the others call
 * cam::HatchFill directly with their own progress object. Hatch directions are folded to half a
 * turn, so a line and its reverse count as the same direction. The last case sends random nested
 * rings and their hatch as JSON to a Python script that measures the geometry independently.
 */
#include "polylinetest.h"
#include "testsupport.h"

#include "base/threads/progress.h"
#include "geom/Bounds.h"
#include "geom/polyline/Polyline.h"
#include "operations/Engrave.h"

#include <doctest/doctest.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using tsupport::Poly2d;

namespace {

// Counter-clockwise and closed by repeating the first corner, so the ring has five points, not
// four; the size check on the closed outline below relies on that.
CPolyline2d Square(double x0, double y0, double size)
{
    return Poly2d({{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}, {x0, y0}});
}

// Parameters of one job, with defaults that give plain outlines and nothing else. One test fills
// this struct by position, so reordering the fields would silently change that test.
struct Settings
{
    double step = 0.5;
    // Number of offset passes on each side, on top of the path itself: 2 passes turn one path into
    // 1 + 2 · 2 = 5 results.
    int passes = 0;
    double angle = 0.0;
    double spacing = 1.0;
    int mode = cam::Engrave::kSingleHatch;
    bool outlines = true;
    bool hatch = false;
    bool order = false;
};

// A failed calculation ends the test here, so callers may index the results after their own size
// check. Progress must have reached exactly 1.0, which is why a cancelled job cannot go through
// this helper.
std::shared_ptr<cam::Engrave> Run(std::vector<CPolyline2d> open, std::vector<CPolyline2d> closed,
                                  const Settings& s)
{
    auto record = std::make_shared<cam::Engrave>(std::move(open), std::move(closed), s.step, s.passes,
                                                 s.angle, s.spacing, s.mode, s.outlines, s.hatch, s.order);
    REQUIRE(cam::Engrave::Calculate(record));
    CHECK(record->progress->GetPercentComplete() == 1.0);
    return record;
}

// Direction of a line in degrees, folded into [0, 180).
double Direction(const CPolyline2d& line)
{
    // Only the two end points count, so points in between have no influence. The line needs at
    // least one point.
    const Point2d v = line[line.Size() - 1] - line[0];
    double a = std::atan2(v.y, v.x) * 180.0 / M_PI;
    // A line drawn the other way differs by 180°, and both must give the same value: -45 becomes
    // 135.
    while (a < 0)
        a += 180.0;
    // The margin catches horizontal lines that rounding leaves just under 180: 179.9999999999
    // turns into about -1e-10 and rounds to 0 in Directions, not to 180.
    while (a >= 180.0 - 1e-9)
        a -= 180.0;
    return a;
}

// The set drops duplicates, so comparing it with {30, 120} proves that both directions occur and
// that no other one does.
std::set<long> Directions(const std::vector<CPolyline2d>& lines)
{
    std::set<long> out;
    for (const CPolyline2d& l : lines)
        out.insert(std::lround(Direction(l)));
    return out;
}

// Extent in X only, enough to tell the offsets of an axis-parallel square apart.
double Width(const CPolyline2d& p)
{
    return p.GetBounds().GetSize().x;
}

} // namespace

TEST_CASE("engraving without extra passes gives every path once, open first, then the hatch")
{
    // The third point lies 1e-7 off its neighbour and off the line, so simplifying has to drop it
    // along with the exactly collinear one, leaving the two ends.
    const CPolyline2d open = Poly2d({{0, 20}, {5, 20}, {5.0000001, 20.0000001}, {10, 20}});
    Settings s;
    s.hatch = true;
    s.spacing = 2.5;
    std::vector<CPolyline2d> hatch;
    // The expected hatch comes from the same function with the same angle and spacing, so this
    // case tests how Engrave places the hatch among its results, not the hatch geometry.
    cam::HatchFill({Square(0, 0, 10)}, hatch, std::make_shared<vx::progress>(), 0.0, 2.5);
    REQUIRE(hatch.size() >= 3);
    const auto e = Run({open}, {Square(0, 0, 10)}, s);
    // One open path, one closed path, then the hatch from index 2 on.
    REQUIRE(e->results.size() == 2 + hatch.size());
    CHECK(e->results[0].Size() == 2); // simplified: the collinear points are gone
    CHECK(e->results[0][0] == Point2d(0, 20));
    CHECK(e->results[1].Size() == 5);
    for (std::size_t i = 0; i < hatch.size(); ++i)
        CHECK(e->results[i + 2][0] == hatch[i][0]);

    SUBCASE("without outlines only the hatch is left")
    {
        s.outlines = false;
        CHECK(Run({open}, {Square(0, 0, 10)}, s)->results.size() == hatch.size());
    }
}

TEST_CASE("extra passes: outward then inward at each step, open paths on both sides")
{
    Settings s;
    s.passes = 2;
    s.step = 0.5;
    const auto closed = Run({}, {Square(0, 0, 10)}, s);
    REQUIRE(closed->results.size() == 5);
    // A step moves both sides of the square, so each pass changes the width by twice the step: 10
    // ± 1 after the first, 10 ± 2 after the second, the wider one first.
    const double widths[] = {10, 11, 9, 12, 8};
    for (std::size_t i = 0; i < 5; ++i) {
        CAPTURE(i);
        CHECK(Width(closed->results[i]) == doctest::Approx(widths[i]).epsilon(1e-3));
    }

    const auto open = Run({Poly2d({{0, 0}, {10, 0}})}, {}, s);
    REQUIRE(open->results.size() == 5);
    // The path runs along +X, so positive Y is its left side; at each distance the left copy comes
    // before the right one.
    const double sides[] = {0, 0.5, -0.5, 1.0, -1.0};
    for (std::size_t i = 0; i < 5; ++i) {
        CAPTURE(i);
        for (std::size_t k = 0; k < open->results[i].Size(); ++k)
            CHECK(open->results[i][k].y == doctest::Approx(sides[i]));
    }
}

TEST_CASE("hatch lines of a square, by mode and angle")
{
    SUBCASE("angle 0, spacing 1: nine full-width lines inside, edges as the clipping gives")
    {
        std::vector<CPolyline2d> out;
        auto p = std::make_shared<vx::progress>();
        cam::HatchFill({Square(0, 0, 10)}, out, p, 0.0, 1.0);
        int inside = 0;
        // Starts below the square, so the first line passes the order check whether or not a line
        // on the bottom edge is kept.
        double last = -1;
        REQUIRE(!out.empty());
        // Only the sign matters: the product with another line's X run is positive exactly when
        // both run the same way.
        const double direction = out[0][out[0].Size() - 1].x - out[0][0].x;
        for (const CPolyline2d& l : out) {
            CHECK(l[0].y == doctest::Approx(l[l.Size() - 1].y));
            CHECK(l[0].y >= last); // from the bottom up
            last = l[0].y;
            // Lines on the edges y = 0 and y = 10 may or may not survive clipping. The band leaves
            // them out and keeps y = 1 to 9, hence nine.
            if (l[0].y > 0.5 && l[0].y < 9.5) {
                ++inside;
                CHECK(std::fabs(l[0].x - l[l.Size() - 1].x) == doctest::Approx(10.0));
                CHECK((l[l.Size() - 1].x - l[0].x) * direction > 0); // all one way
            }
        }
        CHECK(inside == 9);
        CHECK(p->GetPercentComplete() == 1.0);
    }

    struct Case
    {
        int mode;
        double angle;
        std::set<long> directions;
    };
    // Cross hatching adds 90° to the angle, 30 giving 120, while mirror hatching negates it, and
    // -30 folds to 150. The modes 3 and -1 are none of the named ones: the job still succeeds but
    // yields no lines.
    const Case cases[] = {
        {cam::Engrave::kSingleHatch, 30, {30}},
        {cam::Engrave::kCrossHatch, 30, {30, 120}},
        {cam::Engrave::kMirrorHatch, 30, {30, 150}}, // -30 folded
        {cam::Engrave::kSingleHatch, -45, {135}},
        {3, 30, {}},
        {-1, 30, {}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.mode);
        CAPTURE(c.angle);
        Settings s;
        s.outlines = false;
        s.hatch = true;
        s.mode = c.mode;
        s.angle = c.angle;
        const auto e = Run({}, {Square(0, 0, 10)}, s);
        CHECK(Directions(e->results) == c.directions);
    }
}

TEST_CASE("hatch spacing that is not positive gives no lines")
{
    // NaN is listed separately because it compares false with everything, so a plain "spacing <=
    // 0" test would let it through.
    for (double spacing : {0.0, -1.0, double(NAN)}) {
        CAPTURE(spacing);
        std::vector<CPolyline2d> out;
        auto p = std::make_shared<vx::progress>();
        cam::HatchFill({Square(0, 0, 10)}, out, p, 0.0, spacing);
        CHECK(out.empty());
        // Leaving early must still complete the progress, or a caller waiting for 1.0 would never
        // see it.
        CHECK(p->GetPercentComplete() == 1.0);
    }
    std::vector<CPolyline2d> out;
    cam::HatchFill({}, out, std::make_shared<vx::progress>(), 0.0, 1.0);
    CHECK(out.empty());
}

TEST_CASE("cancelled engraving keeps finished paths and adds no hatch")
{
    auto p = std::make_shared<vx::progress>();
    std::vector<CPolyline2d> out;
    // Killed before the call, so not even the first line may be added.
    p->Kill();
    cam::HatchFill({Square(0, 0, 10)}, out, p, 0.0, 1.0);
    CHECK(out.empty());

    Settings s;
    s.hatch = true;
    // Built by hand because the kill has to come between construction and calculation.
    auto e = std::make_shared<cam::Engrave>(std::vector<CPolyline2d>{Poly2d({{0, 0}, {1, 1}})},
                                            std::vector<CPolyline2d>{Square(0, 0, 10)}, s.step, s.passes,
                                            s.angle, s.spacing, s.mode, s.outlines, s.hatch, s.order);
    e->progress->Kill();
    // Cancelling still returns true, so the return value alone does not tell a cancelled job from
    // a finished one.
    CHECK(cam::Engrave::Calculate(e));
    CHECK(e->results.empty());
}

TEST_CASE("ordered engraving keeps every cut")
{
    Settings s;
    s.order = true;
    s.hatch = true;
    std::vector<CPolyline2d> open = {Poly2d({{50, 0}, {60, 0}}), Poly2d({{0, 30}, {10, 30}}),
                                     Poly2d({{40, 30}, {20, 30}})};
    // Filled by position: step, passes, angle, spacing, mode, outlines, hatch, order. Apart from
    // the ordering flag it has to describe the same job as s, otherwise the two totals are not
    // comparable.
    const auto plain = Run(open, {Square(0, 0, 10)}, Settings{0.5, 0, 0, 1, 0, true, true, false});
    const auto ordered = Run(open, {Square(0, 0, 10)}, s);
    REQUIRE(ordered->results.size() == plain->results.size());
    // The total length does not depend on the order or direction of the cuts. Together with the
    // equal count it shows that nothing was lost, though ordering may shuffle and reverse paths.
    double a = 0, b = 0;
    for (std::size_t i = 0; i < plain->results.size(); ++i) {
        a += CPolyline(plain->results[i]).Length2D();
        b += CPolyline(ordered->results[i]).Length2D();
    }
    CHECK(a == doctest::Approx(b));
}

TEST_CASE("hatch lines lie in the even-odd shape at the angle and spacing" * doctest::test_suite("slow"))
{
    auto rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::string data = "[";
    for (int trial = 0; trial < 6; ++trial) {
        // An outer polygon with a hole and an island in it, plus a square overlapping nothing.
        std::vector<CPolyline2d> regions;
        // Corners are pulled in by at most a tenth, to 18, 9 and 3.6. Even the middle of an edge
        // of the largest ring stays beyond radius 16, so the rings nest without crossing.
        for (double r : {20.0, 10.0, 4.0}) {
            CPolyline2d ring;
            const int n = 8 + trial;
            for (int i = 0; i < n; ++i) {
                const double a = 2 * M_PI * i / n;
                const double rr = r * (0.9 + 0.1 * unit(rng));
                ring.AddPoint(rr * std::cos(a), rr * std::sin(a));
            }
            ring.AddPoint(ring[0]);
            regions.push_back(ring);
        }
        // Spans x from 30 to 40, clear of the outer ring's radius of 20.
        regions.push_back(Square(30, -5, 10));
        const double angle = -90 + 180 * unit(rng);
        const double spacing = 0.4 + 2 * unit(rng);
        std::vector<CPolyline2d> out;
        cam::HatchFill(regions, out, std::make_shared<vx::progress>(), angle, spacing);
        REQUIRE(!out.empty());
        // The closing brackets of this string and of the rings come from the format string below.
        std::string lines = "[";
        for (std::size_t i = 0; i < out.size(); ++i)
            lines += (i ? "," : "") + tsupport::Json(out[i]);
        std::string rings = "[";
        for (std::size_t i = 0; i < regions.size(); ++i)
            rings += (i ? "," : "") + tsupport::Json(regions[i]);
        // Seventeen significant digits carry a double through text unchanged, so Python measures
        // the same angle and spacing that the hatch was made with.
        data += fmt::format(R"({}{{"rings":{}],"lines":{}],"angle":{:.17g},"spacing":{:.17g}}})",
                            trial ? "," : "", rings, lines, angle, spacing);
    }
    data += "]";
    // For each case: the length of line lying outside the shape, the worst angle error (degrees),
    // the worst distance of a line's offset from a whole number of spacings, and the area farther
    // than a spacing inside the shape that lies more than half a spacing from every line.
    const char* script = R"(
import json, sys, math
from shapely.geometry import Polygon, LineString
from shapely.ops import unary_union
for case in json.load(sys.stdin):
    shape = Polygon()
    for r in case['rings']:
        shape = shape.symmetric_difference(Polygon(r))
    a = math.radians(case['angle']); s = case['spacing']
    nx, ny = -math.sin(a), math.cos(a)
    outside = 0.0; angle_err = 0.0; offs = []
    for l in case['lines']:
        line = LineString(l)
        outside += line.difference(shape.buffer(2e-3)).length
        (x0, y0), (x1, y1) = l[0], l[-1]
        d = math.degrees(math.atan2(y1 - y0, x1 - x0)) - case['angle']
        d = (d + 90) % 180 - 90
        angle_err = max(angle_err, abs(d))
        offs.append(x0 * nx + y0 * ny)
    base = min(offs)
    grid = max(abs((o - base) / s - round((o - base) / s)) * s for o in offs)
    missed = shape.buffer(-s).difference(unary_union([LineString(l) for l in case['lines']]).buffer(s * 0.51)).area
    print(outside, angle_err, grid, missed)
)";
    // The script gets the cases on standard input and prints four numbers for each. Folding the
    // rings with symmetric differences gives the even-odd area, and the angle error is folded to
    // ±90° so that a reversed line counts as 0: 180 becomes (180 + 90) mod 180 - 90 = 0.
    const auto run = tsupport::RunPython(script, {}, data);
    REQUIRE_MESSAGE(run.exitCode == 0, run.err);
    std::istringstream in(run.out);
    double outside, angleErr, grid, missed;
    int cases = 0;
    while (in >> outside >> angleErr >> grid >> missed) {
        CAPTURE(cases);
        CHECK(outside < 1e-6);
        CHECK(angleErr < 1e-4);
        CHECK(grid < 2e-3);
        CHECK(missed < 1e-6);
        ++cases;
    }
    // Reading stops at the first thing that is not a number, so without this count a short or
    // broken output would pass.
    CHECK(cases == 6);
}

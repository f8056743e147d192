#include "polylinetest.h"
#include "testsupport.h"

#include "base/threads/progress.h"
#include "operations/PolygonOffset.h"

#include <doctest/doctest.h>
#include <fmt/format.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using tsupport::Poly2d;

namespace {

CPolyline2d Square(double x0, double y0, double size, bool ccw = true)
{
    CPolyline2d p = Poly2d({{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}, {x0, y0}});
    if (!ccw)
        p.Reverse();
    return p;
}

double SignedArea(const CPolyline2d& p)
{
    double a = 0.0;
    for (std::size_t i = 0; i + 1 < p.Size(); ++i)
        a += p[i].x * p[i + 1].y - p[i + 1].x * p[i].y;
    return a / 2.0;
}

std::vector<CPolyline2d> Offset(const std::vector<CPolyline2d>& input, double d, double tolerance = 0.005)
{
    PolygonOffset offset(tolerance);
    for (const CPolyline2d& c : input)
        offset.AddContour(c);
    REQUIRE(offset.Calculate(std::make_shared<vx::progress>(), d));
    CHECK(offset.side == (d < 0 ? -1 : 1));
    CHECK(offset.magnitude == std::fabs(d));
    std::vector<CPolyline2d> out;
    for (const CPolyline& r : offset.GetResult()) {
        for (const Point& p : r.GetPoints())
            CHECK(p.z == 0.0);
        CHECK(r.Size() >= 4);
        CHECK(r.GetFront().IsIdentical(r.GetBack()));
        out.emplace_back(r);
    }
    return out;
}

std::string Json(const std::vector<CPolyline2d>& rings)
{
    std::string s = "[";
    for (std::size_t i = 0; i < rings.size(); ++i)
        s += (i ? "," : "") + tsupport::Json(rings[i]);
    return s + "]";
}

// Even-odd shapes of the input and of the results; the input buffered by shapely with fine
// round joins. Prints, per case, the symmetric-difference area, the perimeter of the expected
// shape, the Hausdorff distance of the two boundaries and both areas.
const char* kBufferCheck = R"(
import json, sys
from shapely.geometry import Polygon
data = json.load(sys.stdin)
def evenodd(rings):
    shape = Polygon()
    for r in rings:
        shape = shape.symmetric_difference(Polygon(r).buffer(0))
    return shape
for case in data:
    expected = evenodd(case['input']).buffer(case['d'], resolution=64)
    got = evenodd(case['result'])
    diff = expected.symmetric_difference(got).area
    h = 0.0 if expected.is_empty and got.is_empty else expected.boundary.hausdorff_distance(got.boundary)
    print(diff, expected.length, h, got.area, expected.area)
)";

struct BufferCase
{
    std::vector<CPolyline2d> input, result;
    double d;
};

struct BufferVerdict
{
    double diffArea = 0, perimeter = 0, hausdorff = 0, area = 0, expectedArea = 0;
};

std::vector<BufferVerdict> CompareWithBuffer(const std::vector<BufferCase>& cases)
{
    std::string data = "[";
    for (std::size_t i = 0; i < cases.size(); ++i)
        data += fmt::format(R"({}{{"input":{},"result":{},"d":{:.17g}}})", i ? "," : "", Json(cases[i].input),
                            Json(cases[i].result), cases[i].d);
    data += "]";
    const auto run = tsupport::RunPython(kBufferCheck, {}, data);
    REQUIRE_MESSAGE(run.exitCode == 0, run.err);
    std::vector<BufferVerdict> verdicts;
    std::istringstream lines(run.out);
    BufferVerdict v;
    while (lines >> v.diffArea >> v.perimeter >> v.hausdorff >> v.area >> v.expectedArea)
        verdicts.push_back(v);
    REQUIRE(verdicts.size() == cases.size());
    return verdicts;
}

} // namespace

TEST_CASE("OffsetContour2d moves a positive distance inward and rounds outward corners")
{
    struct Case
    {
        double d;
        std::size_t count;
        double lo, hi, area;
    };
    const double rounded = 100.0 + 40.0 + M_PI; // 10 mm square grown by 1 with round corners
    const Case cases[] = {
        {1.0, 1, 1.0, 9.0, 64.0},
        {-1.0, 1, -1.0, 11.0, rounded},
        {4.9, 1, 4.9, 5.1, 0.04},
        {5.1, 0, 0, 0, 0}, // shrunk past its middle
    };
    for (const Case& c : cases) {
        CAPTURE(c.d);
        for (bool ccw : {true, false}) {
            CAPTURE(ccw);
            CPolyline2d square = Square(0, 0, 10, ccw);
            std::vector<CPolyline2d> out;
            OffsetContour2d(square, out, c.d, 0.025);
            REQUIRE(out.size() == c.count);
            if (!c.count)
                continue;
            const vx::Bounds b = out[0].GetBounds();
            CHECK(b.GetMin().x == doctest::Approx(c.lo).epsilon(1e-4));
            CHECK(b.GetMin().y == doctest::Approx(c.lo).epsilon(1e-4));
            CHECK(b.GetMax().x == doctest::Approx(c.hi).epsilon(1e-4));
            // Turned against the offset path: the result runs clockwise.
            CHECK(SignedArea(out[0]) == doctest::Approx(-c.area).epsilon(2e-3));
            CHECK(out[0].GetFront().IsIdentical(out[0].GetBack()));
        }
    }

    SUBCASE("the grown square starts at its vertex nearest the lower-left corner")
    {
        CPolyline2d square = Square(0, 0, 10);
        std::vector<CPolyline2d> out;
        OffsetContour2d(square, out, -1.0, 0.025);
        REQUIRE(out.size() == 1);
        const Point2d start = out[0][0];
        const double toCorner = std::hypot(start.x + 1.0, start.y + 1.0);
        for (std::size_t i = 0; i < out[0].Size(); ++i)
            CHECK(std::hypot(out[0][i].x + 1.0, out[0][i].y + 1.0) >= toCorner - 1e-12);
    }

    SUBCASE("too few points add nothing")
    {
        std::vector<CPolyline2d> out;
        CPolyline2d empty;
        CPolyline2d single = Poly2d({{3, 3}});
        OffsetContour2d(empty, out, 1.0, 0.025);
        OffsetContour2d(single, out, -1.0, 0.025);
        CHECK(out.empty());
    }
}

TEST_CASE("PolygonOffset resolves nesting by even-odd and unites overlaps")
{
    // Expected areas follow from the geometry: a square of side s grown by d has area
    // s^2 + 4 s d + pi d^2; shrunk, (s - 2d)^2; a hole grows the other way.
    const double pi = M_PI;
    struct Case
    {
        const char* name;
        std::vector<CPolyline2d> input;
        double d;
        std::size_t count;
        double evenOddArea;
    };
    const std::vector<Case> cases = {
        {"one square grown", {Square(0, 0, 10)}, 1.0, 1, 100 + 40 + pi},
        {"one square shrunk", {Square(0, 0, 10)}, -1.0, 1, 64},
        {"distance 0", {Square(0, 0, 10)}, 0.0, 1, 100},
        {"clockwise input is the same", {Square(0, 0, 10, false)}, 1.0, 1, 100 + 40 + pi},
        {"overlapping squares grow as one", {Square(0, 0, 10), Square(5, 5, 10)}, 1.0, 1, 175 + 60 + pi},
        {"ring: outer grows, hole shrinks",
         {Square(0, 0, 20), Square(5, 5, 10)},
         1.0,
         2,
         (400 + 80 + pi) - 64},
        {"ring: hole below twice the distance vanishes",
         {Square(0, 0, 20), Square(9, 9, 2)},
         1.5,
         1,
         400 + 120 + pi * 2.25},
        {"ring: hole just above twice the distance stays",
         {Square(0, 0, 20), Square(8.9, 8.9, 3.2)},
         1.5,
         2,
         400 + 120 + pi * 2.25 - 0.04},
        // A square ring 2 wide holds a circle of radius 2 sqrt(2) / (1 + sqrt(2)) = 1.17 in each
        // corner: the sides vanish above 1, the corners above 1.17.
        {"square ring thinner than twice the distance vanishes",
         {Square(0, 0, 20), Square(2, 2, 16)},
         -1.25,
         0,
         0},
        {"square ring keeps its corners", {Square(0, 0, 20), Square(2, 2, 16)}, -1.1, 4, NAN},
        {"square ring a little narrower stays",
         {Square(0, 0, 20), Square(2, 2, 16)},
         -0.9,
         2,
         18.2 * 18.2 - (256 + 4 * 16 * 0.9 + pi * 0.81)},
        {"island in a hole grows",
         {Square(0, 0, 30), Square(5, 5, 20), Square(12, 12, 6)},
         1.0,
         3,
         (900 + 120 + pi) - 18 * 18 + (36 + 24 + pi)},
        {"island in a hole shrinks",
         {Square(0, 0, 30), Square(5, 5, 20), Square(12, 12, 6)},
         -1.0,
         3,
         28 * 28 - (400 + 80 + pi) + 16},
        {"nothing", {}, 1.0, 0, 0},
        {"only degenerate contours",
         {Poly2d({{0, 0}, {5, 0}, {0, 0}}), Poly2d({{1, 1}, {2, 2}, {3, 3}, {1, 1}})},
         1.0,
         0,
         0},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.name));
        const auto out = Offset(c.input, c.d);
        REQUIRE(out.size() == c.count);
        // Holes lie inside their outers in every case here, so even-odd area is outer minus holes.
        double evenOdd = 0.0;
        for (const CPolyline2d& r : out) {
            const double a = std::fabs(SignedArea(r));
            bool inside = false;
            for (const CPolyline2d& other : out)
                if (&other != &r && std::fabs(SignedArea(other)) > a && other.WindingNumber(r[0]) != 0)
                    inside = !inside;
            evenOdd += inside ? -a : a;
        }
        if (!std::isnan(c.evenOddArea))
            CHECK(evenOdd == doctest::Approx(c.evenOddArea).epsilon(2e-3));
    }
}

TEST_CASE("PolygonOffset orients results by the sign and starts them at the lower-left vertex")
{
    const std::vector<CPolyline2d> ring = {Square(0, 0, 20), Square(5, 5, 10)};
    for (double d : {1.0, -1.0}) {
        CAPTURE(d);
        const auto out = Offset(ring, d);
        REQUIRE(out.size() == 2);
        for (const CPolyline2d& r : out) {
            const bool outer = r.GetBounds().GetSize().x > 15;
            const bool ccw = SignedArea(r) > 0;
            // Growing: outers counter-clockwise, holes clockwise; shrinking the other way.
            CHECK(ccw == (outer == (d >= 0)));
            const Point corner = r.GetBounds().GetMin();
            const double first = std::hypot(r[0].x - corner.x, r[0].y - corner.y);
            for (std::size_t i = 0; i < r.Size(); ++i)
                CHECK(std::hypot(r[i].x - corner.x, r[i].y - corner.y) >= first - 1e-12);
        }
    }
}

TEST_CASE("PolygonOffset nested form is built once per calculation")
{
    PolygonOffset offset(0.005);
    for (const CPolyline2d& c : {Square(0, 0, 30), Square(5, 5, 20), Square(12, 12, 6), Square(40, 0, 5)})
        offset.AddContour(c);
    REQUIRE(offset.Calculate(nullptr, -0.5));
    REQUIRE(offset.GetResult().size() == 4);
    std::vector<NestedContour>& nested = offset.CalculateNested();
    // The ring with its hole, the island and the separate square, whatever the sign.
    REQUIRE(nested.size() == 3);
    std::size_t holes = 0;
    for (const NestedContour& n : nested) {
        CHECK(n.outer.IsClosed());
        holes += n.holes.size();
        for (const CPolyline& h : n.holes)
            CHECK(h.IsClosed());
    }
    CHECK(holes == 1);

    nested.front().holes.clear(); // a second call returns the same records, not a new build
    CHECK(&offset.CalculateNested() == &nested);
    CHECK(offset.CalculateNested().front().holes.empty());

    REQUIRE(offset.Calculate(nullptr, 0.5));
    CHECK(offset.nested.empty());
    CHECK(offset.CalculateNested().size() == 3);

    SUBCASE("the cutter check: shrink by the radius, grow the results back")
    {
        PolygonOffset check(0.025);
        check.AddContour(Square(0, 0, 10));
        check.AddContour(Square(20, 0, 1.5)); // narrower than the tool: lost
        REQUIRE(check.Calculate(nullptr, -1.0));
        const std::vector<CPolyline> shrunk = check.GetResult();
        check.ClearContours();
        CHECK(check.GetResult().size() == 1);
        for (const CPolyline& r : shrunk)
            check.AddContour(CPolyline2d(r));
        REQUIRE(check.Calculate(nullptr, 1.0));
        REQUIRE(check.GetResult().size() == 1);
        const vx::Bounds b = check.GetResult()[0].GetBounds();
        CHECK(b.GetMin().x == doctest::Approx(0.0).epsilon(0.03));
        CHECK(b.GetMax().x == doctest::Approx(10.0).epsilon(0.003));
    }
}

TEST_CASE("PolygonOffset reports a killed calculation")
{
    PolygonOffset offset(0.005);
    offset.AddContour(Square(0, 0, 10));
    offset.AddContour(Square(5, 5, 10));
    REQUIRE(offset.Calculate(nullptr, 1.0));
    REQUIRE(offset.GetResult().size() == 1);
    auto progress = std::make_shared<vx::progress>();
    progress->Kill();
    CHECK_FALSE(offset.Calculate(progress, 1.0));
    CHECK(offset.GetResult().empty());
    CHECK(offset.CalculateNested().empty());
}

TEST_CASE("PolygonOffset agrees with shapely's round buffer on random shapes with islands" *
          doctest::test_suite("slow"))
{
    auto rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // A star-shaped ring around (cx, cy) with radii in [0.9 r, r]; with at least 16 vertices
    // spread evenly its edges stay beyond 0.86 r from the centre. Rings nest at 1, 0.5 and 0.2 of
    // the outer size, so no ring, hole or island comes near vanishing at the distances tried:
    // near that limit a sliver within the tolerance would make the boundary distance jump.
    const auto star = [&](double cx, double cy, double r) {
        const int n = 16 + static_cast<int>(unit(rng) * 16);
        CPolyline2d p;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * M_PI * (i + 0.5 * unit(rng)) / n;
            const double rr = r * (0.9 + 0.1 * unit(rng));
            p.AddPoint(cx + rr * std::cos(a), cy + rr * std::sin(a));
        }
        p.AddPoint(p[0]);
        if (unit(rng) < 0.5)
            p.Reverse();
        return p;
    };
    const double tolerance = 0.005;
    std::vector<BufferCase> cases;
    for (int trial = 0; trial < 4; ++trial) {
        std::vector<CPolyline2d> input;
        // Cells of a 3 x 2 grid, each with one to three concentric rings: outer, hole, island.
        for (int cell = 0; cell < 6; ++cell) {
            const double cx = 30.0 * (cell % 3), cy = 30.0 * (cell / 3);
            const double r = 10.0 + 2.0 * unit(rng);
            const int depth = 1 + static_cast<int>(unit(rng) * 3);
            for (int k = 0; k < depth; ++k) {
                const double scale = k == 0 ? 1.0 : k == 1 ? 0.5 : 0.2;
                input.push_back(star(cx + 0.01 * r * unit(rng), cy + 0.01 * r * unit(rng), scale * r));
            }
        }
        for (double d : {0.8, -1.0, 0.3, -0.4})
            cases.push_back({input, Offset(input, d, tolerance), d});
    }
    const std::vector<BufferVerdict> verdicts = CompareWithBuffer(cases);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        CAPTURE(i);
        CAPTURE(cases[i].d);
        const BufferVerdict& v = verdicts[i];
        // Arc tolerance t/6, simplification at t/3 of the region and twice of the result, and
        // truncation to whole micrometres: within the tolerance plus 0.002 mm.
        const double band = tolerance + 0.002;
        CHECK(v.hausdorff <= band);
        CHECK(v.diffArea <= band * v.perimeter);
        CHECK(v.area == doctest::Approx(v.expectedArea).epsilon(1e-3));
    }
}
